// IIviRFSigGenFrequencySweep: the analog sweep between the instrument's stored
// frequencies F1 and F2 in its sweep time.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {
com::ComPtr<IVelmoraTQ482XFrequencySweep> InstrumentSweep(VelmoraTQ482X& self) {
  return SelfInterface<IVelmoraTQ482XFrequencySweep>(self);
}
}  // namespace

// Start goes out before Stop, each through its own class wrapper; if Start fails, Stop is never
// sent.
HRESULT VelmoraTQ482X::IIviRFSigGenFrequencySweep_ConfigureStartStop(double Start, double Stop) {
  const com::ComPtr<IIviRFSigGenFrequencySweep> sweep = SelfInterface<IIviRFSigGenFrequencySweep>(*this);
  return CallInOrder([&] { return sweep->put_Start(Start); }, [&] { return sweep->put_Stop(Stop); });
}

// Runs through the class ConfigureStartStop, so it gets the same order and stops at the first
// failure. For example, Center 100e6 and Span 20e6 give a half of 10e6, so Start is 90e6 and Stop
// is 110e6.
HRESULT VelmoraTQ482X::IIviRFSigGenFrequencySweep_ConfigureCenterSpan(double Center, double Span) {
  const double half = Span * 0.5;
  return SelfInterface<IIviRFSigGenFrequencySweep>(*this)->ConfigureStartStop(Center - half, half + Center);
}

// The analog sweep keeps its limits in F1 and F2, apart from the step sweep's F3 and F4, so
// setting one sweep leaves the other unchanged.
HRESULT VelmoraTQ482X::IIviRFSigGenFrequencySweep_get_Start(double* val) {
  return InstrumentSweep(*this)->GetFrequencyParameter(VelmoraTQ482XFrequencyF1, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencySweep_put_Start(double val) {
  return InstrumentSweep(*this)->SetFrequencyParameter(VelmoraTQ482XFrequencyF1, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencySweep_get_Stop(double* val) {
  return InstrumentSweep(*this)->GetFrequencyParameter(VelmoraTQ482XFrequencyF2, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencySweep_put_Stop(double val) {
  return InstrumentSweep(*this)->SetFrequencyParameter(VelmoraTQ482XFrequencyF2, val);
}

// The instrument's sweep time is passed through as it is, with no conversion.
HRESULT VelmoraTQ482X::IIviRFSigGenFrequencySweep_get_Time(double* val) {
  return InstrumentSweep(*this)->get_SweepTime(val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFrequencySweep_put_Time(double val) {
  return InstrumentSweep(*this)->put_SweepTime(val);
}

}  // namespace vltq
