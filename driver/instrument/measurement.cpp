// IVelmoraTQ482XMeasurement: the power meter switch. The measurement mode and both
// readings are served by the shared prepared-command hooks.
#include <string>

#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"

namespace vltq {

HRESULT VelmoraTQ482X::IVelmoraTQ482XMeasurement_put_PowerMeterEnabled(VARIANT_BOOL val) {
  return InstrWrite(std::string("PM") + BooleanDigit(val), kKeepSessionTimeout);
}

}  // namespace vltq
