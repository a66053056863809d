// IVelmoraTQ482XPowerSweep: power sweep mode, which the driver keeps, and the level
// the alternate frequency sweep runs at.
#include <string>

#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"

namespace vltq {

HRESULT VelmoraTQ482X::IVelmoraTQ482XPowerSweep_SelectPowerSweepMode() {
  if (GetSimulate()) return S_OK;
  const HRESULT hr = InstrPrintCommand();
  if (SUCCEEDED(hr)) shadow_.PowerMode = 1;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPowerSweep_put_AlternateSweepRFLevel(VelmoraTQ482XPowerLevelParameterEnum val) {
  const std::string name = LevelParameterName(val);
  if (name.empty()) return ReportInvalidLong("put_AlternateSweepRFLevel", "val", val);
  return InstrWrite("A" + name, kKeepSessionTimeout);
}

}  // namespace vltq
