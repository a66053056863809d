// The registry file under the platform root: whatever it holds, every call answers (a
// damaged file as ERROR_BADDB), and a file that reads is written back readable.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/temp_folder.h"
#include "platform/com/registry.h"

namespace reg = com::registry;

namespace {

// A platform root of this process's own, so the user's registry is never touched.
const std::filesystem::path& Root() {
  static const std::filesystem::path root = [] {
    ::setenv(reg::kPlatformRootVariable, fuzz::TempFolder().c_str(), 1);
    return fuzz::TempFolder();
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& root = Root();
  // Written beside and renamed into place: a new file, so the store reads it afresh.
  const std::filesystem::path temp = root / "incoming.xml";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::filesystem::rename(temp, reg::RegistryFile());

  std::vector<std::string> names;
  const HRESULT hr = reg::EnumSubkeys(reg::kClassesRoot, names);
  if (hr == HRESULT_FROM_WIN32(ERROR_BADDB)) return 0;
  if (hr != S_OK) std::abort();
  for (const std::string& name : names) {
    std::vector<std::string> values;
    reg::EnumValues(reg::Join(reg::kClassesRoot, name), values);
    for (const std::string& v : values) reg::ReadValue(reg::Join(reg::kClassesRoot, name), v);
  }
  // A change writes the whole tree back; what was written must read again.
  if (reg::SetValue("HKEY_CURRENT_USER\\Fuzz", "v", "1") != S_OK) std::abort();
  if (reg::ReadValue("HKEY_CURRENT_USER\\Fuzz", "v") != "1") std::abort();
  return 0;
}
