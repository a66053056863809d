// IIviRFSigGenAM: class amplitude modulation on the instrument's AM configurations, with
// the source, scaling and port the driver tracks. The depth is always the external
// sensitivity, in percent or dB per volt by the scaling.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {

// Linear picks the linear configuration; any other known scaling, the logarithmic one.
HRESULT CurrentScaling(VelmoraTQ482X& self, LONG* setting) {
  *setting = self.ShadowState().AMScaling == 0 ? 0 : 1;
  return S_OK;
}

// Binds AM's shadow fields and senders to the shared modulation routines, with CurrentScaling
// choosing the "on" configuration: linear internal gives configuration 3, logarithmic external
// gives 2.
constexpr ClassModulation kAM{AnalogModulation::AM,
                              "IIviRFSigGenAM",
                              &InstrumentShadowState::AMEnabled,
                              &InstrumentShadowState::AMSource,
                              &InstrumentShadowState::AMExternalPort,
                              &InstrumentShadowState::AMScaling,
                              SendConfigurationThrough<IVelmoraTQ482XModulateAM, VelmoraTQ482XAMConfigurationEnum>,
                              SendExternalSourceThrough<IVelmoraTQ482XModulateAM>,
                              CurrentScaling};

// Matches the value CurrentScaling treats as linear; Depth uses it to pick percent or dB.
constexpr LONG kLinear = 0;

}  // namespace

// Source goes first so that put_Scaling, if AM is on, sends the configuration for the new source,
// and Scaling goes before Depth, which refuses an unknown scaling. The first failure stops the
// sequence, and earlier puts stay applied.
HRESULT VelmoraTQ482X::IIviRFSigGenAM_Configure(BSTR Source, IviRFSigGenAMScalingEnum Scaling, double Depth) {
  com::ComPtr<IIviRFSigGenAM> am = SelfInterface<IIviRFSigGenAM>(*this);
  HRESULT hr = am->put_Source(Source);
  if (SUCCEEDED(hr)) hr = am->put_Scaling(Scaling);
  if (SUCCEEDED(hr)) hr = am->put_Depth(Depth);
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenAM_get_Source(BSTR* val) { return GetModulationSource(*this, kAM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenAM_put_Source(BSTR val) { return PutModulationSource(*this, shadow_, kAM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenAM_get_Scaling(IviRFSigGenAMScalingEnum* val) {
  if (shadow_.AMScaling == ShadowUnknown) return ReportValueNotSet(*this, "IIviRFSigGenAM.Scaling", "get_Scaling");
  *val = static_cast<IviRFSigGenAMScalingEnum>(shadow_.AMScaling);
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenAM_put_Scaling(IviRFSigGenAMScalingEnum val) {
  const LONG scaling = static_cast<LONG>(val);
  HRESULT hr = S_OK;
  // The configuration is sent only while AM is on. OnConfiguration yields nothing for an unknown
  // source or a scaling other than 0 or 1: scaling 2 lands on an empty table slot, so nothing is
  // sent, but the value is still stored, and a later put_Enabled reports it.
  if (shadow_.AMEnabled == -1) {
    if (const std::optional<LONG> n = OnConfiguration(AnalogModulation::AM, shadow_.AMSource, scaling)) {
      hr = kAM.sendConfiguration(*this, *n);
      if (FAILED(hr)) return hr;
    }
  }
  // Kept whatever it is: the class property reads back what was written.
  shadow_.AMScaling = scaling;
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenAM_get_Depth(double* val) {
  if (shadow_.AMScaling == ShadowUnknown) return ReportValueNotSet(*this, "IIviRFSigGenAM.Scaling", "get_Depth");
  com::ComPtr<IVelmoraTQ482XModulateAM> am = SelfInterface<IVelmoraTQ482XModulateAM>(*this);
  LONG sensitivity = 0;
  // The instrument holds the sensitivity as a whole number, so the depth read back has no
  // fraction.
  const HRESULT hr = shadow_.AMScaling == kLinear ? am->get_ExternalSensitivityPercent(&sensitivity)
                                                  : am->get_ExternalSensitivitydB(&sensitivity);
  *val = sensitivity;
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenAM_put_Depth(double val) {
  if (shadow_.AMScaling == ShadowUnknown) return ReportValueNotSet(*this, "IIviRFSigGenAM.Scaling", "put_Depth");
  // Truncates toward zero, so 12.7 becomes 12; NaN or a value outside LONG range is reported as
  // invalid.
  const std::optional<LONG> sensitivity = TruncateToLong(val);
  if (!sensitivity) return ReportInvalidDouble("put_Depth", "val", val);
  com::ComPtr<IVelmoraTQ482XModulateAM> am = SelfInterface<IVelmoraTQ482XModulateAM>(*this);
  return shadow_.AMScaling == kLinear ? am->put_ExternalSensitivityPercent(*sensitivity)
                                      : am->put_ExternalSensitivitydB(*sensitivity);
}

HRESULT VelmoraTQ482X::IIviRFSigGenAM_get_Enabled(VARIANT_BOOL* val) { return GetModulationEnabled(*this, kAM, val); }

HRESULT VelmoraTQ482X::IIviRFSigGenAM_put_Enabled(VARIANT_BOOL val) { return PutModulationEnabled(*this, kAM, val); }

// Only AC (0) is refused, naming IviRFSigGenAMExternalCouplingAC; any other value succeeds without
// sending anything, since the input is DC-coupled.
HRESULT VelmoraTQ482X::IIviRFSigGenAM_put_ExternalCoupling(IviRFSigGenAMExternalCouplingEnum val) {
  return PutModulationCoupling(*this, kAM, static_cast<LONG>(val));
}

}  // namespace vltq
