// The waveform data and plot windows: the name label, Load whatever its outcome, View,
// Send Now over the chosen link under the busy guard, the plot's frame, curve and
// progress, and the main window's shape list driving them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/names.h"
#include "tests/app/core/files_fixture.h"
#include "tests/app/core/link_fixture.h"
#include "tests/app/core/state_diff.h"

namespace {

using wavorin::ModalWindow;
using wavorin::PadName;
using wavorin_test::FilesCore;
using wavorin_test::WriteText;

TEST(WaveDataWindow, TheLabelShowsNamesThatBeginWithADigitOrALetter) {
  struct Case {
    const char* name;
    const char* label;
  };
  const Case cases[] = {
      {"1WAVE.WFM", "1WAVE.WFM   "}, {"SINE.WFM", "SINE.WFM    "},
      {"sine.wfm", "sine.wfm    "},   {"@AT.WFM", "@AT.WFM     "},
      {" SINE.WFM", "(None)"},         {"[x.wfm", "(None)"},
      {"{x.wfm", "(None)"},            {"", "(None)"},
  };
  for (const Case& c : cases) {
    FilesCore app;
    app.state.waveDataTag = 2;
    app.state.slot(2).fileName = PadName(c.name);
    app.state.waveDataLabel = "stale";
    app.core.waveData.Activate();
    EXPECT_EQ(app.state.waveDataLabel, c.label) << '"' << c.name << '"';
  }
  for (int tag : {0, 4}) {
    FilesCore app;
    app.state.waveDataTag = tag;
    app.state.waveDataLabel = "stale";
    app.core.waveData.Activate();
    EXPECT_EQ(app.state.waveDataLabel, "stale") << tag;
  }
}

TEST(WaveDataWindow, LoadMarksTheSlotAndTurnsSendOnForAFileOrACancel) {
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "loaded");
    FilesCore app;
    app.state.waveDataTag = 3;
    app.state.slot(3).fileName = PadName("OLD.WFM");
    app.state.sendEnabled = false;
    if (!cancelled) {
      WriteText(app.wfm / "NEW.WFM", "10,20,30,40");
      app.ui.files.push_back((app.wfm / "NEW.WFM").string());
    }
    app.core.waveData.ClickLoad();
    const wavorin::WaveformSlot& slot = app.state.slot(3);
    EXPECT_TRUE(slot.changed);
    EXPECT_TRUE(app.state.sendEnabled);
    EXPECT_EQ(slot.fileName, cancelled ? "OLD.WFM     " : "NEW.WFM     ");
    EXPECT_EQ(app.state.waveDataLabel, slot.fileName);
    EXPECT_EQ(slot.lastIndex, cancelled ? 0 : 3);
    EXPECT_TRUE(app.ui.messages.empty());
  }
}

