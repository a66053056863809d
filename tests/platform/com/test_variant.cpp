/*
 * Checks the variant helpers against the results the tests expect. VariantChangeType is tested
 * between integers, reals, booleans, strings, EMPTY and NULL, covering ranges, rounding and
 * failure codes. It is also tested converting in place and reading through BYREF sources.
 * VariantCopy, VariantCopyInd and VariantClear are checked for deep copies and releases of
 * interfaces, strings and safe arrays, and for refusing unknown types. Small builders make each
 * source variant. Describe turns a result into "TYPE:value", so one string comparison checks both
 * the type and the value.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"

namespace {

// Each builder sets vt and the matching union member on a default com::Variant, which starts as
// VT_EMPTY, as the failure rows of the table rely on.
com::Variant I2(int16_t v) { com::Variant r; r.vt = VT_I2; r.iVal = v; return r; }
com::Variant I4(int32_t v) { com::Variant r; r.vt = VT_I4; r.lVal = v; return r; }
com::Variant Ui1(uint8_t v) { com::Variant r; r.vt = VT_UI1; r.bVal = v; return r; }
com::Variant R4(float v) { com::Variant r; r.vt = VT_R4; r.fltVal = v; return r; }
com::Variant R8(double v) { com::Variant r; r.vt = VT_R8; r.dblVal = v; return r; }
// VARIANT_BOOL stores true as VARIANT_TRUE, which Describe prints as -1, and false as 0.
com::Variant Bool(bool v) { com::Variant r; r.vt = VT_BOOL; r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; return r; }
com::Variant Str(std::u16string_view s) {
  com::Variant r;
  r.vt = VT_BSTR;
  r.bstrVal = com::Bstr(s).Detach();
  return r;
}
com::Variant Empty() { return com::Variant(); }
com::Variant Null() { com::Variant r; r.vt = VT_NULL; return r; }

template <class T>
std::string Shortest(T v) {
  char buf[64];
  // std::to_chars with no format writes the shortest text that reads back to the same value, so
  // 0.1f prints as 0.1 while the same float widened to double prints 0.10000000149011612; 64 bytes
  // hold any float or double this way.
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// "TYPE:value", so a table row states the type and the value at once.
std::string Describe(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_I2: return "I2:" + std::to_string(v.iVal);
    case VT_I4: return "I4:" + std::to_string(v.lVal);
    case VT_UI1: return "UI1:" + std::to_string(v.bVal);
    case VT_R4: return "R4:" + Shortest(v.fltVal);
    case VT_R8: return "R8:" + Shortest(v.dblVal);
    // The raw VARIANT_BOOL is printed, so a row expects -1 or 0 rather than a word.
    case VT_BOOL: return "BOOL:" + std::to_string(v.boolVal);
    case VT_BSTR: {
      std::string s;
      // Each UTF-16 unit is narrowed to one char, which is enough for the ASCII texts the rows
      // compare.
      for (char16_t c : com::BstrView(v.bstrVal)) s += static_cast<char>(c);
      return "BSTR:" + s;
    }
    // Any other type shows its number, so an unexpected result type still fails the comparison
    // with readable text.
    default: return "vt " + std::to_string(v.vt);
  }
}

// One row of the table: the source, the target type, the HRESULT expected, and the Describe text
// of the result.
struct Conversion {
  com::Variant from;
  VARTYPE to;
  HRESULT hr;
  std::string expected;  // when hr is S_OK
};

// Worked cases: 16777217 to R4 gives 16777216, since a float keeps 24 significant bits. Round half
// to even turns 2.5 into 2 and 3.5 into 4. 2147483647.5 rounds to 2147483648, beyond I4, so it
// overflows, while -2147483648.5 rounds to the even -2147483648 and fits. -0.4 rounds to zero, so
// even UI1 takes it. NaN overflows. The 18-digit real prints with 15 significant digits.
TEST(VariantChangeType, ConversionTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Conversion table[] = {
      // integers among each other, with their ranges
      {I4(2), VT_I2, S_OK, "I2:2"},
      {I4(-32768), VT_I2, S_OK, "I2:-32768"},
      {I4(-32769), VT_I2, DISP_E_OVERFLOW, ""},
      {I4(40000), VT_I2, DISP_E_OVERFLOW, ""},
      {I4(255), VT_UI1, S_OK, "UI1:255"},
      {I4(256), VT_UI1, DISP_E_OVERFLOW, ""},
      {I2(-1), VT_UI1, DISP_E_OVERFLOW, ""},
      {Ui1(200), VT_I2, S_OK, "I2:200"},
      {I2(-7), VT_I4, S_OK, "I4:-7"},
      {I4(-7), VT_R8, S_OK, "R8:-7"},
      {I4(16777217), VT_R4, S_OK, "R4:16777216"},
      // reals to integers round half to even
      {R8(2.5), VT_I4, S_OK, "I4:2"},
      {R8(3.5), VT_I4, S_OK, "I4:4"},
      {R8(-2.5), VT_I4, S_OK, "I4:-2"},
      {R8(0.5), VT_I2, S_OK, "I2:0"},
      {R8(1.5), VT_UI1, S_OK, "UI1:2"},
      {R8(2.4999999), VT_I4, S_OK, "I4:2"},
      {R8(2.5000001), VT_I4, S_OK, "I4:3"},
      {R4(254.5f), VT_UI1, S_OK, "UI1:254"},
      {R4(255.5f), VT_UI1, DISP_E_OVERFLOW, ""},
      {R8(-0.4), VT_UI1, S_OK, "UI1:0"},
      {R8(2147483647.4), VT_I4, S_OK, "I4:2147483647"},
      {R8(2147483647.5), VT_I4, DISP_E_OVERFLOW, ""},
      {R8(-2147483648.5), VT_I4, S_OK, "I4:-2147483648"},
      {R8(-2147483649.0), VT_I4, DISP_E_OVERFLOW, ""},
      {R8(32767.5), VT_I2, DISP_E_OVERFLOW, ""},
      {R8(nan), VT_I4, DISP_E_OVERFLOW, ""},
      // reals among each other
      {R8(1.5), VT_R4, S_OK, "R4:1.5"},
      {R8(1e300), VT_R4, DISP_E_OVERFLOW, ""},
      {R4(0.1f), VT_R8, S_OK, "R8:0.10000000149011612"},
      // numbers to strings, in the C locale
      {I2(-5), VT_BSTR, S_OK, "BSTR:-5"},
      {I4(-2147483647 - 1), VT_BSTR, S_OK, "BSTR:-2147483648"},
      {Ui1(200), VT_BSTR, S_OK, "BSTR:200"},
      {R8(0.1), VT_BSTR, S_OK, "BSTR:0.1"},
      {R8(-1.25), VT_BSTR, S_OK, "BSTR:-1.25"},
      {R8(1e20), VT_BSTR, S_OK, "BSTR:1e+20"},
      {R8(2.5e-6), VT_BSTR, S_OK, "BSTR:2.5e-06"},
      {R8(123456789012345678.0), VT_BSTR, S_OK, "BSTR:1.23456789012346e+17"},
      {R8(-0.0), VT_BSTR, S_OK, "BSTR:0"},
      {R4(0.1f), VT_BSTR, S_OK, "BSTR:0.1"},
      {Bool(true), VT_BSTR, S_OK, "BSTR:True"},
      {Bool(false), VT_BSTR, S_OK, "BSTR:False"},
      // booleans
      {Bool(true), VT_I4, S_OK, "I4:-1"},
      {Bool(true), VT_R8, S_OK, "R8:-1"},
      {Bool(true), VT_UI1, S_OK, "UI1:255"},
      {Bool(false), VT_I2, S_OK, "I2:0"},
      {I4(0), VT_BOOL, S_OK, "BOOL:0"},
      {I4(7), VT_BOOL, S_OK, "BOOL:-1"},
      {R8(0.25), VT_BOOL, S_OK, "BOOL:-1"},
      // strings to numbers and booleans
      {Str(u"1.5"), VT_R8, S_OK, "R8:1.5"},
      {Str(u" -2e3"), VT_I4, S_OK, "I4:-2000"},
      {Str(u" 42 "), VT_I2, S_OK, "I2:42"},
      {Str(u"2.5"), VT_I4, S_OK, "I4:2"},
      {Str(u"3.5"), VT_UI1, S_OK, "UI1:4"},
      {Str(u"70000"), VT_I2, DISP_E_OVERFLOW, ""},
      {Str(u"1e999"), VT_R8, DISP_E_OVERFLOW, ""},
      {Str(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {Str(u"abc"), VT_R8, DISP_E_TYPEMISMATCH, ""},
      {Str(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {Str(u"1,5"), VT_R8, DISP_E_TYPEMISMATCH, ""},
      {Str(u""), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {Str(u"True"), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {Str(u"\u0661"), VT_I4, DISP_E_TYPEMISMATCH, ""},  // a digit outside ASCII
      {Str(u"True"), VT_BOOL, S_OK, "BOOL:-1"},
      {Str(u" tRUE "), VT_BOOL, S_OK, "BOOL:-1"},
      {Str(u"false"), VT_BOOL, S_OK, "BOOL:0"},
      {Str(u"0"), VT_BOOL, S_OK, "BOOL:0"},
      {Str(u"-0.5"), VT_BOOL, S_OK, "BOOL:-1"},
      {Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
      // empty converts to zero, NULL to nothing
      {Empty(), VT_I4, S_OK, "I4:0"},
      {Empty(), VT_BSTR, S_OK, "BSTR:"},
      {Empty(), VT_BOOL, S_OK, "BOOL:0"},
      {Null(), VT_I4, DISP_E_TYPEMISMATCH, ""},
      // same type is a copy; other targets are refused
      {I4(9), VT_I4, S_OK, "I4:9"},
      {Str(u"x"), VT_BSTR, S_OK, "BSTR:x"},
      {I4(1), VT_UNKNOWN, DISP_E_TYPEMISMATCH, ""},
      {I4(1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, ""},
      {I4(1), 0x0FFF, DISP_E_BADVARTYPE, ""},
  };
  for (const Conversion& row : table) {
    // SCOPED_TRACE labels any failure with the row's source and target, since every row fails at
    // the same source line.
    SCOPED_TRACE(Describe(row.from) + " -> vt " + std::to_string(row.to));
    // A fresh VT_EMPTY destination per row, so a failed conversion can be checked to leave it
    // empty.
    com::Variant out;
    EXPECT_EQ(VariantChangeType(&out, &row.from, 0, row.to), row.hr);
    if (row.hr == S_OK) {
      EXPECT_EQ(Describe(out), row.expected);
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY);  // dest untouched on failure
    }
  }
}

TEST(VariantChangeType, ConvertsInPlaceAndKeepsDestOnFailure) {
  com::Variant v = Str(u"42");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the string is freed (checked by ASan)
  EXPECT_EQ(Describe(v), "I4:42");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(v), "BSTR:42");

  // A failing conversion into a destination that already holds a string leaves that string in
  // place instead of clearing it.
  com::Variant dest = Str(u"kept");
  const com::Variant bad = Str(u"abc");
  EXPECT_EQ(VariantChangeType(&dest, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Describe(dest), "BSTR:kept");
}

TEST(VariantChangeType, ReadsByrefSourcesThroughTheReference) {
  int32_t number = 7;
  com::Variant ref;
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &number;
  com::Variant out;
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(out), "BSTR:7");
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I4), S_OK);  // same base type: a value, not a reference
  EXPECT_EQ(out.vt, VT_I4);
  // Changing the referenced int after the conversion shows that out holds its own 7.
  number = 8;
  EXPECT_EQ(out.lVal, 7);

  com::Bstr text(u"12");
  BSTR textRef = text.get();
  com::Variant strRef;
  strRef.vt = VT_BYREF | VT_BSTR;
  // The BYREF points at a local copy of the string pointer, so the Bstr keeps ownership of the
  // string itself.
  strRef.pbstrVal = &textRef;
  ASSERT_EQ(VariantChangeType(&out, &strRef, 0, VT_I2), S_OK);
  EXPECT_EQ(Describe(out), "I2:12");

  com::Variant inner = R8(2.5);
  com::Variant varRef;
  varRef.vt = VT_BYREF | VT_VARIANT;
  // VT_BYREF | VT_VARIANT is read through to the inner R8 2.5, which rounds half to even to 2.
  varRef.pvarVal = &inner;
  ASSERT_EQ(VariantChangeType(&out, &varRef, 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(out), "I4:2");

  // Changing a BYREF variant in place replaces the reference, never the referent.
  ASSERT_EQ(VariantChangeType(&strRef, &strRef, 0, VT_R8), S_OK);
  EXPECT_EQ(Describe(strRef), "R8:12");
  // The text still reads "12": the in-place change replaced strRef's reference with an R8 and left
  // the referenced string alone.
  EXPECT_EQ(text.view(), u"12");
}

// Counts references, to see what clear and copy do with interfaces.
struct CountedUnknown final : IUnknown {
  // Starts at 1 for the stack object's own reference; Release only counts down and never deletes,
  // since the object lives on the test's stack.
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID, void** ppv) override { *ppv = nullptr; return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

TEST(Variant, CopyIsDeepAndClearReleases) {
  CountedUnknown unk;
  {
    com::Variant a;
    a.vt = VT_UNKNOWN;
    a.punkVal = &unk;
    // The AddRef is the reference a holds, making 2; copying into b adds a third, and clearing b
    // drops back to 2.
    unk.AddRef();
    com::Variant b = a;
    EXPECT_EQ(unk.refs, 3u);
    EXPECT_EQ(VariantClear(&b), S_OK);
    EXPECT_EQ(b.vt, VT_EMPTY);
    EXPECT_EQ(unk.refs, 2u);
  }
  // Leaving the block destroyed a, whose release brings the count back to the object's own 1.
  EXPECT_EQ(unk.refs, 1u);

  com::Variant s = Str(u"text");
  com::Variant t = s;
  // A deep copy allocates its own string, so the pointers differ while the text matches.
  EXPECT_NE(t.bstrVal, s.bstrVal);
  EXPECT_EQ(Describe(t), "BSTR:text");

  // A copy through a reference owns its own string; the referent stays with its owner.
  BSTR owned = SysAllocString(u"ref");
  com::Variant ref;
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &owned;
  com::Variant value;
  // VariantCopyInd reads through the reference and yields a plain VT_BSTR holding a new string.
  ASSERT_EQ(VariantCopyInd(&value, &ref), S_OK);
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_NE(value.bstrVal, owned);
  com::Variant plainCopy;
  ASSERT_EQ(VariantCopy(&plainCopy, &ref), S_OK);  // a plain copy keeps the reference
  EXPECT_EQ(plainCopy.vt, VT_BYREF | VT_BSTR);
  // Clearing a BYREF variant frees nothing, so owned stays readable and the test frees it itself.
  EXPECT_EQ(VariantClear(&ref), S_OK);  // owns nothing
  EXPECT_EQ(com::BstrView(owned), u"ref");
  SysFreeString(owned);
}

TEST(Variant, ArraysAreCopiedAndDestroyed) {
  com::Variant a;
  a.vt = VT_ARRAY | VT_BSTR;
  // A vector of two BSTR elements with lower bound 0; only element 1 is set below.
  a.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(a.parray, nullptr);
  const LONG i = 1;
  // SafeArrayPutElement copies the string into the array, so the temporary Bstr may go after the
  // call.
  ASSERT_EQ(SafeArrayPutElement(a.parray, &i, com::Bstr(u"x").get()), S_OK);
  com::Variant b = a;
  ASSERT_EQ(b.vt, VT_ARRAY | VT_BSTR);
  // The copy made a new array rather than sharing a's.
  EXPECT_NE(b.parray, a.parray);

  // A locked array is not destroyed: the clear fails and the variant keeps it.
  ASSERT_EQ(SafeArrayLock(b.parray), S_OK);
  EXPECT_EQ(VariantClear(&b), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(b.vt, VT_ARRAY | VT_BSTR);
  // Once unlocked, the second clear destroys b's array and succeeds.
  ASSERT_EQ(SafeArrayUnlock(b.parray), S_OK);
  EXPECT_EQ(VariantClear(&b), S_OK);
}

TEST(Variant, RejectsUnknownTypes) {
  VARIANT bad;
  // VariantInit gives the plain VARIANT its VT_EMPTY start; only vt changes per case.
  VariantInit(&bad);
  // Each of the four types must be refused by both VariantCopy and VariantClear: a number outside
  // the known types, BYREF of EMPTY, bare VT_VARIANT, and I4 with the top bit set.
  for (VARTYPE vt : {VARTYPE(0x0FFF), VARTYPE(VT_BYREF | VT_EMPTY), VARTYPE(VT_VARIANT), VARTYPE(0x8000 | VT_I4)}) {
    SCOPED_TRACE(vt);
    bad.vt = vt;
    com::Variant out;
    EXPECT_EQ(VariantCopy(&out, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  }
}

}  // namespace
