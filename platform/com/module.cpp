// Module and process facts from the dynamic loader and /proc.
#include "platform/com/module.h"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

namespace com {

std::filesystem::path ModulePath(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!address || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) {
    return {};
  }
  // The main program's entry has an empty name; the loader only knows it as argv[0].
  if (!map->l_name || map->l_name[0] == '\0') return HostExecutablePath();
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(map->l_name, ec);
  return ec ? std::filesystem::path(map->l_name) : path.lexically_normal();
}

std::filesystem::path HostExecutablePath() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

std::string HostExecutableName() { return HostExecutablePath().filename().string(); }

}  // namespace com
