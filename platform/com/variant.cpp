// VARIANT life cycle (init, clear, copy, copy through references) and the
// conversions of VariantChangeType among the automation scalar types and strings.
#include "platform/com/variant.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"

namespace {

bool IsInterfaceType(VARTYPE t) { return t == VT_UNKNOWN || t == VT_DISPATCH; }

// Bytes of a value of base type `t` (what a BYREF variant points at).
size_t ValueSize(VARTYPE t) {
  switch (t) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    default: return 0;
  }
}

// Whether `vt` describes a variant this run time can hold and free.
bool IsValidVartype(VARTYPE vt) {
  if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
  const VARTYPE base = vt & VT_TYPEMASK;
  if (base == VT_EMPTY || base == VT_NULL) return (vt & (VT_ARRAY | VT_BYREF)) == 0;
  if (base == VT_VARIANT) return (vt & (VT_ARRAY | VT_BYREF)) != 0;
  return ValueSize(base) != 0;
}

// The types VariantChangeType converts among.
bool IsConvertible(VARTYPE vt) {
  switch (vt) {
    case VT_BOOL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_UI1: case VT_BSTR: return true;
    default: return false;
  }
}

// A non-owning, non-BYREF view of what a BYREF variant refers to.
HRESULT ReadThrough(const VARIANT* src, VARIANT* out) {
  if (!src->byref) return E_INVALIDARG;
  const VARTYPE target = src->vt & ~VT_BYREF;
  VariantInit(out);
  if (target == VT_VARIANT) {
    const VARIANT* inner = src->pvarVal;
    if (!IsValidVartype(inner->vt)) return DISP_E_BADVARTYPE;
    // A reference to a reference to a variant has no meaning.
    if (inner->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    if (inner->vt & VT_BYREF) return ReadThrough(inner, out);
    *out = *inner;
    return S_OK;
  }
  out->vt = target;
  if (target & VT_ARRAY) {
    out->parray = *src->pparray;
  } else {
    std::memcpy(&out->dblVal, src->byref, ValueSize(target));
  }
  return S_OK;
}

// ASCII image of a string for number and keyword parsing; characters outside ASCII
// become a byte no number or keyword contains, so they make the parse fail.
std::string AsciiOf(BSTR b) {
  std::u16string_view v = com::BstrView(b);
  std::string s(v.size(), '\x01');
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] < 0x80) s[i] = static_cast<char>(v[i]);
  }
  return s;
}

// A whole string as a number in the C locale: blanks around it are allowed, nothing else.
HRESULT ParseNumber(std::string_view s, double& value) {
  text::ParsedNumber p = text::ParseDouble(s);
  if (!p.ok()) return DISP_E_TYPEMISMATCH;
  if (!text::TrimAscii(s.substr(p.consumed)).empty()) return DISP_E_TYPEMISMATCH;
  if (!std::isfinite(p.value)) return DISP_E_OVERFLOW;
  value = p.value;
  return S_OK;
}

// Round half to even, independent of the floating-point environment's rounding mode.
double RoundHalfEven(double x) {
  double r = std::floor(x);
  const double frac = x - r;  // exact
  if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return r;
}

HRESULT ToInteger(double d, double lo, double hi, double& out) {
  if (!std::isfinite(d)) return DISP_E_OVERFLOW;
  const double r = RoundHalfEven(d);
  if (r < lo || r > hi) return DISP_E_OVERFLOW;
  out = r;
  return S_OK;
}

HRESULT MakeBstr(std::string_view ascii, VARIANT& out) {
  std::u16string wide(ascii.begin(), ascii.end());
  BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!b) return E_OUTOFMEMORY;
  out.vt = VT_BSTR;
  out.bstrVal = b;
  return S_OK;
}

// Shortest text of `d` with at most `digits` significant digits, as "%.<digits>g" writes
// it in the C locale.
std::string FormatReal(double d, int digits) {
  if (d == 0.0) d = 0.0;  // no "-0"
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
  return std::string(buf, r.ptr);
}

