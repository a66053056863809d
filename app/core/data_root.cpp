// The data root from the environment or the executable's own path.
#include "app/core/data_root.h"

#include <cstdlib>
#include <system_error>

namespace wavorin {

std::filesystem::path DataRoot() {
  if (const char* home = std::getenv("WAVORIN_HOME"); home && *home) return home;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path();
  return std::filesystem::current_path(ec);
}

}  // namespace wavorin
