// UTF-16 <-> UTF-8 and UTF-16 <-> Latin-1. Ill-formed UTF-8 is replaced one
// "maximal subpart" at a time (the Unicode recommendation), so a truncated sequence
// costs one U+FFFD and the byte after it is decoded afresh.
#include "platform/text/encoding.h"

#include <cstdint>

namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes one code point's UTF-8 at `p`; returns the end.
char* PutUtf8(char* p, char32_t cp) {
  if (cp < 0x80) {
    *p++ = char(cp);
  } else if (cp < 0x800) {
    *p++ = char(0xC0 | (cp >> 6));
    *p++ = char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = char(0xE0 | (cp >> 12));
    *p++ = char(0x80 | ((cp >> 6) & 0x3F));
    *p++ = char(0x80 | (cp & 0x3F));
  } else {
    *p++ = char(0xF0 | (cp >> 18));
    *p++ = char(0x80 | ((cp >> 12) & 0x3F));
    *p++ = char(0x80 | ((cp >> 6) & 0x3F));
    *p++ = char(0x80 | (cp & 0x3F));
  }
  return p;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += char16_t(cp);
  } else {
    cp -= 0x10000;
    out += char16_t(0xD800 + (cp >> 10));
    out += char16_t(0xDC00 + (cp & 0x3FF));
  }
}

// Walks UTF-16 code points; a lone surrogate yields `lone`.
template <class F>
void ForEachCodePoint(std::u16string_view s, char32_t lone, F&& f) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      f(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      f(lone);
    } else {
      f(char32_t(c));
    }
  }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view s) {
  // Sized once for the worst case (three bytes per unit; a pair's four bytes come from two
  // units), written through a pointer and cut to what was written.
  std::string out(s.size() * 3, '\0');
  char* p = out.data();
  ForEachCodePoint(s, kReplacement, [&](char32_t cp) { p = PutUtf8(p, cp); });
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = uint8_t(s[i]);
    if (b < 0x80) {
      out += char16_t(b);
      ++i;
      continue;
    }
    // Sequence length and the allowed range of the second byte, which rules out
    // overlong forms, encoded surrogates and code points above U+10FFFF.
    size_t length = 0;
    uint8_t lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) { length = 2; cp = b & 0x1F; }
    else if (b == 0xE0) { length = 3; cp = b & 0x0F; lo = 0xA0; }
    else if (b >= 0xE1 && b <= 0xEC) { length = 3; cp = b & 0x0F; }
    else if (b == 0xED) { length = 3; cp = b & 0x0F; hi = 0x9F; }
    else if (b >= 0xEE && b <= 0xEF) { length = 3; cp = b & 0x0F; }
    else if (b == 0xF0) { length = 4; cp = b & 0x07; lo = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) { length = 4; cp = b & 0x07; }
    else if (b == 0xF4) { length = 4; cp = b & 0x07; hi = 0x8F; }
    if (length == 0) {  // stray continuation byte, C0/C1, F5..FF
      out += char16_t(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool valid = true;
    for (size_t k = 1; k < length; ++k, ++j) {
      const uint8_t c = j < s.size() ? uint8_t(s[j]) : 0;
      const uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (j >= s.size() || c < min || c > max) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (valid) {
      AppendUtf16(out, cp);
    } else {
      out += char16_t(kReplacement);  // the bytes read so far; resume at the bad one
    }
    i = j;
  }
  return out;
}

std::string Utf16ToLatin1(std::u16string_view s) {
  std::string out(s.size(), '\0');
  char* p = out.data();
  // Blocks of Latin-1 characters only (the common case: instrument replies) narrow
  // unit by unit, which the compiler does many at a time; from the first block that
  // holds anything else on, each code point is looked at.
  constexpr size_t kBlock = 256;
  size_t i = 0;
  for (; i + kBlock <= s.size(); i += kBlock) {
    char16_t all = 0;
    for (size_t k = 0; k < kBlock; ++k) {
      all |= s[i + k];
      p[k] = char(s[i + k]);
    }
    if (all > 0xFF) break;
    p += kBlock;
  }
  // A surrogate pair is one character, so it becomes one '?'.
  ForEachCodePoint(s.substr(i), U'?', [&](char32_t cp) { *p++ = cp <= 0xFF ? char(cp) : '?'; });
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

std::u16string Latin1ToUtf16(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  Latin1ToUtf16(s, out.data());
  return out;
}

void Latin1ToUtf16(std::string_view s, char16_t* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size(); ++i) out[i] = char16_t(in[i]);
}

}  // namespace text
