// The driver object: one COM object per driver session, exposing 59 interfaces. Its
// most-derived class holds the implementation hooks, which each interface family adds
// as a class of the chain (one header and source per family).
#pragma once

#include "driver/core/driver_class.h"
#include "driver/core/inherent_driver.h"

namespace vltq {

// The most-derived class: its main virtual table holds the root operations and the
// implementation hooks of every family below it.
class CObjectModelRootNode : public CInherentDriver {
 public:
  explicit CObjectModelRootNode(IUnknown* outer) : CInherentDriver(outer) {}
};

}  // namespace vltq
