// The I/O layer's conversions: saturating narrowing, replies cut at NUL, and the hand-over
// and copy-out of returned arrays (a reply that is no array is freed, never leaked).
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

#include "driver/io/io_arrays.h"

namespace vltq {
namespace {

TEST(IOArrays, NarrowingSaturatesAndNanGivesZero) {
  struct Case {
    double in;
    LONG asLong;
    float asFloat;
  } cases[] = {
      {2.7, 2, 2.7f}, {-2.7, -2, -2.7f}, {3e9, INT_MAX, 3e9f}, {-3e9, INT_MIN, -3e9f},
      {1e300, INT_MAX, FLT_MAX}, {-1e300, INT_MIN, -FLT_MAX}, {NAN, 0, 0.0f}, {INFINITY, INT_MAX, FLT_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaturateToLong(c.in), c.asLong) << c.in;
    EXPECT_EQ(SaturateToFloat(c.in), c.asFloat) << c.in;
  }
}

TEST(IOArrays, ReplyIsCutAtTheFirstNul) {
  com::Bstr reply(std::u16string_view(u"12\0" u"34", 5));
  EXPECT_EQ(NarrowReply(reply.get()), "12");
  EXPECT_EQ(NarrowReply(nullptr), "");
}

// Long replies are narrowed a block at a time: the NUL and the units above 0xFF count
// wherever they fall, and the text written over an earlier, longer one is exactly the
// reply's.
TEST(IOArrays, LongReplyIsCutAtItsFirstNulWhereverItFalls) {
  std::string out(2000, 'z');
  for (size_t nul : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{257}, size_t{511}, size_t{800}, size_t{900}}) {
    std::u16string wide(900, u'7');
    wide[5] = u'\u0100';
    wide[300] = u'\u00FF';
    wide[600] = u'\u0100';
    if (nul < wide.size()) wide[nul] = u'\0';
    std::string expected(900, '7');
    expected[5] = '?';
    expected[300] = '\xFF';
    expected[600] = '?';
    expected.resize(std::min(nul, expected.size()));
    com::Bstr reply(wide);
    NarrowReply(reply.get(), out);
    EXPECT_EQ(out, expected) << "NUL at " << nul;
    EXPECT_EQ(NarrowReply(reply.get()), expected) << "NUL at " << nul;
  }
}

TEST(IOArrays, AReplyThatIsNoArrayIsFreedAndGivesNull) {
  com::Variant text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"not a list");
  EXPECT_EQ(TakeArray(text), nullptr);
  EXPECT_EQ(text.vt, VT_EMPTY);

  com::Variant list;
  list.vt = VT_ARRAY | VT_I4;
  list.parray = SafeArrayCreateVector(VT_I4, 0, 2);
  SAFEARRAY* taken = TakeArray(list);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(list.vt, VT_EMPTY);  // the caller owns it now
  SafeArrayDestroy(taken);
}

TEST(IOArrays, CopyOutChecksRoomAndElementType) {
  com::Variant list;
  list.vt = VT_ARRAY | VT_I4;
  list.parray = SafeArrayCreateVector(VT_I4, 0, 3);
  LONG out[3] = {9, 9, 9};
  LONG actual = 0;
  EXPECT_EQ(E_FAIL, CopyOut(list, out, 2, &actual));
  EXPECT_EQ(actual, 3);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(S_OK, CopyOut(list, out, 3, nullptr));
  EXPECT_EQ(out[0], 0);
  double wrong[3];
  EXPECT_EQ(DISP_E_TYPEMISMATCH, CopyOut(list, wrong, 3, &actual));
  EXPECT_EQ(E_POINTER, CopyOut(list, static_cast<LONG*>(nullptr), 3, &actual));
}

}  // namespace
}  // namespace vltq
