/*
 * Converts values that cross the C boundary. UTF-8 C texts become BSTRs, and BSTRs go out as UTF-8
 * through the session library's copy rule. Fetched scalars are written through caller pointers,
 * and a safe array's first-dimension bounds give its element count.
 */
#include "driver/cinterface/conversions.h"

#include <string>

#include "platform/ivi/c_session.h"
#include "platform/text/encoding.h"

namespace vltq::cinterface {

com::Bstr InputText(const ViChar* text) {
  if (!text) return {};
  com::Bstr b = com::Bstr::FromUtf8(text);
  // A null BSTR made from a non-null text is treated here as a failed allocation.
  if (!b.get()) throw std::bad_alloc();
  return b;
}

namespace {
template <class T, class V>
ViStatus Write(V value, T* out) {
  if (!out) return VI_ERROR;
  *out = static_cast<T>(value);
  return VI_SUCCESS;
}
}  // namespace

// VARIANT_TRUE is -1, so the flag is mapped to 1 or 0 rather than cast.
ViStatus WriteViBoolean(VARIANT_BOOL value, ViBoolean* out) { return Write<ViBoolean>(value ? 1 : 0, out); }
ViStatus WriteViInt32(LONG value, ViInt32* out) { return Write<ViInt32>(value, out); }
ViStatus WriteViInt32FromByte(BYTE value, ViInt32* out) { return Write<ViInt32>(value, out); }
ViStatus WriteViReal64(double value, ViReal64* out) { return Write<ViReal64>(value, out); }

ViStatus CopyBstrToCharBuffer(BSTR text, ViInt32 size, ViChar* buffer) {
  if (!text) return ivi::CopyToCharBuffer(std::nullopt, size, buffer);
  const std::string utf8 = text::Utf16ToUtf8(com::BstrView(text));
  return ivi::CopyToCharBuffer(utf8, size, buffer);
}

ViInt32 SafeArrayElementCount(SAFEARRAY* array) {
  LONG lower = 0, upper = -1;
  // A null array or a failed lookup of either bound gives 0.
  if (!array || FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return 0;
  // The bounds are widened before subtracting: bounds 1 and 3 give 3 - 1 + 1 = 3 elements.
  const int64_t n = static_cast<int64_t>(upper) - lower + 1;
  return n > 0 ? static_cast<ViInt32>(n) : 0;
}

}  // namespace vltq::cinterface
