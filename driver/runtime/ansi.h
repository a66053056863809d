// The driver's narrow text is the ANSI code page of the instrument link: Latin-1, one
// byte per character, so every byte value passes unchanged between BSTR and narrow text.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/text/encoding.h"

namespace vltq {

inline std::u16string AnsiToWide(std::string_view s) { return text::Latin1ToUtf16(s); }
inline std::string WideToAnsi(std::u16string_view s) { return text::Utf16ToLatin1(s); }
inline std::string BstrToAnsi(BSTR b) { return text::Utf16ToLatin1(com::BstrView(b)); }
inline com::Bstr AnsiToBstr(std::string_view s) { return com::Bstr::FromLatin1(s); }

}  // namespace vltq
