// printf-compatible formatting built on std::to_chars, which never consults the
// locale; the printf layout (sign, prefix, padding, exponent form) is done here.
#include "platform/text/format.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace text {
namespace {

// Wide is the only 64-bit bucket, so l and ll both mean 64 bits here whatever the platform's long
// is.
enum class Length { Int, Short, Char, Wide };  // none, h, hh, l/ll/z/j/t/L

struct Directive {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  // A precision of 0 is a real value, distinct from -1, for both integers and %g.
  int precision = -1;  // -1: not given
  Length length = Length::Int;
  bool hasLength = false;
  char conversion = 0;
};

// For a directive, pos is the offset of its '%'; for leftover arguments, it is the format's
// length.
[[noreturn]] void Fail(std::string_view format, size_t pos, const std::string& what) {
  throw FormatError("format \"" + std::string(format) + "\" at offset " + std::to_string(pos) +
                    ": " + what);
}

// Reads the kind from the variant index only: 0 and 1 are reported as integers, 2 as floating
// point, and any other index as a string.
const char* KindName(const FormatArg& a) {
  switch (a.index()) {
    case 0:
    case 1: return "an integer";
    case 2: return "a floating-point number";
    default: return "a string";
  }
}

// Hands out arguments strictly in order. next_ only grows, and CheckAllUsed compares it with
// count_ once the whole format has been read.
class Arguments {
 public:
  Arguments(std::string_view format, const FormatArg* args, size_t count)
      : format_(format), args_(args), count_(count) {}

  const FormatArg& Take(size_t pos, const char* expected) {
    if (next_ >= count_) Fail(format_, pos, std::string("missing argument (") + expected + ")");
    return args_[next_++];
  }

  // An integer argument as its two's-complement bits, checked to fit the
  // conversion's width the way a correctly typed printf argument would.
  uint64_t TakeInteger(size_t pos, Length length) {
    const FormatArg& a = Take(pos, "an integer");
    uint64_t bits;
    bool fits32;
    if (const auto* s = std::get_if<int64_t>(&a)) {
      bits = uint64_t(*s);
      // The range INT32_MIN to UINT32_MAX lets one value serve either a signed or an unsigned
      // 32-bit view: both -1 and 4294967295 pass for %d or %u.
      fits32 = *s >= INT32_MIN && *s <= int64_t(UINT32_MAX);
    } else if (const auto* u = std::get_if<uint64_t>(&a)) {
      bits = *u;
      fits32 = *u <= UINT32_MAX;
    } else {
      Fail(format_, pos, std::string("expected an integer, got ") + KindName(a));
    }
    // h and hh also only need 32 bits here; FormatInteger narrows further, so %hhd of 300 prints
    // 44.
    if (length != Length::Wide && !fits32)
      Fail(format_, pos, "integer argument does not fit the conversion; use a 64-bit length (ll)");
    return bits;
  }

  int TakeStarValue(size_t pos) {
    const FormatArg& a = Take(pos, "an integer for '*'");
    if (const auto* s = std::get_if<int64_t>(&a)) {
      if (*s >= INT_MIN && *s <= INT_MAX) return int(*s);
    } else if (const auto* u = std::get_if<uint64_t>(&a)) {
      if (*u <= uint64_t(INT_MAX)) return int(*u);
    } else {
      Fail(format_, pos, std::string("'*' expects an integer, got ") + KindName(a));
    }
    // Reached only for an integer outside int's range; the other kinds fail above.
    Fail(format_, pos, "'*' value out of range");
  }

  double TakeDouble(size_t pos) {
    const FormatArg& a = Take(pos, "a floating-point number");
    if (const auto* d = std::get_if<double>(&a)) return *d;
    Fail(format_, pos, std::string("expected a floating-point number, got ") + KindName(a));
  }

  std::string_view TakeString(size_t pos) {
    const FormatArg& a = Take(pos, "a string");
    if (const auto* s = std::get_if<std::string_view>(&a)) return *s;
    Fail(format_, pos, std::string("expected a string, got ") + KindName(a));
  }

