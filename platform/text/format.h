// printf-compatible formatting in the "C" locale, whatever the process locale is.
// Exponents are always written with a sign and three digits ("%.15g" of 1e9 gives
// "1e+009", of 2.5e-6 "2.5e-006"), as the instrument and trace formats require.
// No fixed buffer: "%lf" of 1e308 is written whole.
//
// Type-safe: each conversion is checked against its argument at run time; a mismatch
// or a missing/extra argument throws text::FormatError. Supported: flags "-+ #0",
// width and precision (also '*'), length modifiers h hh l ll z (accepted and checked
// against the argument's type loosely: any integer for d i u x X o c, any floating
// point for f F e E g G, strings (const char*, std::string, std::string_view) for s),
// and "%%".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace text {

struct FormatError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

using FormatArg = std::variant<int64_t, uint64_t, double, std::string_view>;

std::string FormatArgs(std::string_view format, const FormatArg* args, size_t count);

namespace detail {
template <class T>
FormatArg ToArg(const T& v) {
  if constexpr (std::is_same_v<T, bool>) return FormatArg(int64_t(v));
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) return FormatArg(int64_t(v));
  else if constexpr (std::is_integral_v<T>) return FormatArg(uint64_t(v));
  else if constexpr (std::is_enum_v<T>) return FormatArg(int64_t(v));
  else if constexpr (std::is_floating_point_v<T>) return FormatArg(double(v));
  else return FormatArg(std::string_view(v));
}
}  // namespace detail

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return FormatArgs(format, nullptr, 0);
  } else {
    const FormatArg a[] = {detail::ToArg(args)...};
    return FormatArgs(format, a, sizeof...(Args));
  }
}

}  // namespace text
