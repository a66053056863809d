// Numbers from replies and option strings: the locale-free parsers agree with the C
// library's strtod and strtoll on the text they consume.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/number.h"

// Each input is parsed as a double and as a decimal integer, and the C library reparses each
// consumed prefix; any disagreement aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);

  const text::ParsedNumber d = text::ParseDouble(s);
  if (d.consumed > s.size()) std::abort();
  if (d.ok()) {
    // The copy gives strtod a NUL-terminated string that ends exactly where the parser stopped.
    const std::string consumed(s.substr(0, d.consumed));
    char* end = nullptr;
    errno = 0;
    const double expected = std::strtod(consumed.c_str(), &end);
    const bool range = errno == ERANGE;
    if (end != consumed.c_str() + consumed.size()) std::abort();
    // The bits are compared rather than using ==, so 0.0 and -0.0 must match exactly and a NaN can
    // still equal itself.
    if (std::memcmp(&expected, &d.value, sizeof expected) != 0) std::abort();
    // Only an infinite ERANGE result counts as overflow: "1e999" must set it, but "1e-999" must
    // not.
    if (d.overflow != (range && std::isinf(expected))) std::abort();
  }

  const text::ParsedInteger i = text::ParseInteger(s);
  if (i.consumed > s.size()) std::abort();
  if (i.ok()) {
    const std::string consumed(s.substr(0, i.consumed));
    char* end = nullptr;
    errno = 0;
    const long long expected = std::strtoll(consumed.c_str(), &end, 10);
    if (end != consumed.c_str() + consumed.size() || expected != i.value) std::abort();
    // strtoll clamps an out-of-range value, so "99999999999999999999" must give LLONG_MAX with
    // overflow set.
    if (i.overflow != (errno == ERANGE)) std::abort();
  }
  return 0;
}
