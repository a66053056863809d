// Configuration files: the byte image of the defaults against a fixture made apart
// from the code, a full round trip, the open's reloads and reactions, the save rules,
// the whole-file check before an open, the all-or-nothing save and the read-only file
// it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/core/config_codec.h"
#include "app/core/defaults.h"
#include "app/core/names.h"
#include "tests/app/core/child_process.h"
#include "tests/app/core/files_fixture.h"
#include "tests/app/core/state_diff.h"
#include "tests/fixtures/file_nodes.h"

namespace {

using wavorin::AppState;
using wavorin::Check;
using wavorin::Group;
using wavorin::List;
using wavorin::PadName;
using wavorin_test::ExpectSameState;
using wavorin_test::FilesCore;
using wavorin_test::ReadBytes;
using wavorin_test::WaveText;
using wavorin_test::WriteBytes;
using wavorin_test::WriteText;

const std::vector<int> kConfigProgress = {0, 10, 20, 30, 40, 50, 60, 70, 90, 100};

TEST(ConfigSave, DefaultsEqualTheGoldenImage) {
  FilesCore app;
  app.state.configurationName = PadName("DEFAULT.CFG");
  app.core.files.SaveConfiguration(false);

  const std::vector<uint8_t> saved = ReadBytes(app.cfg / "DEFAULT.CFG");
  ASSERT_EQ(saved.size(), 914u);
  EXPECT_EQ(saved, wavorin_test::GoldenDefaults());
  const std::vector<uint8_t> item6(saved.begin() + 20, saved.begin() + 24);
  const std::vector<uint8_t> item7(saved.begin() + 24, saved.begin() + 28);
  const std::vector<uint8_t> item14(saved.begin() + 88, saved.begin() + 92);
  EXPECT_EQ(item6, (std::vector<uint8_t>{0x0B, 0x00, 0x00, 0x00}));
  EXPECT_EQ(item7, (std::vector<uint8_t>{0x0B, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(item14, (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00}));

  std::vector<int> progress = kConfigProgress;
  progress.push_back(-1);
  EXPECT_EQ(app.ui.progress, progress);
  EXPECT_EQ(app.state.windowCaption, "Velmora Tessaline - DEFAULT.CFG ");
  EXPECT_EQ(app.state.statusText, "Normal Operation");
  EXPECT_EQ(app.ui.busyPointer, (std::vector<bool>{true, false}));
  EXPECT_TRUE(app.ui.saveDialogs.empty());
  EXPECT_TRUE(app.ui.messages.empty());
}

// Every option group on another member than its default, user shapes with waveform
// files, 8-character captions and values a reaction would not rewrite.
void MakeEverythingDifferent(FilesCore& app) {
  AppState& s = app.state;
  wavorin::MainController& m = app.main;
  WriteText(app.wfm / "PMWAVE.WFM", "1,2\n3 4\n");
  WriteText(app.wfm / "AMWAVE.WFM", WaveText(1024, [](size_t k) { return k * 4; }));
  s.slot(1).fileName = PadName("PMWAVE.WFM");
  s.slot(3).fileName = PadName("AMWAVE.WFM");
  for (int k = 0; k < 4; ++k) s.slot(1).points[size_t(k)] = k + 1;
  s.slot(1).lastIndex = 3;
  for (int k = 0; k < 1024; ++k) s.slot(3).points[size_t(k)] = k * 4;
  s.slot(3).lastIndex = 1023;

  wavorin::ModuleValues& v = s.values;
  v.pmDeviationRad = 250.5;
  v.pmRateKHz = 55.25;
  v.pmSensRadPerVolt = -300.125;
  v.fmDeviationMHz = 75.5;
  v.fmRateKHz = 500.1234;
  v.fmSensMHzPerVolt = -80.25;
  v.amDepthPercent = 33;
  v.amDepthDB = 12.5;
  v.amRateKHz = 42.75;
  v.amSensPercentPerVolt = 64;
  v.amSensDBPerVolt = 7.5;
  v.pulsePeriodMs = 0.4;
  v.pulsePRFkHz = 2.5;
  v.pulseWidthMs = {0.001, 0.02, 0.3, 4};
  v.pulseDelayMs = {0, 0.5, 6, 70};

  m.ChooseOption(Group::kScan, 0);
  m.ChooseOption(Group::kExtPulsePolarity, 1);
  m.ChooseOption(Group::kPulse, 0);
  m.ChooseOption(Group::kIntPulsePer, 0);
  m.ChooseOption(Group::kIntPulseClock, 1);
  m.ChooseOption(Group::kIntPulsePolarity, 1);
  m.ChooseListItem(List::kIntPulseTrigger, 3);  // Triggered: the edge is offered
  m.ChooseOption(Group::kIntPulseTrigEdg, 1);
  m.ChooseListItem(List::kIntPulseMode, 2);
  m.ChooseOption(Group::kFMPM, 2);
  m.ChooseOption(Group::kIntPMMode, 1);
  m.ChooseOption(Group::kExtPMMode, 1);
  m.ChooseOption(Group::kIntFMMode, 3);
  m.ChooseOption(Group::kExtFMMode, 3);
  m.ChooseOption(Group::kAM, 0);
  m.ChooseOption(Group::kIntAMMode, 1);
  m.ChooseOption(Group::kExtAMMode, 1);
  m.ChooseListItem(List::kWaveList1, wavorin::kUserDefinedWave);
  m.ChooseListItem(List::kWaveList2, 3);
  m.ChooseListItem(List::kWaveList3, wavorin::kUserDefinedWave);
  m.ChooseCheck(Check::kRandomWfm1, true);
  m.ChooseCheck(Check::kRandomWfm3, true);
  m.ChooseCheck(Check::kSynchRnd, true);  // ticks Synch too

  s.captions.fmRate = "500.1234";
  s.captions.pmDev = "250.5000";
  s.widthDelay.widthCaption = {"1.000000", "20.00000", "300.0000", "4.000000"};
  s.widthDelay.widthUnit = {"us", "us", "us", "ms"};
  s.widthDelay.delayCaption = {"0.000000", "500.0000", "6.000000", "70.00000"};
  s.widthDelay.delayUnit = {"us", "us", "ms", "ms"};
}

TEST(ConfigRoundTrip, EverySettingReopensEqual) {
  FilesCore app;
  MakeEverythingDifferent(app);
  ASSERT_TRUE(app.state.check(Check::kSynch).checked);
  ASSERT_TRUE(app.state.check(Check::kSynch).enabled);
  ASSERT_EQ(app.state.userWaveItem[0], "User - PMWAVE.WFM  ");
  app.ui.files.push_back((app.cfg / "ROUND.CFG").string());
  app.core.files.SaveConfiguration(true);
  ASSERT_TRUE(app.ui.messages.empty());
  const std::vector<uint8_t> image = ReadBytes(app.cfg / "ROUND.CFG");
  ASSERT_EQ(image.size(), 914u);
  // Item 58, the FM rate caption: its 8 characters and four blanks.
  EXPECT_EQ(std::string(image.begin() + 334, image.begin() + 346), "500.1234    ");
  const AppState saved = app.state;

  // Everything back to the defaults and the points forgotten.
  wavorin::NewConfiguration(app.state, app.main);
  for (wavorin::WaveformSlot& slot : app.state.slots) {
    slot.points.assign(slot.points.size(), 0);
    slot.lastIndex = 0;
    slot.changed = false;
  }
  app.state.sendEnabled = false;
  app.ui.shown.clear();
  app.ui.progress.clear();

  app.ui.files.push_back((app.cfg / "ROUND.CFG").string());
  app.core.files.OpenConfiguration(true);

  AppState expected = saved;
  expected.sendEnabled = true;
  // The trigger list is not kept in the file; New leaves it on Free Run.
  expected.list(List::kIntPulseTrigger) = 0;
  EXPECT_FALSE(app.state.progress.visible);
  expected.progress.percent = app.state.progress.percent;
  ExpectSameState(expected, app.state);
  EXPECT_TRUE(app.ui.messages.empty());
  EXPECT_TRUE(app.ui.shown.empty()) << "no waveform window opens during an open";
  // The file's steps, then the two waveform loads, each hiding the panel at its end.
  EXPECT_EQ(app.ui.progress,
            (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 90, 100, 0, -1, 0, 1, -1, -1}));
}

TEST(ConfigOpen, ReloadsOnlyNamesThatCount) {
  struct Case {
    const char* name;
    bool reloaded;
  };
  for (const Case c : {Case{"fmwave.wfm", false}, Case{"FMWAVE.WFM", true}}) {
    FilesCore app;
    WriteText(app.wfm / "fmwave.wfm", "7,8");
    WriteText(app.wfm / "FMWAVE.WFM", "5,6");
    app.state.slot(2).fileName = PadName(c.name);
    app.state.configurationName = PadName("WAVES.CFG");
    app.core.files.SaveConfiguration(false);
    app.state.slot(2).points[0] = 99;
    app.state.slot(2).lastIndex = 0;
    app.state.slot(2).changed = false;

    app.ui.files.push_back((app.cfg / "WAVES.CFG").string());
    app.core.files.OpenConfiguration(true);
    const wavorin::WaveformSlot& slot = app.state.slot(2);
    EXPECT_EQ(slot.fileName, PadName(c.name));
    if (c.reloaded) {
      EXPECT_EQ(app.state.userWaveItem[1], "User - FMWAVE.WFM  ");
      EXPECT_TRUE(slot.changed);
      EXPECT_EQ(slot.points[0], 5);
      EXPECT_EQ(slot.lastIndex, 1);
    } else {
      EXPECT_EQ(app.state.userWaveItem[1], "User Defined Wave");
      EXPECT_FALSE(slot.changed);
      EXPECT_EQ(slot.points[0], 99);
      EXPECT_EQ(slot.lastIndex, 0);
    }
    EXPECT_TRUE(app.ui.messages.empty()) << c.name;
  }
}

TEST(ConfigOpen, AMissingWaveformStillMarksAndNamesTheSlot) {
  FilesCore app;
  app.state.slot(1).fileName = PadName("GONE.WFM");
  app.state.configurationName = PadName("GONE.CFG");
  app.core.files.SaveConfiguration(false);
  app.state.slot(1).points[0] = 42;

  app.ui.files.push_back((app.cfg / "GONE.CFG").string());
  app.core.files.OpenConfiguration(true);
  EXPECT_EQ(app.state.slot(1).points[0], 42);
  EXPECT_TRUE(app.state.slot(1).changed);
  EXPECT_EQ(app.state.userWaveItem[0], "User - GONE.WFM    ");
  ASSERT_EQ(app.ui.messages.size(), 1u);
  EXPECT_NE(app.ui.messages[0].find((app.wfm / "GONE.WFM").string()), std::string::npos);
  EXPECT_EQ(app.state.windowCaption, "Velmora Tessaline - GONE.CFG    ");
}

// Item 44 (the PM shape) at the user-defined position offers random access at once, so
// the tick of item 129 lands on an enabled box.
TEST(ConfigOpen, AUserShapeEnablesRandomAccessBeforeItsTick) {
  FilesCore app;
  std::vector<uint8_t> image = wavorin_test::GoldenDefaults();
  image[246] = 7;                    // item 44: WaveList(1) position 7
  image[904] = image[905] = 0xFF;    // item 129: RandomWfm(1) ticked
  app.state.uiReady = false;
  bool seenAt30 = false;
  wavorin::ApplyConfiguration(image, app.state, app.main, [&](int percent) {
    if (percent != 30) return;  // just after item 45
    seenAt30 = true;
    EXPECT_TRUE(app.state.check(Check::kRandomWfm1).enabled);
    EXPECT_FALSE(app.state.check(Check::kRandomWfm1).checked);
  });
  EXPECT_TRUE(seenAt30);
  EXPECT_TRUE(app.state.check(Check::kRandomWfm1).enabled);
  EXPECT_TRUE(app.state.check(Check::kRandomWfm1).checked);
  EXPECT_TRUE(app.ui.shown.empty());
}

TEST(ConfigOpen, WithoutDialogReadsTheHeldNameFromTheDataRoot) {
  FilesCore app;
  std::vector<uint8_t> image = wavorin_test::GoldenDefaults();
  image[2] = image[3] = 0xFF;  // item 1: scan on
  image[6] = image[7] = 0;     // item 2
  WriteBytes(app.root.path() / "START.CFG", image);
  app.state.configurationName = PadName("START.CFG");
  app.core.files.OpenConfiguration(false);
  EXPECT_TRUE(app.ui.openDialogs.empty());
  EXPECT_TRUE(app.state.selected(Group::kScan, 0));
  EXPECT_EQ(app.state.windowCaption, "Velmora Tessaline - START.CFG   ");
  EXPECT_TRUE(app.state.uiReady);
}

TEST(ConfigDialogs, CancelChangesNothing) {
  FilesCore app;
  app.main.ChooseOption(Group::kAM, 0);
  app.state.configurationName = PadName("KEEP.CFG");
  const AppState before = app.state;

  app.core.files.OpenConfiguration(true);
  app.core.files.SaveConfiguration(true);
  ExpectSameState(before, app.state);
  EXPECT_TRUE(app.ui.messages.empty());
  EXPECT_TRUE(std::filesystem::is_empty(app.cfg));
  ASSERT_EQ(app.ui.openDialogs.size(), 1u);
  const wavorin::FileDialog& open = app.ui.openDialogs[0];
  EXPECT_EQ(open.title, "Open Configuration");
  EXPECT_EQ(open.filter, "Configuration (*.cfg)|*.cfg");
  EXPECT_EQ(open.defaultSuffix, "cfg");
  EXPECT_EQ(open.startFolder, app.cfg.string());
  EXPECT_FALSE(open.confirmOverwrite);
}

TEST(ConfigSave, TheDialogShowsWhenNoNameIsHeldOrOnSaveAs) {
  struct Case {
    const char* held;
    bool saveAs;
    bool dialog;
    const char* initialName;
  };
  const Case cases[] = {
      {"", false, true, ""},
      {"", true, true, ""},
      {"lower.cfg", false, true, ""},  // a small letter is no name
      {"HELD.CFG", true, true, "HELD.CFG"},
      {"HELD.CFG", false, false, nullptr},
  };
  for (const Case& c : cases) {
    FilesCore app;
    app.state.configurationName = PadName(c.held);
    app.ui.files.push_back((app.cfg / "CHOSEN.CFG").string());
    app.core.files.SaveConfiguration(c.saveAs);
    SCOPED_TRACE(std::string(c.held) + (c.saveAs ? " save as" : " save"));
    ASSERT_EQ(app.ui.saveDialogs.size(), c.dialog ? 1u : 0u);
    if (c.dialog) {
      const wavorin::FileDialog& d = app.ui.saveDialogs[0];
      EXPECT_EQ(d.title, "Save Configuration");
      EXPECT_EQ(d.filter, "Configuration (*.cfg)|*.cfg");
      EXPECT_EQ(d.defaultSuffix, "cfg");
      EXPECT_EQ(d.startFolder, app.cfg.string());
      EXPECT_EQ(d.initialName, c.initialName);
      EXPECT_TRUE(d.confirmOverwrite);
      EXPECT_EQ(app.state.configurationName, "CHOSEN.CFG  ");
      EXPECT_TRUE(std::filesystem::exists(app.cfg / "CHOSEN.CFG"));
    } else {
      EXPECT_TRUE(std::filesystem::exists(app.cfg / "HELD.CFG"));
    }
  }
}

TEST(ConfigSave, ALongFileNameIsWrittenWholeButHeldAsTwelveBytes) {
  FilesCore app;
  const std::filesystem::path chosen = app.root.path() / "ELSEWHERE_LONG_NAME.cfg";
  app.ui.files.push_back(chosen.string());
  app.core.files.SaveConfiguration(true);
  EXPECT_EQ(ReadBytes(chosen).size(), 914u);
  EXPECT_EQ(app.state.configurationName, "ELSEWHERE_LO");
  // A later save without the dialog goes to cfg/ under the shortened name.
  app.core.files.SaveConfiguration(false);
  EXPECT_EQ(ReadBytes(app.cfg / "ELSEWHERE_LO").size(), 914u);
}

// Each malformed file gets one message naming it and the first bad item; nothing
// changes and the next operator action still opens windows.
void PutDouble(std::vector<uint8_t>& b, size_t itemOffset, double v) { std::memcpy(&b[itemOffset + 2], &v, 8); }

TEST(ConfigOpen, AMalformedFileIsRefusedWhole) {
  struct Case {
    const char* what;
    int item;
    void (*spoil)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"short file", 131, [](std::vector<uint8_t>& b) { b.resize(913); }},
      {"empty file", 1, [](std::vector<uint8_t>& b) { b.clear(); }},
      {"bad tag", 7, [](std::vector<uint8_t>& b) { b[24] = 2; }},
      {"double with a Boolean tag", 10, [](std::vector<uint8_t>& b) { b[44] = 11; }},
      {"caption without a blank", 9,
       [](std::vector<uint8_t>& b) { std::memcpy(&b[32], "PeriodPeriod", 12); }},
      {"shape position 8", 44, [](std::vector<uint8_t>& b) { b[246] = 8; }},
      {"pulse mode position 4", 14, [](std::vector<uint8_t>& b) { b[90] = 4; }},
      {"negative position", 65, [](std::vector<uint8_t>& b) { b[380] = b[381] = 0xFF; }},
      {"NaN", 36,
       [](std::vector<uint8_t>& b) {
         const double nan = std::numeric_limits<double>::quiet_NaN();
         std::memcpy(&b[178], &nan, 8);
       }},
      {"infinity", 124,  // pulse 4's delay
       [](std::vector<uint8_t>& b) {
         const double inf = std::numeric_limits<double>::infinity();
         std::memcpy(&b[862], &inf, 8);
       }},
      {"AM depth in dB far below its range", 82, [](std::vector<uint8_t>& b) { PutDouble(b, 466, -1e10); }},
      {"AM depth in percent above 100", 81, [](std::vector<uint8_t>& b) { PutDouble(b, 456, 101); }},
      {"PM deviation of 0", 36, [](std::vector<uint8_t>& b) { PutDouble(b, 176, 0); }},
      {"FM sensitivity beyond any mode's", 67, [](std::vector<uint8_t>& b) { PutDouble(b, 386, -100.01); }},
      {"AM rate above the sine's 1000 kHz", 85, [](std::vector<uint8_t>& b) { PutDouble(b, 500, 1000.01); }},
      {"PRF above 4000 kHz", 11, [](std::vector<uint8_t>& b) { PutDouble(b, 54, 4010); }},
      {"negative pulse 3 delay", 118, [](std::vector<uint8_t>& b) { PutDouble(b, 792, -0.001); }},
      {"name with '/'", 43, [](std::vector<uint8_t>& b) { std::memcpy(&b[232], "../x", 4); }},
      {"name with NUL", 90, [](std::vector<uint8_t>& b) { b[537] = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilesCore app;
    std::vector<uint8_t> image = wavorin_test::GoldenDefaults();
    c.spoil(image);
    const std::filesystem::path file = app.cfg / "BAD.CFG";
    WriteBytes(file, image);
    const AppState before = app.state;

    app.ui.files.push_back(file.string());
    app.core.files.OpenConfiguration(true);
    ExpectSameState(before, app.state);
    EXPECT_EQ(ReadBytes(file), image);
    ASSERT_EQ(app.ui.messages.size(), 1u);
    EXPECT_NE(app.ui.messages[0].find(file.string()), std::string::npos) << app.ui.messages[0];
    EXPECT_NE(app.ui.messages[0].find("item " + std::to_string(c.item) + "."), std::string::npos)
        << app.ui.messages[0];
    EXPECT_EQ(app.ui.messageTitles[0], "WAVORIN");
  }
}

// Values at the ends of what some mode's entry box allows open, whatever mode the file
// selects: a value is kept while its mode changes. So do the PRF and period that the
// other's entry computes, and the values Cancel leaves (the shown text taken back).
TEST(ConfigOpen, ValuesAnEntryCanLeaveAreTaken) {
  struct Case {
    const char* what;
    size_t offset;
    double value;
  };
  const Case cases[] = {
      {"AM depth 25 dB", 466, 25},
      {"AM depth 0 %", 456, 0},
      {"PM deviation 500 rad (Wide)", 176, 500},
      {"PM sensitivity -500 rad/V", 252, -500},
      {"FM deviation 100 MHz (Unlocked Wide)", 302, 100},
      {"AM rate 1000 kHz (sine)", 500, 1000},
      {"PRF 0.0006 kHz (10 MHz)", 54, 0.0006},
      {"period from the lowest PRF", 44, 1 / 0.0006},
      {"PRF from the longest period", 54, 1 / 1666.666666},
      {"period 1666.666667 ms: Cancel on the period from the lowest PRF", 44, 1666.666667},
      {"PRF from that period", 54, 1 / 1666.666667},
      {"pulse 1 width 0.000025 ms (40 MHz)", 622, 0.000025},
      {"pulse 4 delay 1666.666666 ms (10 MHz)", 860, 1666.666666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = wavorin_test::GoldenDefaults();
    PutDouble(image, c.offset, c.value);
    EXPECT_EQ(wavorin::FirstBadItem(image), 0);
  }
}

// Open, save and open again over every configuration the fuzz corpus holds: a file that
// opens is saved so that it opens again to the same state and saves to the same bytes.
TEST(ConfigRoundTrip, EveryCorpusFileThatOpensReopensTheSame) {
  const std::filesystem::path corpus = std::filesystem::path(VLTQ_FUZZ_INPUTS) / "config_file";
  int files = 0;
  int opened = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    FilesCore app;
    const std::filesystem::path file = app.cfg / "CORPUS.CFG";
    std::filesystem::copy_file(entry.path(), file);
    const auto open = [&] {
      app.ui.messages.clear();
      app.ui.files.push_back(file.string());
      app.core.files.OpenConfiguration(true);
      for (const std::string& m : app.ui.messages)
        if (m.find("is not valid") != std::string::npos) return false;
      return true;
    };
    if (!open()) continue;
    ++opened;
    app.core.files.SaveConfiguration(false);
    const std::vector<uint8_t> saved = ReadBytes(file);
    AppState first = app.state;
    ASSERT_TRUE(open()) << app.ui.messages[0];
    first.progress = app.state.progress;  // the panel's last step, not a setting
    ExpectSameState(first, app.state);
    app.core.files.SaveConfiguration(false);
    EXPECT_EQ(ReadBytes(file), saved);
  }
  EXPECT_GT(files, 0) << "no corpus at " << corpus;
  EXPECT_GT(opened, 0) << "no corpus file opens";
}

TEST(ConfigOpen, LaterBytesAreIgnored) {
  FilesCore app;
  std::vector<uint8_t> image = wavorin_test::GoldenDefaults();
  image.resize(1000, 0xAB);
  WriteBytes(app.cfg / "LONG.CFG", image);
  app.ui.files.push_back((app.cfg / "LONG.CFG").string());
  app.core.files.OpenConfiguration(true);
  EXPECT_TRUE(app.ui.messages.empty());
  EXPECT_EQ(app.state.configurationName, "LONG.CFG    ");
}

TEST(ConfigOpen, AFileThatCannotBeReadGetsAMessage) {
  FilesCore app;
  for (const std::filesystem::path& file : {app.cfg / "NONE.CFG", app.cfg}) {
    app.ui.messages.clear();
    const AppState before = app.state;
    app.ui.files.push_back(file.string());
    app.core.files.OpenConfiguration(true);
    ExpectSameState(before, app.state);
    ASSERT_EQ(app.ui.messages.size(), 1u);
    EXPECT_EQ(app.ui.messages[0], "Could not read the configuration file " + file.string() + ".");
  }
}

TEST(ConfigSave, AFailedWriteLeavesTheOldFile) {
  FilesCore app;
  const std::filesystem::path target = app.cfg / "KEEP.CFG";
  WriteText(target, "the old configuration");
  app.state.configurationName = PadName("KEEP.CFG");
  app.state.windowCaption = "Velmora Tessaline - OTHER.CFG   ";
  int writes = 0;
  app.core.files.SetWriteStep([&writes](int fd, std::span<const uint8_t> bytes) {
    ++writes;
    wavorin::WriteAll(fd, bytes.first(100));  // a disk that fills up part way
    return false;
  });
  app.core.files.SaveConfiguration(false);

  EXPECT_EQ(writes, 1);
  EXPECT_EQ(wavorin_test::ReadBytes(target),
            std::vector<uint8_t>(std::string_view("the old configuration").begin(),
                                 std::string_view("the old configuration").end()));
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(app.cfg)) left.push_back(entry);
  EXPECT_EQ(left, std::vector<std::filesystem::path>{target}) << "no temporary file stays";
  ASSERT_EQ(app.ui.messages.size(), 1u);
  EXPECT_EQ(app.ui.messages[0], "Could not save the configuration file " + target.string() + ".");
  EXPECT_EQ(app.state.windowCaption, "Velmora Tessaline - OTHER.CFG   ");
  EXPECT_EQ(app.state.statusText, "Normal Operation");
  EXPECT_FALSE(app.state.progress.visible);
}

// Without cfg/ no save asks for a name or writes anywhere: not under the name held, and
// not where a dialog would have opened instead.
TEST(ConfigSave, AMissingCfgFolderGivesTheMessage) {
  const std::string missingFolder = "Could not save the configuration file: the folder ";
  struct SaveCase {
    const char* what;
    const char* name;
    bool saveAs;
    const char* message;  // after the data root; "" for the folder's message
  } cases[] = {
      {"Save with a name", "NEW.CFG", false, "cfg/NEW.CFG"},
      {"Save As with a name", "NEW.CFG", true, "cfg/NEW.CFG"},
      {"Save without a name", "", false, ""},
      {"Save As without a name", "", true, ""},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    FilesCore app;
    std::filesystem::remove(app.cfg);
    app.state.configurationName = PadName(c.name);
    app.ui.files.push_back((app.root.path() / "cfg").string());  // the dialog must not be asked
    app.core.files.SaveConfiguration(c.saveAs);
    EXPECT_TRUE(app.ui.saveDialogs.empty());
    ASSERT_EQ(app.ui.messages.size(), 1u);
    EXPECT_EQ(app.ui.messages[0],
              *c.message ? "Could not save the configuration file " + (app.root.path() / c.message).string() + "."
                         : missingFolder + app.cfg.string() + " does not exist.");
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(app.root.path()))
      if (!entry.is_directory()) written.push_back(entry.path());
    EXPECT_EQ(written, std::vector<std::filesystem::path>{}) << "nothing written anywhere";
    EXPECT_EQ(app.state.windowCaption, "Velmora Tessaline");
    EXPECT_EQ(app.state.configurationName, PadName(c.name));
    EXPECT_EQ(app.state.statusText, "Normal Operation");
  }
}

TEST(ConfigSave, ReplacingAFileKeepsItsPermissions) {
  FilesCore app;
  const std::filesystem::path target = app.cfg / "PRIV.CFG";
  WriteText(target, "old");
  std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
  app.state.configurationName = PadName("PRIV.CFG");
  app.core.files.SaveConfiguration(false);
  EXPECT_EQ(ReadBytes(target).size(), 914u);
  EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// As a user who may write cfg/ but has made one of their files read-only: Save on the
// file already open and Save As picking it are both refused with the message and leave it
// as it was; a writable file beside it is still replaced.
TEST(ConfigSave, AReadOnlyFileIsRefusedAndAWritableOneReplaced) {
  const wavorin_test::Unprivileged user = wavorin_test::FindUnprivileged();
  if (!user.available) GTEST_SKIP() << "running as root and no user nobody to become";
  FilesCore app;
  for (const std::filesystem::path& folder : {app.root.path(), app.cfg})
    std::filesystem::permissions(folder, std::filesystem::perms::all);
  const std::filesystem::path readOnly = app.cfg / "MINE.CFG";
  const std::filesystem::path writable = app.cfg / "OTHER.CFG";
  const std::string old = "the user's own configuration";
  const std::string messages = wavorin_test::InChild([&] {
    if (!wavorin_test::BecomeUnprivileged(user)) return std::string("[still privileged]");
    WriteText(readOnly, old);
    WriteText(writable, old);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    app.state.configurationName = PadName("MINE.CFG");
    app.core.files.SaveConfiguration(false);
    app.ui.files.push_back(readOnly.string());
    app.core.files.SaveConfiguration(true);
    app.ui.files.push_back(writable.string());
    app.core.files.SaveConfiguration(true);
    std::string shown;
    for (const std::string& m : app.ui.messages) shown += m + "\n";
    return shown;
  });
  const std::string refused = "Could not save the configuration file " + readOnly.string() + ".\n";
  EXPECT_EQ(messages, refused + refused);
  EXPECT_EQ(ReadBytes(readOnly), std::vector<uint8_t>(old.begin(), old.end()));
  EXPECT_EQ(std::filesystem::status(readOnly).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                std::filesystem::perms::others_read);
  EXPECT_EQ(ReadBytes(writable).size(), 914u);
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(app.cfg)) left.push_back(entry);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::filesystem::path>{readOnly, writable}))
      << "no temporary file stays";
}

