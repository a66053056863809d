// The registry store: values and keys round trip through the file, names ignore case,
// a broken file is reported and left alone, and changes made by others are seen.
#include "platform/com/registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/com/fixtures/platform_root.h"

namespace reg = com::registry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The codes the store returns for a missing key or value, and for a registry file it cannot parse.
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
const HRESULT kBadDb = HRESULT_FROM_WIN32(ERROR_BADDB);

// Reads the whole file as raw bytes, so tests can compare it byte for byte before and after an
// operation.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  // Truncates first, so shorter contents replace the file completely and leave no old bytes at its
  // end.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Moves the file's time forward, as a write by another process a moment later would.
void Touch(const std::filesystem::path& p) {
  // Adding two seconds makes the time differ from the one the store last saw, even when the
  // rewrite falls within the same clock tick.
  std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(2));
}

// Names every entry in a directory, so tests can check that the registry file is the only thing
// left there and no temporary file remains.
std::set<std::string> DirectoryEntries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Points the process at another root for a moment, so the next call must read this
// root's file afresh: what is checked afterwards came from the disk.
void ForgetCachedView() {
  com::testing::TempPlatformRoot elsewhere;
  // The result is ignored; the call only makes the store load the other root, replacing the view
  // it held for this one.
  reg::KeyExists(reg::kClassesRoot);
}

std::vector<std::string> Subkeys(std::string_view path) {
  std::vector<std::string> names;
  // The return code is checked here, so call sites can compare the names directly.
  EXPECT_EQ(reg::EnumSubkeys(path, names), S_OK) << path;
  return names;
}

std::vector<std::string> Values(std::string_view path) {
  std::vector<std::string> names;
  EXPECT_EQ(reg::EnumValues(path, names), S_OK) << path;
  return names;
}

// Each test gets its own temporary root, with the registry file at root_.file() inside
// root_.dir(), so no test sees another test's keys.
class RegistryTest : public ::testing::Test {
 protected:
  com::testing::TempPlatformRoot root_;
};

TEST_F(RegistryTest, ValuesAndKeysRoundTripThroughTheFile) {
  const std::string key = "HKEY_CLASSES_ROOT\\Vendor.Thing\\Sub Key";
  // The text holds newlines, a carriage return, a tab, quotes, markup characters, non-ASCII bytes
  // and trailing spaces, and all of them must come back unchanged from the file.
  const std::string awkward = "line one\nline two\r\n\ttab \"quoted\" <a & b> \xC2\xB5s  ";
  ASSERT_EQ(reg::SetValue(key, "", "default text"), S_OK);
  ASSERT_EQ(reg::SetValue(key, "ThreadingModel", "both"), S_OK);
  ASSERT_EQ(reg::SetValue(key, "Awkward", awkward), S_OK);
  ASSERT_EQ(reg::SetValue(key, "Empty", ""), S_OK);
  // Overwriting an existing value changes its data but not its position, as the value order
  // checked below shows.
  ASSERT_EQ(reg::SetValue(key, "ThreadingModel", "Apartment"), S_OK);  // keeps its place
  ASSERT_EQ(reg::CreateKey(reg::Join(key, "Zeta")), S_OK);
  // Creating Alpha\Deeper also creates Alpha, which then lists among the subkeys in the order it
  // was first made.
  ASSERT_EQ(reg::CreateKey(reg::Join(key, "Alpha\\Deeper")), S_OK);
  ASSERT_EQ(reg::CreateKey(reg::Join(key, "Programmable")), S_OK);

  // Everything after this point reads the file from disk, not the in-memory view the writes left
  // behind.
  ForgetCachedView();

  EXPECT_EQ(reg::ReadValue(key), "default text");
  EXPECT_EQ(reg::ReadValue(key, "ThreadingModel"), "Apartment");
  EXPECT_EQ(reg::ReadValue(key, "Awkward"), awkward);
  EXPECT_EQ(reg::ReadValue(key, "Empty"), "");
  EXPECT_EQ(reg::ReadValue(key, "Missing"), std::nullopt);
  // Values and subkeys come back in creation order, not sorted: Zeta stays before Alpha.
  EXPECT_THAT(Values(key), ElementsAre("", "ThreadingModel", "Awkward", "Empty"));
  EXPECT_THAT(Subkeys(key), ElementsAre("Zeta", "Alpha", "Programmable"));
  EXPECT_THAT(Subkeys(reg::Join(key, "Alpha")), ElementsAre("Deeper"));
  EXPECT_THAT(Values(reg::Join(key, "Programmable")), IsEmpty());
  EXPECT_THAT(Subkeys(reg::kClassesRoot), ElementsAre("Vendor.Thing"));

  // A deleted value comes back at the end; the default value is an ordinary entry.
  ASSERT_EQ(reg::DeleteValue(key, ""), S_OK);
  ASSERT_EQ(reg::SetValue(key, "", "again"), S_OK);
  ForgetCachedView();
  EXPECT_THAT(Values(key), ElementsAre("ThreadingModel", "Awkward", "Empty", ""));
  // The writes leave only registry.xml in the root, with no temporary or lock file beside it.
  EXPECT_EQ(DirectoryEntries(root_.dir()), std::set<std::string>{"registry.xml"});
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  // {AbC} is the first spelling, so it is the one kept, and later paths in any case reach the same
  // key.
  ASSERT_EQ(reg::CreateKey("HKEY_CLASSES_ROOT\\CLSID\\{AbC}"), S_OK);
  EXPECT_TRUE(reg::KeyExists("hkey_classes_root\\clsid"));
  EXPECT_TRUE(reg::KeyExists("Hkey_Classes_Root\\CLSID\\{abc}"));

  ASSERT_EQ(reg::CreateKey("hkey_classes_root\\clsid\\{ABC}\\InprocServer32"), S_OK);
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\CLSID\\{abc}", "AppID", "first"), S_OK);
  // APPID names the same value as AppID: its data becomes "second", but the value list below still
  // spells the name AppID.
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\CLSID\\{abc}", "APPID", "second"), S_OK);
  ForgetCachedView();

  EXPECT_THAT(Subkeys("HKEY_CLASSES_ROOT"), ElementsAre("CLSID"));
  EXPECT_THAT(Subkeys("HKEY_CLASSES_ROOT\\CLSID"), ElementsAre("{AbC}"));
  EXPECT_THAT(Subkeys("HKEY_CLASSES_ROOT\\CLSID\\{ABC}"), ElementsAre("InprocServer32"));
  EXPECT_THAT(Values("HKEY_CLASSES_ROOT\\CLSID\\{ABC}"), ElementsAre("AppID"));
  EXPECT_EQ(reg::ReadValue("HKEY_CLASSES_ROOT\\CLSID\\{ABC}", "appid"), "second");
}

