// IIviRFSigGenPM: class phase modulation on the instrument's PM configurations, with the
// source and port the driver tracks. The narrow or wide mode is the instrument's alone, so
// every configuration that depends on it reads it first.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {

HRESULT SendConfiguration(VelmoraTQ482X& self, LONG n) {
  return SelfInterface<IVelmoraTQ482XModulatePM>(self)->put_Configuration(
      static_cast<VelmoraTQ482XPMConfigurationEnum>(n));
}

HRESULT ReadMode(VelmoraTQ482X& self, LONG* setting) {
  VelmoraTQ482XPMModeEnum mode{};
  const HRESULT hr = SelfInterface<IVelmoraTQ482XModulatePM>(self)->get_Mode(&mode);
  *setting = static_cast<LONG>(mode);
  return hr;
}

constexpr ClassModulation kPM{AnalogModulation::PM,
                              "IIviRFSigGenPM",
                              &InstrumentShadowState::PMEnabled,
                              &InstrumentShadowState::PMSource,
                              &InstrumentShadowState::PMExternalPort,
                              nullptr,
                              SendConfiguration,
                              ReadMode};

}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenPM_get_Enabled(VARIANT_BOOL* val) { return GetModulationEnabled(*this, kPM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenPM_put_Enabled(VARIANT_BOOL val) { return PutModulationEnabled(*this, kPM, val); }

}  // namespace vltq
