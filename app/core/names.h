// Twelve-character names (the configuration and waveform file names): cut or padded
// with blanks, and whether such a field holds a name at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wavorin {

inline constexpr size_t kNameLength = 12;

// The first 12 characters, or the name padded with blanks to 12.
std::string PadName(std::string_view name);

// The field as a file name: its trailing blanks are not part of it.
std::string TrimName(std::string_view name);

// A configuration name counts only when its first character code is 48 to 90 (digits,
// the seven characters ":;<=>?@" and capitals); blank, empty or lower case is none.
bool HoldsName(std::string_view name);
// Waveform names in the waveform window and the shape lists also take 97 to 122.
bool HoldsWaveName(std::string_view name);

}  // namespace wavorin
