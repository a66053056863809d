// IIviRFSigGenRF: the CW frequency F0, the level L0 in dBm, the output switch, switching
// all modulation off, and the settling clock. The instrument cannot say when its output
// has settled, so the driver judges it by time: a level change with the output on, or
// switching the output on, begins a settling period of a fixed length.
#include <chrono>

#include "driver/classcompliant/class_support.h"
#include "driver/instrument/level_units.h"
#include "platform/time/clock.h"

namespace vltq {

namespace {
constexpr DWORD kSettlingMilliseconds = 20;

void BeginSettlingPeriod(InstrumentShadowState& shadow) {
  shadow.SettleStartTick = platform_time::TickCount();
  shadow.SettlingPeriodBegun = true;
}
}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenRF_Configure(double Frequency, double PowerLevel) {
  const com::ComPtr<IIviRFSigGenRF> rf = SelfInterface<IIviRFSigGenRF>(*this);
  return CallInOrder([&] { return rf->put_Frequency(Frequency); }, [&] { return rf->put_Level(PowerLevel); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenRF_put_Frequency(double val) {
  // Sets F0 and puts it on the output; a frequency change needs no settling.
  return SelfInterface<IVelmoraTQ482XCWFrequency>(*this)->SetOutputFrequency(VelmoraTQ482XFrequencyF0, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenRF_get_Frequency(double* val) {
  return SelfInterface<IVelmoraTQ482XCWFrequency>(*this)->GetFrequencyParameter(VelmoraTQ482XFrequencyF0, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenRF_put_Level(double val) {
  // While the instrument's scaling is linear it takes levels in volts.
  const double level = shadow_.PowerScaling == 0 ? DbmToVolts(val) : val;
  const HRESULT hr = SelfInterface<IVelmoraTQ482XPower>(*this)->SetOutputPowerLevel(VelmoraTQ482XPowerLevelL0, level);
  if (SUCCEEDED(hr) && shadow_.RFOutputEnabled == VARIANT_TRUE) BeginSettlingPeriod(shadow_);
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenRF_get_Level(double* val) {
  const HRESULT hr = SelfInterface<IVelmoraTQ482XPower>(*this)->GetPowerLevelParameter(VelmoraTQ482XPowerLevelL0, val);
  if (SUCCEEDED(hr) && shadow_.PowerScaling == 0) *val = VoltsToDbm(*val);
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenRF_put_OutputEnabled(VARIANT_BOOL val) {
  const VARIANT_BOOL before = shadow_.RFOutputEnabled;
  const HRESULT hr = SelfInterface<IVelmoraTQ482XPower>(*this)->put_RFEnabled(val);
  // Only an output that was off, or not known to be on, begins to settle.
  if (SUCCEEDED(hr) && shadow_.RFOutputEnabled == VARIANT_TRUE && before != VARIANT_TRUE) BeginSettlingPeriod(shadow_);
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenRF_get_OutputEnabled(VARIANT_BOOL* val) {
  // -2 while the driver has not switched the output: it will not guess.
  *val = shadow_.RFOutputEnabled;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenRF_IsSettled(VARIANT_BOOL* val) {
  // The unsigned difference stays right across the tick count's wrap-around.
  const bool settled = shadow_.RFOutputEnabled == VARIANT_TRUE && shadow_.SettlingPeriodBegun &&
                       DWORD(platform_time::TickCount() - shadow_.SettleStartTick) >= kSettlingMilliseconds;
  *val = settled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenRF_WaitUntilSettled(LONG /*MaxTimeMilliseconds*/) {
  // One settling period, whatever the caller allows; the object stays locked meanwhile.
  platform_time::Sleep(std::chrono::milliseconds(kSettlingMilliseconds));
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenRF_DisableAllModulation() {
  const auto am = SelfInterface<IIviRFSigGenAM>(*this);
  const auto fm = SelfInterface<IIviRFSigGenFM>(*this);
  const auto pm = SelfInterface<IIviRFSigGenPM>(*this);
  const auto pulse = SelfInterface<IIviRFSigGenPulseModulation>(*this);
  return CallInOrder([&] { return am->put_Enabled(VARIANT_FALSE); }, [&] { return fm->put_Enabled(VARIANT_FALSE); },
                     [&] { return pm->put_Enabled(VARIANT_FALSE); }, [&] { return pulse->put_Enabled(VARIANT_FALSE); });
}

}  // namespace vltq
