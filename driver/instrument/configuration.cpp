// IVelmoraTQ482XConfiguration: whether RF is on after a reset, during frequency changes
// and during retrace (the table-driven settings go through the shared hook).
#include <string_view>

#include "driver/core/driver_class.h"

namespace vltq {

namespace {
// The command for On (1) or Off (2); null for any other state value.
const char* StateCommand(LONG value, const char* on, const char* off) {
  if (value == 1) return on;
  if (value == 2) return off;
  return nullptr;
}
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XConfiguration_put_RFStateAfterReset(VelmoraTQ482XStateEnum val) {
  // This command's digit runs the other way: "RO0" keeps RF on after a reset.
  const char* command = StateCommand(static_cast<LONG>(val), "RO0", "RO1");
  if (!command) return ReportInvalidLong("put_RFStateAfterReset", "val", static_cast<LONG>(val));
  return InstrPrintf(command);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XConfiguration_put_RFStateDuringFrequencyChange(VelmoraTQ482XStateEnum val) {
  const char* command = StateCommand(static_cast<LONG>(val), "RC1", "RC0");
  if (!command) return ReportInvalidLong("put_RFStateDuringFrequencyChange", "val", static_cast<LONG>(val));
  return InstrWrite(command, kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XConfiguration_put_RFStateDuringRetrace(VelmoraTQ482XStateEnum val) {
  const char* command = StateCommand(static_cast<LONG>(val), "RT1", "RT0");
  if (!command) return ReportInvalidLong("put_RFStateDuringRetrace", "val", static_cast<LONG>(val));
  return InstrWrite(command, kKeepSessionTimeout);
}

}  // namespace vltq
