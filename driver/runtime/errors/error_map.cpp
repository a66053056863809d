// The error map and the framework-code translation; see error_map.h.
#include "driver/runtime/errors/error_map.h"

#include "driver/runtime/errors/message_table.h"

namespace vltq {

const CErrorMap& CErrorMap::Instance() {
  // A function-level static: built by the first caller, the others wait until it is
  // complete. A failed build (out of memory) is retried by the next lookup.
  static const CErrorMap map;
  return map;
}

CErrorMap::CErrorMap() {
  const auto rows = MessageTable();
  entries_.reserve(rows.size());
  for (const MessageTableRow& row : rows) entries_.emplace(row.index, ErrorMapEntry{row.index, row.hr, 0});
}

const ErrorMapEntry* CErrorMap::Find(int32_t index) const noexcept {
  const auto it = entries_.find(index);
  return it == entries_.end() ? nullptr : &it->second;
}

namespace {

struct FrameworkCode {
  int32_t code;
  int32_t index;
};

constexpr FrameworkCode kFrameworkCodes[] = {
    {kFrameworkIoError, 5},    // I/O error
    {kFrameworkIoTimeout, 6},  // I/O timeout
    {40015, 7},                // feature not supported by the model
    {40017, 9},                // wrapped driver error
};

}  // namespace

int32_t GetErrorIndex(int32_t code) noexcept {
  for (const FrameworkCode& c : kFrameworkCodes) {
    if (c.code == code) return c.index;
  }
  return 0;
}

}  // namespace vltq
