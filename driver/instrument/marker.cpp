// IVelmoraTQ482XMarker: the active one of the twenty stored frequencies and the marker
// at it.
#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"

namespace vltq {

HRESULT VelmoraTQ482X::IVelmoraTQ482XMarker_put_ActiveFrequency(VelmoraTQ482XFrequencyParameterEnum val) {
  const std::string command = FrequencyParameterName(static_cast<LONG>(val));
  if (command.empty()) return ReportInvalidLong("put_ActiveFrequency", "val", static_cast<LONG>(val));
  // The name holds no '%', so it is its own template.
  return InstrPrintf(command);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XMarker_put_ActiveFrequencyEnabled(VARIANT_BOOL val) {
  return InstrWrite(std::string("ME") + BooleanDigit(val), kKeepSessionTimeout);
}

}  // namespace vltq
