// Operator numbers over the locale-free parser.
#include "app/core/operator_number.h"

#include <cmath>

#include "platform/text/number.h"

namespace wavorin {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<double> ParseOperatorNumber(std::string_view text) {
  const text::ParsedNumber n = text::ParseDouble(text);
  // A failed parse, an overflow, or a non-finite value such as nan or inf yields nothing.
  if (!n.ok() || n.overflow || !std::isfinite(n.value)) return std::nullopt;
  // Only blanks may follow the number, so "12 V" yields nothing.
  for (size_t i = n.consumed; i < text.size(); ++i)
    if (!IsBlank(text[i])) return std::nullopt;
  return n.value;
}

}  // namespace wavorin
