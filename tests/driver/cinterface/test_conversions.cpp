// Values across the C boundary: texts by the copy rule, the output helpers, and C arrays
// through the safe array a member may replace.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/cinterface/conversions.h"
#include "platform/ivi/c_session.h"

namespace vltq::cinterface {
namespace {

// The copy rule as these checks show it: when the text and its zero fit in the given size the call
// returns 0; otherwise it writes as much as fits and returns the byte count the whole text needs,
// zero included.
TEST(Texts, BstrsReachTheBufferAsUtf8ByTheCopyRule) {
  const com::Bstr abc = com::Bstr::FromUtf8("abc");
  char buffer[8] = "#######";
  // "abc" needs 4 bytes with its zero, so a size of 3 leaves room for "ab" and the zero, and 4
  // comes back.
  EXPECT_EQ(CopyBstrToCharBuffer(abc.get(), 3, buffer), 4);
  EXPECT_STREQ(buffer, "ab");
  // A size of -1 copies the whole text and returns 0.
  EXPECT_EQ(CopyBstrToCharBuffer(abc.get(), -1, buffer), 0);
  EXPECT_STREQ(buffer, "abc");
  // "aé€": 1 + 2 + 3 bytes; a cut never leaves part of a character.
  const com::Bstr wide = com::Bstr::FromUtf8("a\xC3\xA9\xE2\x82\xAC");
  // The text needs 6 UTF-8 bytes plus the zero, so 7. With a size of 3 only 2 bytes are free for
  // text, and "é" would be cut after its first byte, so only "a" is written.
  EXPECT_EQ(CopyBstrToCharBuffer(wide.get(), 3, buffer), 7);
  EXPECT_STREQ(buffer, "a");
  // With a size of 6 there are 5 text bytes: "a" and "é" take 3, "€" would need 3 more, so it is
  // left out whole.
  EXPECT_EQ(CopyBstrToCharBuffer(wide.get(), 6, buffer), 7);
  EXPECT_STREQ(buffer, "a\xC3\xA9");
  // A null BSTR counts as the empty text and needs 1 byte. A size of 0 leaves no room to write it,
  // so 1 comes back.
  EXPECT_EQ(CopyBstrToCharBuffer(nullptr, 0, buffer), 1);
  EXPECT_EQ(CopyBstrToCharBuffer(nullptr, 5, buffer), 0);
  EXPECT_STREQ(buffer, "");
  // A C text comes in as UTF-8; no text is no BSTR.
  EXPECT_EQ(InputText("a\xC3\xA9").view(), u"a\u00e9");
  EXPECT_EQ(InputText(nullptr).get(), nullptr);
}

// Each writer returns VI_ERROR on a null pointer and VI_SUCCESS after storing through a real one.
TEST(Outputs, WrittenOnlyThroughAPointer) {
  ViBoolean b = 9;
  EXPECT_EQ(WriteViBoolean(VARIANT_TRUE, &b), VI_SUCCESS);
  EXPECT_EQ(b, 1);
  // Any nonzero VARIANT_BOOL, here 2, is written as 1, not passed through.
  EXPECT_EQ(WriteViBoolean(2, &b), VI_SUCCESS);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(WriteViBoolean(VARIANT_FALSE, &b), VI_SUCCESS);
  EXPECT_EQ(b, 0);
  ViInt32 i = 0;
  // The byte is widened as unsigned: 0xF0 gives 240, not -16.
  EXPECT_EQ(WriteViInt32FromByte(0xF0, &i), VI_SUCCESS);
  EXPECT_EQ(i, 240);
  EXPECT_EQ(WriteViInt32(-3, &i), VI_SUCCESS);
  EXPECT_EQ(i, -3);
  EXPECT_EQ(WriteViReal64(1.5, nullptr), VI_ERROR);
  EXPECT_EQ(WriteViBoolean(VARIANT_TRUE, nullptr), VI_ERROR);
  // Any nonzero value is true, here 0x8000, whose low byte is zero.
  EXPECT_EQ(ToVariantBool(0x8000), VARIANT_TRUE);
  EXPECT_EQ(ToVariantBool(0), VARIANT_FALSE);
}

// A member that replaces the array it was given with `elements` values 10, 11, ...
HRESULT Replace(SAFEARRAY** array, ULONG elements) {
  // The member frees the array it was given and hands back a new one, so the argument must cope
  // with its pointer being swapped under it.
  SafeArrayDestroy(*array);
  *array = SafeArrayCreateVector(VT_R8, 0, elements);
  // SafeArrayAccess gives the loop the element storage through data<double>().
  com::SafeArrayAccess access(*array);
  for (ULONG i = 0; i < elements; ++i) access.data<double>()[i] = 10.0 + i;
  return S_OK;
}

// Three doubles go in. The member hands back 5, 2 or 0 elements. Only min(given, returned) are
// copied: 5 gives 10, 11, 12; 2 gives 10, 11 and keeps the 3; 0 copies none. WriteCount still
// reports the returned count, 5, not the 3 copied.
TEST(Arrays, CopyBackTakesTheSmallerCountAndReportsTheReturnedOne) {
  struct Case {
    ULONG returned;
    std::vector<double> after;
  } cases[] = {{5, {10, 11, 12}}, {2, {10, 11, 3}}, {0, {1, 2, 3}}};
  for (const Case& c : cases) {
    std::vector<double> values{1, 2, 3};
    SafeArrayArgument<double> argument(3, values.data());
    // The created array holds exactly the given count.
    EXPECT_EQ(SafeArrayElementCount(*argument.Variable()), 3);
    Replace(argument.Variable(), c.returned);
    EXPECT_EQ(argument.CopyBack(values.data()), VI_SUCCESS);
    EXPECT_EQ(values, c.after) << c.returned;
    ViInt32 count = -1;
    argument.WriteCount(&count);
    EXPECT_EQ(count, static_cast<ViInt32>(c.returned));
    // A null count pointer is accepted without writing anything.
    argument.WriteCount(nullptr);
  }
}

TEST(Arrays, NegativeCountsNullArraysAndForeignTypes) {
  double value = 4;
  {
    // A negative count creates no array at all.
    SafeArrayArgument<double> none(-1, &value);
    EXPECT_EQ(*none.Variable(), nullptr);
    EXPECT_EQ(none.CopyBack(&value), VI_SUCCESS);
    ViInt32 count = -1;
    none.WriteCount(&count);
    // With no array the count written is 0.
    EXPECT_EQ(count, 0);
    Replace(none.Variable(), 2);  // the member may still hand one back: nothing is copied
    EXPECT_EQ(none.CopyBack(&value), VI_SUCCESS);
    EXPECT_EQ(value, 4);
  }
  {
    // A count of 0 still creates an array, an empty one. CopyBack into a null buffer is then
    // refused.
    SafeArrayArgument<double> empty(0, nullptr);
    ASSERT_NE(*empty.Variable(), nullptr);
    EXPECT_EQ(SafeArrayElementCount(*empty.Variable()), 0);
    EXPECT_EQ(empty.CopyBack(nullptr), VI_ERROR);
  }
  {
    // Bytes handed back for doubles are not copied as doubles.
    SafeArrayArgument<double> doubles(1, &value);
    // The member hands back 8 bytes where doubles were expected: the same byte size as one double,
    // but the wrong element type.
    SafeArrayDestroy(*doubles.Variable());
    *doubles.Variable() = SafeArrayCreateVector(VT_UI1, 0, 8);
    // A type mismatch is refused, and the caller's value is left as it was.
    EXPECT_EQ(doubles.CopyBack(&value), VI_ERROR);
    EXPECT_EQ(value, 4);
  }
  // The VARTYPE comes from the template's element type: int16_t gives VT_I2 and uint8_t gives
  // VT_UI1.
  int16_t shorts[2] = {7, -7};
  SafeArrayArgument<int16_t> i2(2, shorts);
  VARTYPE vt = 0;
  ASSERT_EQ(SafeArrayGetVartype(*i2.Variable(), &vt), S_OK);
  EXPECT_EQ(vt, VT_I2);
  uint8_t bytes[1] = {200};
  SafeArrayArgument<uint8_t> ui1(1, bytes);
  ASSERT_EQ(SafeArrayGetVartype(*ui1.Variable(), &vt), S_OK);
  EXPECT_EQ(vt, VT_UI1);
}

TEST(Arrays, ANullArrayWithElementsIsRefused) {
  // A null array is accepted when the count is 0 or negative. Only a positive count with a null
  // pointer is refused.
  EXPECT_EQ(SafeArrayArgument<double>::Refusal(VI_NULL, "vltq482x_F", "values", 0, nullptr), VI_SUCCESS);
  EXPECT_EQ(SafeArrayArgument<double>::Refusal(VI_NULL, "vltq482x_F", "values", -2, nullptr), VI_SUCCESS);
  EXPECT_EQ(SafeArrayArgument<double>::Refusal(VI_NULL, "vltq482x_F", "values", 2, nullptr),
            static_cast<ViStatus>(0xBFFA0058u));
  char text[128] = "";
  ViStatus code = 0;
  // The refusal also stored its status and text as the error of session VI_NULL, which GetError
  // reads back here.
  vltq482x_GetError(VI_NULL, &code, sizeof text, text);
  EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA0058u));
  EXPECT_STREQ(text, "Null pointer passed for method vltq482x_F, parameter values.");
}

// The page is made read-only after the two values are written. If CopyBack stored values the
// member left unchanged, the write would fault the process.
TEST(Arrays, AnUnchangedArrayMayLiveOnAReadOnlyPage) {
  const long page = ::sysconf(_SC_PAGESIZE);
  void* memory = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* values = static_cast<double*>(memory);
  values[0] = 10;
  values[1] = 11;
  ASSERT_EQ(::mprotect(memory, page, PROT_READ), 0);
  {
    SafeArrayArgument<double> argument(2, values);
    // Replace writes 10 and 11, which equal what the page already holds, so CopyBack has nothing
    // to write.
    Replace(argument.Variable(), 2);  // hands back the same values
    EXPECT_EQ(argument.CopyBack(values), VI_SUCCESS);
  }
  ::munmap(memory, page);
}

}  // namespace
}  // namespace vltq::cinterface
