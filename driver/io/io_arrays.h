// Conversions the I/O layer shares: narrow replies from BSTR, saturating numeric
// narrowing, and owned or borrowed one-dimensional arrays with their copy-out.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"

namespace vltq {

// A reply as the instrument link's narrow text, cut at its first NUL, units above 0xFF
// becoming '?', written over `out` (whose storage it reuses). Replies of a megabyte pass
// here, so it is one pass: each block is narrowed whole while watched for a NUL or a
// wide unit, and only a block that holds one is walked again unit by unit.
inline void NarrowReply(BSTR reply, std::string& out) {
  const std::u16string_view view = com::BstrView(reply);
  const char16_t* in = view.data();
  out.resize(view.size());
  char* p = out.data();
  constexpr size_t kBlock = 256;
  size_t i = 0;
  for (; i + kBlock <= view.size(); i += kBlock) {
    // A unit of 1 to 0xFF keeps both itself and itself less one below 0x100; a NUL
    // wraps to 0xFFFF.
    char16_t outside = 0;
    for (size_t k = 0; k < kBlock; ++k) {
      const char16_t c = in[i + k];
      outside |= c | static_cast<char16_t>(c - 1);
      p[i + k] = static_cast<char>(c);
    }
    if (outside > 0xFF) break;
  }
  for (; i < view.size() && in[i] != u'\0'; ++i) p[i] = in[i] <= 0xFF ? static_cast<char>(in[i]) : '?';
  out.resize(i);
}

inline std::string NarrowReply(BSTR reply) {
  std::string out;
  NarrowReply(reply, out);
  return out;
}

// Truncation toward zero that stays within the 32-bit range (NaN gives 0).
inline LONG SaturateToLong(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<LONG>::max();
  if (v <= -2147483648.0) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(v);
}

// Narrowing to float that stays within float's finite range (NaN gives 0).
inline float SaturateToFloat(double v) {
  if (std::isnan(v)) return 0.0f;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::max();
  if (v < -kMax) return std::numeric_limits<float>::lowest();
  return static_cast<float>(v);
}

template <class T>
struct ElementType;
template <>
struct ElementType<BYTE> {
  static constexpr VARTYPE kVarType = VT_UI1;
  static BYTE From(const VARIANT& v) { return v.bVal; }
};
template <>
struct ElementType<SHORT> {
  static constexpr VARTYPE kVarType = VT_I2;
  static SHORT From(const VARIANT& v) { return v.iVal; }
};
template <>
struct ElementType<LONG> {
  static constexpr VARTYPE kVarType = VT_I4;
  static LONG From(const VARIANT& v) { return v.lVal; }
};
template <>
struct ElementType<double> {
  static constexpr VARTYPE kVarType = VT_R8;
  static double From(const VARIANT& v) { return v.dblVal; }
};
template <>
struct ElementType<BSTR> {
  static constexpr VARTYPE kVarType = VT_BSTR;
};

// A VARIANT that refers to the caller's array without owning it (never cleared).
inline HRESULT ArrayReference(SAFEARRAY* array, VARIANT* out) {
  VariantInit(out);
  if (!array) return E_POINTER;
  VARTYPE vt = VT_EMPTY;
  HRESULT hr = SafeArrayGetVartype(array, &vt);
  if (FAILED(hr)) return hr;
  out->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  out->parray = array;
  return S_OK;
}

// A temporary zero-based vector copied from a caller's buffer; destroyed with the scope.
class OwnedArray {
 public:
  OwnedArray() = default;
  ~OwnedArray() { SafeArrayDestroy(array_); }
  OwnedArray(const OwnedArray&) = delete;
  OwnedArray& operator=(const OwnedArray&) = delete;

  template <class T>
  static HRESULT CopyOf(const T* values, LONG length, OwnedArray* out) {
    if (!values) return E_POINTER;
    if (length < 0) return E_INVALIDARG;
    SAFEARRAY* a = SafeArrayCreateVector(ElementType<T>::kVarType, 0, static_cast<ULONG>(length));
    if (!a) return E_OUTOFMEMORY;
    out->array_ = a;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(a, &data);
    if (FAILED(hr)) return hr;
    if (length > 0) std::memcpy(data, values, sizeof(T) * static_cast<size_t>(length));
    SafeArrayUnaccessData(a);
    return S_OK;
  }
  void Reference(VARIANT* v) const { ArrayReference(array_, v); }
  SAFEARRAY* get() const { return array_; }

 private:
  SAFEARRAY* array_ = nullptr;
};

// Hands the array of a read's VARIANT to the caller; a reply that is no array is freed
// and gives null.
inline SAFEARRAY* TakeArray(VARIANT& reply) {
  if ((reply.vt & VT_ARRAY) && !(reply.vt & VT_BYREF)) {
    SAFEARRAY* a = reply.parray;
    reply.vt = VT_EMPTY;
    reply.parray = nullptr;
    return a;
  }
  VariantClear(&reply);
  return nullptr;
}

// Copies the elements of a returned array into a caller's buffer of `maxLength`.
// `*actual` (when given) receives the element count; more elements than fit give E_FAIL
// and nothing is copied. String elements are copied; the caller frees them.
template <class T>
HRESULT CopyOut(const VARIANT& reply, T* buffer, LONG maxLength, LONG* actual) {
  SAFEARRAY* array = (reply.vt & VT_ARRAY) && !(reply.vt & VT_BYREF) ? reply.parray : nullptr;
  if (!array || !buffer) return E_POINTER;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  LONG elements = upper - lower + 1;
  if (elements < 0) elements = 0;
  if (actual) *actual = elements;
  if (elements > maxLength) return E_FAIL;
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(array, &vt)) || vt != ElementType<T>::kVarType) return DISP_E_TYPEMISMATCH;
  void* data = nullptr;
  HRESULT hr = SafeArrayAccessData(array, &data);
  if (FAILED(hr)) return hr;
  const T* source = static_cast<const T*>(data);
  for (LONG i = 0; i < elements; ++i) {
    if constexpr (std::is_same_v<T, BSTR>) {
      buffer[i] = SysAllocStringLen(source[i], SysStringLen(source[i]));
    } else {
      buffer[i] = source[i];
    }
  }
  SafeArrayUnaccessData(array);
  return S_OK;
}

}  // namespace vltq