TEST_F(RegistryTest, DeleteTreeRemovesTheWholeSubtreeAndNothingElse) {
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\A\\B\\C", "v", "1"), S_OK);
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\A\\D", "", "2"), S_OK);
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\AB", "", "sibling"), S_OK);
  ASSERT_EQ(reg::SetValue("HKEY_LOCAL_MACHINE\\A", "", "other hive"), S_OK);

  // DeleteTree matches names in any case and removes A with everything under it. AB is a separate
  // key whose name only starts with A, and the A under the other hive is untouched.
  EXPECT_EQ(reg::DeleteTree("hkey_classes_root\\a"), S_OK);
  // Deleting the same tree twice, or deleting a missing value or a value of a missing key, reports
  // not found rather than success.
  EXPECT_EQ(reg::DeleteTree("HKEY_CLASSES_ROOT\\A"), kNotFound);
  EXPECT_EQ(reg::DeleteValue("HKEY_CLASSES_ROOT\\AB", "missing"), kNotFound);
  EXPECT_EQ(reg::DeleteValue("HKEY_CLASSES_ROOT\\A", ""), kNotFound);
  ForgetCachedView();

  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\A"));
  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\A\\B\\C"));
  EXPECT_THAT(Subkeys("HKEY_CLASSES_ROOT"), ElementsAre("AB"));
  EXPECT_EQ(reg::ReadValue("HKEY_LOCAL_MACHINE\\A"), "other hive");
  // Creating the key again brings back nothing of the old subtree.
  ASSERT_EQ(reg::CreateKey("HKEY_CLASSES_ROOT\\A"), S_OK);
  EXPECT_THAT(Subkeys("HKEY_CLASSES_ROOT\\A"), IsEmpty());
  EXPECT_THAT(Values("HKEY_CLASSES_ROOT\\A"), IsEmpty());
}

