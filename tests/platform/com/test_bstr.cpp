#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t PrefixOf(BSTR b) {
  uint32_t n;
  std::memcpy(&n, reinterpret_cast<const char*>(b) - 4, sizeof n);
  return n;
}

TEST(Bstr, KeepsEmbeddedZerosWithByteLengthPrefixAndTerminator) {
  const char16_t text[] = {u'a', 0, u'b', 0, 0};
  com::Bstr b = com::Bstr::Adopt(SysAllocStringLen(text, 4));
  ASSERT_NE(b.get(), nullptr);
  EXPECT_EQ(SysStringLen(b.get()), 4u);
  EXPECT_EQ(SysStringByteLen(b.get()), 8u);
  EXPECT_EQ(PrefixOf(b.get()), 8u);
  EXPECT_EQ(b.view(), std::u16string_view(text, 4));
  EXPECT_EQ(b.get()[4], 0);  // closing zero after the counted characters

  com::Bstr copy = b;  // the copy keeps every character, zeros included
  EXPECT_NE(copy.get(), b.get());
  EXPECT_EQ(copy.view(), b.view());

  // SysAllocString stops at the first zero, as a C string does.
  com::Bstr c = com::Bstr::Adopt(SysAllocString(text));
  EXPECT_EQ(c.view(), u"a");
}

TEST(Bstr, NullBehavesAsEmpty) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
  com::Bstr none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.view(), u"");
  EXPECT_EQ(com::BstrView(nullptr), u"");
  EXPECT_EQ(none.ToUtf8(), "");
  com::Bstr copy = none;
  EXPECT_EQ(copy.get(), nullptr);

  // An empty string is a real allocation, distinct from NULL, and still terminated.
  com::Bstr empty(u"");
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_EQ(SysStringLen(empty.get()), 0u);
  EXPECT_EQ(empty.get()[0], 0);
}

TEST(Bstr, UninitialisedAndByteLengthAllocations) {
  com::Bstr zeros = com::Bstr::Adopt(SysAllocStringLen(nullptr, 3));
  ASSERT_NE(zeros.get(), nullptr);
  EXPECT_EQ(zeros.view(), std::u16string_view(u"\0\0\0", 3));

  // An odd byte length: the character count rounds down, the bytes are all kept.
  com::Bstr odd = com::Bstr::Adopt(SysAllocStringByteLen("xyz", 3));
  ASSERT_NE(odd.get(), nullptr);
  EXPECT_EQ(SysStringByteLen(odd.get()), 3u);
  EXPECT_EQ(SysStringLen(odd.get()), 1u);
  EXPECT_EQ(std::memcmp(odd.get(), "xyz", 4), 0);  // including a closing zero byte
  com::Bstr oddCopy = odd;
  EXPECT_EQ(SysStringByteLen(oddCopy.get()), 3u);
  EXPECT_EQ(std::memcmp(oddCopy.get(), "xyz", 3), 0);
}

TEST(Bstr, ReallocFromItsOwnCharacters) {
  BSTR b = SysAllocString(u"hello world");
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 6, 5));  // the source lives in the old string
  EXPECT_EQ(com::BstrView(b), u"world");
  ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 2));
  EXPECT_EQ(com::BstrView(b), std::u16string_view(u"\0\0", 2));
  SysFreeString(b);
  EXPECT_FALSE(SysReAllocStringLen(nullptr, u"x", 1));
}

TEST(Bstr, NarrowConversions) {
  // Latin-1: every byte value is one character and comes back unchanged.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  com::Bstr latin = com::Bstr::FromLatin1(bytes);
  ASSERT_EQ(latin.size(), 256u);
  EXPECT_EQ(latin.view()[0xE9], u'\u00E9');
  EXPECT_EQ(latin.ToLatin1(), bytes);

  com::Bstr utf8 = com::Bstr::FromUtf8("caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(utf8.view(), u"caf\u00E9 \u20AC");
  EXPECT_EQ(utf8.ToUtf8(), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(utf8.ToLatin1(), "caf\xE9 ?");  // beyond Latin-1
}

}  // namespace
