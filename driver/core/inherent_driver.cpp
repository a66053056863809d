// Every source that builds part of the driver object sees the whole chain, so that the
// interface forwarders (templates on the most-derived class) can be instantiated.
#include "driver/core/driver_object.h"

#include "driver/core/ansi.h"

namespace vltq {

HRESULT CInherentDriver::IIviDriverIdentity_get_Identifier(BSTR* val) {
  *val = AnsiToBstr(GetDriverIdentifier()).Detach();
  return S_OK;
}

}  // namespace vltq
