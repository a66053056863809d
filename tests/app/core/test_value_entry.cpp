// The entry box: titles, prompts, default texts, limits by mode, clock and shape, the
// clamp messages and what non-numbers keep; the entry table runs again under a
// decimal-comma locale.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/core/value_entry.h"
#include "tests/app/core/started_core.h"
#include "tests/platform/text/comma_locale.h"

namespace {

using wavorin::AppState;
using wavorin::EntryButton;
using wavorin::EntryUse;
using wavorin::Group;
using wavorin::List;
using wavorin_test::StartedCore;

// ---- Which use a button makes in which state ----------------------------------------

struct UseCase {
  // Streamed after each expectation so a failing row names itself in the loop's output.
  const char* what;
  // Run on a fresh started core before the lookup; rows with nullptr check the state as started,
  // so "depth, linear" expects percent, 0 decimals and 0 to 100.
  std::function<void(AppState&)> arrange;
  EntryButton button;
  // Rows are counted from 0 here while the expected titles count from 1, so row 3 of the width
  // button gives "Pulse Width  4".
  int row;
  const char* name;
  const char* units;
  // The entry pattern's decimals, which the entry table sees in captions: with 3 decimals, 1.23456
  // shows as "1.235".
  int decimals;
  // The limits are compared with EXPECT_EQ, so every expected double must match the computed limit
  // exactly, not just closely.
  double minimum;
  double maximum;
};

// Sets the member straight on the state and skips ChooseOption, so rows can also set -1; those
// rows expect the same limits as member 0.
void Select(AppState& s, Group g, int member) { s.group(g).selected = member; }

// Rows come in pairs that differ in one mode, shape list or clock, so each limit change is pinned
// down. For example, a square shape in the AM list (kWaveList3 = 1) lowers the AM rate maximum
// from 1000 to 100 KHz, and the same shape in kWaveList1 leaves it at 1000.
const UseCase kUses[] = {
    {"depth, linear", nullptr, EntryButton::kAMDepth, 0, "Amplitude Modulation Depth",
     "percent", 0, 0, 100},
    {"depth, log", [](AppState& s) { Select(s, Group::kIntAMMode, 1); }, EntryButton::kAMDepth,
     0, "Amplitude Modulation Depth", "dB", 1, 0, 25},
    {"sensitivity, linear", nullptr, EntryButton::kAMSens, 0, "Amplitude Modulation Sensitivity",
     "percent/Volt", 0, 0, 100},
    {"sensitivity, log", [](AppState& s) { Select(s, Group::kExtAMMode, 1); },
     EntryButton::kAMSens, 0, "Amplitude Modulation Sensitivity", "dB/Volt", 1, 0, 25},
    {"AM rate, sine", nullptr, EntryButton::kAMRate, 0, "Amplitude Modulation Rate", "KHz", 4,
     0.0001, 1000},
    {"AM rate, square", [](AppState& s) { s.list(List::kWaveList3) = 1; }, EntryButton::kAMRate,
     0, "Amplitude Modulation Rate", "KHz", 4, 0.0001, 100},
    {"AM rate follows the AM slot only", [](AppState& s) { s.list(List::kWaveList1) = 1; },
     EntryButton::kAMRate, 0, "Amplitude Modulation Rate", "KHz", 4, 0.0001, 1000},
    {"FM rate, sine", nullptr, EntryButton::kFMRate, 0, "Frequency Modulation Rate", "KHz", 4,
     0.0001, 1000},
    {"FM rate, user shape", [](AppState& s) { s.list(List::kWaveList2) = 7; },
     EntryButton::kFMRate, 0, "Frequency Modulation Rate", "KHz", 4, 0.0001, 100},
    {"PM rate, sine", nullptr, EntryButton::kPMRate, 0, "Phase Modulation Rate", "KHz", 4,
     0.0001, 1000},
    {"PM rate, ramp", [](AppState& s) { s.list(List::kWaveList1) = 2; }, EntryButton::kPMRate, 0,
     "Phase Modulation Rate", "KHz", 4, 0.0001, 100},
    {"FM deviation, locked", nullptr, EntryButton::kFMDev, 0, "Frequency Modulation Deviation",
     "MHz", 3, 0.001, 20},
    {"FM deviation, unlocked wide", [](AppState& s) { Select(s, Group::kIntFMMode, 3); },
     EntryButton::kFMDev, 0, "Frequency Modulation Deviation", "MHz", 3, 0.001, 100},
    {"FM deviation, no mode after a file", [](AppState& s) { Select(s, Group::kIntFMMode, -1); },
     EntryButton::kFMDev, 0, "Frequency Modulation Deviation", "MHz", 3, 0.001, 20},
    {"FM sensitivity, locked", nullptr, EntryButton::kFMSens, 0,
     "Frequency Modulation Sensitivity", "MHz/Volt", 3, -20, 20},
    {"FM sensitivity, unlocked wide", [](AppState& s) { Select(s, Group::kExtFMMode, 3); },
     EntryButton::kFMSens, 0, "Frequency Modulation Sensitivity", "MHz/Volt", 3, -100, 100},
    {"PM deviation, narrow", nullptr, EntryButton::kPMDev, 0, "Phase Modulation Deviation",
     "radians", 4, 0.0005, 5},
    {"PM deviation, wide", [](AppState& s) { Select(s, Group::kIntPMMode, 1); },
     EntryButton::kPMDev, 0, "Phase Modulation Deviation", "radians", 4, 0.0005, 500},
    {"PM sensitivity, narrow", nullptr, EntryButton::kPMSens, 0, "Phase Modulation Sensitivity",
     "radians/Volt", 4, -5, 5},
    {"PM sensitivity, wide", [](AppState& s) { Select(s, Group::kExtPMMode, 1); },
     EntryButton::kPMSens, 0, "Phase Modulation Sensitivity", "radians/Volt", 4, -500, 500},
    {"PM sensitivity, no mode after a file", [](AppState& s) { Select(s, Group::kExtPMMode, -1); },
     EntryButton::kPMSens, 0, "Phase Modulation Sensitivity", "radians/Volt", 4, -5, 5},
    {"PRF, 40 MHz", [](AppState& s) { Select(s, Group::kIntPulsePer, 0); },
     EntryButton::kIntPulsePeriod, 0, "Pulse PRF", "KHz", 6, 0.002385, 4000},
    {"PRF, 10 MHz",
     [](AppState& s) {
       // The PRF mode and the 10 MHz clock together; either one alone gives the 40 MHz PRF row or
       // the 10 MHz period row.
       Select(s, Group::kIntPulsePer, 0);
       Select(s, Group::kIntPulseClock, 1);
     },
     EntryButton::kIntPulsePeriod, 0, "Pulse PRF", "KHz", 6, 0.0006, 2500},
    {"period, 40 MHz", nullptr, EntryButton::kIntPulsePeriod, 0, "Pulse Period", "mSeconds", 6,
     0.00025, 419.2872},
    {"period, 10 MHz", [](AppState& s) { Select(s, Group::kIntPulseClock, 1); },
     EntryButton::kIntPulsePeriod, 0, "Pulse Period", "mSeconds", 6, 0.0004, 1666.666666},
    {"period, no clock after a file", [](AppState& s) { Select(s, Group::kIntPulseClock, -1); },
     EntryButton::kIntPulsePeriod, 0, "Pulse Period", "mSeconds", 6, 0.00025, 419.2872},
    {"width 1, 40 MHz", nullptr, EntryButton::kPulseWidth, 0, "Pulse Width  1", "mSecond", 6,
     0.000025, 419.2872},
    {"width 4, 10 MHz", [](AppState& s) { Select(s, Group::kIntPulseClock, 1); },
     EntryButton::kPulseWidth, 3, "Pulse Width  4", "mSecond", 6, 0.0001, 1666.666666},
    {"delay 2, 40 MHz", nullptr, EntryButton::kPulseDelay, 1, "Pulse Delay  2", "mSecond", 6, 0,
     419.2872},
    {"delay 3, 10 MHz", [](AppState& s) { Select(s, Group::kIntPulseClock, 1); },
     EntryButton::kPulseDelay, 2, "Pulse Delay  3", "mSecond", 6, 0, 1666.666666},
};

TEST(EntryUses, TitleUnitsPatternAndLimitsFollowTheState) {
  for (const UseCase& c : kUses) {
    // A new core for each row, so no row's arrangement carries into the next.
    StartedCore app;
    if (c.arrange) c.arrange(app.state);
    EntryUse use;
    // ASSERT, because when the lookup returns false, use holds nothing worth comparing.
    ASSERT_TRUE(wavorin::EntryUseOf(app.state, c.button, c.row, use)) << c.what;
    EXPECT_EQ(use.name, c.name) << c.what;
    EXPECT_EQ(use.units, c.units) << c.what;
    EXPECT_EQ(use.decimals, c.decimals) << c.what;
    EXPECT_EQ(use.minimum, c.minimum) << c.what;
    EXPECT_EQ(use.maximum, c.maximum) << c.what;
  }
}

TEST(EntryUses, RearPanelModesEnterNothingButTurnSendOn) {
  for (auto [group, button] : {std::pair{Group::kIntAMMode, EntryButton::kAMDepth},
                               std::pair{Group::kIntPMMode, EntryButton::kPMDev}}) {
    StartedCore app;
    // Chosen through the main window rather than set on the state, so whatever ChooseOption
    // changes is already in the snapshot taken below.
    app.main.ChooseOption(group, 2);
    // Cleared so that the click turning it back on can be seen.
    app.state.sendEnabled = false;
    const AppState before = app.state;
    app.main.ClickEntry(button);
    EXPECT_TRUE(app.ui.asked.empty());
    EXPECT_TRUE(app.state.sendEnabled);
    // Cleared again, so the equality below shows that the click changed nothing but sendEnabled.
    app.state.sendEnabled = false;
    EXPECT_TRUE(app.state == before);
  }
}

// ---- Entries through the buttons -------------------------------------------------

struct EntryCase {
  const char* what;
  std::function<void(StartedCore&)> arrange;
  EntryButton button;
  std::optional<std::string> answer;  // nullopt: Cancel
  const char* message;                // nullptr: none
  // A function pointer, so a row can read a field other than the one entered, as the pulse rows
  // read the PRF after entering a period.
  double (*value)(const AppState&);
  double expected;
  std::string (*caption)(const AppState&);
  const char* shown;
};

double AMRate(const AppState& s) { return s.values.amRateKHz; }
std::string AMRateCaption(const AppState& s) { return s.captions.amRate; }
double FMSens(const AppState& s) { return s.values.fmSensMHzPerVolt; }
std::string FMSensCaption(const AppState& s) { return s.captions.fmSens; }
double FMDev(const AppState& s) { return s.values.fmDeviationMHz; }
std::string FMDevCaption(const AppState& s) { return s.captions.fmDev; }
double PMRate(const AppState& s) { return s.values.pmRateKHz; }
std::string PMRateCaption(const AppState& s) { return s.captions.pmRate; }
double AMDepth(const AppState& s) { return s.values.amDepthPercent; }
std::string AMDepthCaption(const AppState& s) { return s.captions.amDepth; }
double Period(const AppState& s) { return s.values.pulsePeriodMs; }
double PRF(const AppState& s) { return s.values.pulsePRFkHz; }
// Number and unit joined with one space, which is how rows expect "800 ns" and "4.000 MHz".
std::string PeriodCaption(const AppState& s) {
  return s.captions.intPulsePeriod + " " + s.captions.intPulsePerUnit;
}

// The arrangers go through the main window, so anything that choosing triggers is in place before
// the click.
void SquareAM(StartedCore& app) { app.main.ChooseListItem(List::kWaveList3, 1); }
void UnlockedWideExtFM(StartedCore& app) { app.main.ChooseOption(Group::kExtFMMode, 3); }
void PRFMode(StartedCore& app) { app.main.ChooseOption(Group::kIntPulsePer, 0); }

// Each row gives the answer typed, or Cancel, the one message expected, and the value and caption
// after the click. Worked example: a period of 0.0008 ms gives a PRF of 1 / 0.0008 = 1250 kHz,
// captioned "800 ns"; in PRF mode, 0.5 kHz gives a period of 2 ms.
const EntryCase kEntries[] = {
    {"AM rate 150, square", SquareAM, EntryButton::kAMRate, "150", "Entry too large", AMRate, 100,
     AMRateCaption, "100.0000"},
    {"AM rate 150, sine", nullptr, EntryButton::kAMRate, "150", nullptr, AMRate, 150,
     AMRateCaption, "150.0000"},
    {"FM sensitivity -30, locked", nullptr, EntryButton::kFMSens, "-30", "Entry too small",
     FMSens, -20, FMSensCaption, "-20.000"},
    {"FM sensitivity -30, unlocked wide", UnlockedWideExtFM, EntryButton::kFMSens, "-30", nullptr,
     FMSens, -30, FMSensCaption, "-30.000"},
    {"on the upper limit", nullptr, EntryButton::kFMDev, "20", nullptr, FMDev, 20, FMDevCaption,
     "20.000"},
    {"on the lower limit", nullptr, EntryButton::kAMDepth, "0", nullptr, AMDepth, 0,
     AMDepthCaption, "0"},
    {"more digits than shown", nullptr, EntryButton::kFMDev, "1.23456", nullptr, FMDev, 1.23456,
     FMDevCaption, "1.235"},
    {"not a number", nullptr, EntryButton::kPMRate, "abc", "Invalid Entry", PMRate, 100,
     PMRateCaption, "100.0000"},
    {"empty", nullptr, EntryButton::kPMRate, "", nullptr, PMRate, 100, PMRateCaption,
     "100.0000"},
    {"cancel", nullptr, EntryButton::kPMRate, std::nullopt, nullptr, PMRate, 100, PMRateCaption,
     "100.0000"},
    {"nan", nullptr, EntryButton::kPMRate, "nan", "Invalid Entry", PMRate, 100, PMRateCaption,
     "100.0000"},
    {"inf", nullptr, EntryButton::kPMRate, "inf", "Invalid Entry", PMRate, 100, PMRateCaption,
     "100.0000"},
    {"beyond a double", nullptr, EntryButton::kPMRate, "1e999", "Invalid Entry", PMRate, 100,
     PMRateCaption, "100.0000"},
    {"a comma is no decimal point", nullptr, EntryButton::kPMRate, "2,5", "Invalid Entry", PMRate,
     100, PMRateCaption, "100.0000"},
    {"blanks around the number", nullptr, EntryButton::kPMRate, " 2.5 ", nullptr, PMRate, 2.5,
     PMRateCaption, "2.5000"},
    {"period, and the PRF with it", nullptr, EntryButton::kIntPulsePeriod, "0.0008", nullptr,
     PRF, 1250, PeriodCaption, "800 ns"},
    {"PRF, and the period with it", PRFMode, EntryButton::kIntPulsePeriod, "0.5", nullptr, Period,
     2, PeriodCaption, "500.000 Hz"},
    {"PRF above the 40 MHz clock's", PRFMode, EntryButton::kIntPulsePeriod, "5000",
     "Entry too large", PRF, 4000, PeriodCaption, "4.000 MHz"},
};

// Shared by the plain test and the comma-locale test, so every row must pass under both: "2,5" is
// refused and " 2.5 " accepted whatever the locale.
void CheckEntryTable() {
  for (const EntryCase& c : kEntries) {
    StartedCore app;
    if (c.arrange) c.arrange(app);
    app.state.sendEnabled = false;
    // Queues the reply the test UI gives to the next prompt.
    app.ui.Answer(c.answer);
    app.main.ClickEntry(c.button);
    // Exactly one prompt per click; ASSERT, because the later checks assume that prompt was
    // answered.
    ASSERT_EQ(app.ui.asked.size(), 1u) << c.what;
    if (c.message) {
      EXPECT_EQ(app.ui.messages, std::vector<std::string>{c.message}) << c.what;
      EXPECT_EQ(app.ui.messageTitles, std::vector<std::string>{"WAVORIN"}) << c.what;
    } else {
      // gtest evaluates the streamed messages[0] only when the expectation fails, which is when
      // messages is not empty.
      EXPECT_TRUE(app.ui.messages.empty()) << c.what << ": " << app.ui.messages[0];
    }
    EXPECT_EQ(c.value(app.state), c.expected) << c.what;
    EXPECT_EQ(c.caption(app.state), c.shown) << c.what;
    // Every row expects Send on afterwards, even Cancel, empty, invalid and clamped entries.
    EXPECT_TRUE(app.state.sendEnabled) << c.what;
  }
}

TEST(EnterValue, ClampsMessagesAndDefaults) { CheckEntryTable(); }

TEST(EnterValue, ClampsMessagesAndDefaultsUnderCommaLocale) {
  // Kept alive for the whole check; when active() is false, the test is skipped rather than
  // counted as passed.
  testing_support::CommaLocale comma;
  if (!comma.active())
    GTEST_SKIP() << "no locale with a decimal comma is installed (e.g. de_DE.UTF-8)";
  CheckEntryTable();
}

// The default text is the value in the entry's pattern, so Cancel keeps what the
// caption shows rather than the digits typed before.
TEST(EnterValue, CancelKeepsTheShownRounding) {
  StartedCore app;
  // The first click stores 1.23456; the caption rounds it to 1.235.
  app.ui.Answer("1.23456");
  app.main.ClickEntry(EntryButton::kFMDev);
  // The second prompt is cancelled.
  app.ui.Answer(std::nullopt);
  app.main.ClickEntry(EntryButton::kFMDev);
  ASSERT_EQ(app.ui.asked.size(), 2u);
  // The default text is taken from the 3-decimal pattern, not from the digits typed before.
  EXPECT_EQ(app.ui.asked[1].defaultText, "1.235");
  // After Cancel the value equals 1.235 exactly, so Cancel stores the default text and not the
  // earlier 1.23456.
  EXPECT_EQ(app.state.values.fmDeviationMHz, 1.235);
  EXPECT_EQ(app.state.captions.fmDev, "1.235");
}

TEST(EnterValue, TitleAndPromptOfTheFirstWidthRow) {
  StartedCore app;
  // Width row 0 is reached through the widthDelay controller rather than the main window's
  // ClickEntry, and it opens the same entry box.
  app.core.widthDelay.ClickWidth(0);
  ASSERT_EQ(app.ui.asked.size(), 1u);
  EXPECT_EQ(app.ui.asked[0].title, "Pulse Width  1");
  // The prompt is "Enter the " + title + " in " + units, with the title's double space kept.
  EXPECT_EQ(app.ui.asked[0].prompt, "Enter the Pulse Width  1 in mSecond");
  // With 6 decimals, the started width of 0.1 shows as "0.100000".
  EXPECT_EQ(app.ui.asked[0].defaultText, "0.100000");
}

TEST(EnterValue, PromptAndDefaultOfAMainButton) {
  StartedCore app;
  app.main.ClickEntry(EntryButton::kAMSens);
  ASSERT_EQ(app.ui.asked.size(), 1u);
  EXPECT_EQ(app.ui.asked[0].title, "Amplitude Modulation Sensitivity");
  EXPECT_EQ(app.ui.asked[0].prompt, "Enter the Amplitude Modulation Sensitivity in percent/Volt");
  // With 0 decimals the default of 100 has no decimal point.
  EXPECT_EQ(app.ui.asked[0].defaultText, "100");
}

}  // namespace
