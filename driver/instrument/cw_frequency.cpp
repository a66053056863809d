// IVelmoraTQ482XCWFrequency: the twenty stored frequencies F0..F9 and M0..M9, the one
// on the output, the preset scan and the CW ramp. The frequency sweep's two parameter
// members are these same members.
#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"

namespace vltq {

namespace {
constexpr double kHertzPerMegahertz = 1e6;
constexpr std::string_view kFrequencyParameter = "FrequencyParameter";

// In simulation one value stands for all twenty parameters, shared by both interfaces.
CCacheEntry<double>* SimulatedFrequencyParameter(VelmoraTQ482X& s) {
  static const CCacheKey key("IVelmoraTQ482XCWFrequency.FrequencyParameter");
  return s.GetCacheEntry<double>(key);
}
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XCWFrequency_SetOutputFrequency(VelmoraTQ482XFrequencyParameterEnum FrequencyParameter,
                                                                    double FrequencyValue) {
  if (GetSimulate()) return S_OK;
  const std::string name = FrequencyParameterName(FrequencyParameter);
  if (name.empty()) return ReportInvalidLong("SetOutputFrequency", kFrequencyParameter, FrequencyParameter);
  return InstrPrintf("C" + name + " %lf HZ", FrequencyValue);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XCWFrequency_GetFrequencyParameter(VelmoraTQ482XFrequencyParameterEnum FrequencyParameter,
                                                                       double* val) {
  if (GetSimulate()) {
    if (!SimulatedFrequencyParameter(*this)->TryGetValue(val)) *val = 1.0;
    return S_OK;
  }
  const std::string name = FrequencyParameterName(FrequencyParameter);
  const HRESULT hr = name.empty() ? ReportInvalidLong("GetFrequencyParameter", kFrequencyParameter, FrequencyParameter)
                                  : InstrQuery("O" + name, val, kKeepSessionTimeout);
  // The reply is in megahertz; whatever the query left is scaled, 0 when nothing came.
  *val *= kHertzPerMegahertz;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XCWFrequency_ActivateFrequencyParameter(
    VelmoraTQ482XFrequencyParameterEnum FrequencyParameter) {
  if (GetSimulate()) return S_OK;
  const std::string name = FrequencyParameterName(FrequencyParameter);
  if (name.empty()) return ReportInvalidLong("ActivateFrequencyParameter", kFrequencyParameter, FrequencyParameter);
  const HRESULT hr = InstrWrite("C" + name, kKeepSessionTimeout);
  if (SUCCEEDED(hr)) shadow_.FrequencyMode = 0;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XCWFrequency_SetFrequencyParameter(VelmoraTQ482XFrequencyParameterEnum FrequencyParameter,
                                                                       double FrequencyValue) {
  if (GetSimulate()) {
    SimulatedFrequencyParameter(*this)->SetValue(FrequencyValue);
    return S_OK;
  }
  const std::string name = FrequencyParameterName(FrequencyParameter);
  if (name.empty()) return ReportInvalidLong("SetFrequencyParameter", kFrequencyParameter, FrequencyParameter);
  return InstrPrintf(name + " %lf HZ", FrequencyValue);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XCWFrequency_put_RampEnabled(VARIANT_BOOL val) {
  return InstrPrintf(val != 0 ? "CS1" : "CS0");
}

}  // namespace vltq
