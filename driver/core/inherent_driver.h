// The hooks of the IVI inherent interfaces (IIviDriver, IIviDriverOperation,
// IIviDriverIdentity, IIviComponentIdentity, IIviDriverUtility, IIviClassWrapper).
#pragma once

#include "driver/core/driver_class.h"

namespace vltq {

class CInherentDriver : public VelmoraTQ482X {
 public:
  explicit CInherentDriver(IUnknown* outer) : VelmoraTQ482X(outer) {}

  HRESULT IIviDriverIdentity_get_Identifier(BSTR* val) override;
};

}  // namespace vltq
