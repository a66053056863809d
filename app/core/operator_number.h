// What counts as a number where the operator types one: the whole text is a decimal
// number (blanks around it allowed), finite, read the same under every locale.
#pragma once

#include <optional>
#include <string_view>

namespace wavorin {

// Nothing for empty text, other text, "nan", "inf" and numbers too large for a double.
std::optional<double> ParseOperatorNumber(std::string_view text);

}  // namespace wavorin
