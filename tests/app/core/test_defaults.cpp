// Start-up values and New Configuration: New from start-up changes only the FM rate's
// caption, New after a working session brings back the defaults but leaves the
// waveform slots' points and flags, and New runs the reactions only on a change.
#include <gtest/gtest.h>

#include "app/core/defaults.h"
#include "tests/app/core/started_core.h"
#include "tests/app/core/state_diff.h"

namespace {

using wavorin::AppState;
using wavorin::Check;
using wavorin::EntryButton;
using wavorin::Frame;
using wavorin::Group;
using wavorin::List;
using wavorin_test::ExpectSameState;
using wavorin_test::StartedCore;

// Every list sits at index 0, all eight frames are hidden, each group holds the initial option its
// description gives, and every check box is both unchecked and disabled.
TEST(StartUp, TheDesignedWindowWithItsListsFilledAndSendOn) {
  StartedCore app;
  const AppState& s = app.state;
  EXPECT_TRUE(s.sendEnabled);
  EXPECT_TRUE(s.uiReady);
  // Four decimals at start-up; New Configuration writes "100.000" with three, which is the one
  // difference the next test expects.
  EXPECT_EQ(s.captions.fmRate, "100.0000");
  EXPECT_EQ(s.lists, (std::array<int, 5>{0, 0, 0, 0, 0}));
  EXPECT_EQ(s.frames, (std::array<bool, 8>{}));
  for (size_t g = 0; g < wavorin::kGroupCount; ++g)
    EXPECT_EQ(s.groups[g].selected, wavorin::Describe(Group(g)).initial);
  EXPECT_FALSE(s.group(Group::kIntPulseTrigEdg).enabled[0]);
  EXPECT_FALSE(s.group(Group::kIntPulseTrigEdg).enabled[1]);
  for (const wavorin::CheckBox& box : s.checks) EXPECT_TRUE(!box.checked && !box.enabled);
  // Comparing with a default-built ModuleValues and then reading the PRF shows that the default
  // pulse PRF is 1 kHz.
  EXPECT_TRUE(s.values == wavorin::ModuleValues{});
  EXPECT_EQ(s.values.pulsePRFkHz, 1);
  // Names are twelve characters padded with spaces, and the slot file names below use the same
  // blank form.
  EXPECT_EQ(s.configurationName, "            ");
  EXPECT_EQ(s.windowCaption, "Velmora Tessaline");
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(s.slot(k).fileName, "            ");
    EXPECT_FALSE(s.slot(k).changed);
  }
}

// The state is copied before New and compared whole by ExpectSameState, so any change New makes
// beyond the FM rate caption fails the test.
TEST(NewConfiguration, FromStartUpOnlyTheFMRateCaptionDiffers) {
  StartedCore app;
  AppState expected = app.state;
  wavorin::NewConfiguration(app.state, app.main);
  expected.captions.fmRate = "100.000";
  ExpectSameState(app.state, expected);
  EXPECT_EQ(app.state.values.pulsePRFkHz, 1.0);
  EXPECT_EQ(app.state.captions.intPulsePeriod, "1.000");
  EXPECT_EQ(app.state.captions.intPulsePerUnit, "ms");
}

// Send is cleared by hand first. Because New finds nothing to change, it must keep Send off, show
// no modal window and not beep.
TEST(NewConfiguration, LeavesSendAloneWhenNothingChanges) {
  StartedCore app;
  app.state.sendEnabled = false;
  wavorin::NewConfiguration(app.state, app.main);
  EXPECT_FALSE(app.state.sendEnabled);
  EXPECT_TRUE(app.ui.shown.empty());
  EXPECT_EQ(app.ui.beeps, 0);
}

