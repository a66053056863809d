// text::ParseDouble / ParseInteger: what is consumed, and that the value equals
// strtod's / strtoll's for exactly that text, under any locale.
#include "platform/text/number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/text/comma_locale.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct DoubleCase {
  std::string input;
  size_t consumed;
  double value;
  bool overflow = false;
};

bool SameDouble(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;  // also tells -0 from 0
}

const std::string kLongZero = "0." + std::string(400, '0') + "1";  // 1e-401
const std::string kLongHuge = "1" + std::string(400, '0') + ".5";   // 1e400

const std::vector<DoubleCase> kDoubleCases = {
    {" 12.5abc", 5, 12.5},
    {"12.5", 4, 12.5},
    {"\t\r\n 7", 5, 7.0},
    {"\f7", 0, 0.0},  // only space, tab, CR and LF are blanks
    {"+3", 2, 3.0},
    {"-3.25", 5, -3.25},
    {"-0", 2, -0.0},
    {"-0.0e5", 6, -0.0},
    {".5", 2, 0.5},
    {"5.", 2, 5.0},
    {"-.5e1", 5, -5.0},
    {".", 0, 0.0},
    {"-", 0, 0.0},
    {"+", 0, 0.0},
    {"+.", 0, 0.0},
    {"-.e1", 0, 0.0},
    {"", 0, 0.0},
    {"   ", 0, 0.0},
    {"e5", 0, 0.0},
    // An exponent marker is only taken with digits after it.
    {"1e", 1, 1.0},
    {"1e+", 1, 1.0},
    {"1e-x", 1, 1.0},
    {"1E5", 3, 1e5},
    {"1e+05", 5, 1e5},
    {"2.5e-6", 6, 2.5e-6},
    {"1.5e3.2", 5, 1500.0},
    {"1,5", 1, 1.0},  // never a decimal comma
    // No hex, infinity or NaN: strtod would take them, this parser does not.
    {"0x10", 1, 0.0},
    {"0X1p3", 1, 0.0},
    {"inf", 0, 0.0},
    {"-infinity", 0, 0.0},
    {"nan", 0, 0.0},
    {"NAN(123)", 0, 0.0},
    // Out of range: as strtod, +-HUGE_VAL on overflow and zero on underflow.
    {"1e400", 5, kInf, true},
    {"-1e400", 6, -kInf, true},
    {"1.7976931348623159e308", 22, kInf, true},
    {"1.7976931348623157e308", 22, 1.7976931348623157e308},
    {"1e99999999999999999999", 22, kInf, true},
    {"1e-400", 6, 0.0},
    {"-1e-400", 7, -0.0},
    {"1e-99999999999999999999", 23, 0.0},
    {"0e99999999999999999999", 22, 0.0},
    {"4.9406564584124654e-324", 23, 4.9406564584124654e-324},  // smallest subnormal
    {"2.4703282292062327e-324", 23, 0.0},  // just under half of it
    {kLongZero, kLongZero.size(), 0.0},
    {kLongHuge, kLongHuge.size(), kInf, true},
    // Long mantissas round correctly.
    {"0.1000000000000000055511151231257827021181583404541015625", 57, 0.1},
    {"9007199254740993", 16, 9007199254740992.0},  // 2^53 + 1: tie rounds to even
    // Whole numbers, taken without rounding up to 15 digits and rounded from 16 on.
    {"0", 1, 0.0},
    {"0\r\n", 1, 0.0},
    {"-000000000000007", 16, -7.0},
    {"999999999999999", 15, 999999999999999.0},
    {"-999999999999999x", 16, -999999999999999.0},
    {"99999999999999999", 17, 1e17},
    {"00000000000000000000123", 23, 123.0},
};

void CheckDoubleTable() {
  for (const DoubleCase& c : kDoubleCases) {
    SCOPED_TRACE("input \"" + c.input + "\"");
    const text::ParsedNumber r = text::ParseDouble(c.input);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.ok(), c.consumed != 0);
    EXPECT_TRUE(SameDouble(r.value, c.value)) << r.value << " vs " << c.value;
    EXPECT_EQ(r.overflow, c.overflow);
  }
}

TEST(ParseDouble, Table) { CheckDoubleTable(); }

TEST(ParseDouble, TableUnderCommaLocale) {
  testing_support::CommaLocale comma;
  if (!comma.active())
    GTEST_SKIP() << "no locale with a decimal comma is installed (e.g. de_DE.UTF-8)";
  CheckDoubleTable();
}

// strtod in the C locale is the reference for every text the parser takes.
TEST(ParseDouble, EqualsStrtodOnConsumedText) {
  for (const DoubleCase& c : kDoubleCases) {
    const text::ParsedNumber r = text::ParseDouble(c.input);
    if (!r.ok()) continue;
    const std::string taken = c.input.substr(0, r.consumed);
    errno = 0;
    char* end = nullptr;
    const double expected = std::strtod(taken.c_str(), &end);
    const bool rangeError = errno == ERANGE;
    EXPECT_EQ(size_t(end - taken.c_str()), taken.size()) << taken;
    EXPECT_TRUE(SameDouble(r.value, expected)) << taken << ": " << r.value << " vs " << expected;
    if (r.overflow) {
      EXPECT_TRUE(rangeError) << taken;
    }
  }
}

struct IntegerCase {
  std::string input;
  size_t consumed;
  int64_t value;
  bool overflow = false;
};

TEST(ParseInteger, Table) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const std::vector<IntegerCase> cases = {
      {" 42x", 3, 42},
      {"\t\n-17", 5, -17},
      {"+7", 2, 7},
      {"-0", 2, 0},
      {"007", 3, 7},
      {"12.5", 2, 12},
      {"1e5", 1, 1},
      {"0x10", 1, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {"+ 1", 0, 0},
      {"x1", 0, 0},
      {"9223372036854775807", 19, kMax},
      {"9223372036854775808", 19, kMax, true},
      {"-9223372036854775808", 20, kMin},
      {"-9223372036854775809", 20, kMin, true},
      {"99999999999999999999999", 23, kMax, true},
      {"-99999999999999999999999", 24, kMin, true},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE("input \"" + c.input + "\"");
    const text::ParsedInteger r = text::ParseInteger(c.input);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.overflow, c.overflow);
    if (r.ok()) {  // strtoll agrees, overflow included
      const std::string taken = c.input.substr(0, r.consumed);
      errno = 0;
      EXPECT_EQ(std::strtoll(taken.c_str(), nullptr, 10), r.value);
      EXPECT_EQ(errno == ERANGE, r.overflow);
    }
  }
}

}  // namespace
