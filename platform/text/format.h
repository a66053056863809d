// printf-compatible formatting in the "C" locale, whatever the process locale is.
// Exponents are always written with a sign and three digits ("%g" of 1e9 gives
// "1e+009", "%.15g" of 2.5e-6 "2.5e-006"), as the instrument and trace formats
// require. When %g uses the exponent form is printf's rule: "%.15g" of 1e9 is
// "1000000000", of 1e15 "1e+015".
// No fixed buffer: "%lf" of 1e308 is written whole.
//
// Type-safe: each conversion is checked against its argument at run time; a mismatch
// or a missing/extra argument throws text::FormatError. Supported: flags "-+ #0",
// width and precision (also '*', which takes an integer argument), length modifiers
// hh h l ll z j t L, and "%%". Conversions:
//   d i u x X o c  any integer (bool, char, enums too). The length modifier gives the
//                  width of the conversion as printf on an LP64 system sees it: none
//                  = 32 bits, h = 16, hh = 8, l ll z j t = 64. The value is wrapped to
//                  that width as printf does ("%x" of -1 is "ffffffff", "%hhd" of 300
//                  is "44"); with no modifier or h/hh a value that fits neither int nor
//                  unsigned int is a FormatError rather than a silent truncation.
//   f F e E g G    any floating point. NaN and infinity print as glibc's printf does:
//                  "nan"/"-nan", "inf"/"-inf" (upper case for F E G); '0' pads them
//                  with blanks. Negative zero keeps its sign ("-0").
//   s              const char* (null prints "(null)"), std::string, std::string_view;
//                  the precision limits the bytes written.
// Anything else (%n, %p, %a, ...) is a FormatError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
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
  else if constexpr (std::is_enum_v<T>) {
    using U = std::underlying_type_t<T>;
    if constexpr (std::is_signed_v<U>) return FormatArg(int64_t(v));
    else return FormatArg(uint64_t(v));
  }
  else if constexpr (std::is_floating_point_v<T>) return FormatArg(double(v));
  else if constexpr (std::is_pointer_v<T>) {
    static_assert(std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>,
                  "only char pointers can be formatted (as %s)");
    return FormatArg(v ? std::string_view(v) : std::string_view("(null)"));
  }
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
