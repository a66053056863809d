// Message-table insert substitution and the system's failure texts.
#include "platform/com/message.h"

#include <cstdio>

namespace com {

// Builds into a local string and assigns `out` only when every insert exists, so a failing call
// leaves `out` untouched. Example: "a%2b" with inserts {"x","y"} gives "ayb"; "%3" with two
// inserts returns false.
bool FormatMessageText(std::string_view text, std::span<const std::string_view> inserts, std::string& out) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A '%' that is the text's last character is copied as is, like any ordinary character.
    if (c != '%' || i + 1 == text.size()) {
      result += c;
      continue;
    }
    const char next = text[i + 1];
    if (next == '%') {
      result += '%';
      ++i;
    } else if (next >= '1' && next <= '9') {
      // Only one digit is read, so "%12" is insert 1 followed by a literal '2'.
      const size_t n = static_cast<size_t>(next - '1');
      if (n >= inserts.size()) return false;
      result += inserts[n];  // copied as is: an insert is never read as a format
      ++i;
    } else {
      // An unknown sequence such as "%x" keeps its '%', and the next pass copies the 'x'
      // unchanged.
      result += c;
    }
  }
  out = std::move(result);
  return true;
}

namespace {

struct SystemMessage {
  DWORD code;
  // Points at a string literal in the table below, copied into a std::string when returned.
  const char* text;
};

// Texts as the system reports them, without the closing line break.
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
};

}  // namespace

std::string SystemMessageText(DWORD error) {
  // An HRESULT made from a system error code has the same text as the code.
  const DWORD code = (error & 0xFFFF0000u) == 0x80070000u ? (error & 0xFFFFu) : error;
  // Linear search over the table; a code that is absent falls through to the generic text.
  for (const SystemMessage& m : kSystemMessages) {
    if (m.code == code) return m.text;
  }
  char buf[48];
  // Prints the caller's value, not the unwrapped code: 0x80070057 unwraps to 0x57, which the table
  // lacks, giving "Unknown error 0x80070057.". The longest output (25 characters with the
  // terminator) fits the 48-byte buffer.
  std::snprintf(buf, sizeof buf, "Unknown error 0x%08X.", static_cast<unsigned>(error));
  return buf;
}

}  // namespace com
