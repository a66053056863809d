// SAFEARRAY: typed arrays with bounds. One-dimensional arrays of VT_R8, VT_R4, VT_UI1,
// VT_I2, VT_I4, VT_BOOL, VT_BSTR, VT_VARIANT and VT_UNKNOWN with any lower bound are
// supported (more dimensions are created and reported, but element access uses one
// index per dimension). Destroying a locked array fails with DISP_E_ARRAYISLOCKED.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/com/variant.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

enum : uint16_t {
  FADF_AUTO = 0x0001,
  FADF_STATIC = 0x0002,
  FADF_FIXEDSIZE = 0x0010,
  FADF_BSTR = 0x0100,
  FADF_UNKNOWN = 0x0200,
  FADF_VARIANT = 0x0800,
  FADF_HAVEVARTYPE = 0x0080,
};

struct SAFEARRAY {
  uint16_t cDims;
  uint16_t fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  VARTYPE vt;                     // element type (kept here instead of before the header)
  SAFEARRAYBOUND rgsabound[1];    // cDims entries, rightmost dimension first as in COM
};

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);  // NULL is S_OK
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound);  // dim is 1-based
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound);
// Element access copies: strings are duplicated, VARIANTs deep-copied, interfaces AddRef'ed.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* out);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* value);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);  // locks
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);             // unlocks
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);    // deep copy

namespace com {

// A zero-based VT_UI1 vector holding a copy of `bytes`, written once (not zeroed first:
// replies of a megabyte are made this way). Null when there is no memory.
SAFEARRAY* ByteVectorOf(std::string_view bytes);
// The other way: a copy of what a one-dimensional array holds, byte for byte, from its
// lower bound to its upper. Empty for null or another number of dimensions.
std::string BytesOf(const SAFEARRAY* array);

// Owns a SAFEARRAY; destroys it on scope exit.
class SafeArrayPtr {
 public:
  SafeArrayPtr() = default;
  explicit SafeArrayPtr(SAFEARRAY* p) : p_(p) {}
  SafeArrayPtr(SafeArrayPtr&& o) noexcept : p_(o.Detach()) {}
  SafeArrayPtr& operator=(SafeArrayPtr&& o) noexcept { reset(o.Detach()); return *this; }
  SafeArrayPtr(const SafeArrayPtr&) = delete;
  SafeArrayPtr& operator=(const SafeArrayPtr&) = delete;
  ~SafeArrayPtr() { reset(); }
  SAFEARRAY* get() const { return p_; }
  SAFEARRAY** put() { reset(); return &p_; }
  SAFEARRAY* Detach() { SAFEARRAY* p = p_; p_ = nullptr; return p; }
  void reset(SAFEARRAY* p = nullptr) { if (p_) SafeArrayDestroy(p_); p_ = p; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  SAFEARRAY* p_ = nullptr;
};

// Holds the array's data accessed (and so locked) for one scope.
class SafeArrayAccess {
 public:
  explicit SafeArrayAccess(SAFEARRAY* p) : p_(p) { hr_ = SafeArrayAccessData(p_, &data_); }
  ~SafeArrayAccess() { if (SUCCEEDED(hr_)) SafeArrayUnaccessData(p_); }
  SafeArrayAccess(const SafeArrayAccess&) = delete;
  SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;
  HRESULT result() const { return hr_; }
  template <class T> T* data() const { return static_cast<T*>(data_); }

 private:
  SAFEARRAY* p_;
  void* data_ = nullptr;
  HRESULT hr_;
};

}  // namespace com
