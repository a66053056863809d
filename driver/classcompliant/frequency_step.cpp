// IIviRFSigGenFrequencyStep: the stepped sweep between the instrument's stored
// frequencies F3 and F4, its step count shown as a step size, the dwell per step and the
// spacing; and the hooks the power step shares (the sweep reset, no single stepping).
#include <cmath>

#include "driver/classcompliant/class_support.h"
#include "driver/resources/messages.h"

namespace vltq {

namespace {
com::ComPtr<IVelmoraTQ482XFrequencySweep> InstrumentSweep(VelmoraTQ482X& self) {
  return SelfInterface<IVelmoraTQ482XFrequencySweep>(self);
}

// The span a logarithmic step counts in decades; a linear one in hertz.
double StepSpan(IviRFSigGenFrequencyStepScalingEnum scaling, double start, double stop) {
  if (scaling == IviRFSigGenFrequencyStepScalingLinear) return stop - start;
  return std::log10(stop) - std::log10(start);
}

// Scaling, Start and Stop, each through its own member, in this order.
struct StepLimits {
  IviRFSigGenFrequencyStepScalingEnum scaling = IviRFSigGenFrequencyStepScalingLinear;
  double start = 0.0;
  double stop = 0.0;
};

HRESULT ReadStepLimits(VelmoraTQ482X& self, StepLimits& limits) {
  const com::ComPtr<IIviRFSigGenFrequencyStep> step = SelfInterface<IIviRFSigGenFrequencyStep>(self);
  if (HRESULT hr = step->get_Scaling(&limits.scaling); FAILED(hr)) return hr;
  if (HRESULT hr = step->get_Start(&limits.start); FAILED(hr)) return hr;
  return step->get_Stop(&limits.stop);
}
}  // namespace

HRESULT VelmoraTQ482X::ResetStepSweep() { return SelfInterface<IVelmoraTQ482XTrigger>(*this)->ResetSweep(); }

HRESULT VelmoraTQ482X::GetSingleStepEnabledAlwaysFalse(VARIANT_BOOL* val) {
  *val = VARIANT_FALSE;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_ConfigureDwell(VARIANT_BOOL SingleStepEnabled, double Dwell) {
  const com::ComPtr<IIviRFSigGenFrequencyStep> step = SelfInterface<IIviRFSigGenFrequencyStep>(*this);
  return CallInOrder([&] { return step->put_SingleStepEnabled(SingleStepEnabled); },
                     [&] { return step->put_Dwell(Dwell); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_ConfigureStartStop(double Start, double Stop,
                                                                    IviRFSigGenFrequencyStepScalingEnum Scaling,
                                                                    double StepSize) {
  const com::ComPtr<IIviRFSigGenFrequencyStep> step = SelfInterface<IIviRFSigGenFrequencyStep>(*this);
  // The count follows from the limits just written: put_Size reads them back.
  return CallInOrder([&] { return step->put_Start(Start); }, [&] { return step->put_Stop(Stop); },
                     [&] { return step->put_Scaling(Scaling); }, [&] { return step->put_Size(StepSize); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_get_Start(double* val) {
  return InstrumentSweep(*this)->GetFrequencyParameter(VelmoraTQ482XFrequencyF3, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_put_Start(double val) {
  return InstrumentSweep(*this)->SetFrequencyParameter(VelmoraTQ482XFrequencyF3, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_get_Stop(double* val) {
  return InstrumentSweep(*this)->GetFrequencyParameter(VelmoraTQ482XFrequencyF4, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_put_Stop(double val) {
  return InstrumentSweep(*this)->SetFrequencyParameter(VelmoraTQ482XFrequencyF4, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_get_Scaling(IviRFSigGenFrequencyStepScalingEnum* val) {
  // The instrument cannot report its spacing: what the driver last set. Unknown reads
  // as the wrapper preset it, linear.
  if (shadow_.SweepSpacing == VelmoraTQ482XSpacingLinear) *val = IviRFSigGenFrequencyStepScalingLinear;
  if (shadow_.SweepSpacing == VelmoraTQ482XSpacingLogarithmic) *val = IviRFSigGenFrequencyStepScalingLogarithmic;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_put_Scaling(IviRFSigGenFrequencyStepScalingEnum val) {
  switch (val) {
    case IviRFSigGenFrequencyStepScalingLinear:
      return InstrumentSweep(*this)->put_Spacing(VelmoraTQ482XSpacingLinear);
    case IviRFSigGenFrequencyStepScalingLogarithmic:
      return InstrumentSweep(*this)->put_Spacing(VelmoraTQ482XSpacingLogarithmic);
  }
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_get_Size(double* val) {
  LONG steps = 0;
  if (HRESULT hr = InstrumentSweep(*this)->get_Steps(&steps); FAILED(hr)) return hr;
  StepLimits limits;
  if (HRESULT hr = ReadStepLimits(*this, limits); FAILED(hr)) return hr;
  return StepSizeOfCount(*this, StepSpan(limits.scaling, limits.start, limits.stop), steps, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_put_Size(double val) {
  StepLimits limits;
  if (HRESULT hr = ReadStepLimits(*this, limits); FAILED(hr)) return hr;
  LONG steps = 0;
  if (HRESULT hr = StepCountOfSize(*this, StepSpan(limits.scaling, limits.start, limits.stop), val, &steps);
      FAILED(hr)) {
    return hr;
  }
  return InstrumentSweep(*this)->put_Steps(steps);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_put_SingleStepEnabled(VARIANT_BOOL val) {
  if (val == 0) return S_OK;
  return ReportErrorWithText(kMessageUnsupportedValue, "Single stepping is only supported in list mode.",
                             {"IIviRFSigGenFrequencyStep", "val", "put_SingleStepEnabled"});
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_get_Dwell(double* val) {
  return InstrumentSweep(*this)->get_DwellTime(val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencyStep_put_Dwell(double val) {
  return InstrumentSweep(*this)->put_DwellTime(val);
}

}  // namespace vltq
