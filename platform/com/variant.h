// VARIANT and the conversions of VariantChangeType that the system uses.
//
// Supported types: VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR, VT_BOOL,
// VT_UI1, VT_ERROR, VT_UNKNOWN, VT_VARIANT (by reference only), VT_ARRAY | element type,
// and VT_BYREF | any of these.
// VariantChangeType converts among VT_BOOL, VT_I2, VT_I4, VT_R4, VT_R8, VT_UI1 and
// VT_BSTR (and from VT_EMPTY to any of them, as zero / empty string):
//   - numbers to integers round half to even, as COM does, and fail with
//     DISP_E_OVERFLOW out of range;
//   - VT_BOOL is VARIANT_TRUE (-1) or VARIANT_FALSE; any non-zero number is true;
//   - strings parse in the C locale ("1.5", " -2e3"); "True"/"False" (any case) convert
//     to VT_BOOL; a string that is not a number gives DISP_E_TYPEMISMATCH;
//   - numbers to strings: integers in decimal, doubles as "%.15g" would in the C locale,
//     VT_BOOL as "True" / "False";
//   - a BYREF source is read through its reference; the result is never BYREF.
// Other pairs give DISP_E_BADVARTYPE or DISP_E_TYPEMISMATCH.
#pragma once

#include "platform/com/types.h"

struct IUnknown;
struct SAFEARRAY;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1, wReserved2, wReserved3;
  union {
    int16_t iVal;
    int32_t lVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    uint8_t bVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    SAFEARRAY* parray;
    int16_t* piVal;
    int32_t* plVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    uint8_t* pbVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what the variant owns (string, array, interface reference); BYREF variants own
// nothing. The variant becomes VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// Deep copy: strings and arrays are duplicated, interfaces AddRef'ed. dest is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Copy that reads through a BYREF source.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// dest may equal src. flags are accepted and ignored.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

namespace com {

// Owning VARIANT: cleared on destruction.
class Variant : public VARIANT {
 public:
  Variant() { VariantInit(this); }
  Variant(const Variant& o) { VariantInit(this); VariantCopy(this, &o); }
  Variant& operator=(const Variant& o) { if (this != &o) VariantCopy(this, &o); return *this; }
  ~Variant() { VariantClear(this); }
};

}  // namespace com
