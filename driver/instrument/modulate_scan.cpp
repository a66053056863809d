// IVelmoraTQ482XModulateScan: the scan modulation switch, which only the instrument
// remembers.
#include <string>

#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"

namespace vltq {

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateScan_put_Enabled(VARIANT_BOOL val) {
  return InstrWrite(std::string("SC") + BooleanDigit(val), kKeepSessionTimeout);
}

}  // namespace vltq
