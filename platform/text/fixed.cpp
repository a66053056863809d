#include "platform/text/fixed.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace text {

size_t FixedCharsBound(double v) {
  const double a = std::fabs(v);
  // Below 1 (and NaN, infinity): sign, "0" or a carried "1", point, six decimals.
  if (!std::isfinite(a) || a < 1.0) return 1 + 1 + 1 + 6;
  // a < 2^(e+1), so its integer part has at most floor((e+1) log10 2) + 1 digits; one
  // more for rounding up into a new digit. 0.30103 is above log10 2, so this never
  // falls short.
  const size_t e = static_cast<size_t>(std::ilogb(a)) + 1;
  return 1 + (e * 30103 / 100000 + 2) + 1 + 6;
}

char* WriteFixed(char* first, char* last, double v) {
  if (std::signbit(v)) *first++ = '-';
  if (!std::isfinite(v)) {
    const char* word = std::isnan(v) ? "nan" : "inf";
    std::memcpy(first, word, 3);
    return first + 3;
  }
  // Fixed notation with a precision gives the correctly rounded digits, as glibc does.
  return std::to_chars(first, last, std::fabs(v), std::chars_format::fixed, 6).ptr;
}

}  // namespace text
