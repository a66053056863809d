// Values across the C boundary: C texts into BSTRs and BSTRs into caller buffers by the
// copy rule, flags, the scalar output helpers, and C arrays to safe arrays and back.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "driver/cinterface/status.h"
#include "driver/cinterface/vltq482x.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace vltq::cinterface {

// A C text (UTF-8) as a new BSTR; a null text is a null BSTR. Throws std::bad_alloc
// when the BSTR cannot be had, so the member is never called with a lost text.
com::Bstr InputText(const ViChar* text);

// Any non-zero ViBoolean is true.
constexpr VARIANT_BOOL ToVariantBool(ViBoolean b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// Write a fetched value into the caller's variable: VI_ERROR and nothing written for a
// null pointer, else 0 (a member's warning is not passed on).
ViStatus WriteViBoolean(VARIANT_BOOL value, ViBoolean* out);
ViStatus WriteViInt32(LONG value, ViInt32* out);
ViStatus WriteViInt32FromByte(BYTE value, ViInt32* out);
ViStatus WriteViReal64(double value, ViReal64* out);

// A BSTR into a caller's buffer by the copy rule (vltq482x.h), as UTF-8.
ViStatus CopyBstrToCharBuffer(BSTR text, ViInt32 size, ViChar* buffer);

// The number of elements of a one-dimensional safe array; 0 when there is none.
ViInt32 SafeArrayElementCount(SAFEARRAY* array);

template <class T> struct SafeArrayType;
template <> struct SafeArrayType<ViReal64> { static constexpr VARTYPE vt = VT_R8; };
template <> struct SafeArrayType<uint8_t> { static constexpr VARTYPE vt = VT_UI1; };
template <> struct SafeArrayType<ViInt16> { static constexpr VARTYPE vt = VT_I2; };

// A C array passed to a member as a safe array the member may replace, destroyed with
// the scope. Build it only after `Refusal` found nothing to refuse.
template <class T>
class SafeArrayArgument {
 public:
  // VLTQ482X_ERROR_NULL_POINTER as the session's error for a null C array with a positive count, else 0.
  static ViStatus Refusal(ViSession vi, std::string_view function, std::string_view parameter, ViInt32 count,
                          const T* array);

  // Elements 0..count-1 of `array` in a vector with lower bound 0; a negative count
  // passes no array. Throws std::bad_alloc when the array cannot be had.
  SafeArrayArgument(ViInt32 count, const T* array) : count_(count) {
    if (count < 0) return;
    array_ = SafeArrayCreateVector(SafeArrayType<T>::vt, 0, static_cast<ULONG>(count));
    if (!array_) throw std::bad_alloc();
    if (count == 0) return;
    com::SafeArrayAccess access(array_);
    if (FAILED(access.result())) throw std::bad_alloc();
    std::copy_n(array, count, access.data<T>());
  }
  ~SafeArrayArgument() { SafeArrayDestroy(array_); }
  SafeArrayArgument(const SafeArrayArgument&) = delete;
  SafeArrayArgument& operator=(const SafeArrayArgument&) = delete;

  // The array variable, for the member.
  SAFEARRAY** Variable() { return &array_; }

  // After a successful member: the first min(count, returned elements) elements into
  // `array`. VI_ERROR for a null C array or an array of another element type; 0 when no
  // array came back. Only elements that differ are written, so an input-only array may
  // live in read-only memory.
  ViStatus CopyBack(T* array) const {
    if (!array) return VI_ERROR;
    if (!array_) return VI_SUCCESS;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array_, &vt)) || vt != SafeArrayType<T>::vt || SafeArrayGetDim(array_) != 1) {
      return VI_ERROR;
    }
    const ViInt32 n = std::min(count_, SafeArrayElementCount(array_));
    if (n <= 0) return VI_SUCCESS;
    com::SafeArrayAccess access(array_);
    if (FAILED(access.result())) return VI_ERROR;
    const T* from = access.data<T>();
    for (ViInt32 i = 0; i < n; ++i) WriteIfDifferent(array[i], from[i]);
    return VI_SUCCESS;
  }

  // The number of elements held after the call into a non-null count pointer.
  void WriteCount(ViInt32* out) const {
    if (out) *out = SafeArrayElementCount(array_);
  }

 private:
  // Bytewise, so that a NaN or a negative zero handed back still arrives as it is.
  static void WriteIfDifferent(T& to, const T& from) {
    if (std::memcmp(&to, &from, sizeof(T)) != 0) std::memcpy(&to, &from, sizeof(T));
  }

  SAFEARRAY* array_ = nullptr;
  ViInt32 count_;
};

template <class T>
ViStatus SafeArrayArgument<T>::Refusal(ViSession vi, std::string_view function, std::string_view parameter,
                                       ViInt32 count, const T* array) {
  return (!array && count > 0) ? RefuseNullArgument(vi, function, parameter) : VI_SUCCESS;
}

}  // namespace vltq::cinterface
