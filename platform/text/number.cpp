// Locale-free number parsing: the text is scanned here and converted by
// std::from_chars, which rounds exactly as strtod does and never reads the locale.
#include "platform/text/number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace text {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

}  // namespace

// [[gnu::hot]]: every numeric reply is parsed here; kept with the I/O path's code.
[[gnu::hot]] ParsedNumber ParseDouble(std::string_view s) {
  ParsedNumber result;
  size_t i = SkipBlanks(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const size_t mantissaStart = i;

  // Decimal magnitude of the mantissa, used only to tell overflow from underflow
  // when from_chars reports the value out of range.
  int64_t magnitude = 0;
  bool seenNonZero = false;
  size_t digits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
    if (s[i] != '0') seenNonZero = true;
    if (seenNonZero) ++magnitude;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
      if (s[i] != '0') seenNonZero = true;
      if (!seenNonZero) --magnitude;
    }
  }
  if (digits == 0) return result;  // "", ".", "-", "+.", "inf", ...

  int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    bool negativeExponent = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negativeExponent = s[j++] == '-';
    if (j < s.size() && IsDigit(s[j])) {
      for (; j < s.size() && IsDigit(s[j]); ++j)
        if (exponent < 100000000) exponent = exponent * 10 + (s[j] - '0');  // saturate
      if (negativeExponent) exponent = -exponent;
      i = j;
    }
  }

  // A whole number of at most 15 digits, as most instrument replies are, is exact as a
  // double: it needs no rounding, so from_chars is left for the rest.
  double value = 0.0;
  const char* first = s.data() + mantissaStart;
  const char* last = s.data() + i;
  if (digits <= 15 && static_cast<size_t>(last - first) == digits) {
    int64_t whole = 0;
    for (const char* p = first; p != last; ++p) whole = whole * 10 + (*p - '0');
    result.value = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
    result.consumed = i;
    return result;
  }
  // from_chars takes no '+' sign; the sign is applied afterwards.
  auto r = std::from_chars(first, last, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    if (seenNonZero && magnitude + exponent > 0) {
      value = std::numeric_limits<double>::infinity();
      result.overflow = true;
    } else {
      value = 0.0;
    }
  }
  result.value = negative ? -value : value;
  result.consumed = i;
  return result;
}

[[gnu::hot]] ParsedInteger ParseInteger(std::string_view s) {
  ParsedInteger result;
  size_t i = SkipBlanks(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size() || !IsDigit(s[i])) return result;

  // Accumulate the magnitude as unsigned so INT64_MIN is reachable.
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    const unsigned d = unsigned(s[i] - '0');
    if (!result.overflow && magnitude > (limit - d) / 10) result.overflow = true;
    if (!result.overflow) magnitude = magnitude * 10 + d;
  }
  if (result.overflow) magnitude = limit;
  result.value = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
  result.consumed = i;
  return result;
}

}  // namespace text
