#include "driver/classcompliant/named_list.h"

#include "platform/text/ascii.h"

namespace vltq {


const NamedListEntry* NamedListTable::Find(std::string_view name) const {
  for (const NamedListEntry& e : entries_) {
    if (text::EqualsIgnoreAsciiCase(e.Name, name)) return &e;
  }
  return nullptr;
}

bool NamedListTable::Append(std::string_view name, int32_t instrumentListNumber) {
  if (entries_.size() >= kCapacity || Find(name)) return false;
  entries_.push_back(NamedListEntry{std::string(name), instrumentListNumber});
  return true;
}

}  // namespace vltq