// A configuration file that is a symbolic link into another folder stays a link: the
// save replaces the file the link names (through a chain of links too), or makes it when
// the link dangles, and leaves nothing else in either folder.
TEST(ConfigSave, ASaveThroughALinkWritesTheFileItNames) {
  struct Case {
    const char* what;
    const char* named;  // what cfg/LINKED.CFG names; "@" is the other folder
    bool targetExists;
  } cases[] = {
      {"a relative link", "../mine/REAL.CFG", true},
      {"an absolute link", "@/REAL.CFG", true},
      {"a chain of two links", "../mine/HOP.CFG", true},
      {"a dangling link", "../mine/REAL.CFG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilesCore app;
    const std::filesystem::path mine = app.root.path() / "mine";
    std::filesystem::create_directory(mine);
    const std::filesystem::path target = mine / "REAL.CFG";
    if (c.targetExists) WriteText(target, "the old configuration");
    std::string named = c.named;
    if (named[0] == '@') named = mine.string() + named.substr(1);
    const std::filesystem::path link = app.cfg / "LINKED.CFG";
    std::filesystem::create_symlink(named, link);
    std::vector<std::filesystem::path> inMine{target};
    if (named.ends_with("HOP.CFG")) {
      std::filesystem::create_symlink("REAL.CFG", mine / "HOP.CFG");
      inMine.insert(inMine.begin(), mine / "HOP.CFG");
    }
    app.state.configurationName = PadName("LINKED.CFG");
    app.core.files.SaveConfiguration(false);

    EXPECT_TRUE(app.ui.messages.empty());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), named);
    EXPECT_EQ(ReadBytes(target), wavorin_test::GoldenDefaults());
    EXPECT_EQ(wavorin_test::Listing(app.cfg), std::vector<std::filesystem::path>{link});
    EXPECT_EQ(wavorin_test::Listing(mine), inMine);
    EXPECT_EQ(app.state.windowCaption, "Velmora Tessaline - LINKED.CFG  ");
  }
}

