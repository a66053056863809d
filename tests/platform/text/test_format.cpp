// text::Format: printf layout in the C locale with three-digit exponents, under any
// process locale, and type checking of the arguments.
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/text/comma_locale.h"

namespace {

using text::FormatArg;

// In the error table, expected holds a description of the error instead of output.
struct Case {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

// Passes the argument vector as a pointer and a count, so one table can hold any number of
// arguments.
std::string FormatCase(const Case& c) { return text::FormatArgs(c.format, c.args.data(), c.args.size()); }

// The exact decimal value of the double nearest 1e308. %lf prints every integer digit, not a
// rounded 17-digit form.
constexpr const char* k1e308Fixed =
    "1000000000000000010979063629440455417404923096773118463368106829031575854049114915371633289"
    "7849468889906124966972117251561159028374314008832830700919814604603127166450293302718569748"
    "9699588559043338384466165001178426897626212945177628091195786707458122783970171784415105291"
    "802893207873272974885715430223118336.000000";

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each expected string is printf's C-locale output with the exponent widened to at least three
// digits.
const std::vector<Case> kCases = {
    // The exponent form the instrument and trace formats use.
    // printf's %g switches to the exponent form only from the precision on, so
    // "%.15g" of 1e9 is plain digits; "%g" (precision 6) of it has the exponent.
    {"%.15g", {1e9}, "1000000000"},
    {"%g", {1e9}, "1e+009"},
    {"%.15g", {1e15}, "1e+015"},
    {"%.15g", {1e14}, "100000000000000"},
    {"%.15g", {2.5e-6}, "2.5e-006"},
    {"%e", {1.0}, "1.000000e+000"},
    {"%E", {12345.678}, "1.234568E+004"},
    {"%G", {1e-10}, "1E-010"},
    {"%.0e", {12345.0}, "1e+004"},
    {"%.15g", {0.1}, "0.1"},
    {"%.15g", {1e-5}, "1e-005"},
    {"%.15g", {123456789012345678.0}, "1.23456789012346e+017"},
    {"%.15g", {1e300}, "1e+300"},
    {"%.15g", {1e-300}, "1e-300"},
    {"%.15g", {DBL_MAX}, "1.79769313486232e+308"},
    {"%g", {1e-320}, "9.99989e-321"},
    {"%.15g", {0.25}, "0.25"},
    {"%.15g", {-0.0}, "-0"},
    {"%f", {-0.0}, "-0.000000"},
    {"%g", {100000.0}, "100000"},
    {"%g", {1e6}, "1e+006"},
    {"%.3g", {0.0001234}, "0.000123"},
    {"%.3g", {0.00001234}, "1.23e-005"},
    {"%.0g", {0.5}, "0.5"},
    {"%#g", {1.0}, "1.00000"},
    {"%#.0f", {3.0}, "3."},
    {"%#.0e", {3.0}, "3.e+000"},
    // Fixed notation is exact and unbounded.
    {"%f", {2.5}, "2.500000"},
    {"%lf", {1e308}, k1e308Fixed},
    {"%.2f", {2.675}, "2.67"},  // 2.675 is stored just below 2.675
    {"%.0f", {0.5}, "0"},       // exact tie rounds to even, as glibc does
    {"%.0f", {1.5}, "2"},
    {"%.20f", {0.1}, "0.10000000000000000555"},
    // Flags and width on numbers.
    {"%+.3f", {3.14159}, "+3.142"},
    {"%08.3f", {-3.14159}, "-003.142"},
    {"%-8.2f|", {1.0}, "1.00    |"},
    {"% .1f", {1.0}, " 1.0"},
    {"%+e", {0.0}, "+0.000000e+000"},
    {"%012.3e", {-1234.5}, "-01.234e+003"},
    // NaN and infinity as glibc prints them; '0' pads them with blanks.
    {"%f", {kNan}, "nan"},
    {"%f", {-kNan}, "-nan"},
    {"%F", {kInf}, "INF"},
    {"%e", {-kInf}, "-inf"},
    {"%+g", {kInf}, "+inf"},
    {"%05f", {kInf}, "  inf"},
    {"%-6G|", {kNan}, "NAN   |"},
    // Integers.
    {"%d", {int64_t(INT_MIN)}, "-2147483648"},
    {"%i", {int64_t(INT_MAX)}, "2147483647"},
    {"%04d", {int64_t(7)}, "0007"},
    {"%04d", {int64_t(-7)}, "-007"},
    {"%02d", {int64_t(5)}, "05"},
    {"%02d", {int64_t(123)}, "123"},
    {"%02ld", {int64_t(75 % 60)}, "15"},
    {"%-4d|", {int64_t(7)}, "7   |"},
    {"%+d", {int64_t(7)}, "+7"},
    {"% d", {int64_t(7)}, " 7"},
    {"%.3d", {int64_t(-7)}, "-007"},
    {"%06.3d", {int64_t(7)}, "   007"},  // a precision turns '0' off
    {"%.0d", {int64_t(0)}, ""},
    {"%x", {int64_t(255)}, "ff"},
    {"%X", {int64_t(0xABCDEF)}, "ABCDEF"},
    {"%#x", {int64_t(255)}, "0xff"},
    {"%#X", {int64_t(255)}, "0XFF"},
    {"%#x", {int64_t(0)}, "0"},
    {"%#010x", {int64_t(255)}, "0x000000ff"},
    {"%x", {int64_t(-1)}, "ffffffff"},
    {"%u", {int64_t(-1)}, "4294967295"},
    {"%d", {uint64_t(4294967295u)}, "-1"},
    {"%o", {int64_t(8)}, "10"},
    {"%#o", {int64_t(8)}, "010"},
    {"%#.0o", {int64_t(0)}, "0"},
    {"%+u", {int64_t(5)}, "5"},  // '+' and ' ' only apply to signed conversions
    {"%hhd", {int64_t(300)}, "44"},
    {"%hu", {int64_t(70000)}, "4464"},
    {"%hd", {int64_t(-1)}, "-1"},
    {"%lld", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
    {"%llu", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
    {"%lx", {uint64_t(0x123456789abcdef0)}, "123456789abcdef0"},
    {"%zu", {uint64_t(42)}, "42"},
    // Characters, strings, '*' and '%%'.
    {"%c", {int64_t('A')}, "A"},
    {"%3c|%-3c|", {int64_t('x'), int64_t('y')}, "  x|y  |"},
    {"%c", {int64_t(0xE9)}, "\xE9"},
    {"%s", {std::string_view("abc")}, "abc"},
    {"%5s|%-5s|", {std::string_view("ab"), std::string_view("cd")}, "   ab|cd   |"},
    {"%05s", {std::string_view("ab")}, "   ab"},
    {"%.2s", {std::string_view("abc")}, "ab"},
    {"%s", {std::string_view("")}, ""},
    {"%*d", {int64_t(5), int64_t(42)}, "   42"},
    {"%-*d|", {int64_t(4), int64_t(7)}, "7   |"},
    {"%*d|", {int64_t(-4), int64_t(7)}, "7   |"},  // negative width means '-'
    {"%.*f", {int64_t(2), 3.14159}, "3.14"},
    {"%.*f", {int64_t(-1), 3.14159}, "3.141590"},  // negative precision: none
    {"%*.*e", {int64_t(12), int64_t(1), 2.5e-6}, "    2.5e-006"},
    {"100%%", {}, "100%"},
    {"%d%%", {int64_t(50)}, "50%"},
    {"no conversions", {}, "no conversions"},
    {"", {}, ""},
    {"a%sb%dc", {std::string_view("-"), int64_t(1)}, "a-b1c"},
};

TEST(Format, Table) {
  for (const Case& c : kCases) EXPECT_EQ(FormatCase(c), c.expected) << "format \"" << c.format << "\"";
}

// The decimal point must not follow the process locale (setlocale) nor the
// thread's (uselocale).
TEST(Format, TableUnderCommaLocale) {
  // Switches the process or this thread to a locale with a decimal comma until the end of the
  // test.
  testing_support::CommaLocale comma;
  // Skipping, rather than passing, keeps a missing locale from looking like proof.
  if (!comma.active())
    GTEST_SKIP() << "no locale with a decimal comma is installed (e.g. de_DE.UTF-8)";
  for (const Case& c : kCases)
    EXPECT_EQ(FormatCase(c), c.expected) << "format \"" << c.format << "\" under " << comma.description();
}

// Shows that bool and char arguments count as integers, and char also works with %c. Enum classes
// print as their signed or unsigned values, and a float is widened. A null char pointer prints
// "(null)", while arrays, std::string and literals are all strings.
TEST(Format, ArgumentConversions) {
  EXPECT_EQ(text::Format("%d %d", true, false), "1 0");
  EXPECT_EQ(text::Format("%c%d", 'A', 'A'), "A65");
  EXPECT_EQ(text::Format("%u", static_cast<unsigned char>(200)), "200");
  EXPECT_EQ(text::Format("%d", static_cast<signed char>(-5)), "-5");
  enum class Signed : int16_t { Low = -3 };
  enum class Unsigned : uint32_t { High = 4000000000u };
  EXPECT_EQ(text::Format("%d %u", Signed::Low, Unsigned::High), "-3 4000000000");
  EXPECT_EQ(text::Format("%.3f", 0.1f), "0.100");
  const char* null = nullptr;
  char buffer[] = "buf";
  EXPECT_EQ(text::Format("%s|%s|%s|%s", null, buffer, std::string("str"), "lit"),
            "(null)|buf|str|lit");
  EXPECT_EQ(text::Format("plain"), "plain");
}

// Every argument error, including one that printf would let pass as undefined
// behaviour, is reported rather than printed wrongly.
TEST(Format, TypeErrors) {
  // Every entry must throw FormatError, whether the fault lies in the format or in the arguments.
  const std::vector<Case> errors = {
      {"%d", {1.5}, "float to integer"},
      {"%x", {std::string_view("1")}, "string to integer"},
      {"%c", {2.0}, "float to char"},
      {"%f", {int64_t(1)}, "integer to float"},
      {"%g", {std::string_view("1.5")}, "string to float"},
      {"%s", {int64_t(1)}, "integer to string"},
      {"%s", {1.0}, "float to string"},
      {"%d", {}, "missing argument"},
      {"%d %d", {int64_t(1)}, "second argument missing"},
      {"%d", {int64_t(1), int64_t(2)}, "extra argument"},
      {"plain", {int64_t(1)}, "extra argument without conversions"},
      {"%*d", {int64_t(5)}, "'*' takes the only argument"},
      {"%*d", {1.0, int64_t(5)}, "'*' with a float"},
      {"%.*f", {int64_t(5000000000), 1.0}, "'*' out of int range"},
      {"%d", {int64_t(5000000000)}, "value wider than int"},
      {"%x", {uint64_t(1) << 40}, "value wider than unsigned int"},
      {"%hd", {int64_t(-5000000000)}, "value wider than int with h"},
      {"%", {}, "lone percent"},
      {"abc%", {}, "percent at the end"},
      {"%5", {int64_t(1)}, "no conversion letter"},
      {"%ll", {int64_t(1)}, "length without conversion"},
      {"%q", {int64_t(1)}, "unknown conversion"},
      {"%n", {int64_t(1)}, "%n is refused"},
      {"%p", {int64_t(1)}, "%p is not supported"},
      {"%a", {1.0}, "%a is not supported"},
      {"%5%", {}, "width on %%"},
      {"%ls", {std::string_view("x")}, "wide string"},
      {"%lc", {int64_t(65)}, "wide character"},
      {"%99999999999d", {int64_t(1)}, "width past INT_MAX"},
      {"%.99999999999f", {1.0}, "precision past INT_MAX"},
  };
  for (const Case& c : errors)
    EXPECT_THROW(FormatCase(c), text::FormatError) << c.expected << ": \"" << c.format << "\"";
}

// The message must contain the offending format, so the caller can find the call site.
TEST(Format, ErrorMessageNamesTheFormat) {
  try {
    text::Format("value %d", 1.5);
    FAIL() << "no FormatError";
  } catch (const text::FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("value %d"), std::string::npos) << e.what();
  }
}

// glibc's printf in the C locale, with the exponent widened to three digits, is
// the reference: random values against random conversions.
std::string WidenedPrintf(const char* format, double v) {
  // Measures first with a null buffer, then formats into n + 1 bytes so the terminator fits, and
  // drops the terminator.
  int n = std::snprintf(nullptr, 0, format, v);
  std::string s(size_t(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), format, v);
  s.resize(size_t(n));
  size_t e = s.find_first_of("eE");
  // Pads only an exponent, an 'e' or 'E' followed by a sign, to three digits; "1e+09" becomes
  // "1e+009".
  if (e != std::string::npos && e + 1 < s.size() && (s[e + 1] == '+' || s[e + 1] == '-')) {
    size_t digitsEnd = e + 2;
    while (digitsEnd < s.size() && std::isdigit(static_cast<unsigned char>(s[digitsEnd])))
      ++digitsEnd;
    if (digitsEnd - (e + 2) < 3) s.insert(e + 2, 3 - (digitsEnd - (e + 2)), '0');
  }
  return s;
}

TEST(Format, MatchesGlibcForRandomDoubles) {
  std::mt19937_64 rng(20261213);
  const char* flags[] = {"", "-", "+", " ", "#", "0", "+0", "-#"};
  const char conversions[] = {'f', 'e', 'E', 'g', 'G'};
  for (int i = 0; i < 20000; ++i) {
    double v;
    // Three value kinds in turn: raw bit patterns, scaled integers over a wide range of exponents,
    // and short decimals like -123.45 whose last digit invites ties.
    switch (i % 3) {
      case 0: {  // any bit pattern
        uint64_t bits = rng();
        std::memcpy(&v, &bits, sizeof v);
        // ORing with 1 keeps the divisor nonzero, so a non-finite pattern is replaced by a small
        // finite value.
        if (!std::isfinite(v)) v = 1.0 / double(rng() | 1);
        break;
      }
      case 1:  // ordinary magnitudes
        v = std::ldexp(double(rng() % 1000000) - 500000.0, int(rng() % 80) - 60);
        break;
      default:  // short decimals, which exercise ties
        v = double(int64_t(rng() % 20001) - 10000) / std::pow(10.0, double(rng() % 6));
        break;
    }
    const char conv = conversions[rng() % 5];
    // A random flag set; a random precision below 25 is added about half the time.
    std::string directive = std::string("%") + flags[rng() % 8];
    // No width: glibc would pad to it with a two-digit exponent.
    if (conv == 'f' && std::fabs(v) > 1e30) directive += ".3";
    else if (rng() % 2) directive += "." + std::to_string(rng() % 25);
    directive += conv;
    const std::string expected = WidenedPrintf(directive.c_str(), v);
    ASSERT_EQ(text::Format(directive, v), expected) << directive << " of " << std::hexfloat << v;
  }
}

TEST(Format, MatchesGlibcForRandomIntegers) {
  std::mt19937_64 rng(482);
  const char* flags[] = {"", "-", "+", " ", "#", "0", "-0", "+#0"};
  const char conversions[] = {'d', 'i', 'u', 'x', 'X', 'o'};
  for (int i = 0; i < 20000; ++i) {
    // A right shift of 0..63 bits spreads values over every magnitude and both signs.
    const int64_t v = int64_t(rng()) >> (rng() % 64);
    const char conv = conversions[rng() % 6];
    std::string directive = std::string("%") + flags[rng() % 8];
    if (rng() % 2) directive += std::to_string(rng() % 25);
    if (rng() % 3 == 0) directive += "." + std::to_string(rng() % 25);
    // The ll length lets the full 64-bit value reach snprintf as long long without truncation.
    directive += "ll";
    directive += conv;
    // Enough room: width and precision stay below 25, and a 64-bit value needs at most 22 octal
    // digits plus a prefix.
    char buf[128];
    std::snprintf(buf, sizeof buf, directive.c_str(), static_cast<long long>(v));
    // Compared with snprintf directly, since integer conversions have no exponent to widen.
    ASSERT_EQ(text::Format(directive, v), buf) << directive << " of " << v;
  }
}

}  // namespace
