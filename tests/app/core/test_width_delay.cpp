// The width/delay window: which rows the first showing offers by pulse mode and
// trigger, that later showings never take rows away, the captions and the entries.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/core/started_core.h"

namespace {

using wavorin::Group;
using wavorin::List;
using wavorin::ModalWindow;
using wavorin_test::StartedCore;

// "W1" to "W4" then "D1" to "D4", each with a '+' when enabled and '-' when not.
std::string Rows(const wavorin::WidthDelayWindow& wd) {
  // Builds one string so all eight flags compare in one EXPECT_EQ; each entry ends in a space, so
  // the string always does too, e.g. only width 1 enabled gives "+W1 -W2 -W3 -W4 -D1 -D2 -D3 -D4
  // ".
  std::string out;
  for (size_t i = 0; i < 4; ++i)
    out += std::string(wd.widthEnabled[i] ? "+" : "-") + "W" + char('1' + i) + " ";
  for (size_t i = 0; i < 4; ++i)
    out += std::string(wd.delayEnabled[i] ? "+" : "-") + "D" + char('1' + i) + " ";
  return out;
}

// Each case builds a fresh StartedCore, since a later showing never takes rows away and a shared
// one would carry the previous case's rows into the next.
TEST(WidthDelayWindow, FirstShowingOffersTheRowsModeAndTriggerUse) {
  struct Case {
    int mode, trigger;
    const char* rows;
  };
  const Case cases[] = {
      {0, 0, "+W1 -W2 -W3 -W4 -D1 -D2 -D3 -D4 "},  // Single, Free Run
      {0, 2, "+W1 -W2 -W3 -W4 +D1 -D2 -D3 -D4 "},  // Single, Delayed
      {2, 3, "+W1 +W2 +W3 -W4 -D1 +D2 +D3 -D4 "},  // Triplet, Triggered
      {3, 4, "+W1 +W2 +W3 +W4 +D1 +D2 +D3 +D4 "},  // Quadruplet, Triggered w/delay
  };
  for (const Case& c : cases) {
    StartedCore app;
    // Both list choices are made before the window is opened, because the rows checked below are
    // the ones set when it shows.
    app.main.ChooseListItem(List::kIntPulseTrigger, c.trigger);
    app.main.ChooseListItem(List::kIntPulseMode, c.mode);
    app.main.ClickWidthDelayList();
    EXPECT_EQ(Rows(app.state.widthDelay), c.rows) << c.mode << ", " << c.trigger;
    // In this fresh app the width/delay window is the only modal window shown.
    EXPECT_EQ(app.ui.shown, std::vector<ModalWindow>{ModalWindow::kWidthDelay});
  }
}

TEST(WidthDelayWindow, LaterShowingsNeverDisable) {
  StartedCore app;
  app.main.ChooseListItem(List::kIntPulseTrigger, 3);
  app.main.ChooseListItem(List::kIntPulseMode, 2);
  app.main.ClickWidthDelayList();
  // OK hides the window, as the hidden list confirms, before the second showing.
  app.core.widthDelay.ClickOk();
  EXPECT_EQ(app.ui.hidden, std::vector<ModalWindow>{ModalWindow::kWidthDelay});

  app.main.ChooseListItem(List::kIntPulseMode, 0);
  app.main.ChooseListItem(List::kIntPulseTrigger, 2);
  app.main.ClickWidthDelayList();
  // Single with Delayed alone offers only W1 and D1 (see the cases above); the rows enabled by the
  // first showing stay, so the result is the union: W1 to W3, D1 to D3.
  EXPECT_EQ(Rows(app.state.widthDelay), "+W1 +W2 +W3 -W4 +D1 +D2 +D3 -D4 ");
}

TEST(WidthDelayWindow, ShowingRefreshesTheCaptionsFromTheValues) {
  StartedCore app;
  // The values are set straight on the state, so the captions can only come from the values read
  // at showing time.
  app.state.values.pulseWidthMs = {0.000025, 0.5, 1500, 2};
  app.state.values.pulseDelayMs = {0, 0.001, 1000, 0.0008};
  app.main.ClickWidthDelayList();
  const wavorin::WidthDelayWindow& wd = app.state.widthDelay;
  // Each value takes the unit that suits it: 0.000025 ms is 25 ns, 0.5 ms is 500.000 us, 1500 ms
  // is 1.500 s, 2 ms stays 2.000 ms; nanosecond captions have no decimals, the others three.
  EXPECT_EQ(wd.widthCaption, (std::array<std::string, 4>{"25", "500.000", "1.500", "2.000"}));
  EXPECT_EQ(wd.widthUnit, (std::array<std::string, 4>{"ns", "us", "s", "ms"}));
  // Zero shows as "0" ns and 0.0008 ms as 800 ns, while 0.001 ms and 1000 ms give 1.000 us and
  // 1.000 s.
  EXPECT_EQ(wd.delayCaption, (std::array<std::string, 4>{"0", "1.000", "1.000", "800"}));
  EXPECT_EQ(wd.delayUnit, (std::array<std::string, 4>{"ns", "us", "s", "ns"}));
}

TEST(WidthDelayWindow, EntriesUseTheClocksLimits) {
  StartedCore app;
  // Clock option 1 sets the limits checked below: a width of at least 0.0001 ms and a delay of at
  // most 1666.666666 ms.
  app.main.ChooseOption(Group::kIntPulseClock, 1);
  app.main.ClickWidthDelayList();
  // Clearing sendEnabled first shows that an entry, even a clamped one, enables Send again.
  app.state.sendEnabled = false;
  // The answer is queued before the click, because the click asks for the entry and takes the
  // queued text.
  app.ui.Answer("0.00005");
  app.core.widthDelay.ClickWidth(1);
  EXPECT_EQ(app.ui.messages, std::vector<std::string>{"Entry too small"});
  // A too-small entry is clamped rather than refused: 0.00005 becomes 0.0001 ms, shown as 100 ns.
  EXPECT_EQ(app.state.values.pulseWidthMs[1], 0.0001);
  EXPECT_EQ(app.state.widthDelay.widthCaption[1], "100");
  EXPECT_EQ(app.state.widthDelay.widthUnit[1], "ns");
  EXPECT_TRUE(app.state.sendEnabled);

  app.ui.Answer("2000");
  app.core.widthDelay.ClickDelay(3);
  EXPECT_EQ(app.ui.messages.back(), "Entry too large");
  // 2000 ms is above this clock's delay limit and is clamped to 1666.666666 ms, whose caption
  // rounds to 1.667 s.
  EXPECT_EQ(app.state.values.pulseDelayMs[3], 1666.666666);
  EXPECT_EQ(app.state.widthDelay.delayCaption[3], "1.667");
  EXPECT_EQ(app.state.widthDelay.delayUnit[3], "s");
}

TEST(WidthDelayWindow, ADelayOfZeroOnEitherClock) {
  // Zero is tried on both clocks, and neither clock's lower delay limit turns it away; no message
  // is shown either way.
  for (int clock : {0, 1}) {
    StartedCore app;
    app.main.ChooseOption(Group::kIntPulseClock, clock);
    // The window is not opened here: ClickDelay acts on the core directly.
    app.ui.Answer("0");
    app.core.widthDelay.ClickDelay(0);
    EXPECT_TRUE(app.ui.messages.empty());
    EXPECT_EQ(app.state.values.pulseDelayMs[0], 0);
    EXPECT_EQ(app.state.widthDelay.delayCaption[0], "0");
    EXPECT_EQ(app.state.widthDelay.delayUnit[0], "ns");
  }
}

TEST(WidthDelayWindow, InvalidEntryKeepsTheSixDecimalRounding) {
  StartedCore app;
  // Eight decimals are entered, and the stored value keeps six: 0.12345678 becomes 0.123457.
  app.ui.Answer("0.12345678");
  app.core.widthDelay.ClickWidth(0);
  app.ui.Answer("wide");
  app.core.widthDelay.ClickWidth(0);
  // The second prompt offers the stored, rounded value as its default text.
  EXPECT_EQ(app.ui.asked[1].defaultText, "0.123457");
  EXPECT_EQ(app.ui.messages, std::vector<std::string>{"Invalid Entry"});
  // An answer that is not a number leaves the previous value in place.
  EXPECT_EQ(app.state.values.pulseWidthMs[0], 0.123457);
}

}  // namespace
