// Self-registration of the built driver library, loaded as a client loads it: the keys
// that registration leaves, what unregistration removes and keeps, creation through
// the registry afterwards, and the registration tool run as its own process.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "idl/VelmoraTQ482X.h"
#include "platform/com/activation.h"
#include "platform/com/registry.h"
#include "platform/com/typelib.h"
#include "tests/platform/com/fixtures/platform_root.h"

// Declared for posix_spawn below, so the tool runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace reg = com::registry;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

// These keys are paths under the classes root, joined to it by Hkcr.
constexpr char kProgId[] = "VelmoraTQ482X.VelmoraTQ482X.1";
constexpr char kVersionIndependentProgId[] = "VelmoraTQ482X.VelmoraTQ482X";
constexpr char kClassKey[] = "CLSID\\{bb073ece-01d2-4c64-a19c-f5c7d9ea9fac}";
constexpr char kLibraryKey[] = "TypeLib\\{67C5FFA7-5F2D-43D0-8200-6489E627ECDB}";
constexpr char kRootInterfaceKey[] = "Interface\\{C228DD55-662F-44AA-98C5-E7FAE63F4D29}";
// A class of another server, planted by the tests to check that registering and unregistering this
// library leave it untouched.
constexpr char kOtherClassKey[] = "CLSID\\{5D8E2F32-7A44-4C1B-9E0A-3B6C1D2E4F50}";

std::string Hkcr(std::string_view key) { return reg::Join(reg::kClassesRoot, key); }

// The lexically normalised path is the form registration is expected to write: the tool test
// passes the raw build path yet compares the written InprocServer32 value with this.
std::string LibraryFile() { return fs::path(VLTQ_DRIVER_LIBRARY).lexically_normal().string(); }

// The subtree under `key` as lines: "<path>" for each key, "<path>:<value name>=<data>"
// for each value, paths relative to `key` ("" is the key itself).
void DumpInto(const std::string& key, const std::string& relative, std::vector<std::string>& lines) {
  // The key's own line comes first, so a key without values or subkeys still shows; a key with
  // default value x and a subkey A holding B=y gives "", ":=x", "A", "A:B=y".
  lines.push_back(relative);
  std::vector<std::string> names;
  EXPECT_EQ(reg::EnumValues(key, names), S_OK) << key;
  for (const std::string& name : names) {
    // A value that is listed but cannot be read becomes "<missing>", so it still appears and fails
    // an expected line.
    lines.push_back(relative + ":" + name + "=" + reg::ReadValue(key, name).value_or("<missing>"));
  }
  names.clear();
  EXPECT_EQ(reg::EnumSubkeys(key, names), S_OK) << key;
  for (const std::string& name : names) {
    // Only nested paths get a backslash separator; a direct subkey of the dumped key is written by
    // its bare name.
    DumpInto(reg::Join(key, name), relative.empty() ? name : relative + "\\" + name, lines);
  }
}

std::vector<std::string> Dump(std::string_view keyUnderHkcr) {
  std::vector<std::string> lines;
  // An absent key gives a single marker line naming it, so a failed match shows which key was
  // missing rather than an empty list.
  if (!reg::KeyExists(Hkcr(keyUnderHkcr))) return {"<no key " + std::string(keyUnderHkcr) + ">"};
  DumpInto(Hkcr(keyUnderHkcr), "", lines);
  return lines;
}

