// Version labels.
#include "app/core/version_text.h"

#include <cstdio>

namespace wavorin {

std::string SplashVersionText(const ProgramVersion& v) {
  char minor[16];
  // "%02d" pads the minor number to two digits, so minor 5 reads "Version 1.05"; a larger minor
  // prints in full.
  std::snprintf(minor, sizeof minor, "%02d", v.minor);
  return "Version " + std::to_string(v.major) + "." + minor;
}

std::string AboutVersionText(const ProgramVersion& v) {
  return "Version " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
         std::to_string(v.revision);
}

}  // namespace wavorin
