/*
 * Implements NamedListTable's lookup, free-number search and append over its vector of entries.
 * Names are stored as UTF-8 and converted to UTF-16 on each comparison, where they are matched
 * unit by unit with ASCII and Latin-1 capitals folded. Append relies on Find to keep names unique.
 */
#include "driver/classcompliant/named_list.h"

#include <algorithm>

#include "platform/text/encoding.h"

namespace vltq {

namespace {
// Upper-case ASCII and Latin-1 letters to lower case (U+00C0..U+00DE, the multiplication
// sign aside); every other unit stays.
char16_t FoldCase(char16_t c) {
  // The matching lower-case letter is 0x20 higher: 'A' (0x41) becomes 'a' (0x61), and U+00C9
  // becomes U+00E9. U+00D7 is skipped because U+00F7 is the division sign, not a letter.
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
  return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  // The four-iterator overload of std::equal returns false when the lengths differ, so "List" and
  // "List1" are different names.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}
}  // namespace

const NamedListEntry* NamedListTable::Find(std::string_view name) const {
  const std::u16string wanted = text::Utf8ToUtf16(name);
  for (const NamedListEntry& e : entries_) {
    // Returns the first match. Each stored name is converted again on every call, so a lookup
    // costs one conversion per entry.
    if (SameName(text::Utf8ToUtf16(e.Name), wanted)) return &e;
  }
  return nullptr;
}

int32_t NamedListTable::FindFreeListNumber() const {
  // With no entries this returns 0. With entries holding 0 and 1 it returns 2. It returns -1 only
  // when 0 through 3 are all held.
  for (int32_t n = 0; n < static_cast<int32_t>(kCapacity); ++n) {
    const bool held = std::any_of(entries_.begin(), entries_.end(),
                                  [n](const NamedListEntry& e) { return e.InstrumentListNumber == n; });
    if (!held) return n;
  }
  return -1;
}

bool NamedListTable::Append(std::string_view name, int32_t instrumentListNumber) {
  // A refusal returns false and leaves the table unchanged.
  if (entries_.size() >= kCapacity || Find(name)) return false;
  entries_.push_back(NamedListEntry{std::string(name), instrumentListNumber});
  return true;
}

}  // namespace vltq
