// IVelmoraTQ482XStoredSetup: the nine setup memories, and the current setup or all
// setups moved as opaque blocks each way.
#include <string>

#include "driver/core/driver_class.h"
#include "driver/instrument/byte_blocks.h"

namespace vltq {

namespace {
// "<prefix><digit>" for memory locations 1..9; empty for any other value.
std::string LocationCommand(const char* prefix, LONG location) {
  // Only 1..9 map to a single digit: location 4 with prefix "SSN" gives "SSN4", while 0 or 10
  // gives the empty text that callers treat as an invalid location.
  if (location < 1 || location > 9) return std::string();
  return prefix + std::string(1, static_cast<char>('0' + location));
}
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XStoredSetup_SaveCurrentSetup(VelmoraTQ482XMemoryLocationEnum MemoryLocation) {
  // Simulation returns before the location is checked, so an out-of-range location is not reported
  // while simulating.
  if (GetSimulate()) return S_OK;
  const std::string command = LocationCommand("SSN", static_cast<LONG>(MemoryLocation));
  if (command.empty()) return ReportInvalidLong("SaveCurrentSetup", "MemoryLocation", static_cast<LONG>(MemoryLocation));
  return InstrWrite(command, kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XStoredSetup_RecallSetup(VelmoraTQ482XMemoryLocationEnum MemoryLocation) {
  // Same shape as SaveCurrentSetup, with the "RSN" prefix recalling the memory instead of saving
  // it.
  if (GetSimulate()) return S_OK;
  const std::string command = LocationCommand("RSN", static_cast<LONG>(MemoryLocation));
  if (command.empty()) return ReportInvalidLong("RecallSetup", "MemoryLocation", static_cast<LONG>(MemoryLocation));
  return InstrWrite(command, kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XStoredSetup_ReceiveCurrentSetup(SAFEARRAY** CurrentSetup) {
  // What the instrument answers to "SAF" is what SendCurrentSetup hands back with "RCF".
  if (GetSimulate()) return S_OK;
  return ReceiveCallerBytes(*this, "SAF", CurrentSetup);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XStoredSetup_SendCurrentSetup(SAFEARRAY** CurrentSetup) {
  if (GetSimulate()) return S_OK;
  // SendCallerBytes gets the parameter's name and a description of the data along with the
  // caller's array.
  return SendCallerBytes(*this, "RCF", CurrentSetup, "CurrentSetup", "setup data");
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XStoredSetup_ReceiveAllSetups(SAFEARRAY** AllSetups) {
  if (GetSimulate()) return S_OK;
  // "SAM" and "RCM" pair the same way for all setups.
  return ReceiveCallerBytes(*this, "SAM", AllSetups);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XStoredSetup_SendAllSetups(SAFEARRAY** AllSetups) {
  if (GetSimulate()) return S_OK;
  return SendCallerBytes(*this, "RCM", AllSetups, "AllSetups", "setup data");
}

}  // namespace vltq
