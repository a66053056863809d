// Text conversions: UTF-16 <-> UTF-8 (invalid input becomes U+FFFD) and
// UTF-16 <-> Latin-1 (one byte per character; characters above U+00FF become '?').
#pragma once

#include <string>
#include <string_view>

namespace text {

std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToLatin1(std::u16string_view s);
std::u16string Latin1ToUtf16(std::string_view s);

}  // namespace text
