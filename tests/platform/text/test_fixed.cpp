// text::WriteFixed and text::FixedCharsBound: the same bytes as text::Format("%lf"),
// within the bound, for the values where a shortcut would most likely differ.
#include "platform/text/fixed.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/text/format.h"

namespace {

// What WriteFixed writes for `v` into a buffer of exactly FixedCharsBound(v) characters.
std::string Fixed(double v) {
  std::string buffer(text::FixedCharsBound(v), '\0');
  char* end = text::WriteFixed(buffer.data(), buffer.data() + buffer.size(), v);
  EXPECT_LE(end, buffer.data() + buffer.size()) << std::hexfloat << v;
  buffer.resize(static_cast<size_t>(end - buffer.data()));
  return buffer;
}

TEST(Fixed, WritesWhatFormatWritesWithinTheBound) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* expected;  // null: as long as Format's, not written out here
  } cases[] = {
      {0.0, "0.000000"},
      {-0.0, "-0.000000"},
      {nan, "nan"},
      {-nan, "-nan"},
      {inf, "inf"},
      {-inf, "-inf"},
      {1e9, "1000000000.000000"},
      {-10.0, "-10.000000"},
      {0.5, "0.500000"},
      {2.5e-7, "0.000000"},    // rounds away below the sixth decimal
      {-2.5e-7, "-0.000000"},  // and keeps its sign, as printf does
      {5e-7, "0.000000"},       // just below the tie in binary: rounds down
      {0.9999995, "1.000000"},  // just above it: rounds up and carries
      {0.0078125, "0.007812"},  // exact ties (1/128, 3/128) go to the even digit
      {0.0234375, "0.023438"},
      {9.9999999, "10.000000"},  // rounding carries into a new digit
      {999999.9999999, "1000000.000000"},
      {1e22, "10000000000000000000000.000000"},
      {1e23, "99999999999999991611392.000000"},  // the double nearest 1e23, exactly
      {DBL_MAX, nullptr},
      {-DBL_MAX, nullptr},
      {1e308, nullptr},
      {DBL_MIN, "0.000000"},
      {std::numeric_limits<double>::denorm_min(), "0.000000"},
      {std::ldexp(1.0, 60), "1152921504606846976.000000"},
      {std::ldexp(1.0, 60) - 256.0, "1152921504606846720.000000"},
  };
  for (const auto& c : cases) {
    const std::string format = text::Format("%lf", c.value);
    EXPECT_EQ(Fixed(c.value), format) << std::hexfloat << c.value;
    if (c.expected) {
      EXPECT_EQ(format, c.expected) << std::hexfloat << c.value;
    }
  }
}

// Every exponent and sign, from random bit patterns: the digits and the bound hold
// everywhere, not only at the values above.
TEST(Fixed, MatchesFormatForRandomDoubles) {
  std::mt19937_64 rng(20261214);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    ASSERT_EQ(Fixed(v), text::Format("%lf", v)) << std::hexfloat << v;
  }
}

}  // namespace