TEST_F(RegistryTest, MissingFileIsAnEmptyRegistryAndReadingCreatesNothing) {
  std::string data;
  // names starts non-empty, so the check after EnumSubkeys shows the list is replaced rather than
  // appended to.
  std::vector<std::string> names{"stale"};
  // The hives exist even without a file, but keys under them do not.
  EXPECT_TRUE(reg::KeyExists(reg::kClassesRoot));
  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\CLSID"));
  EXPECT_EQ(reg::EnumSubkeys(reg::kClassesRoot, names), S_OK);
  EXPECT_THAT(names, IsEmpty());
  EXPECT_EQ(reg::EnumSubkeys("HKEY_CLASSES_ROOT\\CLSID", names), kNotFound);
  EXPECT_EQ(reg::GetValue("HKEY_CLASSES_ROOT\\CLSID", "", data), kNotFound);
  // None of these reads created the file or anything else in the root.
  EXPECT_THAT(DirectoryEntries(root_.dir()), IsEmpty());

  // The root directory itself is made on the first write.
  com::testing::TempPlatformRoot fresh;
  // fresh is now the current root. Its directory is removed so the SetValue below must create the
  // directory as well as the file.
  std::filesystem::remove(fresh.dir());
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\X", "", "y"), S_OK);
  EXPECT_EQ(ReadFile(fresh.file()).empty(), false);
}

// A file nested far deeper than any registry (a damaged or hostile one) is malformed,
// not a stack overflow; the deepest tree a path can make reads back.
TEST_F(RegistryTest, NestingIsBoundedInFilesAndPaths) {
  // nested(n) writes n nested keys with the hive outermost, so nested(512) is the hive plus 511
  // keys named k.
  auto nested = [](size_t levels) {
    std::string text = "<registry>";
    for (size_t i = 0; i < levels; ++i) text += i == 0 ? "<key name=\"HKEY_CLASSES_ROOT\">" : "<key name=\"k\">";
    for (size_t i = 0; i < levels; ++i) text += "</key>";
    return text + "</registry>";
  };
  // At 40000 levels, far past the limit, reading fails with kBadDb, and the failed write leaves
  // the file byte for byte as it was.
  const std::string deep = nested(40000);
  WriteFile(root_.file(), deep);
  // Touch makes the store notice the new file; without it, a cached view could answer instead.
  Touch(root_.file());
  EXPECT_FALSE(reg::KeyExists(reg::kClassesRoot));
  EXPECT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\K", "", "x"), kBadDb);
  EXPECT_EQ(ReadFile(root_.file()), deep);

  WriteFile(root_.file(), nested(512));
  Touch(root_.file());
  std::string path = reg::kClassesRoot;
  // The path has 512 parts, the hive and 511 k's, matching nested(512) exactly: it exists and
  // takes a value, but one more level is refused as an invalid argument.
  for (int i = 1; i < 512; ++i) path += "\\k";
  EXPECT_TRUE(reg::KeyExists(path));
  EXPECT_EQ(reg::SetValue(path, "", "deepest"), S_OK);
  EXPECT_EQ(reg::CreateKey(path + "\\k"), E_INVALIDARG);
  ForgetCachedView();
  EXPECT_EQ(reg::ReadValue(path), "deepest");

  // 513 levels is one deeper than any path can reach, so such a file counts as malformed.
  WriteFile(root_.file(), nested(513));
  Touch(root_.file());
  std::string data;
  EXPECT_EQ(reg::GetValue(path, "", data), kBadDb);
}

TEST_F(RegistryTest, MalformedFileFailsEveryOperationAndIsNeverOverwritten) {
  // In order: empty, not markup, unclosed, wrong root element, two roots, unknown hive, key
  // without a name, name with a backslash, two keys differing only in case, value without data,
  // two values differing only in case, unknown element, and stray text.
  const std::string cases[] = {
      "",
      "not xml at all",
      "<registry><key name=\"HKEY_CLASSES_ROOT\">",
      "<other/>",
      "<registry/><registry/>",
      "<registry><key name=\"NOT_A_HIVE\"/></registry>",
      "<registry><key name=\"HKEY_CLASSES_ROOT\"><key/></key></registry>",
      "<registry><key name=\"HKEY_CLASSES_ROOT\"><key name=\"a\\b\"/></key></registry>",
      "<registry><key name=\"HKEY_CLASSES_ROOT\"><key name=\"A\"/><key name=\"a\"/></key></registry>",
      "<registry><key name=\"HKEY_CLASSES_ROOT\"><value name=\"x\"/></key></registry>",
      "<registry><key name=\"HKEY_CLASSES_ROOT\"><value name=\"x\" data=\"1\"/><value name=\"X\" data=\"2\"/></key></registry>",
      "<registry><key name=\"HKEY_CLASSES_ROOT\"><item name=\"x\"/></key></registry>",
      "<registry><key name=\"HKEY_CLASSES_ROOT\">text</key></registry>",
  };
  const std::string key = "HKEY_CLASSES_ROOT\\K";
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    WriteFile(root_.file(), bytes);
    Touch(root_.file());
    std::string data;
    std::vector<std::string> names;
    EXPECT_EQ(reg::CreateKey(key), kBadDb);
    EXPECT_EQ(reg::SetValue(key, "", "x"), kBadDb);
    EXPECT_EQ(reg::GetValue(key, "", data), kBadDb);
    EXPECT_EQ(reg::DeleteValue(key, ""), kBadDb);
    EXPECT_EQ(reg::DeleteTree(key), kBadDb);
    EXPECT_EQ(reg::EnumSubkeys(reg::kClassesRoot, names), kBadDb);
    EXPECT_EQ(reg::EnumValues(reg::kClassesRoot, names), kBadDb);
    EXPECT_FALSE(reg::KeyExists(reg::kClassesRoot));
    // A malformed file is never replaced, and no side file appears beside it.
    EXPECT_EQ(ReadFile(root_.file()), bytes);
    EXPECT_EQ(DirectoryEntries(root_.dir()), std::set<std::string>{"registry.xml"});
  }
  // A repaired file is picked up again.
  WriteFile(root_.file(), "<registry><key name=\"hkey_classes_root\"><key name=\"K\"><value data=\"ok\"/></key></key></registry>");
  Touch(root_.file());
  EXPECT_EQ(reg::ReadValue(key), "ok");
  EXPECT_EQ(reg::SetValue(key, "n", "v"), S_OK);
}

