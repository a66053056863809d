// What the class-compliant families share: the driver object's own interfaces as typed
// pointers, so that a class member's nested call runs the whole wrapper of the member it
// calls (lock, checks, trace record, cache), and the answers several families give.
#pragma once

#include "driver/core/driver_class.h"

namespace vltq {

// The driver object's interface I. Every interface a class member reaches is one of the
// object's own, so the query cannot fail; a null pointer would mean a broken object.
template <class I>
com::ComPtr<I> SelfInterface(VelmoraTQ482X& self) {
  com::ComPtr<I> p;
  self.GetSubInterface(p.put());
  return p;
}

// Runs the calls in order, each a nested member call, and stops at the first failure,
// which it returns; otherwise the last call's result. What went out before a failure
// stays as it is: the instrument has no way to take a setting back.
template <class... Calls>
HRESULT CallInOrder(Calls&&... calls) {
  HRESULT hr = S_OK;
  (void)((hr = calls(), SUCCEEDED(hr)) && ...);
  return hr;
}

}  // namespace vltq
