// Locale-free number parsing: optional leading blanks, sign, digits, point, exponent.
// No hex, inf or nan. Reports how many characters were consumed (0: no number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace text {

struct ParsedNumber {
  double value = 0.0;
  size_t consumed = 0;  // 0 when no number was found
  bool ok() const { return consumed != 0; }
};

ParsedNumber ParseDouble(std::string_view s);

struct ParsedInteger {
  int64_t value = 0;
  size_t consumed = 0;
  bool overflow = false;  // value saturated
  bool ok() const { return consumed != 0; }
};

// Decimal integer: blanks, sign, digits.
ParsedInteger ParseInteger(std::string_view s);

}  // namespace text
