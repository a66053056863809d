// Waveform files: the reader's tokens, counts and length, what a load leaves in the slot
// on each outcome, its messages, files that never end, the dialog and the progress.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/names.h"
#include "app/core/waveform_file.h"
#include "tests/app/core/child_process.h"
#include "tests/app/core/files_fixture.h"

// How a child's memory is bounded. A plain build limits its address space. Sanitizer
// builds reserve vast address space and need more of it to report anything, so there
// the child counts the bytes its heap holds and ends with status 4 past the bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WAVORIN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WAVORIN_TEST_SANITIZED 1
#endif
#endif

#ifdef WAVORIN_TEST_SANITIZED
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                               void (*free_hook)(const volatile void*));
}
#endif

namespace {

using wavorin::PadName;
using wavorin::WaveformSlot;
using wavorin_test::FilesCore;
using wavorin_test::WaveText;
using wavorin_test::WriteText;

constexpr int kOld = 77;        // what the slot held before the load
constexpr int kOldLastIndex = 5;

enum class Outcome { kLoaded, kInvalid, kEmpty };

struct Case {
  const char* what;
  std::string text;
  Outcome outcome;
  std::vector<int32_t> first;  // the points expected at the start of a loaded slot
  int32_t lastIndex = 0;
};

std::vector<Case> ReaderCases() {
  constexpr size_t kLongest = wavorin::kMaxWaveformFileBytes;
  auto ramp = [](size_t k) { return int64_t(k % 4096); };
  return {
      {"two values", "0,4095", Outcome::kLoaded, {0, 4095}, 1},
      {"1024 values", WaveText(1024, ramp), Outcome::kLoaded, {0, 1, 2, 3}, 1023},
      {"65536 values", WaveText(65536, ramp), Outcome::kLoaded, {0, 1, 2}, 65535},
      {"values over lines", "1,2\n3 4", Outcome::kLoaded, {1, 2, 3, 4}, 3},
      {"tabs, CR LF, empty fields", "\t5,,6 ,\r\n\r\n-7\t, 2147483647 ,\n", Outcome::kLoaded,
       {5, 6, -7, 2147483647}, 3},
      {"int32 minimum", "-2147483648 0", Outcome::kLoaded, {-2147483648, 0}, 1},
      {"three values", "1,2,3", Outcome::kInvalid, {}},
      {"1000 values", WaveText(1000, ramp), Outcome::kInvalid, {}},
      {"one value", "4095", Outcome::kInvalid, {}},
      {"65537 values", WaveText(65537, ramp), Outcome::kInvalid, {}},
      {"a fraction", "1,2.5", Outcome::kInvalid, {}},
      {"a sign alone", "1,-", Outcome::kInvalid, {}},
      {"a plus sign", "1,+2", Outcome::kInvalid, {}},
      {"letters", "1,abc", Outcome::kInvalid, {}},
      {"a semicolon", "1;2", Outcome::kInvalid, {}},
      {"beyond int32", "1,2147483648", Outcome::kInvalid, {}},
      {"longer than any value", "1,000000000001", Outcome::kInvalid, {}},
      {"as long as the longest file", "0,4095" + std::string(kLongest - 6, ' '),
       Outcome::kLoaded, {0, 4095}, 1},
      {"one byte longer than the longest file", "0,4095" + std::string(kLongest - 5, ' '),
       Outcome::kInvalid, {}},
      {"an empty file", "", Outcome::kEmpty, {}},
      {"separators only", " ,\r\n,", Outcome::kEmpty, {}},
  };
}

// Each file read as a configuration's reload (the slot's own name) and as the Load
// button's pick (the dialog). A refused pick leaves the slot as it was; a reload of a
// file of the wrong count leaves the slot zeroed.
TEST(WaveformLoad, ReaderTable) {
  for (const Case& c : ReaderCases()) {
    for (const bool dialog : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dialog ? ", from the dialog" : ", by the slot's name"));
      FilesCore app;
      WriteText(app.wfm / "WAVE.WFM", c.text);
      WaveformSlot& slot = app.state.slot(2);
      slot.points.assign(slot.points.size(), kOld);
      slot.lastIndex = kOldLastIndex;
      slot.fileName = PadName(dialog ? "OLD.WFM" : "WAVE.WFM");
      if (dialog) app.ui.files.push_back((app.wfm / "WAVE.WFM").string());

      const wavorin::WaveformLoad result =
          wavorin::LoadWaveformFile(app.state, app.ui, app.root.path(), 2, dialog);

      EXPECT_FALSE(slot.changed) << "the flag is the caller's";
      const bool kept = dialog || c.outcome == Outcome::kEmpty;  // the slot as it was
      switch (c.outcome) {
        case Outcome::kLoaded: {
          EXPECT_EQ(result, wavorin::WaveformLoad::kLoaded);
          EXPECT_TRUE(app.ui.messages.empty());
          EXPECT_EQ(slot.fileName, "WAVE.WFM    ");
          EXPECT_EQ(slot.lastIndex, c.lastIndex);
          const std::vector<int32_t> first(slot.points.begin(),
                                           slot.points.begin() + std::ptrdiff_t(c.first.size()));
          EXPECT_EQ(first, c.first);
          if (c.lastIndex < 65535) {
            EXPECT_EQ(slot.points[size_t(c.lastIndex) + 1], kOld) << "later points stay";
          }
          break;
        }
        case Outcome::kInvalid:
        case Outcome::kEmpty:
          EXPECT_EQ(result, wavorin::WaveformLoad::kRefused);
          ASSERT_EQ(app.ui.messages.size(), 1u);
          EXPECT_EQ(app.ui.messages[0],
                    c.outcome == Outcome::kInvalid
                        ? std::string("Invalid waveform format!")
                        : "The waveform file " + (app.wfm / "WAVE.WFM").string() +
                              " holds no waveform values.");
          EXPECT_EQ(app.ui.messageTitles[0], "WAVORIN");
          EXPECT_EQ(slot.fileName, dialog ? "OLD.WFM     " : "WAVE.WFM    ");
          EXPECT_EQ(slot.lastIndex, kept ? kOldLastIndex : 65535);
          EXPECT_EQ(std::count(slot.points.begin(), slot.points.end(), kept ? kOld : 0), 65536);
          break;
      }
      EXPECT_EQ(app.state.statusText, "Normal Operation");
      EXPECT_FALSE(app.state.progress.visible);
    }
  }
}