TEST_F(RegistryTest, InvalidPathsAndTextAreRejected) {
  // Rejected: empty, separators only, leading, trailing or doubled separators, no hive, a hive
  // abbreviation, and an embedded NUL.
  const std::string paths[] = {
      "", "\\", "\\\\", "HKEY_CLASSES_ROOT\\", "\\HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT\\\\CLSID",
      "HKEY_CLASSES_ROOT\\CLSID\\", "CLSID", "HKCR\\CLSID", std::string("HKEY_CLASSES_ROOT\\a\0b", 21),
  };
  // The NUL path is built with an explicit length of 21 (17 for the hive, then the separator, a,
  // NUL and b), since a plain literal would end at the NUL.
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::string data;
    std::vector<std::string> names;
    EXPECT_EQ(reg::CreateKey(path), E_INVALIDARG);
    EXPECT_EQ(reg::SetValue(path, "", "x"), E_INVALIDARG);
    EXPECT_EQ(reg::GetValue(path, "", data), E_INVALIDARG);
    EXPECT_EQ(reg::DeleteValue(path, ""), E_INVALIDARG);
    EXPECT_EQ(reg::DeleteTree(path), E_INVALIDARG);
    EXPECT_EQ(reg::EnumSubkeys(path, names), E_INVALIDARG);
    EXPECT_EQ(reg::EnumValues(path, names), E_INVALIDARG);
    EXPECT_FALSE(reg::KeyExists(path));
  }
  // A NUL in a value name or in value data is rejected too, and none of these calls writes
  // anything to the root.
  EXPECT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\K", std::string_view("a\0b", 3), "x"), E_INVALIDARG);
  EXPECT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\K", "", std::string_view("a\0b", 3)), E_INVALIDARG);
  EXPECT_THAT(DirectoryEntries(root_.dir()), IsEmpty());
}

TEST_F(RegistryTest, ChangesWrittenByAnotherProcessAreSeen) {
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\K", "", "one"), S_OK);
  ASSERT_EQ(reg::ReadValue("HKEY_CLASSES_ROOT\\K"), "one");

  // Rewritten in place with the same length: only the file's time tells.
  std::string text = ReadFile(root_.file());
  // Both strings are five characters with their quotes, so the file size is unchanged and only the
  // time moved by Touch reveals the edit.
  text.replace(text.find("\"one\""), 5, "\"two\"");
  WriteFile(root_.file(), text);
  Touch(root_.file());
  EXPECT_EQ(reg::ReadValue("HKEY_CLASSES_ROOT\\K"), "two");

  // Replaced by rename, as a writer in another process does.
  const auto other = root_.dir() / "elsewhere.xml";
  WriteFile(other, "<registry><key name=\"HKEY_CLASSES_ROOT\"><key name=\"K\"><value name=\"\" data=\"three\"/></key></key></registry>");
  // No Touch here: the store must notice the replaced file from the rename alone.
  std::filesystem::rename(other, root_.file());
  EXPECT_EQ(reg::ReadValue("HKEY_CLASSES_ROOT\\K"), "three");
  // Our next change starts from what is on disk now, not from the old view.
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\K", "n", "v"), S_OK);
  ForgetCachedView();
  EXPECT_EQ(reg::ReadValue("HKEY_CLASSES_ROOT\\K"), "three");
  // The value n sits beside "three" from the renamed file, so the write started from the new
  // contents and did not bring back "two".
  EXPECT_THAT(Values("HKEY_CLASSES_ROOT\\K"), ElementsAre("", "n"));

  std::filesystem::remove(root_.file());
  // Removing the file makes the registry empty again, and no key survives from the cached view.
  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\K"));
}

