// Message-table formatting: entry texts with the inserts %1 to %3 substituted literally
// (an insert's own text is never read as a format), and the reasons reported when an
// entry cannot be loaded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace com {

// Replaces each %1..%9 in `text` by inserts[n-1]; "%%" gives "%"; a %n without an
// insert yields false (the Windows message formatter fails the same way). `out` gets
// the result.
bool FormatMessageText(std::string_view text, std::span<const std::string_view> inserts, std::string& out);

// The system's text for a failure code, as FormatMessage(FROM_SYSTEM) gives it, for
// the internal-error path: for example ERROR_MR_MID_NOT_FOUND gives "The system cannot
// find message text for message number 0x%1 in the message file for %2."
std::string SystemMessageText(DWORD error);

}  // namespace com
