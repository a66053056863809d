// IIviRFSigGenAM: class amplitude modulation on the instrument's AM configurations, with
// the source, scaling and port the driver tracks.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {

HRESULT SendConfiguration(VelmoraTQ482X& self, LONG n) {
  return SelfInterface<IVelmoraTQ482XModulateAM>(self)->put_Configuration(
      static_cast<VelmoraTQ482XAMConfigurationEnum>(n));
}

// Linear picks the linear configuration; any other known scaling, the logarithmic one.
HRESULT CurrentScaling(VelmoraTQ482X& self, LONG* setting) {
  *setting = self.ShadowState().AMScaling == 0 ? 0 : 1;
  return S_OK;
}

constexpr ClassModulation kAM{AnalogModulation::AM,
                              "IIviRFSigGenAM",
                              &InstrumentShadowState::AMEnabled,
                              &InstrumentShadowState::AMSource,
                              &InstrumentShadowState::AMExternalPort,
                              &InstrumentShadowState::AMScaling,
                              SendConfiguration,
                              CurrentScaling};

}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenAM_get_Enabled(VARIANT_BOOL* val) { return GetModulationEnabled(*this, kAM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenAM_put_Enabled(VARIANT_BOOL val) { return PutModulationEnabled(*this, kAM, val); }

}  // namespace vltq
