// IIviRFSigGenLFGeneratorOutput: the active generator's on/off state as its class
// modulation enable, and the amplitude as the internal AM depth of the carrier's volts.
#include <cmath>
#include <cstdint>
#include <limits>

#include "driver/classcompliant/class_support.h"
#include "driver/classcompliant/lf_generator_routes.h"
#include "driver/instrument/level_units.h"

namespace vltq {

namespace {

constexpr double kPercent = 100.0;
constexpr double kFractionPerPercent = 0.01;
constexpr LONG kFullDepthPercent = 100;

// The carrier level in volts: stored level L0 as the instrument reports it, in dBm unless
// its scaling is linear.
HRESULT CarrierVolts(VelmoraTQ482X& self, LONG powerScaling, double* volts) {
  double level = 0.0;
  const HRESULT hr = SelfInterface<IVelmoraTQ482XPower>(self)->GetPowerLevelParameter(VelmoraTQ482XPowerLevelL0, &level);
  if (FAILED(hr)) return hr;
  *volts = powerScaling == 1 ? DbmToVolts(level) : level;
  return hr;
}

}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenLFGeneratorOutput_Configure(double Amplitude, VARIANT_BOOL Enabled) {
  const com::ComPtr<IIviRFSigGenLFGeneratorOutput> self = SelfInterface<IIviRFSigGenLFGeneratorOutput>(*this);
  return CallInOrder([&] { return self->put_Amplitude(Amplitude); }, [&] { return self->put_Enabled(Enabled); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGeneratorOutput_get_Enabled(VARIANT_BOOL* val) {
  return ActiveLFGeneratorRoute(shadow_.ActiveLFGenerator).getEnabled(*this, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGeneratorOutput_put_Enabled(VARIANT_BOOL val) {
  return ActiveLFGeneratorRoute(shadow_.ActiveLFGenerator).putEnabled(*this, val);
}

// The amplitude is the AM depth whichever generator is active: the only internal
// generator whose output the instrument scales to a voltage is the AM one.
HRESULT VelmoraTQ482X::IIviRFSigGenLFGeneratorOutput_get_Amplitude(double* val) {
  double volts = 0.0;
  HRESULT hr = CarrierVolts(*this, shadow_.PowerScaling, &volts);
  if (FAILED(hr)) return hr;
  LONG depth = 0;
  hr = SelfInterface<IVelmoraTQ482XModulateAM>(*this)->get_InternalDepthPercent(&depth);
  if (FAILED(hr)) return hr;
  *val = depth * kFractionPerPercent * volts;
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGeneratorOutput_put_Amplitude(double val) {
  double volts = 0.0;
  const HRESULT hr = CarrierVolts(*this, shadow_.PowerScaling, &volts);
  if (FAILED(hr)) return hr;
  if (val < 0.0 || std::isnan(val)) return hr;  // no amplitude to set
  // A carrier of 0 V has no depth for any amplitude, and a quotient that is NaN or below
  // the depth's range has no integer value: refused rather than sent as a guess.
  const double quotient = val / volts * kPercent;
  if (volts == 0.0 || std::isnan(quotient) || quotient < static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return ReportInvalidDouble("put_Amplitude", "val", val);
  }
  const LONG depth = quotient >= kPercent ? kFullDepthPercent : static_cast<LONG>(std::trunc(quotient));
  return SelfInterface<IVelmoraTQ482XModulateAM>(*this)->put_InternalDepthPercent(depth);
}

}  // namespace vltq
