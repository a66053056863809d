/*
 * Parses the text of a driver session's setup: an option string split into name/value pairs in one
 * left-to-right pass, true/false words, decimal numbers clamped to 32 bits, and the
 * comma-separated fields of an identity reply. These functions keep no state. The session code
 * runs SplitOptionPairs on the option string and on the DriverSetup text, ParseBoolWord and
 * ParseDecimalLong on their values, and SplitIdentityReply on the identity query's reply.
 */
#include "driver/inherent/option_string.h"

#include <climits>

#include "platform/text/ascii.h"
#include "platform/text/number.h"

namespace vltq {
namespace {

bool IsSeparator(char c) { return c == ',' || c == '='; }

}  // namespace

std::map<std::string, std::string> SplitOptionPairs(std::string_view text) {
  std::map<std::string, std::string> pairs;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    // A name run [i, nameEnd); a match needs '=' right after it and a value run.
    size_t nameEnd = i;
    while (nameEnd < n && !IsSeparator(text[nameEnd])) ++nameEnd;
    // Example: "a=1,b" yields a→1, and the trailing "b" is skipped. In "a==1" the '=' after the
    // first '=' blocks a match, and the "1" run has no '=' after it.
    if (nameEnd + 1 < n && text[nameEnd] == '=' && !IsSeparator(text[nameEnd + 1])) {
      size_t valueEnd = nameEnd + 1;
      while (valueEnd < n && !IsSeparator(text[valueEnd])) ++valueEnd;
      pairs[std::string(::text::TrimAscii(text.substr(i, nameEnd - i)))] =
          std::string(::text::TrimAscii(text.substr(nameEnd + 1, valueEnd - nameEnd - 1)));
      i = valueEnd;
    } else {
      // No start inside this run can match either: each would end at the same place.
      i = nameEnd;
    }
  }
  return pairs;
}

std::optional<bool> ParseBoolWord(std::string_view value) {
  const std::string v = text::AsciiLower(value);
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  return std::nullopt;
}

int32_t ParseDecimalLong(std::string_view value) {
  text::ParsedInteger p = text::ParseInteger(value);
  if (!p.ok()) return 0;
  // The parsed value can exceed 32 bits, so it is clamped to the int32 range instead of being
  // truncated.
  if (p.value > INT32_MAX) return INT32_MAX;
  if (p.value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(p.value);
}

std::array<std::string, 4> SplitIdentityReply(std::string_view reply) {
  std::array<std::string, 4> fields;
  size_t i = 0;
  for (std::string& field : fields) {
    while (i < reply.size() && reply[i] == ',') ++i;
    size_t end = reply.find(',', i);
    if (end == std::string_view::npos) end = reply.size();
    field = std::string(reply.substr(i, end - i));
    i = end;
  }
  return fields;
}

}  // namespace vltq
