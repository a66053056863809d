// ASCII case folding, case-blind comparison and blank trimming: the one set of these
// rules for keys, option names and resource names (only A-Z and a-z fold; other bytes pass).
#pragma once

#include <string>
#include <string_view>

namespace text {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

template <class Char>
constexpr bool EqualsIgnoreAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}
constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return EqualsIgnoreAsciiCase<char>(a, b);
}
constexpr bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
  return EqualsIgnoreAsciiCase<char16_t>(a, b);
}

// Orders as the lower-case forms would; for maps keyed without regard to case. Units
// compare as the strings' own compare does (char as unsigned), so bytes above 0x7F sort
// after ASCII and UTF-8 text sorts in code point order.
template <class Char>
constexpr int CompareIgnoreAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const Char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
    if (x != y) return std::char_traits<Char>::lt(x, y) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
constexpr int CompareIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return CompareIgnoreAsciiCase<char>(a, b);
}
constexpr int CompareIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
  return CompareIgnoreAsciiCase<char16_t>(a, b);
}

// Blanks are space, tab, CR, LF, vertical tab and form feed, as isspace has them in
// the C locale.
constexpr bool IsAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr std::string_view TrimAscii(std::string_view s) {
  while (!s.empty() && IsAsciiBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsAsciiBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace text
