// IVelmoraTQ482XPower: the ten stored levels L0..L9 in the unit of the current scaling,
// the level on the output, the RF switch, the level offset switch and the scaling.
#include <string>

#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"

namespace vltq {

namespace {
constexpr std::string_view kPowerLevelParameter = "PowerLevelParameter";

// The level after `head` in the unit the instrument takes: volts while linear, to fifteen
// significant digits (-130 dBm is 70 nV), dBm otherwise, with six decimals.
std::string LevelCommand(std::string_view head, const InstrumentShadowState& shadow) {
  return std::string(head) + (shadow.PowerScaling == 0 ? " %.15g VT" : " %lf DM");
}

// In simulation one value stands for all ten parameters.
CCacheEntry<double>* SimulatedPowerLevelParameter(VelmoraTQ482X& s) {
  static const CCacheKey key("IVelmoraTQ482XPower.PowerLevelParameter");
  return s.GetCacheEntry<double>(key);
}
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XPower_SetOutputPowerLevel(VelmoraTQ482XPowerLevelParameterEnum PowerLevelParameter,
                                                               double PowerLevelValue) {
  if (GetSimulate()) return S_OK;
  const std::string name = LevelParameterName(PowerLevelParameter);
  if (name.empty()) return ReportInvalidLong("SetOutputPowerLevel", kPowerLevelParameter, PowerLevelParameter);
  return InstrPrintf(LevelCommand(name, shadow_), PowerLevelValue);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPower_SetPowerLevelParameter(VelmoraTQ482XPowerLevelParameterEnum PowerLevelParameter,
                                                                  double PowerLevelValue) {
  if (GetSimulate()) {
    SimulatedPowerLevelParameter(*this)->SetValue(PowerLevelValue);
    return S_OK;
  }
  const std::string name = LevelParameterName(PowerLevelParameter);
  if (name.empty()) return ReportInvalidLong("SetPowerLevelParameter", kPowerLevelParameter, PowerLevelParameter);
  return InstrPrintf(LevelCommand("X" + name, shadow_), PowerLevelValue);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPower_GetPowerLevelParameter(VelmoraTQ482XPowerLevelParameterEnum PowerLevelParameter,
                                                                  double* val) {
  if (GetSimulate()) {
    if (!SimulatedPowerLevelParameter(*this)->TryGetValue(val)) *val = 1.0;
    return S_OK;
  }
  const std::string name = LevelParameterName(PowerLevelParameter);
  if (name.empty()) return ReportInvalidLong("GetPowerLevelParameter", kPowerLevelParameter, PowerLevelParameter);
  // Answered in the instrument's current unit, unconverted.
  return InstrQuery("O" + name, val, kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPower_ActivatePowerLevelParameter(
    VelmoraTQ482XPowerLevelParameterEnum PowerLevelParameter) {
  if (GetSimulate()) return S_OK;
  const std::string name = LevelParameterName(PowerLevelParameter);
  if (name.empty()) return ReportInvalidLong("ActivatePowerLevelParameter", kPowerLevelParameter, PowerLevelParameter);
  const HRESULT hr = InstrWrite("X" + name, kKeepSessionTimeout);
  if (SUCCEEDED(hr)) shadow_.PowerMode = 0;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPower_put_RFEnabled(VARIANT_BOOL val) {
  const HRESULT hr = InstrWrite(val != 0 ? "RF1" : "RF0", kKeepSessionTimeout);
  if (SUCCEEDED(hr)) shadow_.RFOutputEnabled = val != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPower_put_LevelOffsetEnabled(VARIANT_BOOL val) {
  return InstrWrite(val != 0 ? "LO1" : "LO0", kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPower_put_Scaling(VelmoraTQ482XPowerScalingEnum val) {
  const LONG value = static_cast<LONG>(val);
  if (value != 0 && value != 1) return ReportInvalidLong("put_Scaling", "val", value);
  const HRESULT hr = InstrWrite(value == 0 ? "LIN" : "LOG", kKeepSessionTimeout);
  if (SUCCEEDED(hr)) shadow_.PowerScaling = value;
  return hr;
}

}  // namespace vltq
