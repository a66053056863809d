// BSTR: a UTF-16 string preceded by its byte length, as COM lays it out. NULL is a
// valid BSTR and behaves as the empty string; embedded zero characters are kept.
// `com::Bstr` owns one.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/com/types.h"

BSTR SysAllocString(const OLECHAR* text);             // NULL in, NULL out
BSTR SysAllocStringLen(const OLECHAR* text, UINT len); // text NULL: uninitialised (zeroed) buffer
BSTR SysAllocStringByteLen(const char* bytes, UINT len);
int SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT len);  // TRUE/FALSE
void SysFreeString(BSTR b);
UINT SysStringLen(BSTR b);      // characters; 0 for NULL
UINT SysStringByteLen(BSTR b);  // bytes; 0 for NULL

namespace com {

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text);
  // Latin-1 text: one character per byte (the instrument link's rule).
  static Bstr FromLatin1(std::string_view bytes);
  static Bstr FromUtf8(std::string_view text);
  static Bstr Adopt(BSTR b) { Bstr r; r.b_ = b; return r; }
  Bstr(const Bstr& o);
  Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  Bstr& operator=(Bstr o) noexcept { std::swap(b_, o.b_); return *this; }
  ~Bstr() {
    if (b_) SysFreeString(b_);
  }

  BSTR get() const { return b_; }
  BSTR Detach() { return std::exchange(b_, nullptr); }
  BSTR* put() { SysFreeString(b_); b_ = nullptr; return &b_; }
  UINT size() const { return SysStringLen(b_); }
  bool empty() const { return size() == 0; }
  std::u16string_view view() const { return b_ ? std::u16string_view(b_, size()) : std::u16string_view(); }
  std::string ToUtf8() const;
  std::string ToLatin1() const;

 private:
  BSTR b_ = nullptr;
};

inline std::u16string_view BstrView(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }

}  // namespace com