TEST_F(RegistryTest, ConcurrentWritersInThreadsAndProcessesLoseNothing) {
  // Four forked processes and four threads each set 20 differently named values on one key, 2 × 4
  // × 20 = 160 in all. A write that started from a stale file would drop other writers' values,
  // and the count would fall short.
  constexpr int kWriters = 4;
  constexpr int kEach = 20;
  auto write = [](const std::string& who) {
    bool ok = true;
    for (int i = 0; i < kEach; ++i) ok &= reg::SetValue("HKEY_CLASSES_ROOT\\Shared", who + std::to_string(i), "x") == S_OK;
    return ok;
  };
  std::vector<pid_t> children;
  for (int p = 0; p < kWriters; ++p) {
    // Children are forked before any thread starts, so each is a copy of a process with a single
    // thread.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child without running exit handlers or flushing output buffers copied from
    // the parent. The exit status carries the result.
    if (pid == 0) ::_exit(write("process" + std::to_string(p) + "-") ? 0 : 1);
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] { failures += write("thread" + std::to_string(t) + "-") ? 0 : 1; });
  }
  for (auto& t : threads) t.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Values("HKEY_CLASSES_ROOT\\Shared").size(), size_t{2 * kWriters * kEach});
  // No lock or temporary file is left in the root after all writers finish.
  EXPECT_EQ(DirectoryEntries(root_.dir()), std::set<std::string>{"registry.xml"});
}

}  // namespace

// A transaction writes its changes once, at Commit; a write that fails at its last step
// (the rename) or a transaction left without Commit leaves the old file whole and the
// process's view back on it.
TEST_F(RegistryTest, ATransactionWritesAllItsKeysOnceOrNothing) {
  ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\Old", "", "kept"), S_OK);
  // The file as it stood before the transaction, to show that nothing reaches it until Commit.
  const std::string before = ReadFile(root_.file());
  {
    reg::Transaction transaction;
    ASSERT_EQ(transaction.result(), S_OK);
    ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\New\\A", "", "1"), S_OK);
    ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\New\\B", "x", "2"), S_OK);
    ASSERT_EQ(reg::DeleteTree("HKEY_CLASSES_ROOT\\Old"), S_OK);
    EXPECT_EQ(reg::ReadValue("HKEY_CLASSES_ROOT\\New\\A"), "1");  // the thread sees its changes
    EXPECT_EQ(ReadFile(root_.file()), before);                     // the file does not yet
    ASSERT_EQ(transaction.Commit(), S_OK);
  }
  ForgetCachedView();
  EXPECT_EQ(reg::ReadValue("HKEY_CLASSES_ROOT\\New\\B", "x"), "2");
  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\Old"));
  const std::string committed = ReadFile(root_.file());

  struct FailingRename {
    // The replacement sets errno to EIO and returns -1 through the comma operator, so every rename
    // fails. The destructor restores the previous function even when an assertion leaves the block
    // early.
    FailingRename() { previous = reg::testing::SetRename([](const char*, const char*) { return errno = EIO, -1; }); }
    ~FailingRename() { reg::testing::SetRename(previous); }
    reg::testing::RenameFunction previous;
  };
  {
    reg::Transaction transaction;
    ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\New\\A", "", "changed"), S_OK);
    ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\Half", "", "written"), S_OK);
    // The failing rename is installed after the changes, so only the last step of Commit fails.
    FailingRename failing;
    EXPECT_EQ(transaction.Commit(), HRESULT_FROM_WIN32(ERROR_CANTWRITE));
  }
  // The failed commit leaves the file and this process's view at the last committed state, and no
  // temporary file stays behind.
  EXPECT_EQ(ReadFile(root_.file()), committed);
  EXPECT_EQ(reg::ReadValue("HKEY_CLASSES_ROOT\\New\\A"), "1");
  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\Half"));
  EXPECT_EQ(DirectoryEntries(root_.dir()), std::set<std::string>{root_.file().filename().string()});

  {
    reg::Transaction abandoned;
    // Leaving the block without Commit discards this change.
    ASSERT_EQ(reg::SetValue("HKEY_CLASSES_ROOT\\Half", "", "written"), S_OK);
  }
  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\Half"));
  EXPECT_EQ(ReadFile(root_.file()), committed);
}
