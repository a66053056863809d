// The version as the splash and About windows show it: the splash gives the minor
// number two digits ("Version 1.00"), About all three numbers plainly ("Version 1.0.0").
#pragma once

#include <string>

namespace wavorin {

struct ProgramVersion {
  int major;
  int minor;
  int revision;
};

std::string SplashVersionText(const ProgramVersion& v);
std::string AboutVersionText(const ProgramVersion& v);

}  // namespace wavorin
