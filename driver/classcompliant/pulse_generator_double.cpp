// IIviRFSigGenPulseGeneratorDouble: the class double pulse as the instrument's doublet
// mode, its delay as the instrument's pulse-2 delay.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {

constexpr auto kPulse2Delay = VelmoraTQ482XPulseDelay2;

com::ComPtr<IVelmoraTQ482XModulatePulse> Pulse(VelmoraTQ482X& self) {
  return SelfInterface<IVelmoraTQ482XModulatePulse>(self);
}

}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGeneratorDouble_Configure(VARIANT_BOOL Enabled, double Delay) {
  const com::ComPtr<IIviRFSigGenPulseGeneratorDouble> self = SelfInterface<IIviRFSigGenPulseGeneratorDouble>(*this);
  return CallInOrder([&] { return self->put_Enabled(Enabled); }, [&] { return self->put_Delay(Delay); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGeneratorDouble_get_Enabled(VARIANT_BOOL* val) {
  auto mode = static_cast<VelmoraTQ482XPulseModeEnum>(0);
  const HRESULT hr = Pulse(*this)->get_InternalMode(&mode);
  // Written on failure too; triplets and quadruplets are no double pulse either.
  *val = SUCCEEDED(hr) && mode == VelmoraTQ482XPulseModeDoublet ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGeneratorDouble_put_Enabled(VARIANT_BOOL val) {
  return Pulse(*this)->put_InternalMode(val != 0 ? VelmoraTQ482XPulseModeDoublet : VelmoraTQ482XPulseModeSingle);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGeneratorDouble_get_Delay(double* val) {
  return Pulse(*this)->get_Delay(kPulse2Delay, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGeneratorDouble_put_Delay(double val) {
  return Pulse(*this)->put_Delay(kPulse2Delay, val);
}

}  // namespace vltq
