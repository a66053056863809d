// IIviRFSigGenPowerStep: the instrument's stepped level sweep between its stored levels
// L1 and L2 (in dBm at the class, in volts on the instrument while its scaling is
// linear), its step count shown as a step size in dB, and the dwell per step.
#include "driver/classcompliant/class_support.h"
#include "driver/instrument/level_units.h"
#include "driver/resources/messages.h"

namespace vltq {

namespace {
com::ComPtr<IVelmoraTQ482XPowerSweep> InstrumentPowerSweep(VelmoraTQ482X& self) {
  return SelfInterface<IVelmoraTQ482XPowerSweep>(self);
}

// The scaling is read at each access, after the call: a change of the instrument's
// scaling applies from the next one on.
HRESULT GetLevelInDbm(VelmoraTQ482X& self, VelmoraTQ482XPowerLevelParameterEnum level, double* val) {
  const HRESULT hr = SelfInterface<IVelmoraTQ482XPower>(self)->GetPowerLevelParameter(level, val);
  if (SUCCEEDED(hr) && self.ShadowState().PowerScaling == VelmoraTQ482XPowerScalingLinear) *val = VoltsToDbm(*val);
  return hr;
}

HRESULT SetLevelInDbm(VelmoraTQ482X& self, VelmoraTQ482XPowerLevelParameterEnum level, double dbm) {
  const double value = self.ShadowState().PowerScaling == VelmoraTQ482XPowerScalingLinear ? DbmToVolts(dbm) : dbm;
  return SelfInterface<IVelmoraTQ482XPower>(self)->SetPowerLevelParameter(level, value);
}

// Stop - Start in dB, each read through its own member.
HRESULT ReadLevelSpan(VelmoraTQ482X& self, double* span) {
  const com::ComPtr<IIviRFSigGenPowerStep> step = SelfInterface<IIviRFSigGenPowerStep>(self);
  double start = 0.0;
  double stop = 0.0;
  if (HRESULT hr = step->get_Start(&start); FAILED(hr)) return hr;
  if (HRESULT hr = step->get_Stop(&stop); FAILED(hr)) return hr;
  *span = stop - start;
  return S_OK;
}
}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_ConfigureDwell(VARIANT_BOOL SingleStepEnabled, double Dwell) {
  const com::ComPtr<IIviRFSigGenPowerStep> step = SelfInterface<IIviRFSigGenPowerStep>(*this);
  return CallInOrder([&] { return step->put_SingleStepEnabled(SingleStepEnabled); },
                     [&] { return step->put_Dwell(Dwell); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_ConfigureStartStop(double Start, double Stop, double StepSize) {
  const com::ComPtr<IIviRFSigGenPowerStep> step = SelfInterface<IIviRFSigGenPowerStep>(*this);
  // The count follows from the levels just written: put_Size reads them back.
  return CallInOrder([&] { return step->put_Start(Start); }, [&] { return step->put_Stop(Stop); },
                     [&] { return step->put_Size(StepSize); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_get_Start(double* val) {
  return GetLevelInDbm(*this, VelmoraTQ482XPowerLevelL1, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_put_Start(double val) {
  return SetLevelInDbm(*this, VelmoraTQ482XPowerLevelL1, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_get_Stop(double* val) {
  return GetLevelInDbm(*this, VelmoraTQ482XPowerLevelL2, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_put_Stop(double val) {
  return SetLevelInDbm(*this, VelmoraTQ482XPowerLevelL2, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_get_Size(double* val) {
  double span = 0.0;
  if (HRESULT hr = ReadLevelSpan(*this, &span); FAILED(hr)) return hr;
  LONG steps = 0;
  if (HRESULT hr = InstrumentPowerSweep(*this)->get_Steps(&steps); FAILED(hr)) return hr;
  return StepSizeOfCount(*this, span, steps, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_put_Size(double val) {
  double span = 0.0;
  if (HRESULT hr = ReadLevelSpan(*this, &span); FAILED(hr)) return hr;
  LONG steps = 0;
  if (HRESULT hr = StepCountOfSize(*this, span, val, &steps); FAILED(hr)) return hr;
  return InstrumentPowerSweep(*this)->put_Steps(steps);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_put_SingleStepEnabled(VARIANT_BOOL val) {
  if (val == 0) return S_OK;
  return ReportErrorWithText(kMessageUnsupportedValue, "Single stepping power is not supported",
                             {"IIviRFSigGenPowerStep", "val", "put_SingleStepEnabled"});
}

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_get_Dwell(double* val) {
  return InstrumentPowerSweep(*this)->get_DwellTime(val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPowerStep_put_Dwell(double val) {
  return InstrumentPowerSweep(*this)->put_DwellTime(val);
}

}  // namespace vltq
