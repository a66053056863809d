// The process-wide map from error index to the HRESULT and help context reported for
// it, and the translation of the framework's error codes into error indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/com/types.h"

namespace vltq {

struct ErrorMapEntry {
  int32_t index;
  HRESULT hr;
  DWORD helpContext;  // 0: the error object gets no help file
};

// One instance per process, built from the message table on the first lookup; the
// construction is safe when several threads make their first lookup together.
class CErrorMap {
 public:
  static const CErrorMap& Instance();

  virtual ~CErrorMap() = default;
  CErrorMap(const CErrorMap&) = delete;
  CErrorMap& operator=(const CErrorMap&) = delete;

  // nullptr when the index has no entry.
  const ErrorMapEntry* Find(int32_t index) const noexcept;
  size_t size() const noexcept { return entries_.size(); }

 private:
  CErrorMap();

  std::unordered_map<int32_t, ErrorMapEntry> entries_;
};

// Framework error codes that the I/O layer raises.
inline constexpr int32_t kFrameworkIoError = 40013;
inline constexpr int32_t kFrameworkIoTimeout = 40014;

// The error index of a framework error code; 0 for a code without one.
int32_t GetErrorIndex(int32_t code) noexcept;

}  // namespace vltq
