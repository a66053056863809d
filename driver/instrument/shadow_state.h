// What the driver keeps about the instrument's settings because the instrument cannot
// report them, or because the class-compliant members need them: one set per session.
#pragma once

#include <string>

#include "platform/com/types.h"

namespace vltq {

// A setting the driver has neither set nor read since the last reset. Class members
// that need one report it or treat it as off; they never send a guess.
inline constexpr LONG ShadowUnknown = -2;
inline constexpr VARIANT_BOOL ShadowUnknownBool = static_cast<VARIANT_BOOL>(ShadowUnknown);
inline constexpr double ShadowUnknownReal = -2.0;

// The fields hold what this session last told (or, for PulseDelay1, read from) the
// instrument. A hook writes one only after the transfer that made it true succeeded.
// The named lists live beside it in the session: a reset keeps them.
struct InstrumentShadowState {
  // The settling clock: the millisecond tick at which the last settling period began,
  // meaningful once one has begun since the reset (any tick value may start one).
  DWORD SettleStartTick = 0;
  bool SettlingPeriodBegun = false;
  LONG TriggerMode = ShadowUnknown;
  VARIANT_BOOL AMEnabled = ShadowUnknownBool;
  LONG AMSource = ShadowUnknown;
  LONG AMScaling = ShadowUnknown;
  LONG AMExternalPort = ShadowUnknown;
  VARIANT_BOOL FMEnabled = ShadowUnknownBool;
  LONG FMSource = ShadowUnknown;
  LONG FMMode = 0;
  LONG FMExternalPort = ShadowUnknown;
  VARIANT_BOOL PMEnabled = ShadowUnknownBool;
  LONG PMSource = ShadowUnknown;
  LONG PMExternalPort = ShadowUnknown;
  VARIANT_BOOL PulseEnabled = ShadowUnknownBool;
  LONG PulseSource = ShadowUnknown;
  LONG PulseExternalPort = ShadowUnknown;
  VARIANT_BOOL RFOutputEnabled = ShadowUnknownBool;
  LONG ALCSource = ShadowUnknown;
  VARIANT_BOOL ALCEnabled = ShadowUnknownBool;
  LONG PowerScaling = 1;  // logarithmic: levels in dBm
  LONG SweepSpacing = 1;  // linear
  LONG PulseTriggerEdge = ShadowUnknown;
  std::string ActiveLFGenerator = "AM";
  LONG ListNumber = ShadowUnknown;
  double ListDwellTime = ShadowUnknownReal;
  double PulseDelay1 = 0.0;
  LONG FrequencyMode = ShadowUnknown;
  LONG PowerMode = ShadowUnknown;

  bool operator==(const InstrumentShadowState&) const = default;
};

}  // namespace vltq