// The driver library loaded into this process, with its exports.
class DriverLibrary {
 public:
  // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails loaded()
  // instead of at its first call; RTLD_LOCAL keeps its symbols out of reach of later loads.
  DriverLibrary() : handle_(::dlopen(VLTQ_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~DriverLibrary() {
    if (handle_) ::dlclose(handle_);
  }
  // Copying is deleted because the destructor closes the handle, and two owners would close it
  // twice.
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  HRESULT Register() const { return Call<HRESULT (*)()>("DllRegisterServer"); }
  HRESULT Unregister() const { return Call<HRESULT (*)()>("DllUnregisterServer"); }
  HRESULT CanUnloadNow() const { return Call<HRESULT (*)()>("DllCanUnloadNow"); }

 private:
  // Looks an export up by name and calls it; a missing export yields E_NOTIMPL instead of a call
  // through a null pointer.
  template <class Fn>
  HRESULT Call(const char* name) const {
    auto fn = reinterpret_cast<Fn>(::dlsym(handle_, name));
    return fn ? fn() : E_NOTIMPL;
  }
  void* handle_;
};

class RegistrationTest : public ::testing::Test {
 protected:
  // dlerror adds the loader's reason when the library could not be opened.
  void SetUp() override { ASSERT_TRUE(library_.loaded()) << ::dlerror(); }
  // Libraries the run time loaded for registry activation go again.
  void TearDown() override { CoFreeUnusedLibraries(); }

  // root_ is declared before library_, so the temporary platform root exists before the library is
  // loaded and outlives its unloading.
  com::testing::TempPlatformRoot root_;
  DriverLibrary library_;
};

TEST_F(RegistrationTest, RegisteringTwiceLeavesExactlyTheServerKeys) {
  // Left from an older registration of the class, and another server's class.
  ASSERT_EQ(reg::SetValue(Hkcr(std::string(kClassKey) + "\\LocalServer32"), "", "/old/server"), S_OK);
  ASSERT_EQ(reg::SetValue(Hkcr(std::string(kClassKey) + "\\Programmable\\Old"), "", "stale"), S_OK);
  ASSERT_EQ(reg::SetValue(Hkcr(std::string(kOtherClassKey) + "\\InprocServer32"), "", "/other.so"), S_OK);

  // Registering twice must give the same tree as once; the expected class key lacks LocalServer32
  // and Programmable\Old, so registration rebuilds the class key instead of adding to it, while
  // the other class keeps its entry.
  ASSERT_EQ(library_.Register(), S_OK);
  ASSERT_EQ(library_.Register(), S_OK);

  // The class id appears in lower case, as in the class key's path.
  const std::string clsid = "{bb073ece-01d2-4c64-a19c-f5c7d9ea9fac}";
  // The tree is compared as a set of lines, not in the order the registry enumerates keys and
  // values.
  EXPECT_THAT(Dump(kProgId), UnorderedElementsAreArray<std::string>({
                                 "",
                                 ":=VelmoraTQ482X Object",
                                 "CLSID",
                                 "CLSID:=" + clsid,
                             }));
  EXPECT_THAT(Dump(kVersionIndependentProgId), UnorderedElementsAreArray<std::string>({
                                                   "",
                                                   ":=VelmoraTQ482X Object",
                                                   "CLSID",
                                                   "CLSID:=" + clsid,
                                                   "CurVer",
                                                   "CurVer:=VelmoraTQ482X.VelmoraTQ482X.1",
                                               }));
  EXPECT_THAT(Dump(kClassKey), UnorderedElementsAreArray<std::string>({
                                   "",
                                   ":=VelmoraTQ482X Object",
                                   ":AppID=",
                                   "ProgID",
                                   "ProgID:=VelmoraTQ482X.VelmoraTQ482X.1",
                                   "VersionIndependentProgID",
                                   "VersionIndependentProgID:=VelmoraTQ482X.VelmoraTQ482X",
                                   "Programmable",
                                   "InprocServer32",
                                   "InprocServer32:=" + LibraryFile(),
                                   "InprocServer32:ThreadingModel=both",
                                   "TypeLib",
                                   "TypeLib:={67C5FFA7-5F2D-43D0-8200-6489E627ECDB}",
                                   "Implemented Categories",
                                   "Implemented Categories\\{47ED5152-A398-11D4-BA58-000064657374}",
                                   "Implemented Categories\\{47ED5159-A398-11D4-BA58-000064657374}",
                               }));
  // The implemented categories must also exist as keys of their own under Component Categories;
  // only their existence is checked.
  EXPECT_TRUE(reg::KeyExists(Hkcr("Component Categories\\{47ED5152-A398-11D4-BA58-000064657374}")));
  EXPECT_TRUE(reg::KeyExists(Hkcr("Component Categories\\{47ED5159-A398-11D4-BA58-000064657374}")));
  // Under version 2.1 of the type library, HELPDIR holds the library's folder and 0\win32 the
  // library file, both taken from the normalised path.
  EXPECT_THAT(Dump(kLibraryKey), UnorderedElementsAreArray<std::string>({
                                     "",
                                     "2.1",
                                     "2.1:=IVI VelmoraTQ482X 2.1 Type Library",
                                     "2.1\\FLAGS",
                                     "2.1\\FLAGS:=0",
                                     "2.1\\HELPDIR",
                                     "2.1\\HELPDIR:=" + fs::path(LibraryFile()).parent_path().string(),
                                     "2.1\\0",
                                     "2.1\\0\\win32",
                                     "2.1\\0\\win32:=" + LibraryFile(),
                                 }));
  // The root interface's TypeLib value links it to the same type library id.
  EXPECT_EQ(reg::ReadValue(Hkcr(std::string(kRootInterfaceKey) + "\\TypeLib")),
            "{67C5FFA7-5F2D-43D0-8200-6489E627ECDB}");
  EXPECT_EQ(reg::ReadValue(Hkcr(std::string(kOtherClassKey) + "\\InprocServer32")), "/other.so");

  // What clients look up finds the class and its type library.
  CLSID found = GUID_NULL;
  // Lookup through the version-independent ProgID must reach the class, and the type library must
  // load by its id, version 2.1 and locale 0.
  EXPECT_EQ(CLSIDFromProgID(u"VelmoraTQ482X.VelmoraTQ482X", &found), S_OK);
  EXPECT_EQ(found, CLSID_VelmoraTQ482X);
  com::ComPtr<ITypeLib> typeLib;
  EXPECT_EQ(LoadRegTypeLib(LIBID_VelmoraTQ482XLib, 2, 1, 0, typeLib.put()), S_OK);
}

TEST_F(RegistrationTest, UnregisteringKeepsTheClassRootAndRemovesTheRest) {
  ASSERT_EQ(reg::SetValue(Hkcr(std::string(kOtherClassKey) + "\\InprocServer32"), "", "/other.so"), S_OK);
  ASSERT_EQ(library_.Register(), S_OK);

  EXPECT_EQ(library_.Unregister(), S_OK);
  // An ordered match works here because only the other class remains, and DumpInto writes a key,
  // then its values, then its subkeys.
  EXPECT_THAT(Dump("CLSID"), ElementsAreArray<std::string>({
                                 "",
                                 "{5D8E2F32-7A44-4C1B-9E0A-3B6C1D2E4F50}",
                                 "{5D8E2F32-7A44-4C1B-9E0A-3B6C1D2E4F50}\\InprocServer32",
                                 "{5D8E2F32-7A44-4C1B-9E0A-3B6C1D2E4F50}\\InprocServer32:=/other.so",
                             }));
  // Every key registration created, the two ProgIDs, the class, the type library and the interface
  // key, must be gone.
  for (const char* gone : {kProgId, kVersionIndependentProgId, kClassKey, kLibraryKey, kRootInterfaceKey}) {
    EXPECT_FALSE(reg::KeyExists(Hkcr(gone))) << gone;
  }

  // The keys are gone already; the type library is not registered any more, which is
  // what a second unregistration reports.
  EXPECT_EQ(library_.Unregister(), TYPE_E_LIBNOTREGISTERED);
  // Even the failed second unregistration leaves the other class in place.
  EXPECT_TRUE(reg::KeyExists(Hkcr(kOtherClassKey)));
}

TEST_F(RegistrationTest, ARegistryThatCannotBeReadStopsBothAtTheFirstStep) {
  const std::string garbage = "<registry><key name=";
  {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the library reads it.
    std::ofstream(root_.file()) << garbage;
  }
  // Both calls fail while reading, before any change: afterwards the file holds exactly the text
  // written.
  const HRESULT badDb = HRESULT_FROM_WIN32(ERROR_BADDB);
  EXPECT_EQ(library_.Register(), badDb);
  EXPECT_EQ(library_.Unregister(), badDb);
  std::stringstream kept;
  kept << std::ifstream(root_.file()).rdbuf();
  EXPECT_EQ(kept.str(), garbage);
}

TEST_F(RegistrationTest, ClientsCreateTheDriverThroughTheRegistry) {
  ASSERT_EQ(library_.Register(), S_OK);
  CLSID clsid = GUID_NULL;
  // The versioned ProgID resolves to the class as well.
  ASSERT_EQ(CLSIDFromProgID(u"VelmoraTQ482X.VelmoraTQ482X.1", &clsid), S_OK);

  com::ComPtr<IVelmoraTQ482X> driver;
  // CLSCTX_INPROC_SERVER has the run time load the library named under InprocServer32 into this
  // process.
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IVelmoraTQ482X::iid, driver.put_void()), S_OK);
  EXPECT_EQ(library_.CanUnloadNow(), S_FALSE);  // the object keeps its library

