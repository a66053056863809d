// IVelmoraTQ482XSystem: secure mode, the session's formatted I/O object for the
// client's own transfers, and the session's I/O timeout.
#include "driver/core/driver_class.h"

namespace vltq {

HRESULT VelmoraTQ482X::IVelmoraTQ482XSystem_put_SecureModeEnabled(VARIANT_BOOL val) {
  // The one boolean command whose digit runs the other way: "DS0" turns secure mode on.
  return InstrWrite(val != 0 ? "DS0" : "DS1", kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XSystem_get_DirectIO(IFormattedIO488** val) {
  // S_FALSE and null while no session is open, as in simulation.
  return CVisaComIOProvider::GetFormattedIO(val);
}

// The provider's own forms: the client's timeout is no instrument transfer, so the I/O
// manager neither traces it nor reports its failure.
HRESULT VelmoraTQ482X::IVelmoraTQ482XSystem_get_TimeoutMilliseconds(LONG* val) {
  return CDriverIOProvider::GetIOTimeout(val);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XSystem_put_TimeoutMilliseconds(LONG val) {
  return CDriverIOProvider::SetIOTimeout(val);
}

}  // namespace vltq
