// IIviRFSigGenFM: class frequency modulation on the instrument's FM configurations, with
// the source, lock mode and port the driver tracks. The deviation is the internal
// deviation for the internal source and the external sensitivity otherwise, in hertz.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {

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
                              SendConfigurationThrough<IVelmoraTQ482XModulateFM, VelmoraTQ482XFMConfigurationEnum>,
                              SendExternalSourceThrough<IVelmoraTQ482XModulateFM>,
                              CurrentLockMode};

}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenFM_Configure(BSTR Source, double Deviation) {
  return ConfigureSourceAndDeviation<IIviRFSigGenFM>(*this, Source, Deviation);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFM_get_Source(BSTR* val) { return GetModulationSource(*this, kFM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenFM_put_Source(BSTR val) { return PutModulationSource(*this, shadow_, kFM, val); }

// An unknown source counts as external, like any source but the internal one.
HRESULT VelmoraTQ482X::IIviRFSigGenFM_get_Deviation(double* val) {
  com::ComPtr<IVelmoraTQ482XModulateFM> fm = SelfInterface<IVelmoraTQ482XModulateFM>(*this);
  LONG deviation = 0;
  const HRESULT hr =
      shadow_.FMSource == 0 ? fm->get_InternalDeviation(&deviation) : fm->get_ExternalSensitivity(&deviation);
  *val = deviation;
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenFM_put_Deviation(double val) {
  const std::optional<LONG> deviation = TruncateToLong(val);
  if (!deviation) return ReportInvalidDouble("put_Deviation", "val", val);
  com::ComPtr<IVelmoraTQ482XModulateFM> fm = SelfInterface<IVelmoraTQ482XModulateFM>(*this);
  return shadow_.FMSource == 0 ? fm->put_InternalDeviation(*deviation) : fm->put_ExternalSensitivity(*deviation);
}

HRESULT VelmoraTQ482X::IIviRFSigGenFM_get_Enabled(VARIANT_BOOL* val) { return GetModulationEnabled(*this, kFM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenFM_put_Enabled(VARIANT_BOOL val) { return PutModulationEnabled(*this, kFM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenFM_put_ExternalCoupling(IviRFSigGenFMExternalCouplingEnum val) {
  return PutModulationCoupling(*this, kFM, static_cast<LONG>(val));
}

}  // namespace vltq