  // The object describes itself from the registered type library.
  com::ComPtr<IProvideClassInfo> provider;
  ASSERT_EQ(driver.As(provider), S_OK);
  com::ComPtr<ITypeInfo> info;
  ASSERT_EQ(provider->GetClassInfo(info.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, CLSID_VelmoraTQ482X);
  // ReleaseTypeAttr pairs with GetTypeAttr and comes before the type info itself is released.
  info->ReleaseTypeAttr(attr);

  // Every reference taken from the object goes, not only the driver pointer, before the library is
  // asked again whether it can unload.
  info = nullptr;
  provider = nullptr;
  driver = nullptr;
  EXPECT_EQ(library_.CanUnloadNow(), S_OK);
}

// ---- the registration tool --------------------------------------------------------------

struct ToolRun {
  // Stays -1 when the spawn fails or the tool ends other than by a normal exit, so no expected
  // exit code can match by accident.
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& file) {
  std::stringstream s;
  s << std::ifstream(file).rdbuf();
  return s.str();
}

// Runs vltq-regsvr with `args`, its output in files of the platform root.
ToolRun RunTool(const fs::path& folder, std::vector<std::string> args) {
  // The tool's path becomes argv[0]; args is a copy, so its strings stay alive and writable for
  // the whole spawn.
  args.insert(args.begin(), VLTQ_REGSVR);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // posix_spawn needs a null-terminated argument array.
  argv.push_back(nullptr);
  const fs::path out = folder / "tool.out", err = folder / "tool.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and error go to separate files in the folder, truncated on each run so a run
  // never sees an earlier run's text.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ToolRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, VLTQ_REGSVR, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // On a failed spawn the result keeps status -1 and empty output.
  if (spawned != 0) return run;
  int status = 0;
  // The files are read only after waitpid, when the tool has finished writing; a tool ended by a
  // signal keeps status -1, but its output is still read.
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

// Only a platform root is needed: the tool loads the library in its own process.
class RegistrationToolTest : public ::testing::Test {
 protected:
  com::testing::TempPlatformRoot root_;
};

TEST_F(RegistrationToolTest, RegistersAndUnregistersTheLibrary) {
  const std::string library = VLTQ_DRIVER_LIBRARY;
  ToolRun run = RunTool(root_.dir(), {library});
  EXPECT_EQ(run.status, 0) << run.err;
  // The success line names the library by the path as given, while the value written is the
  // normalised path.
  EXPECT_EQ(run.out, "DllRegisterServer in " + library + " succeeded.\n");
  EXPECT_EQ(reg::ReadValue(Hkcr(std::string(kClassKey) + "\\InprocServer32")), LibraryFile());

  run = RunTool(root_.dir(), {"-u", library});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "DllUnregisterServer in " + library + " succeeded.\n");
  EXPECT_FALSE(reg::KeyExists(Hkcr(kClassKey)));
}

TEST_F(RegistrationToolTest, ReportsEveryFailure) {
  const std::string library = VLTQ_DRIVER_LIBRARY;
  const std::string missing = (root_.dir() / "missing.so").string();
  // Status 1 is expected when loading, the entry point or the server call fails, 2 for usage
  // errors; errStart is compared as a prefix because the rest, such as the loader's message,
  // varies.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string errStart;  // the start of what goes to standard error
  } cases[] = {
      {"unregistering what is not registered", {"-u", library}, 1,
       "DllUnregisterServer in " + library + " failed: 0x8002801D"},
      {"a library that cannot be loaded", {missing}, 1, "Loading " + missing + " failed: "},
      {"a library that is no server", {VLTQ_COM_LIBRARY}, 1,
       std::string(VLTQ_COM_LIBRARY) + " was loaded, but the DllRegisterServer entry point was not found.\n"},
      {"no library", {}, 2, "usage: vltq-regsvr [-u] <library>"},
      {"two libraries", {library, library}, 2, "usage: "},
      {"an unknown option", {"-x", library}, 2, "usage: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolRun run = RunTool(root_.dir(), c.args);
    EXPECT_EQ(run.status, c.status);
    // On a mismatch the whole standard error text is printed.
    EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart) << run.err;
    // No failure prints anything to standard output.
    EXPECT_EQ(run.out, "");
  }

  // A registry that cannot be read: the server's own failure code.
  { std::ofstream(root_.file()) << "<registry"; }
  // With a registry that cannot be read, the tool reports the server's own failure code, and the
  // whole message is compared, newline included.
  ToolRun run = RunTool(root_.dir(), {library});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "DllRegisterServer in " + library + " failed: 0x800703F1\n");
}

}  // namespace
