// IVelmoraTQ482XPowerLeveling: the automatic level control's slope and attenuator
// coupling, the leveling mode and the connector of the external leveling signal.
#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"

namespace vltq {

HRESULT VelmoraTQ482X::IVelmoraTQ482XPowerLeveling_put_ALCPowerSlopeEnabled(VARIANT_BOOL val) {
  return InstrWrite(std::string("SL") + BooleanDigit(val), kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPowerLeveling_put_ALCStepAttenuatorDeCoupledEnabled(VARIANT_BOOL val) {
  return InstrWrite(std::string("AT") + BooleanDigit(val), kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPowerLeveling_put_ExternalSource(VelmoraTQ482XExternalSourceEnum val) {
  switch (static_cast<LONG>(val)) {
    case 1: return InstrWrite("ELF", kKeepSessionTimeout);
    case 2: return InstrWrite("ELR", kKeepSessionTimeout);
    default: return ReportInvalidLong("put_ExternalSource", "val", static_cast<LONG>(val));
  }
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPowerLeveling_put_LevelingMode(VelmoraTQ482XPowerLevelingModeEnum val) {
  // Internal, external detector, external power meter, none.
  static constexpr const char* kCommands[] = {"IL1", "DL1", "PL1", "LV0"};
  const LONG value = static_cast<LONG>(val);
  if (value < 1 || value > 4) return ReportInvalidLong("put_LevelingMode", "val", value);
  return InstrWrite(kCommands[value - 1], kKeepSessionTimeout);
}

}  // namespace vltq
