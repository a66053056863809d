// printf-style formatting of command and trace text: one conversion built from the
// input is checked against the C library's snprintf (allowing for the three-digit
// exponent); any format text with any arguments either formats or throws FormatError.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/format.h"

namespace {

// The input, read front to back; zeros once it runs out.
struct Bytes {
  const uint8_t* data;
  size_t size;
  uint8_t Next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  template <class T>
  T Value() {
    T v{};
    uint8_t raw[sizeof(T)];
    for (uint8_t& b : raw) b = Next();
    std::memcpy(&v, raw, sizeof v);
    return v;
  }
};

template <class T>
std::string CFormat(const std::string& spec, T value) {
  const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n < 0) std::abort();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), spec.c_str(), value);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Where snprintf wrote a two-digit exponent ("e+09"): the position of its first digit.
size_t TwoDigitExponent(const std::string& s) {
  auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  for (size_t i = 0; i + 4 <= s.size(); ++i) {
    if ((s[i] == 'e' || s[i] == 'E') && (s[i + 1] == '+' || s[i + 1] == '-') && digit(i + 2) && digit(i + 3) &&
        !digit(i + 4))
      return i + 2;
  }
  return std::string::npos;
}

void OneConversion(Bytes& in) {
  static constexpr char kFlags[] = "-+ #0";
  static constexpr char kConversions[] = "diuxXocfFeEgGs";
  std::string flags;
  const uint8_t f = in.Next();
  for (int k = 0; k < 5; ++k)
    if (f & (1 << k)) flags += kFlags[k];
  const uint8_t w = in.Next();
  const int width = (w & 0x80) ? (w & 0x3F) : -1;
  const uint8_t p = in.Next();
  const int precision = (p & 0x80) ? (p & 0x3F) : -1;
  const char conversion = kConversions[in.Next() % (sizeof kConversions - 1)];
  const bool wide = in.Next() & 1;

  auto spec = [&](int w, const char* length) {
    std::string s = "%" + flags;
    if (w >= 0) s += std::to_string(w);
    if (precision >= 0) s += "." + std::to_string(precision);
    return s + length + conversion;
  };
  std::string ours, expected;
  switch (conversion) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': {
      if (wide && conversion != 'c') {
        const int64_t v = in.Value<int64_t>();
        ours = text::Format(spec(width, "ll"), v);
        expected = CFormat(spec(width, "ll"), static_cast<long long>(v));
      } else {
        const int32_t v = in.Value<int32_t>();
        ours = text::Format(spec(width, ""), v);
        expected = CFormat(spec(width, ""), static_cast<int>(v));
      }
      break;
    }
    case 's': {
      const std::string v(reinterpret_cast<const char*>(in.data), strnlen(reinterpret_cast<const char*>(in.data), in.size));
      ours = text::Format(spec(width, ""), v);
      expected = CFormat(spec(width, ""), v.c_str());
      break;
    }
    default: {
      const double v = in.Value<double>();
      ours = text::Format(spec(width, ""), v);
      expected = CFormat(spec(width, ""), v);
      if (TwoDigitExponent(expected) != std::string::npos) {
        // Ours has one exponent digit more and so one padding character less.
        expected = CFormat(spec(width > 0 ? width - 1 : width, ""), v);
        expected.insert(TwoDigitExponent(expected), "0");
      }
      break;
    }
  }
  if (ours != expected) {
    std::fprintf(stderr, "format %s: ours \"%s\", C library \"%s\"\n", spec(width, wide ? "ll" : "").c_str(),
                 ours.c_str(), expected.c_str());
    std::abort();
  }
}

void AnyFormat(Bytes& in) {
  const std::string_view format(reinterpret_cast<const char*>(in.data), in.size);
  // A width or precision of five digits or more only measures the allocator; formats
  // are the program's own text, never a client's.
  size_t run = 0;
  for (char c : format) {
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    if (run >= 5) return;
  }
  const text::FormatArg args[] = {int64_t{-7}, uint64_t{300}, 2.5e-6, std::string_view("text")};
  try {
    text::FormatArgs(format, args, in.size % 5);
  } catch (const text::FormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  if (in.Next() & 1) {
    OneConversion(in);
  } else {
    AnyFormat(in);
  }
  return 0;
}
