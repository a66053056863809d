// Creation of a driver object, plain or aggregated inside an outer object, with the
// class factory's rules (null ppv: E_POINTER; an outer object may ask only for
// IID_IUnknown: CLASS_E_NOAGGREGATION; a failed final construction destroys it again).
#pragma once

#include "platform/com/unknown.h"

namespace vltq {

HRESULT CreateDriverObject(IUnknown* outer, REFIID riid, void** ppv) noexcept;

}  // namespace vltq
