// What unfinished saves left beside a file goes at the next look at the folder, and only
// when that look reads the folder to its end: a listing that fails part way (readdir's
// EOVERFLOW, EIO) is not taken for the whole folder.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// readdir as the C library gives it, but for the entries of the listings made while
// `g_failAfter` is 0 or more: after that many more entries the listing fails with EIO.
int g_failAfter = -1;

using ReaddirFunction = dirent* (*)(DIR*);
ReaddirFunction RealReaddir() {
  // The name the header gives readdir where file offsets are 64 bits on a 32-bit target.
#ifdef __USE_FILE_OFFSET64
  static const auto real = reinterpret_cast<ReaddirFunction>(::dlsym(RTLD_NEXT, "readdir64"));
#else
  static const auto real = reinterpret_cast<ReaddirFunction>(::dlsym(RTLD_NEXT, "readdir"));
#endif
  return real;
}

}  // namespace

extern "C" dirent* readdir(DIR* listing) {
  if (g_failAfter == 0) {
    errno = EIO;
    return nullptr;
  }
  if (g_failAfter > 0) --g_failAfter;
  return RealReaddir()(listing);
}

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST(LeftBeside, GoesOnlyWhenTheFolderIsListedToItsEnd) {
  ASSERT_NE(RealReaddir(), nullptr);
  // "." and "..", the file and what a save left: the listing fails before its end
  // wherever in it the left copy comes, or at its start.
  struct Case {
    const char* what;
    int failAfter;
    bool removed;
  } cases[] = {
      {"listed whole", -1, true},
      {"the first read fails", 0, false},
      {"fails after all four entries, before the end", 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_fixtures::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const fs::path file = dir.path() / "trace.xml";
    const fs::path left = dir.path() / ".trace.xml.0123456789abcdef.tmp";
    Write(file, "<trace/>");
    Write(left, "<tra");
    files::Place place;
    ASSERT_FALSE(files::Resolve(file, place));
    g_failAfter = c.failAfter;
    files::RemoveLeftBeside(place);
    g_failAfter = -1;
    EXPECT_EQ(fs::exists(left), !c.removed);
    EXPECT_TRUE(fs::exists(file));
  }
}

}  // namespace