// Root (the program run with sudo) saving a user's file leaves it the user's, with its
// group and mode, so the user's next save is not refused; a user who may not give the
// owner (saving root's file in a folder anyone may write) still saves, into the file
// itself, which stays root's.
TEST(ConfigSave, AReplacedFileKeepsItsOwnerWhereTheProcessMayGiveIt) {
  const wavorin_test::Unprivileged user = wavorin_test::FindUnprivileged();
  if (!user.uid) GTEST_SKIP() << "needs root and a user nobody to give the file to";
  FilesCore app;
  for (const std::filesystem::path& folder : {app.root.path(), app.cfg})
    std::filesystem::permissions(folder, std::filesystem::perms::all);
  const std::filesystem::path users = app.cfg / "USER.CFG";
  const std::filesystem::path roots = app.cfg / "ROOT.CFG";
  WriteText(users, "the user's configuration");
  ASSERT_EQ(::chown(users.c_str(), *user.uid, user.gid), 0);
  ASSERT_EQ(::chmod(users.c_str(), 0640), 0);
  WriteText(roots, "root's configuration");
  ASSERT_EQ(::chmod(roots.c_str(), 0666), 0);

  app.state.configurationName = PadName("USER.CFG");
  app.core.files.SaveConfiguration(false);
  EXPECT_TRUE(app.ui.messages.empty());
  struct stat st {};
  ASSERT_EQ(::stat(users.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, *user.uid);
  EXPECT_EQ(st.st_gid, user.gid);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(users), wavorin_test::GoldenDefaults());

  const std::string messages = wavorin_test::InChild([&] {
    if (!wavorin_test::BecomeUnprivileged(user)) return std::string("[still privileged]");
    WriteText(users, "changed by the user");  // still the user's to write
    app.core.files.SaveConfiguration(false);
    app.ui.files.push_back(roots.string());
    app.core.files.SaveConfiguration(true);
    std::string shown;
    for (const std::string& m : app.ui.messages) shown += m + "\n";
    return shown;
  });
  EXPECT_EQ(messages, "");
  EXPECT_EQ(ReadBytes(users), wavorin_test::GoldenDefaults());
  ASSERT_EQ(::stat(users.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, *user.uid);
  EXPECT_EQ(ReadBytes(roots), wavorin_test::GoldenDefaults());
  ASSERT_EQ(::stat(roots.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "written in place, it stays root's";
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(wavorin_test::Listing(app.cfg), (std::vector<std::filesystem::path>{roots, users}));
}

// A Save As that fails (a file the user may not write, a full disk) leaves the
// configuration's name and the caption as they were, so the next Save goes to the file
// the caption shows.
TEST(ConfigSave, AFailedSaveAsKeepsTheNameAndTheCaption) {
  struct Case {
    const char* what;
    bool fullDisk;  // otherwise the file chosen is a folder, which no save can replace
  } cases[] = {{"a file that cannot be written", false}, {"a full disk", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilesCore app;
    app.state.configurationName = PadName("FIRST.CFG");
    app.core.files.SaveConfiguration(false);
    ASSERT_EQ(app.state.windowCaption, "Velmora Tessaline - FIRST.CFG   ");
    const std::filesystem::path refused = app.cfg / "REFUSED.CFG";
    if (c.fullDisk) {
      app.core.files.SetWriteStep([](int, std::span<const uint8_t>) { return false; });
    } else {
      std::filesystem::create_directory(refused);
    }
    app.ui.files.push_back(refused.string());
    app.core.files.SaveConfiguration(true);
    ASSERT_EQ(app.ui.messages.size(), 1u);
    EXPECT_EQ(app.ui.messages[0], "Could not save the configuration file " + refused.string() + ".");
    EXPECT_EQ(app.state.configurationName, "FIRST.CFG   ");
    EXPECT_EQ(app.state.windowCaption, "Velmora Tessaline - FIRST.CFG   ");

    app.core.files.SetWriteStep(wavorin::WriteAll);
    app.main.ChooseOption(Group::kAM, 0);  // a change the next Save writes
    WriteText(app.cfg / "FIRST.CFG", "");
    app.core.files.SaveConfiguration(false);
    EXPECT_EQ(app.ui.messages.size(), 1u);
    EXPECT_EQ(ReadBytes(app.cfg / "FIRST.CFG").size(), 914u);
    EXPECT_EQ(std::filesystem::is_directory(refused), !c.fullDisk);
    EXPECT_EQ(std::filesystem::exists(refused), !c.fullDisk);
  }
}

// A FIFO is no file to read: a configuration file that is one, opened at start-up (by
// the name held) or with the dialog, and a waveform file that is one named by a
// configuration, are refused at once with the message for a file that cannot be read,
// and nothing changes but what a refused file changes anyway.
TEST(ConfigOpen, AFifoIsRefusedAtOnce) {
  FilesCore app;
  ASSERT_EQ(::mkfifo((app.root.path() / "PIPE.CFG").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((app.cfg / "PIPE.CFG").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((app.wfm / "PIPE.WFM").c_str(), 0666), 0);
  app.state.slot(1).fileName = PadName("PIPE.WFM");
  app.state.configurationName = PadName("NAMES.CFG");
  app.core.files.SaveConfiguration(false);
  std::filesystem::copy_file(app.cfg / "NAMES.CFG", app.root.path() / "NAMES.CFG");
  app.state.slot(1).fileName = PadName("");
  app.state.configurationName = PadName("");
  app.state.windowCaption = "Velmora Tessaline";

  struct Case {
    const char* what;
    const char* held;    // the name opened without the dialog
    const char* chosen;  // the file picked in the dialog, under cfg/
    std::string message;
    const char* caption;
  } cases[] = {
      {"a FIFO at start-up", "PIPE.CFG", nullptr,
       "Could not read the configuration file " + (app.root.path() / "PIPE.CFG").string() + ".",
       "Velmora Tessaline"},
      {"a FIFO from the dialog", "", "PIPE.CFG",
       "Could not read the configuration file " + (app.cfg / "PIPE.CFG").string() + ".", "Velmora Tessaline"},
      {"a waveform FIFO named by a configuration at start-up", "NAMES.CFG", nullptr,
       "Could not read the waveform file " + (app.wfm / "PIPE.WFM").string() + ".",
       "Velmora Tessaline - NAMES.CFG   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string seen = wavorin_test::InChildWithin(1, [&] {
      app.state.configurationName = PadName(c.held);
      if (c.chosen) app.ui.files.push_back((app.cfg / c.chosen).string());
      app.core.files.OpenConfiguration(c.chosen != nullptr);
      std::string shown;
      for (const std::string& m : app.ui.messages) shown += m + "\n";
      return shown + app.state.windowCaption;
    });
    EXPECT_EQ(seen, c.message + "\n" + c.caption);
  }
}

namespace fn = file_nodes;

// What the configuration save leaves alone: another user's link in a shared folder with
// the sticky bit (to a root-only file, or dangling into a root-only folder) when root
// saves, and a configuration that is a device, a FIFO or a link to one. Each is refused
// with the message of a save that failed, the link, the file or node it names and that
// file's folder as they were; the folder owner's link is followed.
TEST(ConfigSave, LinksTheSystemWouldNotFollowAndNodesThatAreNoFilesAreRefused) {
  struct Case {
    const char* what;
    bool needsRoot;
    uid_t cfgOwner;   // cfg/ is made 1777 when not root's
    uid_t linkOwner;  // 0: root's own link, or no link at all (linkTo empty)
    const char* linkTo;  // "@" + a name under the private folder, or a node under the data root
    bool followed;
  } cases[] = {
      {"another user's link to a root-only file", true, 0, fn::kOtherUser, "@secret", false},
      {"another user's dangling link into a root-only folder", true, 0, fn::kOtherUser, "@made", false},
      {"the shared folder owner's link", true, fn::kOtherUser, fn::kOtherUser, "@secret", true},
      {"a link to a device", false, 0, 0, "null", false},
      {"a link to a FIFO", false, 0, 0, "fifo", false},
      {"a FIFO", false, 0, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !fn::IsRoot()) continue;
    FilesCore app;
    const std::filesystem::path secret = app.root.path() / "private";
    std::filesystem::create_directory(secret);
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    WriteText(secret / "secret", "root's own");
    ASSERT_EQ(::chmod((secret / "secret").c_str(), 0600), 0);
    if (c.needsRoot) {
      ASSERT_EQ(::chmod(app.root.path().c_str(), 0755), 0);
      ASSERT_EQ(::chown(app.cfg.c_str(), c.cfgOwner, c.cfgOwner), 0);
      ASSERT_EQ(::chmod(app.cfg.c_str(), 01777), 0);
    }
    const std::filesystem::path file = app.cfg / "SHARED.CFG";
    std::string to = c.linkTo;
    if (to.starts_with("@")) to = (secret / to.substr(1)).string();
    std::filesystem::path node;
    if (to == "null") {
      node = app.root.path() / to;
      if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) continue;  // no device nodes here
      to = node.string();
    } else if (to == "fifo" || to.empty()) {
      node = to.empty() ? file : app.root.path() / to;
      ASSERT_EQ(::mkfifo(node.c_str(), 0666), 0);
      if (!to.empty()) to = node.string();
    } else {
      node = to;
    }
    if (!to.empty()) {
      if (c.linkOwner) {
        ASSERT_TRUE(fn::MakeLinkAs(c.linkOwner, to, file));
      } else {
        std::filesystem::create_symlink(to, file);
      }
    }
    const fn::NodeState linkBefore = fn::StateOf(file), nodeBefore = fn::StateOf(node);
    const auto inSecret = wavorin_test::Listing(secret);
    app.state.configurationName = PadName("SHARED.CFG");
    app.core.files.SaveConfiguration(false);
    if (c.followed) {
      EXPECT_TRUE(app.ui.messages.empty());
      EXPECT_EQ(ReadBytes(node), wavorin_test::GoldenDefaults());
      EXPECT_EQ(fn::StateOf(node).mode & 07777, 0600u);
    } else {
      ASSERT_EQ(app.ui.messages.size(), 1u);
      EXPECT_EQ(app.ui.messages[0], "Could not save the configuration file " + file.string() + ".");
      EXPECT_EQ(fn::StateOf(node), nodeBefore);
    }
    EXPECT_EQ(fn::StateOf(file), linkBefore);
    EXPECT_EQ(wavorin_test::Listing(secret), inSecret);
    EXPECT_EQ(wavorin_test::Listing(app.cfg), std::vector<std::filesystem::path>{file}) << "no temporary file stays";
  }
}

// A configuration file with an ACL (a colleague may write it, the group only read) and
// extended attributes keeps them all when root or its owner saves it: the group does not
// gain the colleague's write through the mask.
TEST(ConfigSave, TheReplacedFileKeepsItsAclAndAttributes) {
  FilesCore app;
  const std::filesystem::path file = app.cfg / "TEAM.CFG";
  WriteText(file, "the team's configuration");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  if (!fn::SetAcl(file, 6, fn::kThirdUser, 6, 4, 6, 0)) GTEST_SKIP() << "no ACLs here";
  if (::setxattr(file.c_str(), "user.project", "tq", 2, 0) != 0) GTEST_SKIP() << "no user attributes here";
  if (fn::IsRoot()) {
    ASSERT_EQ(::chown(file.c_str(), fn::kOtherUser, fn::kOtherUser), 0);
  }
  fn::NodeState expected = fn::StateOf(file);
  app.state.configurationName = PadName("TEAM.CFG");
  app.core.files.SaveConfiguration(false);
  EXPECT_TRUE(app.ui.messages.empty());
  const std::vector<uint8_t> golden = wavorin_test::GoldenDefaults();
  expected.content.assign(golden.begin(), golden.end());
  EXPECT_EQ(fn::StateOf(file), expected);
}

// The folder renamed away and another made in its place while a save writes: the save
// lands in the folder it started in, and no temporary file stays in either.
TEST(ConfigSave, AFolderReplacedDuringTheSaveKeepsNoTemporaryFile) {
  FilesCore app;
  const std::filesystem::path moved = app.root.path() / "cfg.old";
  app.core.files.SetWriteStep([&](int fd, std::span<const uint8_t> bytes) {
    std::filesystem::rename(app.cfg, moved);
    std::filesystem::create_directory(app.cfg);
    return wavorin::WriteAll(fd, bytes);
  });
  app.state.configurationName = PadName("MOVED.CFG");
  app.core.files.SaveConfiguration(false);
  EXPECT_TRUE(app.ui.messages.empty());
  EXPECT_EQ(wavorin_test::Listing(moved), std::vector<std::filesystem::path>{moved / "MOVED.CFG"});
  EXPECT_EQ(wavorin_test::Listing(app.cfg), std::vector<std::filesystem::path>{});
  EXPECT_EQ(ReadBytes(moved / "MOVED.CFG"), wavorin_test::GoldenDefaults());
}

// A colleague's save of another user's configuration, where a new file could not be
// given the owner's user and group, writes the file itself: owner, group, mode, ACL,
// attributes and a hard link stay (the team gains no access, the owner loses none). A
// colleague whom the file's permissions do not let write it is refused, though the
// team's folder would let them replace it; a write that fails part way (a disk that
// fills) leaves the old text whole. Both show the message, and no other file is left.
TEST(ConfigSave, AColleaguesSaveWritesTheFileItselfAndKeepsAllItHad) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to act as colleagues";
  const fn::Colleague& owner = fn::kColleagueA;
  const fn::Colleague& colleague = fn::kColleagueB;
  struct Case {
    const char* what;
    mode_t mode;
    int aclGroup;  // the group's permissions in an ACL giving the colleague read and write; -1: none
    bool failingWrite;
    bool saved;
  } cases[] = {
      {"the owner's group may write, the colleague by ACL", 0660, 6, false, true},
      {"a private file the colleague may write by ACL", 0600, 0, false, true},
      {"a file the colleague may only read", 0644, -1, false, false},
      {"a write that fails part way", 0600, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilesCore app;
    ASSERT_EQ(::chmod(app.root.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(app.cfg.c_str(), owner.uid, fn::kTeamGroup), 0);
    ASSERT_EQ(::chmod(app.cfg.c_str(), 02775), 0);  // the team's: new files get its group
    const std::filesystem::path file = app.cfg / "TEAM.CFG", link = app.cfg / "LINKED.CFG";
    WriteText(file, "the owner's configuration");
    ASSERT_EQ(::chown(file.c_str(), owner.uid, owner.gid), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.aclGroup >= 0 && !fn::SetAcl(file, 6, colleague.uid, 6, unsigned(c.aclGroup), 6, 0))
      GTEST_SKIP() << "no ACLs here";
    if (::setxattr(file.c_str(), "user.project", "tq", 2, 0) != 0) GTEST_SKIP() << "no user attributes here";
    std::filesystem::create_hard_link(file, link);
    fn::NodeState expected = fn::StateOf(file);
    const auto listing = wavorin_test::Listing(app.cfg);
    const std::string refused = "Could not save the configuration file " + file.string() + ".";

    EXPECT_TRUE(fn::RunAs(colleague, [&] {
      if (c.failingWrite) {
        app.core.files.SetWriteStep([](int fd, std::span<const uint8_t> bytes) {
          wavorin::WriteAll(fd, bytes.first(100));
          return false;
        });
      }
      app.state.configurationName = PadName("TEAM.CFG");
      app.core.files.SaveConfiguration(false);
      return app.ui.messages == (c.saved ? std::vector<std::string>{} : std::vector<std::string>{refused});
    }));
    if (c.saved) {
      const std::vector<uint8_t> golden = wavorin_test::GoldenDefaults();
      expected.content.assign(golden.begin(), golden.end());
    }
    EXPECT_EQ(fn::StateOf(file), expected);
    EXPECT_EQ(fn::StateOf(link), expected) << "still the same file";
    EXPECT_EQ(wavorin_test::Listing(app.cfg), listing);
    EXPECT_TRUE(fn::RunAs(owner, [&] {
      const std::vector<uint8_t> bytes = ReadBytes(file);
      return std::string(bytes.begin(), bytes.end()) == expected.content;
    })) << "the owner still reads it";
  }
}

// The owner's save keeps the set-id bits (the mode is set once the data is written,
// which clears them), and the folder is synced after the rename, so that a power loss
// does not bring the old file back after a save that said it succeeded.
TEST(ConfigSave, TheOwnersSaveKeepsTheSetIdBitsAndSyncsTheFolderAfterTheRename) {
  if (fn::IsRoot()) {
    const fn::Colleague& owner = fn::kColleagueA;
    const struct {
      mode_t mode;
      gid_t gid;
    } cases[] = {{04754, owner.gid}, {02774, fn::kTeamGroup}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.mode);
      FilesCore app;
      ASSERT_EQ(::chmod(app.root.path().c_str(), 0755), 0);
      ASSERT_EQ(::chown(app.cfg.c_str(), owner.uid, owner.gid), 0);
      const std::filesystem::path file = app.cfg / "TOOL.CFG";
      WriteText(file, "old");
      ASSERT_EQ(::chown(file.c_str(), owner.uid, c.gid), 0);
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      fn::NodeState expected = fn::StateOf(file);
      EXPECT_TRUE(fn::RunAs(owner, [&] {
        app.state.configurationName = PadName("TOOL.CFG");
        app.core.files.SaveConfiguration(false);
        return app.ui.messages.empty();
      }));
      const std::vector<uint8_t> golden = wavorin_test::GoldenDefaults();
      expected.content.assign(golden.begin(), golden.end());
      EXPECT_EQ(fn::StateOf(file), expected);
      EXPECT_EQ(wavorin_test::Listing(app.cfg), std::vector<std::filesystem::path>{file});
    }
  }
  FilesCore app;
  WriteText(app.cfg / "SYNCED.CFG", "old");
  bool traced = false;
  const std::vector<std::string> seen = fn::SyncsAndRenames(
      [&app] {
        app.state.configurationName = PadName("SYNCED.CFG");
        app.core.files.SaveConfiguration(false);
        return app.ui.messages.empty();
      },
      traced);
  if (!traced) GTEST_SKIP() << "cannot trace a child here";
  const auto rename = std::find(seen.begin(), seen.end(), "rename");
  ASSERT_NE(rename, seen.end());
  EXPECT_NE(std::find(rename, seen.end(), "fsync " + app.cfg.string()), seen.end())
      << "the folder is synced after the rename";
}

// A link on the way to the chosen file is judged as the file's own link would be,
// whatever the system's setting: saved as shared/way/A.CFG, where another user's link
// `way` in a shared folder with the sticky bit names their folder and A.CFG there is
// their link to root's notes, the save is refused with the message, and the notes, the
// links, the name and the caption stay as they were.
TEST(ConfigSave, ALinkOnTheWayIsJudgedAsTheFilesOwnLink) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to make links as another user";
  FilesCore app;
  ASSERT_EQ(::chmod(app.root.path().c_str(), 0755), 0);
  const std::filesystem::path shared = app.root.path() / "shared", theirs = app.root.path() / "theirs",
                              secret = app.root.path() / "private";
  for (const std::filesystem::path& folder : {shared, theirs, secret}) std::filesystem::create_directory(folder);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(theirs.c_str(), fn::kOtherUser, fn::kOtherUser), 0);
  ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
  const std::filesystem::path notes = secret / "notes.txt";
  WriteText(notes, "root's notes");
  ASSERT_TRUE(fn::MakeLinkAs(fn::kOtherUser, notes.string(), theirs / "A.CFG"));
  ASSERT_TRUE(fn::MakeLinkAs(fn::kOtherUser, theirs.string(), shared / "way"));
  const fn::NodeState notesBefore = fn::StateOf(notes), linkBefore = fn::StateOf(theirs / "A.CFG"),
                      wayBefore = fn::StateOf(shared / "way");
  const std::filesystem::path chosen = shared / "way" / "A.CFG";
  app.ui.files.push_back(chosen.string());
  app.core.files.SaveConfiguration(true);
  EXPECT_EQ(app.ui.messages, std::vector<std::string>{"Could not save the configuration file " + chosen.string() + "."});
  EXPECT_EQ(fn::StateOf(notes), notesBefore);
  EXPECT_EQ(fn::StateOf(theirs / "A.CFG"), linkBefore);
  EXPECT_EQ(fn::StateOf(shared / "way"), wayBefore);
  EXPECT_EQ(wavorin_test::Listing(secret), std::vector<std::filesystem::path>{notes});
  EXPECT_EQ(wavorin_test::Listing(theirs), std::vector<std::filesystem::path>{theirs / "A.CFG"});
  EXPECT_EQ(app.state.windowCaption, "Velmora Tessaline");
}

// A configuration file with another hard link (kept in another folder) is saved into
// itself: both names show the save, stay one file, and nothing else is left.
TEST(ConfigSave, AHardLinkedFileShowsTheSaveUnderBothNames) {
  FilesCore app;
  const std::filesystem::path file = app.cfg / "TEAM.CFG", kept = app.root.path() / "kept";
  std::filesystem::create_directory(kept);
  WriteText(file, "OLD");
  std::filesystem::create_hard_link(file, kept / "TEAM.CFG");
  app.state.configurationName = PadName("TEAM.CFG");
  app.core.files.SaveConfiguration(false);
  EXPECT_TRUE(app.ui.messages.empty());
  EXPECT_EQ(ReadBytes(file), wavorin_test::GoldenDefaults());
  EXPECT_EQ(ReadBytes(kept / "TEAM.CFG"), wavorin_test::GoldenDefaults());
  EXPECT_EQ(std::filesystem::hard_link_count(file), 2u);
  EXPECT_TRUE(std::filesystem::equivalent(file, kept / "TEAM.CFG"));
  EXPECT_EQ(wavorin_test::Listing(app.cfg), std::vector<std::filesystem::path>{file});
  EXPECT_EQ(wavorin_test::Listing(kept), std::vector<std::filesystem::path>{kept / "TEAM.CFG"});
}

// In an append-only folder nothing made could be renamed or removed again: a Save As
// onto the process's own file there, or onto a new name, is refused before anything is
// made, with the message, and the name and caption stay.
TEST(ConfigSave, AnAppendOnlyFolderIsRefusedBeforeAnythingIsMade) {
  FilesCore app;
  fn::AppendOnlyFolder folder(app.root.path());
  if (!folder.ready()) GTEST_SKIP() << folder.why();
  folder.Open();
  const std::filesystem::path mine = folder.path() / "MINE.CFG";
  WriteText(mine, "the old configuration");
  folder.Seal();
  for (const std::filesystem::path& chosen : {mine, folder.path() / "NEW.CFG"}) {
    SCOPED_TRACE(chosen);
    app.ui.messages.clear();
    const fn::NodeState before = fn::StateOf(chosen);
    app.ui.files.push_back(chosen.string());
    app.core.files.SaveConfiguration(true);
    EXPECT_EQ(app.ui.messages,
              std::vector<std::string>{"Could not save the configuration file " + chosen.string() + "."});
    EXPECT_EQ(fn::StateOf(chosen), before);
    EXPECT_EQ(wavorin_test::Listing(folder.path()), std::vector<std::filesystem::path>{mine});
    EXPECT_EQ(app.state.windowCaption, "Velmora Tessaline");
  }
}

// A configuration or waveform file a file server holds under a lease for a client is
// read once the lease is let go, not refused.
TEST(ConfigOpen, AFileUnderALeaseIsReadOnceTheLeaseIsLetGo) {
  FilesCore app;
  WriteText(app.wfm / "LEASED.WFM", WaveText(1024, [](size_t k) { return int(k % 100); }));
  app.state.slot(1).fileName = PadName("LEASED.WFM");
  app.state.configurationName = PadName("LEASED.CFG");
  app.core.files.SaveConfiguration(false);
  app.state.slot(1).fileName = PadName("");
  app.state.slot(1).points[0] = 42;
  fn::LeaseHolder configuration(app.cfg / "LEASED.CFG", 100);
  if (!configuration.leased()) GTEST_SKIP() << "no leases here";
  fn::LeaseHolder waveform(app.wfm / "LEASED.WFM", 100);
  ASSERT_TRUE(waveform.leased());
  app.ui.files.push_back((app.cfg / "LEASED.CFG").string());
  app.core.files.OpenConfiguration(true);
  EXPECT_TRUE(app.ui.messages.empty()) << app.ui.messages[0];
  EXPECT_EQ(app.state.windowCaption, "Velmora Tessaline - LEASED.CFG  ");
  EXPECT_EQ(app.state.slot(1).points[0], 0);
  EXPECT_EQ(app.state.slot(1).points[1], 1);
  EXPECT_TRUE(configuration.Finished());
  EXPECT_TRUE(waveform.Finished());
}

}  // namespace
