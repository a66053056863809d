// The driver's message table: for each error it detects, the error index, the HRESULT
// the client receives and the English text with the inserts %1 to %3.
// The rows are a plain C++ array in message_table.cpp: nothing but this library reads
// them, so no resource file or build-time generator stands between the table and us.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/types.h"

namespace vltq {

struct MessageTableRow {
  int32_t index;
  HRESULT hr;
  std::string_view text;  // without the closing line break
};

// Every row, in index order.
std::span<const MessageTableRow> MessageTable() noexcept;
// The row of an index, or nullptr when the table has none.
const MessageTableRow* FindMessage(int32_t index) noexcept;

}  // namespace vltq
