// Caption patterns by decimal digit arithmetic on the value's 15-digit form.
#include "app/core/caption_format.h"

#include <cmath>

#include "platform/text/format.h"
#include "platform/text/number.h"

namespace wavorin {

std::string FormatPattern(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return text::Format("%.*f", decimals, value);

  // "d.dddddddddddddde+XXX": the 15 significant digits and the power of ten of the first.
  const std::string sci = text::Format("%.14e", std::fabs(value));
  const size_t e = sci.find('e');
  std::string digits(1, sci[0]);
  digits.append(sci, 2, e - 2);
  const long exponent = long(text::ParseInteger(std::string_view(sci).substr(e + 1)).value);

  // The value counted in units of the last shown place (10^-decimals), as digits: the
  // digits of weight 10^-decimals and up, rounded on the first digit dropped.
  const long keep = exponent + 1 + decimals;
  std::string units;
  if (keep <= 0) {
    units.assign(1, (keep == 0 && digits[0] >= '5') ? '1' : '0');
  } else if (keep >= long(digits.size())) {
    units = digits + std::string(size_t(keep) - digits.size(), '0');
  } else {
    units = digits.substr(0, size_t(keep));
    if (digits[size_t(keep)] >= '5') {
      long i = keep - 1;
      while (i >= 0 && units[size_t(i)] == '9') units[size_t(i--)] = '0';
      if (i < 0) units.insert(units.begin(), '1');
      else ++units[size_t(i)];
    }
  }

  const size_t first = units.find_first_not_of('0');
  const bool zero = first == std::string::npos;
  units = zero ? std::string("0") : units.substr(first);
  const size_t width = size_t(decimals) + 1;
  if (units.size() < width) units.insert(0, width - units.size(), '0');

  std::string out = (value < 0 && !zero) ? "-" : "";
  out += units.substr(0, units.size() - size_t(decimals));
  if (decimals > 0) {
    out += '.';
    out.append(units, units.size() - size_t(decimals));
  }
  return out;
}

ScaledCaption ScalePulseCaption(double v, PulseKind kind) {
  const bool rate = kind == PulseKind::kRate;
  if (v >= 1000) return {FormatPattern(v / 1000, 3), rate ? "MHz" : "s"};
  if (v < 0.001) return {FormatPattern(v * 1000000, 0), rate ? "mHz" : "ns"};
  if (v >= 1) return {FormatPattern(v, 3), rate ? "KHz" : "ms"};
  return {FormatPattern(v * 1000, 3), rate ? "Hz" : "us"};
}

}  // namespace wavorin
