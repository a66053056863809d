// How values are shown on buttons: the fixed caption patterns ("0" to "0.000000") and
// the automatic units of the pulse period, PRF, widths and delays.
#pragma once

#include <string>

namespace wavorin {

// The value with `decimals` digits after the point ("0.000" is 3, "0" is 0). The last
// digit is rounded half away from zero on the value's 15-significant-digit decimal
// form, so 1.2345 shows as 1.235 although its binary value lies just below. A result
// of zero carries no sign. The process locale plays no part: the point is always '.'.
std::string FormatPattern(double value, int decimals);

enum class PulseKind {
  kRate,  // a value in kHz: units "MHz", "KHz", "Hz", "mHz"
  kTime,  // a value in ms: units "s", "ms", "us", "ns"
};

struct ScaledCaption {
  std::string caption;
  std::string unit;
  bool operator==(const ScaledCaption&) const = default;
};

// From 1000 up: v / 1000 with "0.000"; below 0.001: v x 1,000,000 with "0"; from 1
// up: v with "0.000"; otherwise v x 1000 with "0.000".
ScaledCaption ScalePulseCaption(double value, PulseKind kind);

}  // namespace wavorin
