// The waveform data and plot windows: the name label, Load whatever its outcome, View,
// Send Now over the chosen link under the busy guard, the plot's frame, curve and
// progress, and the main window's shape list driving them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/names.h"
#include "tests/app/core/files_fixture.h"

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

TEST(WaveDataWindow, LoadMarksTheSlotAndTurnsSendOnWhateverTheOutcome) {
  struct Case {
    const char* what;
    const char* content;  // nullptr: the dialog is cancelled
    int32_t lastIndex;
    size_t messages;
  };
  const Case cases[] = {
      {"cancelled", nullptr, 0, 0},
      {"loaded", "10,20,30,40", 3, 0},
      {"invalid", "10,20,30", 65535, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilesCore app;
    app.state.waveDataTag = 3;
    app.state.slot(3).fileName = PadName("OLD.WFM");
    app.state.sendEnabled = false;
    if (c.content) {
      WriteText(app.wfm / "NEW.WFM", c.content);
      app.ui.files.push_back((app.wfm / "NEW.WFM").string());
    }
    app.core.waveData.ClickLoad();
    const wavorin::WaveformSlot& slot = app.state.slot(3);
    EXPECT_TRUE(slot.changed);
    EXPECT_TRUE(app.state.sendEnabled);
    EXPECT_EQ(slot.fileName, c.content ? "NEW.WFM     " : "OLD.WFM     ");
    EXPECT_EQ(app.state.waveDataLabel, slot.fileName);
    EXPECT_EQ(slot.lastIndex, c.lastIndex);
    EXPECT_EQ(app.ui.messages.size(), c.messages);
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
