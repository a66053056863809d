// BSTR allocation: [uint32 byte length][characters][zero character], the pointer
// handed out points at the characters.
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>

#include "platform/com/blocks.h"
#include "platform/text/encoding.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
// Two zero bytes close every string; one more keeps an odd byte length closed too.
constexpr size_t kTerminator = 3;
constexpr uint32_t kMaxBytes = UINT32_MAX - kPrefix - kTerminator - 8;

unsigned char* Block(BSTR b) { return reinterpret_cast<unsigned char*>(b) - kPrefix; }

uint32_t StoredBytes(BSTR b) {
  uint32_t n;
  std::memcpy(&n, Block(b), sizeof n);
  return n;
}

// A string of `bytes` bytes whose start `src` fills; without `src` it is zeroed unless
// the caller writes every byte itself (`fill` false).
BSTR Allocate(const void* src, uint32_t bytes, bool fill = true) {
  if (bytes > kMaxBytes) return nullptr;
  const size_t size = kPrefix + bytes + kTerminator;
  auto* block = static_cast<unsigned char*>(com::blocks::Allocate(size));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  if (src && bytes) {
    std::memcpy(block + kPrefix, src, bytes);
  } else if (fill) {
    std::memset(block + kPrefix, 0, bytes);
  }
  std::memset(block + kPrefix + bytes, 0, kTerminator);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

UINT Length(const OLECHAR* text) {
  UINT n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, Length(text));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
  if (len > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return Allocate(text, len * static_cast<uint32_t>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT len) { return Allocate(bytes, len); }

int SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT len) {
  if (!target) return 0;
  // The new text may live inside the old string, so copy before freeing.
  BSTR fresh = SysAllocStringLen(text, len);
  if (!fresh) return 0;
  SysFreeString(*target);
  *target = fresh;
  return 1;
}

void SysFreeString(BSTR b) {
  if (b) com::blocks::Free(Block(b));
}

UINT SysStringLen(BSTR b) { return b ? StoredBytes(b) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR b) { return b ? StoredBytes(b) : 0; }

namespace com {

Bstr::Bstr(std::u16string_view text)
    : b_(text.size() > UINT32_MAX ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}

Bstr::Bstr(const Bstr& o)
    : b_(o.b_ ? SysAllocStringByteLen(reinterpret_cast<const char*>(o.b_), SysStringByteLen(o.b_)) : nullptr) {}

// Widened straight into the new string: replies of a megabyte pass here.
Bstr Bstr::FromLatin1(std::string_view bytes) {
  if (bytes.size() > kMaxBytes / sizeof(OLECHAR)) return Bstr();
  BSTR b = Allocate(nullptr, static_cast<uint32_t>(bytes.size() * sizeof(OLECHAR)), false);
  if (b) text::Latin1ToUtf16(bytes, b);
  return Adopt(b);
}

Bstr Bstr::FromUtf8(std::string_view utf8) { return Bstr(text::Utf8ToUtf16(utf8)); }

std::string Bstr::ToUtf8() const { return text::Utf16ToUtf8(view()); }

std::string Bstr::ToLatin1() const { return text::Utf16ToLatin1(view()); }

}  // namespace com
