// Keeps C++ exceptions inside a component: code behind an export or an interface member
// runs through NoThrow, which turns an escaping exception into an HRESULT.
#pragma once

#include <new>

#include "platform/com/types.h"

namespace com {

// The result of the exception being handled: running out of memory is E_OUTOFMEMORY,
// anything else E_UNEXPECTED. Call it only inside a catch block.
inline HRESULT CurrentExceptionResult() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

template <class Fn>
HRESULT NoThrow(Fn&& fn) noexcept {
  try {
    return fn();
  } catch (...) {
    return CurrentExceptionResult();
  }
}

}  // namespace com
