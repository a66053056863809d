// IVelmoraTQ482XCalibration: the five user-level calibration tables moved as one opaque
// block each way (the active table goes through the shared hook).
#include "driver/core/driver_class.h"
#include "driver/instrument/byte_blocks.h"

namespace vltq {

HRESULT VelmoraTQ482X::IVelmoraTQ482XCalibration_SendTables(SAFEARRAY** CalibrationData) {
  if (GetSimulate()) return S_OK;
  return SendCallerBytes(*this, "LUR", CalibrationData, "CalibrationData", "calibration data");
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XCalibration_ReceiveTables(SAFEARRAY** CalibrationData) {
  if (GetSimulate()) return S_OK;
  return ReceiveCallerBytes(*this, "LUS", CalibrationData);
}

}  // namespace vltq
