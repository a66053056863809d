// text::AsciiLower, EqualsIgnoreAsciiCase, CompareIgnoreAsciiCase and TrimAscii: only
// A-Z fold, every other unit (non-ASCII bytes, UTF-16 units above 0x7F) passes as it is.
#include "platform/text/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct LowerCase {
  char16_t in;
  char16_t out;
};

// The neighbours of A-Z and a-z, and units whose low byte is a capital letter, which a
// fold through a narrowing cast would change.
const std::vector<LowerCase> kLowerCases = {
    {u'A', u'a'},     {u'M', u'm'},     {u'Z', u'z'},     {u'@', u'@'},     {u'[', u'['},
    {u'a', u'a'},     {u'z', u'z'},     {u'`', u'`'},     {u'{', u'{'},     {u'0', u'0'},
    {0x00C0, 0x00C0},  // capital A with grave
    {0x00C4, 0x00C4},  // capital A with diaeresis
    {0x0130, 0x0130},  // capital I with dot above
    {0x0141, 0x0141},  // low byte 'A'
    {0x015A, 0x015A},  // low byte 'Z'
    {0xFF21, 0xFF21},  // fullwidth A
};

TEST(AsciiLower, FoldsOnlyCapitalAsciiLetters) {
  for (const LowerCase& c : kLowerCases) {
    EXPECT_EQ(text::AsciiLower(c.in), c.out) << std::hex << unsigned(c.in);
    if (c.in < 0x100) {
      const char narrow = static_cast<char>(c.in);
      EXPECT_EQ(text::AsciiLower(narrow), static_cast<char>(c.out)) << std::hex << unsigned(c.in);
    }
  }
  EXPECT_EQ(text::AsciiLower(std::string_view("Key\xC3\x84Name\xFF@[")), "key\xC3\x84name\xFF@[");
}

struct CompareCase {
  std::string_view a;
  std::string_view b;
  int order;  // sign of the comparison; 0 means equal
};

const std::vector<CompareCase> kNarrowCompareCases = {
    {"", "", 0},
    {"HKEY_CLASSES_ROOT", "hkey_classes_root", 0},
    {"InprocServer32", "INPROCSERVER32", 0},
    {"abc", "abd", -1},
    {"abd", "ABC", 1},
    {"ab", "abc", -1},
    {"ABC", "ab", 1},
    {"a", "B", -1},   // a plain compare puts 'B' first
    {"_", "a", -1},   // as the lower-case forms: '_' < 'a' (upper-case forms would put it last)
    {"@", "`", -1},   // 0x40 and 0x60 differ by the case bit alone, but are no letters
    {"[", "{", -1},
    {"\xC4", "\xE4", -1},       // Latin-1 capital and small A with diaeresis stay apart
    {"\xC3\x84", "\xC3\xA4", -1},  // and so do their UTF-8 forms
    {"\xE4", "a", 1},           // bytes above 0x7F order after ASCII, as std::string has them
    {"z", "\x80", -1},
};

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(IgnoreAsciiCase, NarrowEqualsAndOrder) {
  for (const CompareCase& c : kNarrowCompareCases) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    EXPECT_EQ(text::EqualsIgnoreAsciiCase(c.a, c.b), c.order == 0);
    EXPECT_EQ(Sign(text::CompareIgnoreAsciiCase(c.a, c.b)), c.order);
    EXPECT_EQ(Sign(text::CompareIgnoreAsciiCase(c.b, c.a)), -c.order);
    // Ordering is that of the lower-case forms.
    EXPECT_EQ(Sign(text::AsciiLower(c.a).compare(text::AsciiLower(c.b))), c.order);
  }
}

struct WideCompareCase {
  std::u16string_view a;
  std::u16string_view b;
  int order;
};

const std::vector<WideCompareCase> kWideCompareCases = {
    {u"Structure", u"STRUCTURE", 0},
    {u"Boolean", u"boolean", 0},
    {u"Real", u"Reals", -1},
    {u"a", u"B", -1},
    {u"\u00C4", u"\u00E4", -1},  // no fold outside ASCII
    {u"\u0141", u"a", 1},        // low byte 'A' is not 'A'
    {u"\u015A", u"z", 1},
    {u"\uFF21", u"a", 1},
    {u"z", u"\u0080", -1},
};

TEST(IgnoreAsciiCase, WideEqualsAndOrder) {
  for (const WideCompareCase& c : kWideCompareCases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.a)) + " | " +
                 ::testing::PrintToString(std::u16string(c.b)));
    EXPECT_EQ(text::EqualsIgnoreAsciiCase(c.a, c.b), c.order == 0);
    EXPECT_EQ(Sign(text::CompareIgnoreAsciiCase(c.a, c.b)), c.order);
    EXPECT_EQ(Sign(text::CompareIgnoreAsciiCase(c.b, c.a)), -c.order);
  }
}

struct TrimCase {
  std::string_view in;
  std::string_view out;
};

// Each of the six blanks at either end, and the characters next to them that are not blanks.
const std::vector<TrimCase> kTrimCases = {
    {"", ""},
    {" ", ""},
    {" \t\n\v\f\r", ""},
    {" x ", "x"},
    {"\tx\t", "x"},
    {"\nx\n", "x"},
    {"\vx\v", "x"},
    {"\fx\f", "x"},
    {"\rx\r", "x"},
    {"\r\n True \r\n", "True"},
    {"a b\tc", "a b\tc"},                      // inner blanks stay
    {"\bx\x0E", "\bx\x0E"},                    // the neighbours of tab..CR are no blanks
    {std::string_view("\0x\0", 3), std::string_view("\0x\0", 3)},
    {"\x1Fx\x1F", "\x1Fx\x1F"},
    {"\xA0x\xA0", "\xA0x\xA0"},                // Latin-1 no-break space
    {"\xC2\x85x\xC2\x85", "\xC2\x85x\xC2\x85"},  // UTF-8 next-line
};

TEST(TrimAscii, RemovesTheSixBlanksAtBothEnds) {
  for (const TrimCase& c : kTrimCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(text::TrimAscii(c.in), c.out);
  }
}

}  // namespace