// A session that moves nearly every setting away from its default.
void WorkOn(StartedCore& app) {
  auto& m = app.main;
  // The answer is set before the click so that the text is ready when the entry button asks for
  // it.
  auto enter = [&](EntryButton b, const char* text) {
    app.ui.Answer(text);
    m.ClickEntry(b);
  };
  // While any modal window is shown, this writes a file name, a first point of 4095 and a last
  // index of 1 into the slot named by waveDataTag. That gives the slots content that New must
  // keep.
  app.ui.whileShown = [&](wavorin::ModalWindow) {
    app.state.slot(app.state.waveDataTag).fileName = "WAVE.WFM    ";
    app.state.slot(app.state.waveDataTag).points[0] = 4095;
    app.state.slot(app.state.waveDataTag).lastIndex = 1;
  };
  m.ChooseOption(Group::kScan, 0);
  m.ChooseOption(Group::kIntFMMode, 3);
  enter(EntryButton::kFMDev, "50");
  enter(EntryButton::kFMRate, "500");
  m.ChooseOption(Group::kFMPM, 0);
  m.ChooseOption(Group::kAM, 0);
  m.ChooseOption(Group::kIntAMMode, 2);
  m.ChooseOption(Group::kExtAMMode, 1);
  m.ChooseOption(Group::kExtFMMode, 0);
  m.ChooseOption(Group::kIntPMMode, 1);
  m.ChooseOption(Group::kExtPMMode, 1);
  m.ChooseListItem(List::kWaveList2, 7);
  m.ChooseListItem(List::kWaveList3, 7);
  m.ChooseListItem(List::kWaveList1, 3);
  m.ChooseCheck(Check::kRandomWfm2, true);
  m.ChooseCheck(Check::kRandomWfm3, true);
  m.ChooseCheck(Check::kSynchRnd, true);
  m.ChooseOption(Group::kPulse, 0);
  m.ChooseOption(Group::kIntPulseClock, 1);
  m.ChooseOption(Group::kIntPulsePer, 0);
  enter(EntryButton::kIntPulsePeriod, "20");
  m.ChooseListItem(List::kIntPulseTrigger, 4);
  m.ChooseListItem(List::kIntPulseMode, 3);
  m.ChooseOption(Group::kIntPulseTrigEdg, 1);
  m.ChooseOption(Group::kIntPulsePolarity, 1);
  m.ChooseOption(Group::kExtPulsePolarity, 1);
  // Width and delay take their typed values the same way, with the answer first and the click
  // second.
  app.ui.Answer("7");
  app.core.widthDelay.ClickWidth(2);
  app.ui.Answer("0");
  app.core.widthDelay.ClickDelay(0);
  // These are set directly so that New has a name and a caption to bring back to their start-up
  // values.
  app.state.configurationName = "SESSION.CFG ";
  app.state.windowCaption = "Velmora Tessaline - SESSION.CFG ";
}

TEST(NewConfiguration, AfterASessionBringsBackTheDefaultsButNotTheWaveforms) {
  StartedCore app;
  AppState expected = app.state;
  WorkOn(app);
  // WorkOn never chooses kSynch itself. These asserts make sure the session did check it, so its
  // reset by New is really tested.
  ASSERT_TRUE(app.state.check(Check::kSynch).checked);
  ASSERT_TRUE(app.state.check(Check::kSynchRnd).checked);
  const AppState session = app.state;

  wavorin::NewConfiguration(app.state, app.main);

  expected.captions.fmRate = "100.000";
  expected.slots = session.slots;  // points, last indexes and flags stay ...
  for (int k = 1; k <= 3; ++k) expected.slot(k).fileName = "            ";  // ... names go
  // The wave data tag is kept from the session as well, so it is not compared against its start-up
  // value.
  expected.waveDataTag = session.waveDataTag;
  ExpectSameState(app.state, expected);
}

TEST(NewConfiguration, SelectsWhatAFileLeftWithoutAMember) {
  StartedCore app;
  const AppState startUp = app.state;
  app.main.ChooseOption(Group::kFMPM, 0);
  // Turning off the only chosen member leaves kFMPM at -1 while the IntFM frame stays shown, a
  // state with no selected member in the group.
  app.main.SetOption(Group::kFMPM, 0, false);
  app.main.SetOption(Group::kIntPMMode, 0, false);
  app.main.SetOption(Group::kIntPulseClock, 0, false);
  ASSERT_EQ(app.state.group(Group::kFMPM).selected, -1);
  ASSERT_TRUE(app.state.frame(Frame::kIntFM));
  app.state.sendEnabled = false;

  wavorin::NewConfiguration(app.state, app.main);
  // New selects option 4 in kFMPM and option 0 in the other two groups, and it also hides the
  // IntFM frame.
  EXPECT_EQ(app.state.group(Group::kFMPM).selected, 4);
  EXPECT_EQ(app.state.group(Group::kIntPMMode).selected, 0);
  EXPECT_EQ(app.state.group(Group::kIntPulseClock).selected, 0);
  EXPECT_FALSE(app.state.frame(Frame::kIntFM));
  EXPECT_TRUE(app.state.sendEnabled);  // the selections were changes
}

}  // namespace
