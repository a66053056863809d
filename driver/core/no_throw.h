// Keeps C++ exceptions inside the library: the code behind an export or an interface
// method runs through NoThrow, which turns an escaping exception into an HRESULT.
#pragma once

#include <new>

#include "platform/com/types.h"

namespace vltq {

// std::bad_alloc gives E_OUTOFMEMORY, any other exception E_UNEXPECTED.
template <class Fn>
HRESULT NoThrow(Fn&& fn) noexcept {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace vltq
