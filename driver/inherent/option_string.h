// The text rules of a driver session's setup: option-string pairs, the words for true
// and false, decimal numbers, and the fields of an identity reply.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vltq {


// Every "name=value" run, left to right and non-overlapping, whose name and value are
// each one or more characters other than ',' and '='; text between runs is skipped.
// Names and values are trimmed; the name keeps its case, and a later pair with the
// same name replaces the earlier. Linear in the text's length.
std::map<std::string, std::string> SplitOptionPairs(std::string_view text);

// "true"/"1" and "false"/"0", letters in any case; nullopt for anything else.
std::optional<bool> ParseBoolWord(std::string_view value);

// As the standard decimal conversion: leading blanks, an optional sign, digits;
// anything else ends the number; no digits give 0. Saturates at the int32 limits.
int32_t ParseDecimalLong(std::string_view value);

// The first four fields of an identity reply: manufacturer, model, serial number,
// firmware revision. Leading commas are skipped and a run of commas is one separator;
// missing fields are empty; white space stays.
std::array<std::string, 4> SplitIdentityReply(std::string_view reply);

}  // namespace vltq