  void CheckAllUsed() const {
    if (next_ != count_)
      Fail(format_, format_.size(),
           std::to_string(count_ - next_) + " argument(s) left over");
  }

 private:
  std::string_view format_;
  const FormatArg* args_;
  size_t count_;
  size_t next_ = 0;
};

// Appends prefix + body padded to the width: blanks on the left or right, or zeros
// between the prefix (sign, "0x") and the body.
void Emit(std::string& out, const Directive& d, std::string_view prefix, std::string_view body,
          bool zeroPad) {
  size_t len = prefix.size() + body.size();
  // A width smaller than the content adds nothing and never truncates. Width 6 with prefix "-" and
  // body "42" pads 3, giving "   -42", or "-00042" with zero padding.
  size_t pad = size_t(d.width) > len ? size_t(d.width) - len : 0;
  if (d.left) {
    out.append(prefix).append(body).append(pad, ' ');
  } else if (zeroPad) {
    out.append(prefix).append(pad, '0').append(body);
  } else {
    out.append(pad, ' ').append(prefix).append(body);
  }
}

void FormatInteger(std::string& out, const Directive& d, uint64_t bits) {
  const char c = d.conversion;
  const bool isSigned = c == 'd' || c == 'i';
  bool negative = false;
  uint64_t magnitude;
  if (isSigned) {
    int64_t v;
    // Sign-extends from the conversion's width: bits 0xFF under hh become -1, and 0xFFFFFFFF under
    // no length also becomes -1.
    switch (d.length) {
      case Length::Char: v = int8_t(uint8_t(bits)); break;
      case Length::Short: v = int16_t(uint16_t(bits)); break;
      case Length::Int: v = int32_t(uint32_t(bits)); break;
      default: v = int64_t(bits); break;
    }
    negative = v < 0;
    // Negating in unsigned arithmetic keeps INT64_MIN in range, giving a magnitude of 2^63.
    magnitude = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  } else {
    switch (d.length) {
      case Length::Char: magnitude = uint8_t(bits); break;
      case Length::Short: magnitude = uint16_t(bits); break;
      case Length::Int: magnitude = uint32_t(bits); break;
      default: magnitude = bits; break;
    }
  }

  const int base = (c == 'x' || c == 'X') ? 16 : c == 'o' ? 8 : 10;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, magnitude, base);
  std::string digits(buf, r.ptr);
  if (c == 'X')
    for (char& ch : digits) ch = char(std::toupper(static_cast<unsigned char>(ch)));

  // "%.0d" of 0 prints nothing, and "%.5d" of 42 gives "00042".
  if (d.precision == 0 && magnitude == 0) digits.clear();
  if (d.precision > 0 && digits.size() < size_t(d.precision))
    digits.insert(0, size_t(d.precision) - digits.size(), '0');

  std::string_view prefix;
  if (isSigned) {
    if (negative) prefix = "-";
    else if (d.plus) prefix = "+";
    else if (d.space) prefix = " ";
  }
  if (d.alt) {
    // The '#' with o adds a zero only when the digits do not already start with one, so 0 stays
    // "0".
    if (c == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, 1, '0');
    if (c == 'x' && magnitude != 0) prefix = "0x";
    if (c == 'X' && magnitude != 0) prefix = "0X";
  }
  // Integers ignore '0' when a precision is given or the field is left-aligned, as printf does.
  Emit(out, d, prefix, digits, d.zero && !d.left && d.precision < 0);
}

// to_chars writes at least two exponent digits ("e+05"); this layout always has
// three, as the instrument and trace formats expect ("e+005").
void WidenExponent(std::string& s) {
  // The exponent sign sits at e+1 and its digits from e+2, so "1.5e+05" becomes "1.5e+005". A
  // string without 'e' is left as it is.
  size_t e = s.find('e');
  if (e == std::string::npos || e + 2 > s.size()) return;
  size_t digits = s.size() - (e + 2);
  if (digits < 3) s.insert(e + 2, 3 - digits, '0');
}

