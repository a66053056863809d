// Twelve-character names.
#include "app/core/names.h"

namespace wavorin {
namespace {

// An empty name gives -1, which falls outside every accepted range; the unsigned cast keeps codes
// above 127 positive.
int FirstCode(std::string_view name) { return name.empty() ? -1 : int((unsigned char)name[0]); }

}  // namespace

std::string PadName(std::string_view name) {
  std::string s(name.substr(0, kNameLength));
  s.resize(kNameLength, ' ');
  return s;
}

std::string TrimName(std::string_view name) {
  // npos means the field is empty or all blanks, which gives an empty name; otherwise the name
  // ends at the last non-blank.
  const size_t end = name.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1));
}

bool HoldsName(std::string_view name) {
  const int c = FirstCode(name);
  return c >= 48 && c <= 90;
}

bool HoldsWaveName(std::string_view name) {
  const int c = FirstCode(name);
  return (c >= 48 && c <= 90) || (c >= 97 && c <= 122);
}

}  // namespace wavorin
