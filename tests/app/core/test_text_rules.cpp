// Caption patterns, the pulse captions' automatic units, twelve-character names and
// what counts as a typed number; the tables run again under a decimal-comma locale.
#include <gtest/gtest.h>

#include <string>

#include "app/core/caption_format.h"
#include "app/core/names.h"
#include "app/core/operator_number.h"
#include "tests/platform/text/comma_locale.h"

namespace {

using wavorin::FormatPattern;
using wavorin::PulseKind;
using wavorin::ScaledCaption;
using wavorin::ScalePulseCaption;

struct PatternCase {
  double value;
  int decimals;
  const char* shown;
};

// Each case gives the value, the number of decimals and the text expected from FormatPattern.
const PatternCase kPatterns[] = {
    {1.23456, 3, "1.235"},
    {1.2345, 3, "1.235"},    // binary value lies below the half: the decimal form decides
    {1.0005, 3, "1.001"},    // likewise
    {0.15, 1, "0.2"},        // likewise
    {2.5, 0, "3"},           // half away from zero
    {-2.5, 0, "-3"},
    {0.4999, 0, "0"},
    {9.9995, 3, "10.000"},   // the carry runs into a new digit
    {999.9999, 3, "1000.000"},
    {100, 4, "100.0000"},
    {100, 3, "100.000"},
    {50, 0, "50"},
    {3, 1, "3.0"},
    {-20, 3, "-20.000"},
    {-0.0001, 3, "0.000"},   // a zero carries no sign
    {-0.0, 4, "0.0000"},
    {0, 0, "0"},
    {0.1, 6, "0.100000"},
    {1.0 / 3, 6, "0.333333"},
    {1666.666666, 6, "1666.666666"},
    {0.000025, 6, "0.000025"},
    {0.0000005, 6, "0.000001"},  // the first digit is the one dropped
    {0.0000004, 6, "0.000000"},
    {0.00000004, 6, "0.000000"},
    {1e20, 0, "100000000000000000000"},
    {123456789012345678.0, 1, "123456789012346000.0"},  // 15 significant digits
};

struct ScaleCase {
  double value;
  PulseKind kind;
  const char* caption;
  const char* unit;
};

// Times are in milliseconds and rates in kilohertz. Below 0.001 a value is scaled by 1e6 and shown
// as whole ns or mHz (0.0008 gives 800 ns). From 0.001 up to 1 it is scaled by 1000 and shown with
// three decimals in us or Hz (0.5 gives 500.000 us). From 1 up to 1000 it is shown as is in ms or
// KHz, and from 1000 it is divided by 1000 and shown in s or MHz (2000 gives 2.000 s).
const ScaleCase kScales[] = {
    {0.0008, PulseKind::kTime, "800", "ns"},
    {2000, PulseKind::kTime, "2.000", "s"},
    {0.5, PulseKind::kTime, "500.000", "us"},
    {0.0006, PulseKind::kRate, "600", "mHz"},
    {1000, PulseKind::kTime, "1.000", "s"},       // each boundary belongs to the upper range
    {1000, PulseKind::kRate, "1.000", "MHz"},
    {1, PulseKind::kTime, "1.000", "ms"},
    {1, PulseKind::kRate, "1.000", "KHz"},
    {0.001, PulseKind::kTime, "1.000", "us"},
    {0.001, PulseKind::kRate, "1.000", "Hz"},
    {0.000999, PulseKind::kTime, "999", "ns"},
    {0.000025, PulseKind::kTime, "25", "ns"},
    {1500, PulseKind::kTime, "1.500", "s"},
    {0.1, PulseKind::kTime, "100.000", "us"},
    {2500, PulseKind::kRate, "2.500", "MHz"},
    {0, PulseKind::kTime, "0", "ns"},
};

// Both caption tests share these tables, so the comma-locale run must give exactly the same
// dot-decimal text.
void CheckCaptionTables() {
  for (const PatternCase& c : kPatterns)
    EXPECT_EQ(FormatPattern(c.value, c.decimals), c.shown) << c.value << " with " << c.decimals;
  for (const ScaleCase& c : kScales)
    EXPECT_EQ(ScalePulseCaption(c.value, c.kind), (ScaledCaption{c.caption, c.unit})) << c.value;
}

TEST(Captions, PatternsAndPulseUnits) { CheckCaptionTables(); }

TEST(Captions, PatternsAndPulseUnitsUnderCommaLocale) {
  testing_support::CommaLocale comma;
  // Where no comma locale can be set, the test is skipped rather than run under the ordinary
  // locale.
  if (!comma.active())
    GTEST_SKIP() << "no locale with a decimal comma is installed (e.g. de_DE.UTF-8)";
  CheckCaptionTables();
}

struct NumberCase {
  const char* text;
  bool numeric;
  double value;
};

// Only the whole text may form a finite decimal number, with whitespace allowed on either side.
// Commas, hex, nan and inf are rejected, and so is an exponent that overflows. 1e-999 underflows
// to 0 and is accepted.
const NumberCase kNumbers[] = {
    {"12", true, 12},       {" 12 ", true, 12},     {"\t-2.5\r\n", true, -2.5},
    {"+.5", true, 0.5},     {"1e3", true, 1000},    {"1E-3", true, 0.001},
    {"1e-999", true, 0},    {"", false, 0},         {"   ", false, 0},
    {"abc", false, 0},      {"12abc", false, 0},    {"1 2", false, 0},
    {"1,5", false, 0},      {"1e", false, 0},       {"0x10", false, 0},
    {"nan", false, 0},      {"inf", false, 0},      {"-infinity", false, 0},
    {"1e999", false, 0},    {"-1e999", false, 0},
};

void CheckNumberTable() {
  for (const NumberCase& c : kNumbers) {
    const std::optional<double> v = wavorin::ParseOperatorNumber(c.text);
    EXPECT_EQ(v.has_value(), c.numeric) << '"' << c.text << '"';
    // The value is compared only when both sides agree that the text is a number, so a wrong
    // verdict is reported once.
    if (v && c.numeric) {
      EXPECT_EQ(*v, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(OperatorNumber, WholeFiniteDecimalTextOnly) { CheckNumberTable(); }

TEST(OperatorNumber, WholeFiniteDecimalTextOnlyUnderCommaLocale) {
  testing_support::CommaLocale comma;
  if (!comma.active())
    GTEST_SKIP() << "no locale with a decimal comma is installed (e.g. de_DE.UTF-8)";
  CheckNumberTable();
}

TEST(Names, PaddedOrCutToTwelve) {
  // Names are padded with spaces to twelve characters, or cut to twelve.
  EXPECT_EQ(wavorin::PadName(""), "            ");
  EXPECT_EQ(wavorin::PadName("SINE.WFM"), "SINE.WFM    ");
  EXPECT_EQ(wavorin::PadName("LONGERNAME01.CFG"), "LONGERNAME01");
}

TEST(Names, HoldsANameByTheFirstCharacterCode) {
  struct Case {
    const char* name;
    bool config;  // digits, ":;<=>?@" and capitals
    bool wave;    // those and small letters
  };
  // Only the first character counts. Config names allow '0' through 'Z'. Wave names also allow 'a'
  // through 'z'. '/', '[', '`' and '{' lie just outside those ranges, and a leading space, an
  // empty name or a byte above 127 are rejected.
  const Case cases[] = {
      {"0", true, true},  {"9A", true, true},  {":", true, true},   {"@", true, true},
      {"Z", true, true},  {"a", false, true},  {"z", false, true},  {"/", false, false},
      {"[", false, false}, {"`", false, false}, {"{", false, false}, {" ABC", false, false},
      {"", false, false}, {"\xC4", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wavorin::HoldsName(c.name), c.config) << '"' << c.name << '"';
    EXPECT_EQ(wavorin::HoldsWaveName(c.name), c.wave) << '"' << c.name << '"';
  }
}

}  // namespace
