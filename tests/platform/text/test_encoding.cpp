// UTF-16 <-> UTF-8 with replacement of ill-formed input, and UTF-16 <-> Latin-1.
#include "platform/text/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// U+FFFD, the replacement character that ill-formed input turns into.
const std::u16string kR = u"\uFFFD";

// Each ill-formed surrogate becomes one U+FFFD, three bytes in UTF-8. In the last case the lone
// high surrogate is replaced and the valid pair after it still decodes.
TEST(Utf16ToUtf8, ValidAndLoneSurrogates) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {u"", ""},
      {u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {std::u16string(1, u'\0') + u"x", std::string(1, '\0') + "x"},
      {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},        // lone high at the end
      {std::u16string(1, char16_t(0xDC00)) + u"A", "\xEF\xBF\xBD" "A"},  // lone low
      {std::u16string{char16_t(0xD800), u'A'}, "\xEF\xBF\xBD" "A"},      // high, no low
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)},               // reversed pair
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::Utf16ToUtf8(c.in), c.out);
}

// A truncated but possibly valid prefix becomes a single U+FFFD. Bytes that can never start a
// valid sequence each get their own U+FFFD, which is why overlong, surrogate and out-of-range
// forms give one per byte.
TEST(Utf8ToUtf16, IllFormedInputIsReplacedPerMaximalSubpart) {
  struct Case {
    std::string in;
    std::u16string out;
    const char* what;
  };
  const std::vector<Case> cases = {
      {"A\xC3\xA9\xE2\x82\xAC", u"A\u00E9\u20AC", "valid 1-3 byte forms"},
      {"\xF0\x9F\x98\x80", u"\U0001F600", "valid 4-byte form"},
      {"\x80", kR, "stray continuation byte"},
      {"\xBF\x80", kR + kR, "two continuation bytes"},
      {"\xFF", kR, "byte that starts nothing"},
      {"\xC0\xAF", kR + kR, "overlong '/' (C0 is never valid)"},
      {"\xE0\x80\xAF", kR + kR + kR, "overlong 3-byte form"},
      {"\xF0\x80\x80\xAF", kR + kR + kR + kR, "overlong 4-byte form"},
      {"\xED\xA0\x80", kR + kR + kR, "encoded surrogate"},
      {"\xF4\x90\x80\x80", kR + kR + kR + kR, "above U+10FFFF"},
      {"\xE2\x82", kR, "truncated at the end"},
      {"\xE2\x82" "A", kR + u"A", "truncated, next byte decoded afresh"},
      {"\xF0\x9F\x98", kR, "truncated 4-byte form"},
      {"\xF0\x9F\x98\xC3\xA9", kR + u"\u00E9", "truncated before a valid sequence"},
      {"\xC3", kR, "lead byte alone"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::Utf8ToUtf16(c.in), c.out) << c.what;
}

TEST(Utf8ToUtf16, RoundTripsEveryScalarValue) {
  std::u16string all;
  // Every code point below 0x10000, then every 97th above it, with surrogates skipped.
  for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x10000 ? 1 : 97)) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      all += char16_t(cp);
    } else {
      // Builds the pair by hand. For example, 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D
      // gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
      all += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      all += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  EXPECT_EQ(text::Utf8ToUtf16(text::Utf16ToUtf8(all)), all);
}

// Each byte 0..255 becomes the code unit of the same value and narrows back to itself.
TEST(Latin1, EveryByteRoundTrips) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += char(b);
  const std::u16string wide = text::Latin1ToUtf16(bytes);
  ASSERT_EQ(wide.size(), 256u);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(wide[size_t(b)], char16_t(b));
  EXPECT_EQ(text::Utf16ToLatin1(wide), bytes);
}

// Long text narrows whole blocks at a time until one holds a character above U+00FF;
// such a character, or a surrogate pair, anywhere around a block's edge narrows as in
// short text.
TEST(Latin1, LongTextNarrowsAlikeWhereverTheWideCharacterIs) {
  // Positions on both sides of 256 and 512, at the ends, and inside. The wide text is either one
  // unit above 0xFF or a two-unit surrogate pair.
  for (size_t at : {size_t{0}, size_t{255}, size_t{256}, size_t{511}, size_t{512}, size_t{700}, size_t{799}}) {
    for (const std::u16string& wide : {std::u16string(u"\u20AC"), std::u16string(u"\U0001F600")}) {
      std::u16string in(800, u'\u00E9');
      in.replace(at, 1, wide);
      std::string expected(800, '\xE9');  // a pair is one character
      expected[at] = '?';
      EXPECT_EQ(text::Utf16ToLatin1(in), expected) << "at " << at << ", " << wide.size() << " units";
    }
  }
}

TEST(Latin1, CharactersAboveFFBecomeQuestionMarks) {
  EXPECT_EQ(text::Utf16ToLatin1(u"a\u0100b\u20AC"), "a?b?");
  EXPECT_EQ(text::Utf16ToLatin1(u"x\U0001F600y"), "x?y");  // one character, one '?'
  // A lone high surrogate still becomes one '?', and the 'z' after it survives.
  EXPECT_EQ(text::Utf16ToLatin1(std::u16string{char16_t(0xD800), u'z'}), "?z");
}

}  // namespace
