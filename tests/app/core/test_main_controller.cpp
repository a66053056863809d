// The main window's reactions as scripted sequences checked against the state: frames,
// synchronisation, the random rule, mode clamps, shape lists, pulse controls, the
// clock change, Send, Reset and the two kinds of entry point.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "tests/app/core/started_core.h"

namespace {

using wavorin::AppState;
using wavorin::Check;
using wavorin::Frame;
using wavorin::Group;
using wavorin::List;
using wavorin::ModalWindow;
using wavorin_test::StartedCore;

// Joins the titles of every frame whose flag is set, in Frame order and separated by ", ", so a
// test can compare the whole frame layout as one string; with nothing visible the result is "",
// and with two frames it is "A, B".
std::string VisibleFrames(const AppState& s) {
  std::string out;
  for (size_t f = 0; f < wavorin::kFrameCount; ++f)
    if (s.frames[f]) out += std::string(out.empty() ? "" : ", ") + wavorin::TitleOf(Frame(f));
  return out;
}

// Each case selects one member of a modulation group and expects exactly that member's options
// frame to be the only visible one.
TEST(ModulationTypes, ShowTheirFrameAndHideTheGroupsOthers) {
  struct Case {
    Group group;
    int member;
    const char* visible;
  };
  const Case cases[] = {
      {Group::kAM, 0, "Internal AM Options"},
      {Group::kAM, 1, "External AM Options"},
      {Group::kFMPM, 0, "Internal FM Options"},
      {Group::kFMPM, 1, "External FM Options"},
      {Group::kFMPM, 2, "Internal PM Options"},
      {Group::kFMPM, 3, "External PM Options"},
      {Group::kPulse, 0, "Internal Pulse Options"},
      {Group::kPulse, 1, "External Pulse Options"},
  };
  for (const Case& c : cases) {
    StartedCore app;
    // Every other member of the group first, so the frame left over would show.
    for (int m = 0; m < wavorin::Describe(c.group).count; ++m) app.main.ChooseOption(c.group, m);
    // Cleared here so that the check below proves the final choice itself turned Send on.
    app.state.sendEnabled = false;
    app.main.ChooseOption(c.group, c.member);
    EXPECT_EQ(VisibleFrames(app.state), c.visible);
    EXPECT_TRUE(app.state.sendEnabled);
  }
  // AM member 2 and FM/PM member 4, the latter called off below, show no frame, so after them no
  // options frame is visible at all.
  StartedCore app;
  app.main.ChooseOption(Group::kAM, 0);
  app.main.ChooseOption(Group::kAM, 2);
  app.main.ChooseOption(Group::kFMPM, 0);
  app.main.ChooseOption(Group::kFMPM, 4);
  EXPECT_EQ(VisibleFrames(app.state), "");
}

// Synch is enabled only while internal AM is chosen together with internal FM or internal PM;
// losing either side both disables and unticks it.
TEST(Synchronisation, OfferedWhileInternalAMMeetsInternalFMOrPM) {
  StartedCore app;
  const wavorin::CheckBox& synch = app.state.check(Check::kSynch);
  app.main.ChooseOption(Group::kFMPM, 0);  // internal FM alone
  EXPECT_FALSE(synch.enabled);
  app.main.ChooseOption(Group::kAM, 0);    // then internal AM
  EXPECT_TRUE(synch.enabled);

  app.main.ChooseCheck(Check::kSynch, true);
  EXPECT_TRUE(synch.checked);
  // Ticking Synch marks all three waveform slots as changed.
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(app.state.slot(k).changed) << k;

  app.main.ChooseOption(Group::kFMPM, 2);  // internal PM keeps it
  EXPECT_TRUE(synch.enabled);
  EXPECT_TRUE(synch.checked);
  app.main.ChooseOption(Group::kFMPM, 4);  // off takes it away
  EXPECT_FALSE(synch.enabled);
  EXPECT_FALSE(synch.checked);

  app.main.ChooseOption(Group::kFMPM, 2);  // internal PM while internal AM is on
  EXPECT_TRUE(synch.enabled);
  app.main.ChooseCheck(Check::kSynch, true);
  app.main.ChooseOption(Group::kAM, 1);    // external AM takes it away
  EXPECT_FALSE(synch.enabled);
  EXPECT_FALSE(synch.checked);
}

// Ticks the Random Data Access box of a slot the way the operator reaches it: through
// the user-defined shape, which enables the box.
void TickRandom(StartedCore& app, int slot) {
  // The user-defined shape must come first, because the random box of a slot stays disabled until
  // that shape is chosen.
  app.main.ChooseListItem(wavorin::WaveList(slot), wavorin::kUserDefinedWave);
  app.main.ChooseCheck(wavorin::RandomWfm(slot), true);
}

// In the tests, slot 3 goes with the AM rate, slot 2 with FM and slot 1 with PM. SynchRnd is
// enabled only while the AM slot's random box and the random box of the slot for the chosen
// internal FM or PM are both ticked.
TEST(Synchronisation, RandomizersFollowTheAMBoxAndTheChosenSlotsBox) {
  StartedCore app;
  const wavorin::CheckBox& synchRnd = app.state.check(Check::kSynchRnd);
  const wavorin::CheckBox& synch = app.state.check(Check::kSynch);
  app.main.ChooseOption(Group::kFMPM, 0);
  TickRandom(app, 3);
  EXPECT_FALSE(synchRnd.enabled);  // the FM box is not ticked yet
  TickRandom(app, 2);
  EXPECT_TRUE(synchRnd.enabled);   // the AM mode plays no part: AM is still off

  app.main.ChooseCheck(Check::kSynchRnd, true);
  EXPECT_TRUE(synch.checked);      // randomizers need the generators synchronised
  app.main.ChooseCheck(Check::kSynchRnd, false);
  EXPECT_TRUE(synch.checked);      // but not the other way round
  app.main.ChooseCheck(Check::kSynchRnd, true);
  // Unticking Synch also unticks SynchRnd, the reverse of the rule checked just above.
  app.main.ChooseCheck(Check::kSynch, false);
  EXPECT_FALSE(synchRnd.checked);

  app.main.ChooseCheck(Check::kSynchRnd, true);
  app.main.ChooseOption(Group::kFMPM, 2);  // internal PM, whose box is not ticked
  EXPECT_FALSE(synchRnd.enabled);
  EXPECT_FALSE(synchRnd.checked);

  TickRandom(app, 1);
  EXPECT_TRUE(synchRnd.enabled);
  // Unticking the AM slot's box disables SynchRnd even though the PM slot's box is still ticked.
  app.main.ChooseCheck(wavorin::RandomWfm(3), false);
  EXPECT_FALSE(synchRnd.enabled);
}

// Each case enters a value in a wide mode, switches to a narrower mode and expects the value
// clamped to that mode's limit with its sign kept. For example, -50 under external FM mode 1
// becomes -20, and the caption is redrawn with three decimals for FM or four for PM.
TEST(ModeGroups, ClampWhatTheNewModeDoesNotAllow) {
  struct Case {
    const char* what;
    std::function<void(StartedCore&)> arrange;
    Group group;
    int member;
    double (*value)(const AppState&);
    double expected;
    std::string (*caption)(const AppState&);
    const char* shown;
  };
  auto fmDev = [](const AppState& s) { return s.values.fmDeviationMHz; };
  auto fmDevCaption = [](const AppState& s) { return s.captions.fmDev; };
  auto fmSens = [](const AppState& s) { return s.values.fmSensMHzPerVolt; };
  auto fmSensCaption = [](const AppState& s) { return s.captions.fmSens; };
  auto pmDev = [](const AppState& s) { return s.values.pmDeviationRad; };
  auto pmDevCaption = [](const AppState& s) { return s.captions.pmDev; };
  auto pmSens = [](const AppState& s) { return s.values.pmSensRadPerVolt; };
  auto pmSensCaption = [](const AppState& s) { return s.captions.pmSens; };
  // Builds an arrange step that selects the wide mode first, so the entry is accepted unclamped,
  // then queues the dialog answer and clicks the entry button that reads it.
  auto enter = [](Group g, int wide, wavorin::EntryButton b, const char* text) {
    return [=](StartedCore& app) {
      app.main.ChooseOption(g, wide);
      app.ui.Answer(text);
      app.main.ClickEntry(b);
    };
  };
  const Case cases[] = {
      {"FM deviation 50 to locked", enter(Group::kIntFMMode, 3, wavorin::EntryButton::kFMDev, "50"),
       Group::kIntFMMode, 1, fmDev, 20, fmDevCaption, "20.000"},
      {"FM deviation 50 to rear panel",
       enter(Group::kIntFMMode, 3, wavorin::EntryButton::kFMDev, "50"), Group::kIntFMMode, 4,
       fmDev, 20, fmDevCaption, "20.000"},
      {"FM deviation 15 stays", enter(Group::kIntFMMode, 3, wavorin::EntryButton::kFMDev, "15"),
       Group::kIntFMMode, 0, fmDev, 15, fmDevCaption, "15.000"},
      {"FM sensitivity -50 to locked",
       enter(Group::kExtFMMode, 3, wavorin::EntryButton::kFMSens, "-50"), Group::kExtFMMode, 1,
       fmSens, -20, fmSensCaption, "-20.000"},
      {"FM sensitivity 50 to narrow",
       enter(Group::kExtFMMode, 3, wavorin::EntryButton::kFMSens, "50"), Group::kExtFMMode, 2,
       fmSens, 20, fmSensCaption, "20.000"},
      {"PM deviation 300 to narrow",
       enter(Group::kIntPMMode, 1, wavorin::EntryButton::kPMDev, "300"), Group::kIntPMMode, 0,
       pmDev, 5, pmDevCaption, "5.0000"},
      {"PM deviation 300 to rear panel stays",
       enter(Group::kIntPMMode, 1, wavorin::EntryButton::kPMDev, "300"), Group::kIntPMMode, 2,
       pmDev, 300, pmDevCaption, "300.0000"},
      {"PM sensitivity -300 to narrow",
       enter(Group::kExtPMMode, 1, wavorin::EntryButton::kPMSens, "-300"), Group::kExtPMMode, 0,
       pmSens, -5, pmSensCaption, "-5.0000"},
  };
  for (const Case& c : cases) {
    StartedCore app;
    c.arrange(app);
    // Reset so that the mode change alone must turn Send back on, even when the value is left as
    // it was.
    app.state.sendEnabled = false;
    app.main.ChooseOption(c.group, c.member);
    EXPECT_EQ(c.value(app.state), c.expected) << c.what;
    EXPECT_EQ(c.caption(app.state), c.shown) << c.what;
    EXPECT_TRUE(app.state.sendEnabled) << c.what;
  }
}

// AM depth and sensitivity keep one value per unit; switching the mode swaps which value and which
// unit are captioned, without converting between them.
TEST(ModeGroups, UnitsCaptionsAndEnabledButtons) {
  StartedCore app;
  AppState& s = app.state;
  app.main.ChooseOption(Group::kIntAMMode, 1);
  EXPECT_EQ(s.captions.amDepth, "3.0");
  EXPECT_EQ(s.captions.amDepthUnit, "dB");
  app.main.ChooseOption(Group::kIntAMMode, 2);
  // The rear-panel mode disables the depth entry.
  EXPECT_FALSE(s.amDepthEnabled);
  EXPECT_EQ(s.captions.amDepthUnit, "dB");  // the rear-panel mode leaves the unit
  app.main.ChooseOption(Group::kIntAMMode, 0);
  EXPECT_TRUE(s.amDepthEnabled);
  EXPECT_EQ(s.captions.amDepth, "50");
  EXPECT_EQ(s.captions.amDepthUnit, "%");
  EXPECT_EQ(s.values.amDepthDB, 3);  // the other unit's value is kept

  app.main.ChooseOption(Group::kExtAMMode, 1);
  EXPECT_EQ(s.captions.amSens, "25.0");
  EXPECT_EQ(s.captions.amSensUnit, "dB/V");
  app.main.ChooseOption(Group::kExtAMMode, 0);
  EXPECT_EQ(s.captions.amSens, "100");
  EXPECT_EQ(s.captions.amSensUnit, "%/V");

  app.main.ChooseOption(Group::kIntFMMode, 4);
  EXPECT_FALSE(s.fmDevEnabled);
  app.main.ChooseOption(Group::kIntFMMode, 3);
  EXPECT_TRUE(s.fmDevEnabled);
  app.main.ChooseOption(Group::kIntPMMode, 2);
  EXPECT_FALSE(s.pmDevEnabled);
  app.main.ChooseOption(Group::kIntPMMode, 1);
  EXPECT_TRUE(s.pmDevEnabled);
}

// SetOption and SetCheck are the program's entry points. Clearing the selected member sets the
// selection to -1 and runs no reaction, while clearing an unselected member changes nothing.
TEST(EntryPoints, ProgramClearingAMemberLeavesNoneAndRunsNothing) {
  StartedCore app;
  app.main.ChooseOption(Group::kFMPM, 0);
  app.main.ChooseOption(Group::kAM, 0);
  app.state.sendEnabled = false;
  // A full copy, so the comparison below covers every field and not only the few named ones.
  const AppState before = app.state;
  app.main.SetOption(Group::kFMPM, 0, false);
  app.main.SetOption(Group::kAM, 1, false);  // not the selected one: nothing at all
  EXPECT_EQ(app.state.group(Group::kFMPM).selected, -1);
  AppState expected = before;
  expected.group(Group::kFMPM).selected = -1;
  EXPECT_TRUE(app.state == expected);  // frames, Synch and Send as they were

  // Selecting the selected member again runs nothing either.
  app.main.ChooseOption(Group::kAM, 0);
  app.main.SetCheck(Check::kSynch, false);
  EXPECT_TRUE(app.state == expected);
}

// Send turns on only when the chosen index differs from the one remembered in previousWaveIndex;
// list 2 is stored at index 1.
TEST(ShapeLists, ChoosingTheSameShapeAgainDoesNotTurnSendOn) {
  StartedCore app;
  app.state.sendEnabled = false;
  app.main.ChooseListItem(List::kWaveList2, 1);
  EXPECT_TRUE(app.state.sendEnabled);
  EXPECT_EQ(app.state.previousWaveIndex[1], 1);
  app.state.sendEnabled = false;
  app.main.ChooseListItem(List::kWaveList2, 1);
  EXPECT_FALSE(app.state.sendEnabled);
}

// Choosing any shape other than item 0 caps the slot's rate at 100 kHz; in this test 500 drops to
// 100 and the caption is rewritten with four decimals.
TEST(ShapeLists, AnyShapeButSineHoldsTheRateTo100) {
  StartedCore app;
  app.ui.Answer("500");
  app.main.ClickEntry(wavorin::EntryButton::kAMRate);
  ASSERT_EQ(app.state.values.amRateKHz, 500);
  app.main.ChooseListItem(List::kWaveList3, 1);
  EXPECT_EQ(app.state.values.amRateKHz, 100);
  EXPECT_EQ(app.state.captions.amRate, "100.0000");

  // A rate equal to the cap is left as it is, and only the chosen list's own slot is touched.
  app.ui.Answer("100");  // now the limit itself
  app.main.ClickEntry(wavorin::EntryButton::kPMRate);
  app.main.ChooseListItem(List::kWaveList1, 4);
  EXPECT_EQ(app.state.values.pmRateKHz, 100);
  EXPECT_EQ(app.state.captions.pmRate, "100.0000");
  EXPECT_EQ(app.state.values.fmRateKHz, 100);  // other slots untouched
}

// Choosing the user shape opens the waveform window and records the slot number in waveDataTag;
// this happens only while uiReady is set.
TEST(ShapeLists, UserShapeOpensTheWaveformWindowOnlyWhileTheUiIsReady) {
  StartedCore app;
  app.main.ChooseListItem(List::kWaveList3, wavorin::kUserDefinedWave);
  EXPECT_EQ(app.ui.shown, std::vector<ModalWindow>{ModalWindow::kWaveformData});
  EXPECT_EQ(app.state.waveDataTag, 3);
  EXPECT_TRUE(app.state.check(Check::kRandomWfm3).enabled);

  // Again, the same item: the operator may load another waveform.
  app.main.ChooseListItem(List::kWaveList3, wavorin::kUserDefinedWave);
  EXPECT_EQ(app.ui.shown.size(), 2u);

  // A configuration being read sets the shape without any window.
  app.state.uiReady = false;
  // With uiReady false, the slot's random box stays disabled and the item keeps its default
  // caption; userWaveItem index 1 belongs to list 2.
  app.main.SetListItem(List::kWaveList2, wavorin::kUserDefinedWave);
  EXPECT_EQ(app.ui.shown.size(), 2u);
  EXPECT_FALSE(app.state.check(Check::kRandomWfm2).enabled);
  EXPECT_EQ(app.state.userWaveItem[1], "User Defined Wave");

  // Leaving the user shape takes the random box away.
  app.state.uiReady = true;
  // Ticked first, so the check below shows that leaving the user shape unticks the box as well as
  // disabling it.
  app.main.ChooseCheck(Check::kRandomWfm3, true);
  app.main.ChooseListItem(List::kWaveList3, 0);
  EXPECT_FALSE(app.state.check(Check::kRandomWfm3).enabled);
  EXPECT_FALSE(app.state.check(Check::kRandomWfm3).checked);
}

// After the waveform window closes, the list item is captioned "User - " followed by the slot's
// file name as stored, blanks included. An all-blank name or one starting with an underscore keeps
// the default caption.
TEST(ShapeLists, UserItemNamesTheLoadedFile) {
  struct Case {
    const char* name;  // what the waveform window leaves in the slot
    const char* item;
  };
  const Case cases[] = {
      {"SQUARE      ", "User - SQUARE      "},  // six characters and six blanks
      {"sine.wfm    ", "User - sine.wfm    "},  // small letters count here
      {"            ", "User Defined Wave"},
      {"_HIDDEN     ", "User Defined Wave"},
  };
  for (const Case& c : cases) {
    StartedCore app;
    // The hook runs while the modal window is shown, and stands in for the window writing the file
    // name into slot 1.
    app.ui.whileShown = [&](ModalWindow) { app.state.slot(1).fileName = c.name; };
    app.main.ChooseListItem(List::kWaveList1, wavorin::kUserDefinedWave);
    EXPECT_EQ(app.state.userWaveItem[0], c.item) << c.name;
  }
}

// Gated and Composite triggers force the pulse mode back to Single. The edge options are enabled
// for Gated, Triggered and Triggered w/delay, and disabled for Composite and Delayed.
TEST(PulseTrigger, GatedAndCompositeAllowOnlySinglePulses) {
  StartedCore app;
  AppState& s = app.state;
  const wavorin::OptionGroup& edge = s.group(Group::kIntPulseTrigEdg);
  app.main.ChooseListItem(List::kIntPulseMode, 1);  // Doublet
  app.main.ChooseListItem(List::kIntPulseTrigger, 1);  // Gated
  EXPECT_EQ(s.list(List::kIntPulseMode), 0);
  EXPECT_EQ(app.ui.beeps, 1);  // the mode's own reaction beeps
  EXPECT_TRUE(edge.enabled[0] && edge.enabled[1]);

  // Triplet beeps and returns to Single; the return is a change of its own and beeps
  // again.
  app.main.ChooseListItem(List::kIntPulseMode, 2);
  EXPECT_EQ(s.list(List::kIntPulseMode), 0);
  EXPECT_EQ(app.ui.beeps, 3);

  app.main.ChooseListItem(List::kIntPulseTrigger, 3);  // Triggered
  app.main.ChooseListItem(List::kIntPulseMode, 3);
  EXPECT_EQ(s.list(List::kIntPulseMode), 3);
  // Triggered accepts a multi-pulse mode, so no beep is added and the count stays at 3.
  EXPECT_EQ(app.ui.beeps, 3);
  EXPECT_TRUE(edge.enabled[0] && edge.enabled[1]);

  app.main.ChooseListItem(List::kIntPulseTrigger, 5);  // Composite
  EXPECT_EQ(s.list(List::kIntPulseMode), 0);
  EXPECT_FALSE(edge.enabled[0] || edge.enabled[1]);
  app.main.ChooseListItem(List::kIntPulseTrigger, 4);  // Triggered w/delay
  EXPECT_TRUE(edge.enabled[0] && edge.enabled[1]);
  app.main.ChooseListItem(List::kIntPulseTrigger, 2);  // Delayed
  EXPECT_FALSE(edge.enabled[0] || edge.enabled[1]);
}

// 0.0008 ms is shown as the PRF 1/0.0008 ms = 1250 kHz, written "1.250" MHz, or as the period
// 0.0008 ms = 800 ns.
TEST(PulsePeriod, ShownAsPRFOrPeriod) {
  StartedCore app;
  app.ui.Answer("0.0008");
  app.main.ClickEntry(wavorin::EntryButton::kIntPulsePeriod);
  app.main.ChooseOption(Group::kIntPulsePer, 0);
  EXPECT_EQ(app.state.captions.periodPRF, "PRF");
  EXPECT_EQ(app.state.captions.intPulsePeriod, "1.250");
  EXPECT_EQ(app.state.captions.intPulsePerUnit, "MHz");
  app.main.ChooseOption(Group::kIntPulsePer, 1);
  EXPECT_EQ(app.state.captions.periodPRF, "Period");
  EXPECT_EQ(app.state.captions.intPulsePeriod, "800");
  EXPECT_EQ(app.state.captions.intPulsePerUnit, "ns");
}

// Under clock 1 the PRF is capped at 2500 kHz: the 3000 kHz entered becomes 2500, the period is
// recomputed as 1/2500 kHz = 0.0004 ms, and the caption is rewritten in MHz.
TEST(PulseClock, ClampsThePRFIntoTheNewClocksRange) {
  StartedCore app;
  app.main.ChooseOption(Group::kIntPulsePer, 0);
  app.ui.Answer("3000");
  app.main.ClickEntry(wavorin::EntryButton::kIntPulsePeriod);
  app.state.sendEnabled = false;
  app.main.ChooseOption(Group::kIntPulseClock, 1);
  EXPECT_EQ(app.state.values.pulsePRFkHz, 2500);
  EXPECT_EQ(app.state.values.pulsePeriodMs, 0.0004);
  EXPECT_EQ(app.state.captions.intPulsePeriod, "2.500");
  EXPECT_EQ(app.state.captions.intPulsePerUnit, "MHz");
  EXPECT_TRUE(app.state.sendEnabled);
}

// With the period at 1 ms, inside clock 1's range, nothing is clamped and the caption is not
// redrawn.
TEST(PulseClock, AnInRangeValueKeepsItsCaption) {
  StartedCore app;
  app.state.captions.intPulsePeriod = "as typed";
  app.main.ChooseOption(Group::kIntPulseClock, 1);
  EXPECT_EQ(app.state.values.pulsePeriodMs, 1);
  EXPECT_EQ(app.state.captions.intPulsePeriod, "as typed");
}

// Width and delay 2 are entered through the width-delay window, then the clock changes. Values
// below the new clock's range rise to 0.00025 ms (clock 0) or 0.0004 ms (clock 1). The 1000 ms
// case drops to 419.2872 ms under clock 0, and in-range values are kept.
TEST(PulseClock, WidthsAndDelaysMoveIntoThePeriodRange) {
  struct Case {
    int fromClock, toClock;
    const char* width;
    const char* delay;
    double newWidth, newDelay;
  };
  const Case cases[] = {
      {1, 0, "0.0001", "0", 0.00025, 0.00025},
      {0, 1, "0.0001", "0", 0.0004, 0.0004},
      {1, 0, "1000", "1000", 419.2872, 419.2872},
      {0, 1, "0.1", "0.3", 0.1, 0.3},
  };
  for (const Case& c : cases) {
    StartedCore app;
    app.main.ChooseOption(Group::kIntPulseClock, c.fromClock);
    app.ui.Answer(c.width);
    app.core.widthDelay.ClickWidth(2);
    app.ui.Answer(c.delay);
    app.core.widthDelay.ClickDelay(2);
    const std::string captionBefore = app.state.widthDelay.delayCaption[2];
    app.main.ChooseOption(Group::kIntPulseClock, c.toClock);
    EXPECT_EQ(app.state.values.pulseWidthMs[2], c.newWidth) << c.width;
    EXPECT_EQ(app.state.values.pulseDelayMs[2], c.newDelay) << c.delay;
    EXPECT_EQ(app.state.widthDelay.delayCaption[2], captionBefore);  // until next shown
  }
}

// The link defaults to GPIB here. The busy pointer is set for the operation and cleared
// afterwards, and Reset also turns Send on and marks every slot changed.
TEST(Buttons, SendAndResetUseTheChosenLink) {
  StartedCore app;
  EXPECT_FALSE(app.core.setup.loaded());
  app.main.ClickSend();
  EXPECT_TRUE(app.core.setup.loaded());  // the first link operation loads the setup
  EXPECT_EQ(app.gpib.calls, std::vector<std::string>{"send"});
  EXPECT_EQ(app.ui.busyPointer, (std::vector<bool>{true, false}));

  app.core.setup.ChooseCommType(wavorin::kSerialPort);
  app.state.sendEnabled = false;
  app.main.ClickReset();
  EXPECT_EQ(app.serial.calls, std::vector<std::string>{"reset"});
  EXPECT_TRUE(app.state.sendEnabled);
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(app.state.slot(k).changed) << k;
}

TEST(Buttons, NoLinkTypeChosenSendsNothing) {
  StartedCore app;
  {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // ClickSend loads the setup for the first link operation.
    std::ofstream(app.core.setup.SetupFile(), std::ios::binary).write("\0\0\0\0", 4);
  }
  app.main.ClickSend();
  app.main.ClickReset();
  EXPECT_EQ(app.core.setup.state().commType.selected, -1);
  EXPECT_TRUE(app.gpib.calls.empty());
  EXPECT_TRUE(app.serial.calls.empty());
  // Reset still marks the waveforms even though no link call is made.
  EXPECT_TRUE(app.state.slot(2).changed);  // Reset still marks the waveforms
}

TEST(Buttons, WidthDelayListShowsItsWindow) {
  StartedCore app;
  // The width-delay list button opens that modal window and no other.
  app.main.ClickWidthDelayList();
  EXPECT_EQ(app.ui.shown, std::vector<ModalWindow>{ModalWindow::kWidthDelay});
}

}  // namespace
