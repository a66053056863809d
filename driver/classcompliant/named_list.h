// The named-list table of the class-compliant list interface: at most one name per
// instrument list (four), names unique without regard to case. It survives Close,
// Initialize and the resets; only ClearAll empties it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vltq {

// Name is UTF-8, exactly as the client gave it, so that it reads back unchanged.
struct NamedListEntry {
  std::string Name;
  int32_t InstrumentListNumber = 0;
};

class NamedListTable {
 public:
  static constexpr size_t kCapacity = 4;

  size_t Count() const { return entries_.size(); }
  const std::vector<NamedListEntry>& Entries() const { return entries_; }
  // The entry whose UTF-8 name equals `name` without regard to the case of ASCII and
  // Latin-1 letters ("Été" and "éTÉ" are one name).
  const NamedListEntry* Find(std::string_view name) const;
  // The lowest instrument list (0..3) no entry holds, or -1 when all four are held.
  int32_t FindFreeListNumber() const;
  // False when the table is full or the name is taken.
  bool Append(std::string_view name, int32_t instrumentListNumber);
  void ClearAll() { entries_.clear(); }

 private:
  std::vector<NamedListEntry> entries_;
};

}  // namespace vltq