TEST(WaveformLoad, AFileThatCannotBeOpenedKeepsThePointsAndTheName) {
  FilesCore app;
  std::filesystem::create_directory(app.wfm / "ADIR.WFM");
  for (const char* name : {"MISSING.WFM", "ADIR.WFM"}) {
    for (const bool dialog : {false, true}) {
      SCOPED_TRACE(std::string(name) + (dialog ? ", from the dialog" : ", by the slot's name"));
      app.ui.messages.clear();
      WaveformSlot& slot = app.state.slot(1);
      slot.points.assign(slot.points.size(), kOld);
      slot.lastIndex = kOldLastIndex;
      slot.fileName = PadName(dialog ? "OLD.WFM" : name);
      if (dialog) app.ui.files.push_back((app.wfm / name).string());
      EXPECT_EQ(wavorin::LoadWaveformFile(app.state, app.ui, app.root.path(), 1, dialog),
                wavorin::WaveformLoad::kRefused);
      ASSERT_EQ(app.ui.messages.size(), 1u);
      EXPECT_EQ(app.ui.messages[0],
                "Could not read the waveform file " + (app.wfm / name).string() + ".");
      EXPECT_EQ(slot.fileName, PadName(dialog ? "OLD.WFM" : name));
      EXPECT_EQ(slot.lastIndex, kOldLastIndex);
      EXPECT_EQ(slot.points[0], kOld);
    }
  }
}

#ifdef WAVORIN_TEST_SANITIZED
int64_t heapHeld = 0;  // since the hooks were installed, in the child only
int64_t heapBound = 0;

void CountAllocation(const volatile void*, size_t size) {
  heapHeld += int64_t(size);
  if (heapHeld > heapBound) ::_exit(4);
}
void CountFree(const volatile void* p) { heapHeld -= int64_t(__sanitizer_get_allocated_size(p)); }
#endif

// In the child: lets its memory grow by `bytes` at most from now on.
bool BoundMemoryGrowth(size_t bytes) {
#ifdef WAVORIN_TEST_SANITIZED
  heapBound = int64_t(bytes);
  return __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountFree) != 0;
#else
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  statm >> pages;
  const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(bytes);
  const rlimit bound{limit, limit};
  return pages != 0 && ::setrlimit(RLIMIT_AS, &bound) == 0;
#endif
}

// The messages of a load of `name` by slot 1's name in a child whose memory may grow by
// 16 MiB, or how the child ended.
std::string LoadInBoundedMemory(FilesCore& app, const char* name) {
  app.state.slot(1).fileName = PadName(name);
  return wavorin_test::InChild([&app] {
    if (!BoundMemoryGrowth(size_t(16) << 20)) return std::string("[no bound]");
    wavorin::LoadWaveformFile(app.state, app.ui, app.root.path(), 1, false);
    std::string shown;
    for (const std::string& m : app.ui.messages) shown += m;
    return shown;
  });
}