std::string ToChars(double v, std::chars_format fmt, int precision) {
  // Fixed notation of a double needs at most 309 integer digits; the rest is the
  // requested precision plus sign, point and exponent.
  std::string buf(size_t(precision) + 340, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, fmt, precision);
  buf.resize(size_t(r.ptr - buf.data()));
  return buf;
}

// Trims zeros between the point and the exponent or end: "2.500" becomes "2.5", "3.000" becomes
// "3", and "1.20e-05" becomes "1.2e-05".
void StripTrailingZeros(std::string& s) {
  size_t point = s.find('.');
  if (point == std::string::npos) return;
  size_t e = s.find('e');
  size_t end = e == std::string::npos ? s.size() : e;
  size_t last = end;
  while (last > point + 1 && s[last - 1] == '0') --last;
  if (last == point + 1) --last;  // nothing after the point: drop it too
  s.erase(last, end - last);
}

void FormatDouble(std::string& out, const Directive& d, double v) {
  const char c = d.conversion;
  const bool upper = c == 'F' || c == 'E' || c == 'G';
  std::string prefix;
  // The sign is taken from signbit, so -0.0 prints as "-0.000000", and the body is always
  // formatted from the magnitude.
  if (std::signbit(v)) prefix = "-";
  else if (d.plus) prefix = "+";
  else if (d.space) prefix = " ";

  if (!std::isfinite(v)) {
    std::string body = std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    // Non-finite values never zero-pad, even with '0'.
    Emit(out, d, prefix, body, false);
    return;
  }

  const double a = std::fabs(v);
  const int p = d.precision < 0 ? 6 : d.precision;
  std::string body;
  switch (c) {
    case 'f':
    case 'F':
      body = ToChars(a, std::chars_format::fixed, p);
      if (d.alt && p == 0) body += '.';
      break;
    case 'e':
    case 'E':
      body = ToChars(a, std::chars_format::scientific, p);
      if (d.alt && p == 0) body.insert(body.find('e'), 1, '.');
      break;
    default: {  // g, G
      // Example: %g of 123456 has sig 6 and gives "1.23456e+05" with x 5; since 6 > 5 it becomes
      // fixed with 0 decimals, "123456". 1234567 has x 6 and stays scientific, ending as
      // "1.23457e+006". 0.0001 has x -4 and becomes fixed with 9 decimals, stripped to "0.0001".
      const int sig = p == 0 ? 1 : p;
      body = ToChars(a, std::chars_format::scientific, sig - 1);
      // The exponent after rounding to `sig` digits decides between the two forms.
      int x = 0;
      size_t e = body.find('e');
      // from_chars reads only the digits after the sign character; the sign is applied on the next
      // line.
      std::from_chars(body.data() + e + 2, body.data() + body.size(), x);
      if (body[e + 1] == '-') x = -x;
      if (sig > x && x >= -4) body = ToChars(a, std::chars_format::fixed, sig - 1 - x);
      if (!d.alt) StripTrailingZeros(body);
      else if (body.find('.') == std::string::npos) {
        size_t at = body.find('e');
        body.insert(at == std::string::npos ? body.size() : at, 1, '.');
      }
      break;
    }
  }
  // This runs before the case change because WidenExponent looks for a lower-case 'e'.
  WidenExponent(body);
  if (upper)
    for (char& ch : body)
      if (ch == 'e') ch = 'E';
  // Unlike integers, floating point zero-pads even when a precision is given.
  Emit(out, d, prefix, body, d.zero && !d.left);
}

void FormatString(std::string& out, const Directive& d, std::string_view s) {
  // The precision counts bytes, so it can cut a multi-byte UTF-8 character.
  if (d.precision >= 0 && s.size() > size_t(d.precision)) s = s.substr(0, size_t(d.precision));
  Emit(out, d, {}, s, false);
}

// Reads a decimal field (width or precision); printf refuses values past INT_MAX.
int ReadNumber(std::string_view f, size_t& i) {
  int64_t v = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    v = v * 10 + (f[i] - '0');
    if (v > INT_MAX) Fail(f, i, "width or precision too large");
    ++i;
  }
  return int(v);
}

}  // namespace

