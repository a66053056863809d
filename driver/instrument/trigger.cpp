// IVelmoraTQ482XTrigger: the group execute trigger, the trigger configuration and the
// trigger mode, which the driver keeps for the class-compliant sweep members.
#include <iterator>

#include "driver/core/driver_class.h"

namespace vltq {

namespace {
// VelmoraTQ482XTriggerConfigurationEnum 1..8 in order.
constexpr const char* kTriggerConfigurationCommands[] = {"GTC", "GTD", "GTF", "GTL", "GTS", "GTT", "GTU", "GTO"};
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XTrigger_GroupExecuteTrigger() {
  if (GetSimulate()) return S_OK;
  return InstrWrite("Y", kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XTrigger_Configure(VelmoraTQ482XTriggerConfigurationEnum Configuration) {
  if (GetSimulate()) return S_OK;
  const LONG value = static_cast<LONG>(Configuration);
  if (value < 1 || value > static_cast<LONG>(std::size(kTriggerConfigurationCommands))) {
    return ReportInvalidLong("Configure", "Configuration", value);
  }
  return InstrWrite(kTriggerConfigurationCommands[value - 1], kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XTrigger_put_Mode(VelmoraTQ482XTriggerModeEnum val) {
  // The wrapper refused values without a command, so what is sent is a real mode.
  HRESULT hr = InstrPrintCommand();
  if (SUCCEEDED(hr)) shadow_.TriggerMode = static_cast<LONG>(val);
  return hr;
}

}  // namespace vltq
