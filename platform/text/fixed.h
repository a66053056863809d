// printf's "%lf" (six decimals, C locale) written straight into a caller's buffer, for
// long texts of numbers, where parsing a format per value would cost more than the digits.
#pragma once

#include <cstddef>

namespace text {

// An upper bound on what WriteFixed writes for `v`, close to the real length, so that a
// buffer for many values can be sized once without formatting them twice.
size_t FixedCharsBound(double v);

// Writes `v` as text::Format("%lf", v) does (NaN as "nan"/"-nan", infinity as
// "inf"/"-inf", negative zero as "-0.000000") at `first` and returns the end. The room
// [first, last) must hold FixedCharsBound(v) characters.
char* WriteFixed(char* first, char* last, double v);

}  // namespace text
