// The option-string text rules: pair splitting (checked against the pattern it stands
// for), the true/false words, decimal numbers and the identity reply's fields.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "driver/inherent/option_string.h"
#include "platform/text/ascii.h"

namespace vltq {
namespace {

// The pattern the splitter stands for, used here on test text only.
std::map<std::string, std::string> ReferenceSplit(const std::string& text) {
  // Assigning through out[key] lets a later match for the same key overwrite an earlier one, so
  // "a=1,a=2" ends with a mapped to 2.
  std::map<std::string, std::string> out;
  // Each match needs a non-empty run without ',' or '=' on both sides of one '='. "Name=" and
  // "=Value" therefore match nothing, and "a=b=c" matches "a=b" only, because the search resumes
  // at "=c".
  static const std::regex pair("([^,=]+)=([^,=]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pair); it != std::sregex_iterator(); ++it) {
    // Key and value are trimmed after the match. In ", =x" the key matches as " ", which trims to
    // an empty key mapped to "x".
    out[std::string(text::TrimAscii((*it)[1].str()))] = std::string(text::TrimAscii((*it)[2].str()));
  }
  return out;
}

// Each case is checked twice: against the hand-written expected map and against the regex
// reference. A case with a wrong expectation, or a splitter that departs from the pattern, fails
// here.
TEST(SplitOptionPairs, Cases) {
  struct Case {
    std::string text;
    std::map<std::string, std::string> pairs;
  } cases[] = {
      {"", {}},
      {"Simulate=true", {{"Simulate", "true"}}},
      {" RangeCheck = 0 ,Cache=1", {{"RangeCheck", "0"}, {"Cache", "1"}}},
      {",,junk,,a=b,", {{"a", "b"}}},
      {"a=b=c", {{"a", "b"}}},
      {"==x=y", {{"x", "y"}}},
      {"a=1,a=2", {{"a", "2"}}},
      {", =x", {{"", "x"}}},
      {"Name=", {}},
      {"=Value", {}},
      {"x,y=z", {{"y", "z"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitOptionPairs(c.text), c.pairs) << c.text;
    EXPECT_EQ(SplitOptionPairs(c.text), ReferenceSplit(c.text)) << c.text;
  }
}

// Compares the splitter with the regex reference on generated text. The fixed seed makes every run
// produce the same 2000 strings.
TEST(SplitOptionPairs, AgreesWithThePatternOnRandomText) {
  std::mt19937 rng(482);
  // The alphabet mixes letters and digits with both separators, a space and a tab, so trimming,
  // empty keys and runs of separators all come up.
  const char alphabet[] = {'a', 'B', ' ', ',', '=', '\t', '1'};
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    // Lengths run from 0 to 23, so the empty string is among the inputs.
    const int len = static_cast<int>(rng() % 24);
    for (int i = 0; i < len; ++i) text.push_back(alphabet[rng() % sizeof alphabet]);
    // ASSERT stops at the first disagreement and prints the text in quotes, so leading and
    // trailing whitespace stays visible.
    ASSERT_EQ(SplitOptionPairs(text), ReferenceSplit(text)) << '"' << text << '"';
  }
}

TEST(SplitOptionPairs, OddInputsDoNotHurt) {
  // 1 << 20 is 1048576 characters; none of these three strings holds a pair, so each result must
  // be empty.
  EXPECT_TRUE(SplitOptionPairs(std::string(1 << 20, ',')).empty());
  EXPECT_TRUE(SplitOptionPairs(std::string(1 << 20, '=')).empty());
  EXPECT_TRUE(SplitOptionPairs(std::string(1 << 20, 'x')).empty());
  std::string many;
  // Writes 20000 items, but the keys repeat as k0 to k99, so the map collapses to 100 entries.
  for (int i = 0; i < 20000; ++i) many.append("k").append(std::to_string(i % 100)).append("=v,");
  EXPECT_EQ(SplitOptionPairs(many).size(), 100u);
  // A single pair whose key and value are each one mebibyte long; the value must come back at full
  // length.
  std::string huge = std::string(1 << 20, 'n') + "=" + std::string(1 << 20, 'v');
  auto pairs = SplitOptionPairs(huge);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs.begin()->second.size(), size_t{1} << 20);
  // The length-4 constructor keeps the embedded '\0', so the key is "a" followed by NUL and one
  // pair still results.
  std::string nul("a\0=b", 4);
  EXPECT_EQ(SplitOptionPairs(nul).size(), 1u);
}

// The bool words are matched without regard to case and also accept "1" and "0". Any other word,
// including the empty one, gives nullopt.
TEST(OptionWords, BoolAndDecimal) {
  EXPECT_EQ(ParseBoolWord("TRUE"), true);
  EXPECT_EQ(ParseBoolWord("1"), true);
  EXPECT_EQ(ParseBoolWord("False"), false);
  EXPECT_EQ(ParseBoolWord("0"), false);
  EXPECT_EQ(ParseBoolWord("yes"), std::nullopt);
  EXPECT_EQ(ParseBoolWord(""), std::nullopt);
  // The decimal rule skips leading spaces and stops at the first non-digit. Text with no digits
  // gives 0, and overflow clamps to INT32_MAX.
  EXPECT_EQ(ParseDecimalLong("  42abc"), 42);
  EXPECT_EQ(ParseDecimalLong("-7"), -7);
  EXPECT_EQ(ParseDecimalLong("abc"), 0);
  EXPECT_EQ(ParseDecimalLong("99999999999999999999"), INT32_MAX);
}

// Empty fields are skipped and the first four non-empty fields are taken without trimming. Fields
// beyond four are dropped, and missing ones come back as empty strings.
TEST(IdentityReply, Fields) {
  struct Case {
    std::string reply;
    std::array<std::string, 4> fields;
  } cases[] = {
      {"Velmora,TQ4821A,1234,2.05", {"Velmora", "TQ4821A", "1234", "2.05"}},
      {"Velmora,,TQ4821A,1234,2.05", {"Velmora", "TQ4821A", "1234", "2.05"}},
      {",,Velmora,TQ4821A", {"Velmora", "TQ4821A", "", ""}},
      {"Velmora,TQ4821A", {"Velmora", "TQ4821A", "", ""}},
      {" Velmora , TQ4821A,a,b,extra", {" Velmora ", " TQ4821A", "a", "b"}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitIdentityReply(c.reply), c.fields) << c.reply;
}

}  // namespace
}  // namespace vltq
