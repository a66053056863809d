// Module facts: the library or executable that holds an address, and the host process.
#include "platform/com/module.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "platform/com/activation.h"

namespace fs = std::filesystem;

namespace {

int FunctionInTheExecutable() { return 7; }

// The file the running program was started from, as the link in /proc names it: a stat of
// the link itself gives the emulator's file where the program runs under qemu-user.
fs::path ThisProgram() { return fs::read_symlink("/proc/self/exe"); }

struct CloseLibrary {
  void operator()(void* h) const { ::dlclose(h); }
};

TEST(ModulePath, NamesTheFileThatHoldsTheAddress) {
  std::unique_ptr<void, CloseLibrary> library(::dlopen(VLTQ_TEST_COMPONENT, RTLD_NOW | RTLD_LOCAL));
  ASSERT_TRUE(library);
  void* marker = ::dlsym(library.get(), "TestComponentMarker");
  ASSERT_NE(marker, nullptr);

  struct Case {
    const char* what;
    const void* address;
    fs::path expected;
  } cases[] = {
      {"function in a loaded library", marker, VLTQ_TEST_COMPONENT},
      {"function in the run time", reinterpret_cast<const void*>(&CoFreeUnusedLibraries), VLTQ_COM_LIBRARY},
      {"function in the executable", reinterpret_cast<const void*>(&FunctionInTheExecutable), ThisProgram()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path path = com::ModulePath(c.address);
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_TRUE(fs::equivalent(path, c.expected)) << path;
  }
  int onTheStack = 0;
  EXPECT_EQ(com::ModulePath(&onTheStack), fs::path());
  EXPECT_EQ(com::ModulePath(nullptr), fs::path());
}

TEST(HostExecutable, IsThisTestProgram) {
  EXPECT_TRUE(fs::equivalent(com::HostExecutablePath(), ThisProgram()));
  EXPECT_EQ(com::HostExecutableName(), "platform_com_test_module");
}

}  // namespace
