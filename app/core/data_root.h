// Where the program's files live (setup.ini, cfg/, wfm/, help/): WAVORIN_HOME when it
// is set, else the folder of the executable. Nothing changes the current folder.
#pragma once

#include <filesystem>

namespace wavorin {

std::filesystem::path DataRoot();

}  // namespace wavorin
