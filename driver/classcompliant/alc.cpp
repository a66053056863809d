// IIviRFSigGenALC: the automatic level control's source and on/off state. The instrument
// sets both with one leveling mode that it cannot report, so the driver keeps the two
// apart and sends the mode that follows from them whenever it changes.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {
HRESULT SetLevelingMode(VelmoraTQ482X& s, VelmoraTQ482XPowerLevelingModeEnum mode) {
  return SelfInterface<IVelmoraTQ482XPowerLeveling>(s)->put_LevelingMode(mode);
}
}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenALC_get_Source(IviRFSigGenALCSourceEnum* val) {
  *val = static_cast<IviRFSigGenALCSourceEnum>(shadow_.ALCSource);
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenALC_put_Source(IviRFSigGenALCSourceEnum val) {
  // While the control is off the source is only remembered: switching it on sends it.
  HRESULT hr = S_OK;
  if (shadow_.ALCEnabled == VARIANT_TRUE && (val == IviRFSigGenALCSourceInternal || val == IviRFSigGenALCSourceExternal)) {
    hr = SetLevelingMode(*this, val == IviRFSigGenALCSourceInternal ? VelmoraTQ482XPowerLevelingModeInternal
                                                                     : VelmoraTQ482XPowerLevelingModeExternalDetector);
    if (FAILED(hr)) return hr;
  }
  shadow_.ALCSource = val;
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenALC_get_Enabled(VARIANT_BOOL* val) {
  return AnswerTrackedEnabled(*this, shadow_.ALCEnabled, "IIviRFSigGenALC", val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenALC_put_Enabled(VARIANT_BOOL val) {
  // Any true value switches the control on. The new state is in place before the nested
  // Source put runs, since that put sends the leveling mode only while the control is on.
  const VARIANT_BOOL before = shadow_.ALCEnabled;
  shadow_.ALCEnabled = val != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  HRESULT hr = S_OK;
  if (val != 0) {
    if (shadow_.ALCSource == ShadowUnknown) {
      shadow_.ALCEnabled = before;
      return ReportValueNotSet(*this, "IIviRFSigGenALC.Source", "put_Enabled");
    }
    hr = SelfInterface<IIviRFSigGenALC>(*this)->put_Source(static_cast<IviRFSigGenALCSourceEnum>(shadow_.ALCSource));
  } else {
    hr = SetLevelingMode(*this, VelmoraTQ482XPowerLevelingModeNone);
  }
  if (FAILED(hr)) shadow_.ALCEnabled = before;
  return hr;
}

}  // namespace vltq
