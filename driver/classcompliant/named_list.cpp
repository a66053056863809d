#include "driver/classcompliant/named_list.h"

#include <algorithm>

namespace vltq {

namespace {
bool EqualNoCase(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}
}  // namespace

const NamedListEntry* NamedListTable::Find(std::string_view name) const {
  for (const NamedListEntry& e : entries_) {
    if (EqualNoCase(e.Name, name)) return &e;
  }
  return nullptr;
}

bool NamedListTable::Append(std::string_view name, int32_t instrumentListNumber) {
  if (entries_.size() >= kCapacity || Find(name)) return false;
  entries_.push_back(NamedListEntry{std::string(name), instrumentListNumber});
  return true;
}

}  // namespace vltq
