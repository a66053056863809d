// IVelmoraTQ482XFrequencySweep: the sweep mode, spacing and step switches the driver
// sends itself; its frequency parameters are the CW interface's members.
#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"

namespace vltq {

HRESULT VelmoraTQ482X::IVelmoraTQ482XFrequencySweep_SetFrequencyParameter(
    VelmoraTQ482XFrequencyParameterEnum FrequencyParameter, double FrequencyValue) {
  return IVelmoraTQ482XCWFrequency_SetFrequencyParameter(FrequencyParameter, FrequencyValue);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XFrequencySweep_GetFrequencyParameter(
    VelmoraTQ482XFrequencyParameterEnum FrequencyParameter, double* val) {
  return IVelmoraTQ482XCWFrequency_GetFrequencyParameter(FrequencyParameter, val);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XFrequencySweep_put_DualStepEnabled(VARIANT_BOOL val) {
  return InstrWrite(val != 0 ? "DU1" : "DU0", kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XFrequencySweep_put_NonEquallySpacedStepEnabled(VARIANT_BOOL val) {
  return InstrWrite(val != 0 ? "SP1" : "SP0", kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XFrequencySweep_put_Spacing(VelmoraTQ482XFrequencySweepSpacingEnum val) {
  const LONG value = static_cast<LONG>(val);
  if (value != 1 && value != 2) return ReportInvalidLong("put_Spacing", "val", value);
  const HRESULT hr = InstrWrite(value == 1 ? "LIS" : "LGS", kKeepSessionTimeout);
  if (SUCCEEDED(hr)) shadow_.SweepSpacing = value;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XFrequencySweep_put_Mode(VelmoraTQ482XSweepModeEnum val) {
  // The wrapper refused values without a command: Analog, Step and Manual are modes 1..3.
  const HRESULT hr = InstrPrintCommand();
  if (SUCCEEDED(hr)) shadow_.FrequencyMode = static_cast<LONG>(val);
  return hr;
}

}  // namespace vltq
