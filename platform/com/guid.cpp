// GUID text forms, ordering and hashing.
#include "platform/com/guid.h"

#include <cstdio>
#include <tuple>

namespace {

// Gives a digit's value from 0 to 15, in either letter case, and -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `s`; false on any non-hex character.
bool ReadHex(std::string_view s, size_t pos, int digits, uint64_t& value) {
  // ParseGuid calls this only after checking the text is 36 characters long, so every position
  // read lies inside it.
  value = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexValue(s[pos + i]);
    if (d < 0) return false;
    // Digits go in most significant first: reading "1A" gives 0x1, then 0x1A, which is 26.
    value = (value << 4) | static_cast<uint64_t>(d);
  }
  return true;
}

}  // namespace

// Compares field by field, and Data4 byte by byte. For fixed-width hex of one letter case, this is
// the same order as comparing FormatGuid's text.
bool operator<(const GUID& a, const GUID& b) {
  auto key = [](const GUID& g) {
    return std::tie(g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                    g.Data4[5], g.Data4[6], g.Data4[7]);
  };
  return key(a) < key(b);
}

namespace com {

std::optional<GUID> ParseGuid(std::string_view text) {
  // Both the braced 38-character form and the bare 36-character form are accepted. The braces are
  // stripped first, so the checks below see only the bare form.
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;

  GUID g{};
  uint64_t v = 0;
  if (!ReadHex(text, 0, 8, v)) return std::nullopt;
  g.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(text, 9, 4, v)) return std::nullopt;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 14, 4, v)) return std::nullopt;
  g.Data3 = static_cast<uint16_t>(v);
  for (int i = 0; i < 8; ++i) {
    // The first two Data4 bytes sit before the fourth hyphen, at 19 and 21; the other six start at
    // 24, so i = 7 gives 34.
    size_t pos = i < 2 ? 19 + 2 * i : 24 + 2 * (i - 2);
    if (!ReadHex(text, pos, 2, v)) return std::nullopt;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

std::string FormatGuid(const GUID& g, GuidCase letters) {
  const char* form = letters == GuidCase::Upper
                         ? "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
                         : "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}";
  // 38 characters plus the terminator that snprintf writes.
  char buf[39];
  std::snprintf(buf, sizeof buf, form, static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::string(buf, 38);
}

}  // namespace com

size_t std::hash<GUID>::operator()(const GUID& g) const noexcept {
  // FNV-1a over the 16 bytes: identifiers differ in any field, so every byte counts.
  const auto* p = reinterpret_cast<const unsigned char*>(&g);
  // This is the 64-bit FNV offset basis; each byte is XORed in and then multiplied by the 64-bit
  // FNV prime.
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < sizeof(GUID); ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  // Where size_t is 32 bits wide, the upper half of the hash is dropped.
  return static_cast<size_t>(h);
}
