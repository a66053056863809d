// GUIDs (interface, class, library and category identifiers): the Windows layout,
// parsing and formatting in registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// Byte order on the struct's fields; gives maps a total order.
bool operator<(const GUID& a, const GUID& b);
#define IsEqualGUID(a, b) ((a) == (b))
#define IsEqualIID(a, b) ((a) == (b))
#define IsEqualCLSID(a, b) ((a) == (b))

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace com {

// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in either letter case; the braces
// are optional. Anything else (wrong length, stray characters) gives nullopt.
std::optional<GUID> ParseGuid(std::string_view text);

enum class GuidCase { Upper, Lower };
// Registry form with braces.
std::string FormatGuid(const GUID& g, GuidCase letters = GuidCase::Upper);

// Compile-time GUID from registry-form text (no braces), for identifier tables:
//   constexpr GUID IID_IFoo = com::MakeGuid("00000000-0000-0000-C000-000000000046");
constexpr uint8_t HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : throw "bad hex digit";
}
constexpr uint64_t HexRun(const char* s, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 4) | HexDigit(s[i]);
  return v;
}
template <size_t N>
constexpr GUID MakeGuid(const char (&s)[N]) {
  static_assert(N == 37, "GUID text must be 36 characters without braces");
  GUID g{};
  g.Data1 = static_cast<uint32_t>(HexRun(s, 8));
  g.Data2 = static_cast<uint16_t>(HexRun(s + 9, 4));
  g.Data3 = static_cast<uint16_t>(HexRun(s + 14, 4));
  g.Data4[0] = static_cast<uint8_t>(HexRun(s + 19, 2));
  g.Data4[1] = static_cast<uint8_t>(HexRun(s + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(HexRun(s + 24 + 2 * i, 2));
  return g;
}

}  // namespace com

template <>
struct std::hash<GUID> {
  size_t operator()(const GUID& g) const noexcept;
};
