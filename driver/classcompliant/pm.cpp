// IIviRFSigGenPM: class phase modulation on the instrument's PM configurations, with the
// source and port the driver tracks. The narrow or wide mode is the instrument's alone, so
// every configuration that depends on it reads it first. The deviation is the internal
// deviation for the internal source and the external sensitivity otherwise, in radians.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {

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
                              SendConfigurationThrough<IVelmoraTQ482XModulatePM, VelmoraTQ482XPMConfigurationEnum>,
                              SendExternalSourceThrough<IVelmoraTQ482XModulatePM>,
                              ReadMode};

}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenPM_Configure(BSTR Source, double Deviation) {
  return ConfigureSourceAndDeviation<IIviRFSigGenPM>(*this, Source, Deviation);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPM_get_Source(BSTR* val) { return GetModulationSource(*this, kPM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenPM_put_Source(BSTR val) { return PutModulationSource(*this, shadow_, kPM, val); }

// An unknown source counts as external, like any source but the internal one.
HRESULT VelmoraTQ482X::IIviRFSigGenPM_get_Deviation(double* val) {
  com::ComPtr<IVelmoraTQ482XModulatePM> pm = SelfInterface<IVelmoraTQ482XModulatePM>(*this);
  return shadow_.PMSource == 0 ? pm->get_InternalDeviation(val) : pm->get_ExternalSensitivity(val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPM_put_Deviation(double val) {
  com::ComPtr<IVelmoraTQ482XModulatePM> pm = SelfInterface<IVelmoraTQ482XModulatePM>(*this);
  return shadow_.PMSource == 0 ? pm->put_InternalDeviation(val) : pm->put_ExternalSensitivity(val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPM_get_Enabled(VARIANT_BOOL* val) { return GetModulationEnabled(*this, kPM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenPM_put_Enabled(VARIANT_BOOL val) { return PutModulationEnabled(*this, kPM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenPM_put_ExternalCoupling(IviRFSigGenPMExternalCouplingEnum val) {
  return PutModulationCoupling(*this, kPM, static_cast<LONG>(val));
}

}  // namespace vltq
