// Locale-free number parsing: optional leading blanks, sign, digits, point, exponent.
// No hex, inf or nan. Reports how many characters were consumed (0: no number).
//
// Blanks are space, tab, CR and LF. The number is the longest prefix of the form
//   [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits]
// An exponent marker without digits after it is not consumed ("1e" takes 1 char,
// "1e+" too). The value equals strtod's / strtoll's for the consumed text in the "C"
// locale, including their out-of-range results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace text {

struct ParsedNumber {
  double value = 0.0;
  size_t consumed = 0;    // 0 when no number was found
  bool overflow = false;  // magnitude too large: value is +-infinity (strtod's ERANGE)
  bool ok() const { return consumed != 0; }
};

ParsedNumber ParseDouble(std::string_view s);

struct ParsedInteger {
  int64_t value = 0;
  size_t consumed = 0;
  bool overflow = false;  // value saturated to INT64_MIN / INT64_MAX
  bool ok() const { return consumed != 0; }
};

// Decimal integer: blanks, sign, digits.
ParsedInteger ParseInteger(std::string_view s);

}  // namespace text
