// vltq-regsvr: registers an in-process component server, or unregisters it with -u, by
// loading the library and calling its DllRegisterServer or DllUnregisterServer.
//
//   vltq-regsvr [-u] <library>
//   vltq-regsvr --version     prints the driver revision of this build
//
// The result goes to standard output ("DllRegisterServer in <library> succeeded.") or,
// on failure, to standard error with the HRESULT and the error description the server
// left on the thread. Exit status: 0 on success, 1 when the library cannot be loaded,
// lacks the entry point or reports a failure, 2 for a wrong command line.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/com/errorinfo.h"

namespace {

using EntryPoint = HRESULT (*)();

constexpr char kUsage[] =
    "usage: vltq-regsvr [-u] <library>\n"
    "       vltq-regsvr --version\n"
    "  Calls DllRegisterServer of the library, or DllUnregisterServer with -u.\n"
    "  --version prints the driver revision of this build.\n";

// Closes the library on every exit.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::filesystem::path& file) : handle_(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~LoadedLibrary() {
    if (handle_) ::dlclose(handle_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  void* get() const { return handle_; }

 private:
  void* handle_;
};

struct CommandLine {
  bool unregister = false;
  const char* library = nullptr;
};

// False for anything but one library and at most one -u ("--" ends the options).
bool Parse(int argc, char** argv, CommandLine& line) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "-u" && !line.unregister) {
      line.unregister = true;
    } else if ((!options || arg.empty() || arg.front() != '-') && !line.library) {
      line.library = argv[i];
    } else {
      return false;
    }
  }
  return line.library != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::puts("vltq-regsvr " VLTQ_DRIVER_REVISION);
    return 0;
  }
  CommandLine line;
  if (!Parse(argc, argv, line)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* entryName = line.unregister ? "DllUnregisterServer" : "DllRegisterServer";

  // The file named, never one found on the loader's search path: a bare name means the
  // file in the current folder.
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::absolute(line.library, ec);
  LoadedLibrary library(ec ? std::filesystem::path(line.library) : file);
  if (!library.get()) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "Loading %s failed: %s\n", line.library, why ? why : "unknown reason");
    return 1;
  }
  auto entry = reinterpret_cast<EntryPoint>(::dlsym(library.get(), entryName));
  if (!entry) {
    std::fprintf(stderr, "%s was loaded, but the %s entry point was not found.\n", line.library, entryName);
    return 1;
  }

  SetErrorInfo(0, nullptr);  // a description afterwards is the server's
  const HRESULT hr = entry();
  if (SUCCEEDED(hr)) {
    std::printf("%s in %s succeeded.\n", entryName, line.library);
    return 0;
  }
  const std::string description = com::TakeThreadErrorDescription();
  std::fprintf(stderr, "%s in %s failed: 0x%08X%s%s\n", entryName, line.library, static_cast<unsigned>(hr),
               description.empty() ? "" : " ", description.c_str());
  return 1;
}
