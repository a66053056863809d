// Names the interface a client called as the interface of every error reported during
// the call, and puts the caller's interface back when the call returns.
#pragma once

#include "driver/runtime/errors/error_manager.h"
#include "platform/com/guid.h"

namespace vltq {

class CErrorInterfaceScope {
 public:
  CErrorInterfaceScope(CErrorManager& manager, const IID& iid) noexcept
      : manager_(manager), saved_(manager.GetCurrentInterface()) {
    manager_.SetCurrentInterface(iid);
  }
  ~CErrorInterfaceScope() { manager_.SetCurrentInterface(saved_); }

  CErrorInterfaceScope(const CErrorInterfaceScope&) = delete;
  CErrorInterfaceScope& operator=(const CErrorInterfaceScope&) = delete;

 private:
  CErrorManager& manager_;
  const IID saved_;
};

}  // namespace vltq
