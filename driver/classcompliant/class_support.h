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

// Runs the calls in order and stops at the first that fails: its HRESULT, else the last
// call's. What the calls before a failure did stays done; a class member that sets
// several things sets them one after another, as a client would.
template <class... Call>
HRESULT CallInOrder(Call&&... calls) {
  HRESULT hr = S_OK;
  ((hr = calls(), SUCCEEDED(hr)) && ...);
  return hr;
}

// The step sweeps' size and step count, from the span they step across (in hertz, decades
// or dB). The instrument answers a count of 0 for a sweep never set up: no size follows
// from it, so message 38 and the size stays 0.0. A size whose count is no 32-bit number
// (0, NaN, far too small for the span, or a logarithmic span from a level of 0) is
// message 23 against put_Size: nothing may be sent for it.
HRESULT StepSizeOfCount(VelmoraTQ482X& self, double span, LONG steps, double* size);
HRESULT StepCountOfSize(VelmoraTQ482X& self, double span, double size, LONG* steps);

}  // namespace vltq
