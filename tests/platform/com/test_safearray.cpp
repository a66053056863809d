/*
 * Checks the SAFEARRAY functions and the com helpers around them: creating vectors and arrays with
 * given bounds, reading and writing elements by index, locking, deep copies of string arrays, and
 * moving bytes in and out. SafeArrayPtr holds the arrays under test, and SafeArrayAccess gives
 * direct access to the data while keeping the array locked. Indices or dimensions outside the
 * bounds give DISP_E_BADINDEX; unsupported requests give a null array.
 */
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/bstr.h"

namespace {

TEST(SafeArray, OneBasedVectorBoundsAndElementAccess) {
  // A lower bound of 1 with 3 elements gives bounds 1 to 3, and VT_I4 elements take 4 bytes each.
  com::SafeArrayPtr sa(SafeArrayCreateVector(VT_I4, 1, 3));
  ASSERT_TRUE(sa);
  EXPECT_EQ(SafeArrayGetDim(sa.get()), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(sa.get()), 4u);
  VARTYPE vt = VT_EMPTY;
  ASSERT_EQ(SafeArrayGetVartype(sa.get(), &vt), S_OK);
  EXPECT_EQ(vt, VT_I4);
  LONG lower = 0, upper = 0;
  ASSERT_EQ(SafeArrayGetLBound(sa.get(), 1, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(sa.get(), 1, &upper), S_OK);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 3);
  // Dimensions are numbered from 1, so a vector has only dimension 1.
  EXPECT_EQ(SafeArrayGetLBound(sa.get(), 0, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(sa.get(), 2, &upper), DISP_E_BADINDEX);

  for (LONG i = 1; i <= 3; ++i) {
    const int32_t value = 10 * i;
    // Element i holds 10 × i, so index 1 holds 10 and index 3 holds 30, which the data pointer
    // below sees at offsets 0 and 2.
    ASSERT_EQ(SafeArrayPutElement(sa.get(), &i, &value), S_OK);
  }
  for (LONG i = 1; i <= 3; ++i) {
    int32_t value = 0;
    ASSERT_EQ(SafeArrayGetElement(sa.get(), &i, &value), S_OK);
    EXPECT_EQ(value, 10 * i);
  }
  for (LONG outside : {0, 4, -1}) {
    SCOPED_TRACE(outside);
    int32_t value = 0;
    EXPECT_EQ(SafeArrayGetElement(sa.get(), &outside, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(sa.get(), &outside, &value), DISP_E_BADINDEX);
  }

  // The data pointer sees the same elements in order, and access locks the array.
  com::SafeArrayAccess access(sa.get());
  ASSERT_EQ(access.result(), S_OK);
  EXPECT_EQ(access.data<int32_t>()[0], 10);
  EXPECT_EQ(access.data<int32_t>()[2], 30);
  EXPECT_EQ(sa.get()->cLocks, 1u);
}

TEST(SafeArray, LockedArrayIsNotDestroyed) {
  // Lower bound 0 with 2 elements; only index 0 is given a string.
  SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(sa, nullptr);
  const LONG i = 0;
  ASSERT_EQ(SafeArrayPutElement(sa, &i, com::Bstr(u"a").get()), S_OK);
  ASSERT_EQ(SafeArrayLock(sa), S_OK);
  ASSERT_EQ(SafeArrayLock(sa), S_OK);
  // Locks are counted: after two locks, destroy fails until both are released, and a third unlock
  // finds the count already at zero.
  EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnlock(sa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnlock(sa), S_OK);
  EXPECT_EQ(SafeArrayUnlock(sa), E_UNEXPECTED);  // never below zero
  EXPECT_EQ(SafeArrayDestroy(sa), S_OK);         // frees the string too (checked by ASan)
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, CopyOfStringArrayIsDeep) {
  com::SafeArrayPtr original(SafeArrayCreateVector(VT_BSTR, 5, 3));
  ASSERT_TRUE(original);
  // The explicit length of 6 keeps the NUL inside, so a copy must carry the stored length rather
  // than stop at the NUL.
  const std::u16string_view zeroInside(u"gam\0ma", 6);
  LONG index = 5;
  ASSERT_EQ(SafeArrayPutElement(original.get(), &index, com::Bstr(u"alpha").get()), S_OK);
  index = 6;
  ASSERT_EQ(SafeArrayPutElement(original.get(), &index, nullptr), S_OK);  // a NULL string
  index = 7;
  ASSERT_EQ(SafeArrayPutElement(original.get(), &index, com::Bstr(zeroInside).get()), S_OK);
  com::SafeArrayPtr copy;
  ASSERT_EQ(SafeArrayCopy(original.get(), copy.put()), S_OK);
  LONG lower = 0;
  ASSERT_EQ(SafeArrayGetLBound(copy.get(), 1, &lower), S_OK);
  EXPECT_EQ(lower, 5);

  // Overwrite the original: the copy keeps its own strings.
  for (LONG at = 5; at < 8; ++at) {
    ASSERT_EQ(SafeArrayPutElement(original.get(), &at, com::Bstr(u"changed").get()), S_OK);
  }
  const std::u16string_view expected[] = {u"alpha", u"", zeroInside};
  for (LONG i = 0; i < 3; ++i) {
    const LONG at = 5 + i;
    com::Bstr element;
    ASSERT_EQ(SafeArrayGetElement(copy.get(), &at, element.put()), S_OK);
    EXPECT_EQ(element.view(), expected[i]);
  }
  const LONG middle = 6;
  // The non-null starting value shows that GetElement really wrote nullptr for the NULL element;
  // element.view() above shows it only as empty text.
  BSTR null = reinterpret_cast<BSTR>(1);
  ASSERT_EQ(SafeArrayGetElement(copy.get(), &middle, &null), S_OK);
  EXPECT_EQ(null, nullptr);  // a NULL string stays NULL
}

TEST(SafeArray, VariantElementsAndMoreDimensions) {
  // Bounds are given leftmost first; element indices pair with the stored bounds,
  // rightmost dimension first.
  const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, 0}};  // dim 1: 1..2, dim 2: 0..2
  com::SafeArrayPtr sa(SafeArrayCreate(VT_VARIANT, 2, bounds));
  ASSERT_TRUE(sa);
  LONG lower = 0, upper = 0;
  ASSERT_EQ(SafeArrayGetLBound(sa.get(), 1, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(sa.get(), 1, &upper), S_OK);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 2);
  ASSERT_EQ(SafeArrayGetUBound(sa.get(), 2, &upper), S_OK);
  EXPECT_EQ(upper, 2);

  com::Variant text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"cell");
  const LONG at[] = {2, 1};  // dim 2 index 2, dim 1 index 1
  ASSERT_EQ(SafeArrayPutElement(sa.get(), at, &text), S_OK);
  com::Variant back;
  ASSERT_EQ(SafeArrayGetElement(sa.get(), at, &back), S_OK);
  ASSERT_EQ(back.vt, VT_BSTR);
  // The element read back is a separate string from the one stored.
  EXPECT_NE(back.bstrVal, text.bstrVal);
  EXPECT_EQ(com::BstrView(back.bstrVal), u"cell");
  // 3 is past dimension 2's upper bound of 2. In the next case the 0 paired with dimension 1 is
  // below its lower bound of 1.
  const LONG outside[] = {3, 1};
  EXPECT_EQ(SafeArrayGetElement(sa.get(), outside, &back), DISP_E_BADINDEX);
  const LONG outsideLeft[] = {0, 0};
  EXPECT_EQ(SafeArrayGetElement(sa.get(), outsideLeft, &back), DISP_E_BADINDEX);
}