// The operator picks the user shape of an AM slot that holds OLD.WFM, all sent, and
// loads a file the program refuses: after its message the window, the slot, the shape
// list and Send are as they were.
TEST(WaveDataWindow, ARefusedFileChangesNothing) {
  const auto noValues = [](const std::string& path) {
    return "The waveform file " + path + " holds no waveform values.";
  };
  const auto invalid = [](const std::string&) { return std::string("Invalid waveform format!"); };
  const auto unreadable = [](const std::string& path) {
    return "Could not read the waveform file " + path + ".";
  };
  struct Case {
    const char* file;
    const char* content;  // nullptr: a folder of that name
    std::function<std::string(const std::string&)> message;
  };
  const Case cases[] = {
      {"EMPTY.WFM", "", noValues},
      {"THREE.WFM", "1,2,3", invalid},
      {"WORD.WFM", "1,two", invalid},
      {"ADIR.WFM", nullptr, unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FilesCore app;
    const std::filesystem::path file = app.wfm / c.file;
    if (c.content) WriteText(file, c.content);
    else std::filesystem::create_directory(file);
    app.UserWave(3, {100, 200, 300, 400});
    wavorin::WaveformSlot& slot = app.state.slot(3);
    slot.fileName = PadName("OLD.WFM");
    slot.changed = false;
    app.state.list(wavorin::List::kWaveList3) = wavorin::kUserDefinedWave;
    app.state.previousWaveIndex[2] = wavorin::kUserDefinedWave;
    app.state.userWaveItem[2] = "User - OLD.WFM     ";
    app.state.sendEnabled = app.state.settingsUnsent = false;
    app.ui.files.push_back(file.string());
    app.ui.whileShown = [&](ModalWindow) {
      app.core.waveData.Activate();
      const wavorin::AppState shown = app.state;
      app.core.waveData.ClickLoad();
      wavorin_test::ExpectSameState(app.state, shown);
      app.core.waveData.ClickOk();
    };

    app.main.ChooseListItem(wavorin::List::kWaveList3, wavorin::kUserDefinedWave);
    ASSERT_EQ(app.ui.messages.size(), 1u);
    EXPECT_EQ(app.ui.messages[0], c.message(file.string()));
    EXPECT_EQ(app.state.waveDataLabel, "OLD.WFM     ");
    EXPECT_EQ(app.state.userWaveItem[2], "User - OLD.WFM     ");
    EXPECT_EQ(slot.lastIndex, 3);
    EXPECT_EQ(slot.points[3], 400);
    EXPECT_FALSE(slot.changed);
    EXPECT_FALSE(app.state.sendEnabled);
  }
}

TEST(WaveDataWindow, ViewShowsThePlotForThisSlot) {
  FilesCore app;
  app.state.waveDataTag = 2;
  std::vector<bool> busyWhileShown;
  app.ui.whileShown = [&](ModalWindow w) {
    EXPECT_EQ(w, ModalWindow::kWavePlot);
    EXPECT_EQ(app.state.wavePlotTag, 2);
    busyWhileShown = app.ui.busyPointer;
  };
  app.core.waveData.ClickView();
  EXPECT_EQ(busyWhileShown, (std::vector<bool>{true}));
  EXPECT_EQ(app.ui.busyPointer, (std::vector<bool>{true, false}));
}

// With nothing else unsent: Send goes off after a download and stays as it was after a
// failed one.
TEST(WaveDataWindow, SendNowGoesOverTheChosenLinkAndSendGoesOffOnlyAfterADownload) {
  struct Case {
    int commType;
    bool downloads;
  };
  for (const Case c : {Case{wavorin::kGpib, true}, Case{wavorin::kGpib, false},
                       Case{wavorin::kSerialPort, true}, Case{wavorin::kSerialPort, false}}) {
    FilesCore app;
    app.core.setup.ChooseCommType(c.commType);
    wavorin_test::RecordingLink& chosen = c.commType == wavorin::kGpib ? app.gpib : app.serial;
    wavorin_test::RecordingLink& other = c.commType == wavorin::kGpib ? app.serial : app.gpib;
    chosen.downloads = c.downloads;
    app.state.waveDataTag = 1;
    app.state.sendEnabled = true;
    app.state.settingsUnsent = false;
    bool guarded = false;
    chosen.during = [&] { guarded = !app.state.linkActionsEnabled; };

    app.core.waveData.ClickSendNow();
    EXPECT_EQ(chosen.calls, std::vector<std::string>{"send now 1"});
    EXPECT_TRUE(other.calls.empty());
    EXPECT_TRUE(guarded);
    EXPECT_EQ(app.state.sendEnabled, !c.downloads);
    EXPECT_EQ(app.ui.busyPointer, (std::vector<bool>{true, false}));
  }
}

// The core with the GPIB link over the in-memory bus as the chosen link, and a wfm
// folder.
struct SendNowCore : wavorin_test::LinkFixture {
  std::filesystem::path wfm = root.path() / "wfm";
  SendNowCore() {
    std::filesystem::create_directory(wfm);
    core.setup.UseLinks(&serialLink, &gpibLink);
  }
  // The operator picks the user shape of `list`, loads `file` and sends it at once.
  void LoadAndSendNow(wavorin::List list, const char* file) {
    ui.files.push_back((wfm / file).string());
    ui.whileShown = [this](ModalWindow) {
      core.waveData.Activate();
      core.waveData.ClickLoad();
      EXPECT_TRUE(state.sendEnabled) << "a loaded waveform is unsent";
      core.waveData.ClickSendNow();
      core.waveData.ClickOk();
    };
    bus = gpib::FakeBus{};
    main.ChooseListItem(list, wavorin::kUserDefinedWave);
  }
  bool Wrote(const std::string& text) const { return GpibWrites().find(text) != std::string::npos; }
};

// Internal AM, then a waveform sent with Send Now: the download carried the waveform and
// its selection but not the AM mode, depth and rate, so Send stays on until a complete
// send. Loaded and sent at once again with nothing else unsent, Send goes off.
TEST(WaveDataWindow, SendStaysOnAfterSendNowWhileSettingsAreUnsent) {
  SendNowCore app;
  WriteText(app.wfm / "RAMP.WFM", "0,1024,2048,3072");
  app.main.ChooseOption(wavorin::Group::kAM, 0);

  app.LoadAndSendNow(wavorin::List::kWaveList3, "RAMP.WFM");
  EXPECT_TRUE(app.Wrote("ALW")) << app.GpibWrites();
  EXPECT_TRUE(app.Wrote("AMW8")) << app.GpibWrites();
  EXPECT_FALSE(app.Wrote("AM7")) << app.GpibWrites();
  EXPECT_FALSE(app.state.slot(3).changed);
  EXPECT_TRUE(app.state.sendEnabled);

  app.bus = gpib::FakeBus{};
  app.main.ClickSend();
  EXPECT_TRUE(app.Wrote("AM7$|")) << app.GpibWrites();
  EXPECT_TRUE(app.Wrote("ADP1 50 PCT$|")) << app.GpibWrites();
  EXPECT_FALSE(app.Wrote("ALW")) << "the waveform went with Send Now";
  EXPECT_FALSE(app.state.sendEnabled);

  // The same shape again turns nothing on; only the waveform is unsent, and Send Now
  // carries it.
  app.LoadAndSendNow(wavorin::List::kWaveList3, "RAMP.WFM");
  EXPECT_TRUE(app.Wrote("ALW")) << app.GpibWrites();
  EXPECT_FALSE(app.state.sendEnabled);
  EXPECT_TRUE(app.ui.messages.empty());
}

// After Send Now, a changed waveform keeps Send on only when a send would download it:
// its slot's shape is User Defined Wave in a modulation sent as internal.
TEST(WaveDataWindow, SendStaysOnAfterSendNowForAnotherWaveformASendWouldDownload) {
  SendNowCore app;
  WriteText(app.wfm / "RAMP.WFM", "0,1024,2048,3072");
  // The PM shape left on User Defined Wave while FM is chosen.
  app.main.ChooseOption(wavorin::Group::kFMPM, 2);
  app.ui.whileShown = [&](ModalWindow) { app.core.waveData.ClickOk(); };
  app.main.ChooseListItem(wavorin::List::kWaveList1, wavorin::kUserDefinedWave);
  app.main.ChooseOption(wavorin::Group::kAM, 0);
  app.main.ChooseOption(wavorin::Group::kFMPM, 0);
  app.LoadAndSendNow(wavorin::List::kWaveList2, "RAMP.WFM");
  app.LoadAndSendNow(wavorin::List::kWaveList3, "RAMP.WFM");
  app.main.ClickSend();
  ASSERT_FALSE(app.state.sendEnabled);

  // The FM waveform loaded again and left unsent; the AM one loaded and sent at once.
  app.ui.files.push_back((app.wfm / "RAMP.WFM").string());
  app.ui.whileShown = [&](ModalWindow) {
    app.core.waveData.ClickLoad();
    app.core.waveData.ClickOk();
  };
  app.main.ChooseListItem(wavorin::List::kWaveList2, wavorin::kUserDefinedWave);
  app.LoadAndSendNow(wavorin::List::kWaveList3, "RAMP.WFM");
  EXPECT_TRUE(app.state.slot(2).changed);
  EXPECT_TRUE(app.state.sendEnabled);
  app.main.ClickSend();
  EXPECT_FALSE(app.state.slot(2).changed);
  EXPECT_FALSE(app.state.sendEnabled);

  // Reset marks every slot changed; a send downloads the FM and AM ones, and the PM one,
  // on User Defined Wave but not chosen, keeps its mark without holding Send on after
  // the next Send Now.
  app.main.ClickReset();
  app.main.ClickSend();
  ASSERT_EQ(app.state.list(wavorin::List::kWaveList1), wavorin::kUserDefinedWave);
  ASSERT_TRUE(app.state.slot(1).changed);
  ASSERT_FALSE(app.state.sendEnabled);
  app.LoadAndSendNow(wavorin::List::kWaveList3, "RAMP.WFM");
  EXPECT_FALSE(app.state.sendEnabled);
  EXPECT_TRUE(app.ui.messages.empty());
}

TEST(WaveDataWindow, SendNowDuringAnotherLinkOperationIsIgnored) {
  FilesCore app;
  app.state.waveDataTag = 1;
  app.gpib.during = [&] { app.core.waveData.ClickSendNow(); };
  app.main.ClickSend();
  EXPECT_EQ(app.gpib.calls, std::vector<std::string>{"send"});
}

TEST(WavePlotWindow, LoadDrawsTheFrameAndActivationTheSlotsCurve) {
  FilesCore app;
  app.state.slot(2).points[0] = 0;
  app.state.slot(2).points[1] = 4095;
  app.state.slot(2).lastIndex = 1;
  app.state.wavePlotTag = 2;
  wavorin::WavePlotController& plot = app.core.wavePlot;

  plot.Load();
  EXPECT_TRUE(plot.axesDrawn());
  EXPECT_TRUE(plot.curve().empty());
  plot.Activate();
  ASSERT_EQ(plot.curve().size(), 8192u);
  EXPECT_EQ(plot.curve().back(), (wavorin::PlotPoint{8491, 203}));
  std::vector<int> expected;
  for (int p = 0; p <= 99; ++p) expected.push_back(p);
  expected.push_back(-1);
  EXPECT_EQ(app.ui.progress, expected);
  EXPECT_EQ(app.state.statusText, "Normal Operation");
  EXPECT_EQ(app.ui.busyPointer, (std::vector<bool>{true, false}));

  // A new showing starts from a clear drawing area; a tag that is no slot draws nothing.
  app.state.wavePlotTag = 0;
  plot.Load();
  plot.Activate();
  EXPECT_TRUE(plot.curve().empty());
}

// The main window's shape list opens the waveform window, where the operator loads a
// file; back in the main window, the list's last item names it.
TEST(WaveDataWindow, ChoosingTheUserShapeLoadsAndNamesIt) {
  FilesCore app;
  WriteText(app.wfm / "RAMP.WFM", "0,1024,2048,3072");
  app.ui.files.push_back((app.wfm / "RAMP.WFM").string());
  app.ui.whileShown = [&](ModalWindow w) {
    ASSERT_EQ(w, ModalWindow::kWaveformData);
    app.core.waveData.Activate();
    EXPECT_EQ(app.state.waveDataLabel, "(None)");
    app.core.waveData.ClickLoad();
    app.core.waveData.ClickOk();
  };
  app.main.ChooseListItem(wavorin::List::kWaveList2, wavorin::kUserDefinedWave);
  EXPECT_EQ(app.state.waveDataTag, 2);
  EXPECT_EQ(app.state.userWaveItem[1], "User - RAMP.WFM    ");
  EXPECT_EQ(app.state.slot(2).lastIndex, 3);
  EXPECT_TRUE(app.state.slot(2).changed);
  EXPECT_EQ(app.ui.hidden, std::vector<ModalWindow>{ModalWindow::kWaveformData});
}

}  // namespace
