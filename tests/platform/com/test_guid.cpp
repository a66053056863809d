/*
 * Checks the GUID helpers against one sample value. ParseGuid accepts the 36-character form with
 * or without braces and in any letter case. FormatGuid writes the braced form in uppercase unless
 * lowercase is asked for, and the two round trip. Malformed text gives an empty optional. Ordering
 * and hashing are checked so GUIDs can key both std::set and std::unordered_set.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace {

// MakeGuid works in a constant expression, so the expected value is built once and every test
// compares against the same fields.
constexpr GUID kSample = com::MakeGuid("BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC");

TEST(Guid, ParsesEitherCaseWithOrWithoutBraces) {
  const char* forms[] = {
      "{BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC}",
      "{bb073ece-01d2-4c64-a19c-f5c7d9ea9fac}",
      "BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC",
      "bb073ece-01D2-4c64-A19c-f5c7D9EA9fac",
  };
  for (const char* text : forms) {
    SCOPED_TRACE(text);
    std::optional<GUID> g = com::ParseGuid(text);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(*g, kSample);
    // kSample is itself built from text, so equality with it alone would not catch a byte-order
    // slip. These field checks pin the first eight digits to Data1 and the outer digit pairs of
    // the last two groups to Data4[0] and Data4[7].
    EXPECT_EQ(g->Data1, 0xBB073ECEu);
    EXPECT_EQ(g->Data2, 0x01D2u);
    EXPECT_EQ(g->Data3, 0x4C64u);
    EXPECT_EQ(g->Data4[0], 0xA1u);
    EXPECT_EQ(g->Data4[7], 0xACu);
  }
}

TEST(Guid, FormatsAndRoundTrips) {
  EXPECT_EQ(com::FormatGuid(kSample), "{BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC}");
  EXPECT_EQ(com::FormatGuid(kSample, com::GuidCase::Lower), "{bb073ece-01d2-4c64-a19c-f5c7d9ea9fac}");
  EXPECT_EQ(com::FormatGuid(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
  // Every field has leading zeros here, so formatting must pad each field to full width (8, 4, 4,
  // then 2 per byte) instead of printing minimal hex.
  const GUID leadingZeros = com::MakeGuid("0000000A-000B-000C-0D0E-00000000000F");
  EXPECT_EQ(com::FormatGuid(leadingZeros), "{0000000A-000B-000C-0D0E-00000000000F}");
  for (const GUID& g : {kSample, GUID_NULL, leadingZeros}) {
    EXPECT_EQ(com::ParseGuid(com::FormatGuid(g)), g);
    EXPECT_EQ(com::ParseGuid(com::FormatGuid(g, com::GuidCase::Lower)), g);
  }
}

// Only exact forms pass: 36 characters with hyphens at fixed places, or 38 with a matching pair of
// braces. Blanks, signs and a newline are neither trimmed nor skipped.
TEST(Guid, RejectsMalformedText) {
  const char* bad[] = {
      "",
      "{}",
      "{BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC",    // opening brace only
      "BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC}",    // closing brace only
      "(BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC)",   // wrong brackets
      "{BB073ECE-01D2-4C64-A19C-F5C7D9EA9FA}",    // one digit short
      "{BB073ECE-01D2-4C64-A19C-F5C7D9EA9FACC}",  // one digit long
      "BB073ECE01D2-4C64-A19C-F5C7D9EA9FAC0",     // hyphen moved
      "BB073ECE-01D2-4C64-A19CF-5C7D9EA9FAC",     // hyphen moved
      "BB073ECG-01D2-4C64-A19C-F5C7D9EA9FAC",     // not hex
      "BB073ECE-01D2-4C64-A19C-F5C7D9EA9FA ",     // trailing blank
      " BB073ECE-01D2-4C64-A19C-F5C7D9EA9FA",     // leading blank
      "+B073ECE-01D2-4C64-A19C-F5C7D9EA9FAC",     // sign
      "BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC\n",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(com::ParseGuid(text).has_value());
  }
  // An embedded zero character is not a digit either.
  EXPECT_FALSE(com::ParseGuid(std::string_view("BB073ECE-01D2-4C64-A19C-F5C7D9EA9F\0C", 36)).has_value());
}

TEST(Guid, OrdersByFieldsNotByBytes) {
  // Little-endian bytes of Data1 would order these the other way round.
  const GUID high = com::MakeGuid("00000100-0000-0000-0000-000000000000");
  const GUID low = com::MakeGuid("00000001-0000-0000-0000-000000000000");
  EXPECT_TRUE(low < high);
  EXPECT_FALSE(high < low);
  EXPECT_FALSE(low < low);
  const GUID lastByte = com::MakeGuid("00000001-0000-0000-0000-000000000001");
  EXPECT_TRUE(low < lastByte);

  // The duplicate low collapses, leaving 3 elements, and the value smallest by fields comes first.
  std::set<GUID> ordered{high, low, lastByte, low};
  EXPECT_EQ(ordered.size(), 3u);
  EXPECT_EQ(*ordered.begin(), low);
  std::unordered_set<GUID> hashed{high, low, lastByte, low};
  EXPECT_EQ(hashed.size(), 3u);
  // If the hash ignored the last Data4 byte these two would collide, so this pair checks that the
  // byte takes part.
  EXPECT_NE(std::hash<GUID>{}(low), std::hash<GUID>{}(lastByte));
}

}  // namespace