HRESULT ToText(const VARIANT& in, VARIANT& out) {
  switch (in.vt) {
    case VT_EMPTY: return MakeBstr("", out);
    case VT_BOOL: return MakeBstr(in.boolVal ? "True" : "False", out);
    case VT_I2: return MakeBstr(std::to_string(in.iVal), out);
    case VT_I4: return MakeBstr(std::to_string(in.lVal), out);
    case VT_UI1: return MakeBstr(std::to_string(in.bVal), out);
    case VT_R4: return MakeBstr(FormatReal(in.fltVal, 7), out);  // a float's precision
    case VT_R8: return MakeBstr(FormatReal(in.dblVal, 15), out);
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT NumberOf(const VARIANT& in, double& d) {
  switch (in.vt) {
    case VT_EMPTY: d = 0; return S_OK;
    case VT_BOOL: d = in.boolVal; return S_OK;
    case VT_I2: d = in.iVal; return S_OK;
    case VT_I4: d = in.lVal; return S_OK;
    case VT_UI1: d = in.bVal; return S_OK;
    case VT_R4: d = in.fltVal; return S_OK;
    case VT_R8: d = in.dblVal; return S_OK;
    case VT_BSTR: return ParseNumber(AsciiOf(in.bstrVal), d);
    default: return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ToBool(const VARIANT& in, VARIANT& out) {
  if (in.vt == VT_BSTR) {
    const std::string s = AsciiOf(in.bstrVal);
    const std::string_view word = text::TrimAscii(s);
    if (text::EqualsIgnoreAsciiCase(word, "true") || text::EqualsIgnoreAsciiCase(word, "false")) {
      out.vt = VT_BOOL;
      out.boolVal = text::EqualsIgnoreAsciiCase(word, "true") ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  double d = 0;
  if (HRESULT hr = NumberOf(in, d); FAILED(hr)) return hr;
  out.vt = VT_BOOL;
  out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// `in` is neither BYREF nor of type `to`; both are among the convertible types (or `in`
// is VT_EMPTY).
HRESULT Convert(const VARIANT& in, VARTYPE to, VARIANT& out) {
  if (to == VT_BSTR) return ToText(in, out);
  if (to == VT_BOOL) return ToBool(in, out);
  // The system stores a boolean in a byte as its low bits: true becomes 255.
  if (to == VT_UI1 && in.vt == VT_BOOL) {
    out.vt = VT_UI1;
    out.bVal = static_cast<uint8_t>(in.boolVal);
    return S_OK;
  }
  double d = 0;
  if (HRESULT hr = NumberOf(in, d); FAILED(hr)) return hr;
  double r = 0;
  HRESULT hr = S_OK;
  switch (to) {
    case VT_I2:
      if (SUCCEEDED(hr = ToInteger(d, INT16_MIN, INT16_MAX, r))) out.iVal = static_cast<int16_t>(r);
      break;
    case VT_I4:
      if (SUCCEEDED(hr = ToInteger(d, INT32_MIN, INT32_MAX, r))) out.lVal = static_cast<int32_t>(r);
      break;
    case VT_UI1:
      if (SUCCEEDED(hr = ToInteger(d, 0, UINT8_MAX, r))) out.bVal = static_cast<uint8_t>(r);
      break;
    case VT_R4:
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX) hr = DISP_E_OVERFLOW;
      else out.fltVal = static_cast<float>(d);
      break;
    case VT_R8:
      out.dblVal = d;
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  if (SUCCEEDED(hr)) out.vt = to;
  return hr;
}

}  // namespace

void VariantInit(VARIANT* v) {
  if (v) std::memset(v, 0, sizeof *v);  // vt = VT_EMPTY
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!IsValidVartype(v->vt)) return DISP_E_BADVARTYPE;
  const VARIANT old = *v;
  if (!(old.vt & VT_BYREF)) {
    if (old.vt & VT_ARRAY) {
      // A locked array stays where it is, still owned by the variant.
      if (HRESULT hr = SafeArrayDestroy(old.parray); FAILED(hr)) return hr;
    }
  }
  // Empty first: releasing an interface may run code that looks at this variant.
  VariantInit(v);
  if (!(old.vt & VT_BYREF) && !(old.vt & VT_ARRAY)) {
    if (old.vt == VT_BSTR) SysFreeString(old.bstrVal);
    else if (IsInterfaceType(old.vt) && old.punkVal) old.punkVal->Release();
  }
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!IsValidVartype(src->vt)) return DISP_E_BADVARTYPE;
  if (dest == src) return S_OK;

  // Build the copy before touching dest, so a failure leaves dest as it was.
  VARIANT copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      if (src->parray) {
        if (HRESULT hr = SafeArrayCopy(src->parray, &copy.parray); FAILED(hr)) return hr;
      }
    } else if (src->vt == VT_BSTR) {
      if (src->bstrVal) {
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
      }
    } else if (IsInterfaceType(src->vt) && src->punkVal) {
      src->punkVal->AddRef();
    }
  }
  if (HRESULT hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!IsValidVartype(src->vt)) return DISP_E_BADVARTYPE;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  VARIANT referent;
  if (HRESULT hr = ReadThrough(src, &referent); FAILED(hr)) return hr;
  // `referent` is not owned by src, so this is safe when dest == src.
  return VariantCopy(dest, &referent);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t /*flags*/, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  com::Variant value;
  if (HRESULT hr = VariantCopyInd(&value, src); FAILED(hr)) return hr;

  VARIANT result;
  VariantInit(&result);
  if (vt == value.vt) {
    result = value;
    VariantInit(&value);  // ownership moved to result
  } else {
    if (!IsValidVartype(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
    if (!IsConvertible(vt) || !(IsConvertible(value.vt) || value.vt == VT_EMPTY)) return DISP_E_TYPEMISMATCH;
    if (HRESULT hr = Convert(value, vt, result); FAILED(hr)) return hr;
  }
  if (HRESULT hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}
