// IIviRFSigGenPulseModulation: class pulse modulation on the instrument's pulse
// configuration (internal, external, none) and pulse input polarity, with the enable and
// source the driver tracks.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {

// VelmoraTQ482XPulseConfigurationEnum.
constexpr LONG kPulseInternal = 1;
constexpr LONG kPulseExternal = 2;
constexpr LONG kPulseOff = 3;

// VelmoraTQ482XPulsePolarityEnum.
constexpr LONG kPolarityHigh = 1;
constexpr LONG kPolarityLow = 2;

// IviRFSigGenPulseModulationExternalPolarityEnum.
constexpr LONG kClassPolarityNormal = 0;
constexpr LONG kClassPolarityInverse = 1;

// Binds the shared configuration sender to the pulse interface and its enum, so it takes the LONG
// codes above.
constexpr auto SendConfiguration =
    SendConfigurationThrough<IVelmoraTQ482XModulatePulse, VelmoraTQ482XPulseConfigurationEnum>;

}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenPulseModulation_put_Enabled(VARIANT_BOOL val) {
  // Any zero value sends "off" whatever the tracked source is. Any nonzero value counts as on.
  if (!val) return SendConfiguration(*this, kPulseOff);
  // Turning on needs a known source to pick the configuration. Without one, the error is reported
  // and nothing is sent.
  if (shadow_.PulseSource == ShadowUnknown) {
    return ReportValueNotSet(*this, "IIviRFSigGenPulseModulation.Source", "put_Enabled");
  }
  // A source of 0 gives the internal configuration (1); any other source gives the external one
  // (2).
  return SendConfiguration(*this, shadow_.PulseSource == 0 ? kPulseInternal : kPulseExternal);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseModulation_get_Enabled(VARIANT_BOOL* val) {
  // The answer comes from the tracked enable state, not from the instrument.
  return AnswerTrackedEnabled(*this, shadow_.PulseEnabled, "IIviRFSigGenPulseModulation", val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseModulation_put_Source(IviRFSigGenPulseModulationSourceEnum val) {
  const bool external = val != 0;
  HRESULT hr = S_OK;
  // Only when the tracked enable is -1 does the new configuration go out at once. If that send
  // fails, the tracked source keeps its old value.
  if (shadow_.PulseEnabled == -1) {
    hr = SendConfiguration(*this, external ? kPulseExternal : kPulseInternal);
    if (FAILED(hr)) return hr;
  }
  // Recorded while off or unknown too: the next "on" picks the configuration from it.
  shadow_.PulseSource = external ? 1 : 0;
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseModulation_get_Source(IviRFSigGenPulseModulationSourceEnum* val) {
  if (shadow_.PulseSource == ShadowUnknown) {
    return ReportValueNotSet(*this, "IIviRFSigGenPulseModulation.Source", "get_Source");
  }
  *val = static_cast<IviRFSigGenPulseModulationSourceEnum>(shadow_.PulseSource != 0 ? 1 : 0);
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseModulation_put_ExternalPolarity(
    IviRFSigGenPulseModulationExternalPolarityEnum val) {
  // Class Normal (0) selects High; any other class value selects Low.
  return SelfInterface<IVelmoraTQ482XModulatePulse>(*this)->put_Polarity(
      static_cast<VelmoraTQ482XPulsePolarityEnum>(val != 0 ? kPolarityLow : kPolarityHigh));
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseModulation_get_ExternalPolarity(
    IviRFSigGenPulseModulationExternalPolarityEnum* val) {
  VelmoraTQ482XPulsePolarityEnum polarity{};
  const HRESULT hr = SelfInterface<IVelmoraTQ482XModulatePulse>(*this)->get_Polarity(&polarity);
  if (FAILED(hr)) return hr;
  *val = static_cast<IviRFSigGenPulseModulationExternalPolarityEnum>(
      static_cast<LONG>(polarity) == kPolarityHigh ? kClassPolarityNormal : kClassPolarityInverse);
  return S_OK;
}

}  // namespace vltq