TEST(SafeArray, RefusesUnsupportedRequests) {
  EXPECT_EQ(SafeArrayCreateVector(VT_CY, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, INT32_MAX, 2), nullptr);  // upper bound past LONG
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, nullptr), nullptr);
  // A vector with no elements is still created, and access to it succeeds with a non-null data
  // pointer.
  com::SafeArrayPtr empty(SafeArrayCreateVector(VT_R8, 0, 0));
  ASSERT_TRUE(empty);
  com::SafeArrayAccess access(empty.get());
  EXPECT_EQ(access.result(), S_OK);
  EXPECT_NE(access.data<double>(), nullptr);
}

// Bytes in and out of an array: every value and a NUL survive both ways, whatever the
// lower bound; arrays that are not one-dimensional give nothing.
TEST(SafeArray, BytesGoInAndComeOutWhole) {
  std::string every(256, '\0');
  // Each byte value from 0 to 255 appears once, NUL included, so any dropped or changed value
  // shows up.
  for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<char>(i);
  com::SafeArrayPtr vector(com::ByteVectorOf(every));
  EXPECT_EQ(com::BytesOf(vector.get()), every);

  com::SafeArrayPtr oneBased(SafeArrayCreateVector(VT_UI1, 1, 3));
  {
    com::SafeArrayAccess access(oneBased.get());
    // The block ends the access before BytesOf reads the array.
    std::memcpy(access.data<char>(), "a\0b", 3);
  }
  EXPECT_EQ(com::BytesOf(oneBased.get()), std::string("a\0b", 3));

  const SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  com::SafeArrayPtr square(SafeArrayCreate(VT_UI1, 2, bounds));
  // A 2 by 2 array is not one-dimensional, so BytesOf gives an empty string, as it does for
  // nullptr.
  EXPECT_EQ(com::BytesOf(square.get()), "");
  EXPECT_EQ(com::BytesOf(nullptr), "");
}

}  // namespace
