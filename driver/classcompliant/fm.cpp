// IIviRFSigGenFM: class frequency modulation on the instrument's FM configurations, with
// the source, lock mode and port the driver tracks.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {

HRESULT SendConfiguration(VelmoraTQ482X& self, LONG n) {
  return SelfInterface<IVelmoraTQ482XModulateFM>(self)->put_Configuration(
      static_cast<VelmoraTQ482XFMConfigurationEnum>(n));
}

HRESULT CurrentLockMode(VelmoraTQ482X& self, LONG* setting) {
  *setting = self.ShadowState().FMMode;
  return S_OK;
}

constexpr ClassModulation kFM{AnalogModulation::FM,
                              "IIviRFSigGenFM",
                              &InstrumentShadowState::FMEnabled,
                              &InstrumentShadowState::FMSource,
                              &InstrumentShadowState::FMExternalPort,
                              nullptr,
                              SendConfiguration,
                              CurrentLockMode};

}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenFM_get_Enabled(VARIANT_BOOL* val) { return GetModulationEnabled(*this, kFM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenFM_put_Enabled(VARIANT_BOOL val) { return PutModulationEnabled(*this, kFM, val); }

}  // namespace vltq
