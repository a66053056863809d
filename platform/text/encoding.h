// Text conversions: UTF-16 <-> UTF-8 (invalid input becomes U+FFFD) and
// UTF-16 <-> Latin-1 (one byte per character; characters above U+00FF become '?').
//
// Lone surrogates become U+FFFD in UTF-8 and '?' in Latin-1; a surrogate pair is one
// character, so it becomes a single '?' in Latin-1. Ill-formed UTF-8 (truncated or
// overlong sequences, encoded surrogates, bytes that start nothing) is replaced one
// maximal ill-formed subpart at a time. Every byte value passes Latin-1 unchanged.
#pragma once

#include <string>
#include <string_view>

namespace text {

std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToLatin1(std::u16string_view s);
std::u16string Latin1ToUtf16(std::string_view s);
// Widens into `out`, which has room for s.size() units (a string allocated by its caller).
void Latin1ToUtf16(std::string_view s, char16_t* out);

}  // namespace text