// A token longer than any value ends the read at once: a 20 MB run of digits. A file
// that never ends (a link to /dev/zero) is no regular file and is not read at all.
TEST(WaveformLoad, ATokenThatNeverEndsIsRefusedInBoundedMemory) {
  FilesCore app;
  {
    std::ofstream out(app.wfm / "DIGITS.WFM", std::ios::binary);
    const std::string digits(1 << 20, '7');
    for (int mb = 0; mb < 20; ++mb) out << digits;
  }
  std::filesystem::create_symlink("/dev/zero", app.wfm / "ZERO.WFM");
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"DIGITS.WFM", "Invalid waveform format!"},
      {"ZERO.WFM", "Could not read the waveform file " + (app.wfm / "ZERO.WFM").string() + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadInBoundedMemory(app, c.name), c.message);
  }
}

// A FIFO (no writer ever opens it) picked in the dialog or named by the slot is refused
// at once with the message for a file that cannot be read; the slot keeps its points
// and its name.
TEST(WaveformLoad, AFifoIsRefusedAtOnceAndKeepsTheSlot) {
  FilesCore app;
  const std::filesystem::path fifo = app.wfm / "PIPE.WFM";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  for (const bool dialog : {false, true}) {
    SCOPED_TRACE(dialog ? "from the dialog" : "by the slot's name");
    WaveformSlot& slot = app.state.slot(2);
    slot.points.assign(slot.points.size(), kOld);
    slot.lastIndex = kOldLastIndex;
    slot.fileName = PadName(dialog ? "OLD.WFM" : "PIPE.WFM");
    if (dialog) app.ui.files.push_back(fifo.string());
    const std::string seen = wavorin_test::InChildWithin(1, [&app, dialog] {
      const bool refused = wavorin::LoadWaveformFile(app.state, app.ui, app.root.path(), 2, dialog) ==
                           wavorin::WaveformLoad::kRefused;
      const WaveformSlot& after = app.state.slot(2);
      std::string shown = refused ? "refused: " : "not refused: ";
      for (const std::string& m : app.ui.messages) shown += m + " ";
      const bool kept = after.lastIndex == kOldLastIndex &&
                        std::count(after.points.begin(), after.points.end(), kOld) == 65536;
      return shown + after.fileName + (kept ? " kept" : " changed");
    });
    EXPECT_EQ(seen, "refused: Could not read the waveform file " + fifo.string() + ". " +
                        PadName(dialog ? "OLD.WFM" : "PIPE.WFM") + " kept");
    app.ui.files.clear();
  }
}

TEST(WaveformLoad, AFullFileShowsEveryPercentOnceUpTo100) {
  FilesCore app;
  WriteText(app.wfm / "FULL.WFM", WaveText(65536, [](size_t k) { return k & 4095; }));
  app.state.slot(3).fileName = PadName("FULL.WFM");
  wavorin::LoadWaveformFile(app.state, app.ui, app.root.path(), 3, false);
  std::vector<int> expected;
  for (int p = 0; p <= 100; ++p) expected.push_back(p);
  expected.push_back(-1);
  EXPECT_EQ(app.ui.progress, expected);
  EXPECT_EQ(app.state.slot(3).points[65535], 4095);
  EXPECT_EQ(app.ui.busyPointer, (std::vector<bool>{true, false}));
}

TEST(WaveformLoad, TheDialogPicksAFileAnywhereAndTheSlotKeepsItsBareName) {
  FilesCore app;
  const std::filesystem::path elsewhere = app.root.path() / "SQUARE_WAVE_LONG.wfm";
  WriteText(elsewhere, "0 4095");
  app.ui.files.push_back(elsewhere.string());
  wavorin::LoadWaveformFile(app.state, app.ui, app.root.path(), 1, true);

  ASSERT_EQ(app.ui.openDialogs.size(), 1u);
  const wavorin::FileDialog& d = app.ui.openDialogs[0];
  EXPECT_EQ(d.title, "Open WaveForm");
  EXPECT_EQ(d.filter, "WaveForm (*.wfm)|*.wfm");
  EXPECT_EQ(d.defaultSuffix, "wfm");
  EXPECT_EQ(d.startFolder, app.wfm.string());
  EXPECT_FALSE(d.confirmOverwrite);
  EXPECT_EQ(app.state.slot(1).fileName, "SQUARE_WAVE_");
  EXPECT_EQ(app.state.slot(1).lastIndex, 1);
  EXPECT_EQ(app.state.slot(1).points[1], 4095);
}

TEST(WaveformLoad, ACancelledDialogReadsNothing) {
  FilesCore app;
  app.state.slot(1).fileName = PadName("OLD.WFM");
  app.state.slot(1).points[0] = kOld;
  EXPECT_EQ(wavorin::LoadWaveformFile(app.state, app.ui, app.root.path(), 1, true),
            wavorin::WaveformLoad::kCancelled);
  EXPECT_EQ(app.state.slot(1).fileName, "OLD.WFM     ");
  EXPECT_EQ(app.state.slot(1).points[0], kOld);
  EXPECT_TRUE(app.ui.messages.empty());
  EXPECT_TRUE(app.ui.busyPointer.empty());
  EXPECT_EQ(app.state.statusText, "Normal Operation");
}

}  // namespace