// Copies literal text, turns "%%" into '%', and reads each directive in printf's order: flags,
// width, precision, length, conversion. Arguments are consumed one per '*' and one per conversion.
// Every error throws FormatError.
std::string FormatArgs(std::string_view f, const FormatArg* args, size_t count) {
  Arguments arguments(f, args, count);
  std::string out;
  out.reserve(f.size() + 16);
  size_t i = 0;
  while (i < f.size()) {
    size_t pct = f.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(f.substr(i));
      break;
    }
    out.append(f.substr(i, pct - i));
    const size_t start = pct;
    i = pct + 1;
    if (i < f.size() && f[i] == '%') {
      out += '%';
      ++i;
      continue;
    }

    Directive d;
    for (; i < f.size(); ++i) {
      const char ch = f[i];
      if (ch == '-') d.left = true;
      else if (ch == '+') d.plus = true;
      else if (ch == ' ') d.space = true;
      else if (ch == '#') d.alt = true;
      else if (ch == '0') d.zero = true;
      else break;
    }
    if (i < f.size() && f[i] == '*') {
      int w = arguments.TakeStarValue(start);
      if (w < 0) {
        d.left = true;
        // INT_MIN has no positive counterpart, so it is refused rather than negated.
        if (w == INT_MIN) Fail(f, start, "'*' value out of range");
        w = -w;
      }
      d.width = w;
      ++i;
    } else {
      d.width = ReadNumber(f, i);
    }
    if (i < f.size() && f[i] == '.') {
      ++i;
      if (i < f.size() && f[i] == '*') {
        int p = arguments.TakeStarValue(start);
        d.precision = p < 0 ? -1 : p;  // a negative precision counts as none
        ++i;
      } else {
        d.precision = ReadNumber(f, i);
      }
    }
    if (i < f.size()) {
      const char ch = f[i];
      // Recorded for any modifier so that %c and %s can reject one; FormatDouble ignores the
      // length, so %Lf or %lf format like %f.
      d.hasLength = ch == 'h' || ch == 'l' || ch == 'z' || ch == 'j' || ch == 't' || ch == 'L';
      if (ch == 'h') {
        ++i;
        d.length = Length::Short;
        if (i < f.size() && f[i] == 'h') {
          ++i;
          d.length = Length::Char;
        }
      } else if (ch == 'l') {
        ++i;
        d.length = Length::Wide;
        if (i < f.size() && f[i] == 'l') ++i;
      } else if (ch == 'z' || ch == 'j' || ch == 't' || ch == 'L') {
        ++i;
        d.length = Length::Wide;
      }
    }
    if (i >= f.size()) Fail(f, start, "incomplete conversion");
    d.conversion = f[i++];

    switch (d.conversion) {
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        FormatInteger(out, d, arguments.TakeInteger(start, d.length));
        break;
      case 'c': {
        // %lc would be a wide character; arguments here are never wide.
        if (d.hasLength) Fail(f, start, "length modifier not allowed with %c");
        // The character comes from an integer argument, which must fit 32 bits, and keeps only its
        // low byte.
        const char ch = char(uint8_t(arguments.TakeInteger(start, Length::Int)));
        // Flags such as '0', '+' and the precision are dropped by building a fresh directive.
        Directive plain;  // %c honours only '-' and the width
        plain.left = d.left;
        plain.width = d.width;
        FormatString(out, plain, std::string_view(&ch, 1));
        break;
      }
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
        FormatDouble(out, d, arguments.TakeDouble(start));
        break;
      case 's':
        if (d.hasLength) Fail(f, start, "length modifier not allowed with %s");
        FormatString(out, d, arguments.TakeString(start));
        break;
      default:
        // Any other conversion letter, %p or %n for instance, ends formatting with an error.
        Fail(f, start, std::string("unsupported conversion '") + d.conversion + "'");
    }
  }
  // Leftover arguments throw even though every conversion succeeded.
  arguments.CheckAllUsed();
  return out;
}

}  // namespace text
