// The serial link over a scripted line: the codes, digit runs, pauses and speed
// switches of a send, the handshake, failures and the link test.
#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/app/core/link_fixture.h"

namespace wavorin_test {
namespace {

using std::chrono::milliseconds;
using wavorin::Check;
using wavorin::Group;
using wavorin::List;

// Each code as the log shows it: written, then the 100 ms pause.
std::string C(std::initializer_list<int> codes) {
  std::string s;
  // Each code becomes " W<code> P100"; a longer pause after a code is appended separately by the
  // caller, as in + " P500".
  for (int c : codes) s += " W" + std::to_string(c) + " P100";
  return s;
}

// state, ui, line, log, serialLink, core and clock all come from LinkFixture; every test here
// drives serialLink and reads its effects back through them.
class SerialLinkTest : public ::testing::Test, public LinkFixture {
 protected:
  // Gives a blank configuration: every group unselected, every check cleared, the first edge of
  // the internal-pulse trigger disabled and the lists of wave slots 1 to 3 set to 0. The tests
  // then select only what they need.
  void NoneSelected() {
    for (auto& g : state.groups) g.selected = -1;
    for (auto& c : state.checks) c.checked = false;
    state.group(Group::kIntPulseTrigEdg).enabled[0] = false;
    for (int slot = 1; slot <= 3; ++slot) state.list(wavorin::WaveList(slot)) = 0;
  }
  void Select(Group g, int member) { state.group(g).selected = member; }
  // The log between the first code of `from` and the end.
  std::string LogFrom(const std::string& from) const {
    const size_t at = log.find(from);
    // When the code is missing, this returns the whole log in brackets instead, so the comparison
    // fails and the log is visible in the failure message.
    return at == std::string::npos ? "(" + from + " missing in" + log + ")" : log.substr(at);
  }
};

TEST_F(SerialLinkTest, ASendIsCodesDigitsAndUnitsWithTheirPausesThenTheEndOfSession) {
  NoneSelected();
  Select(Group::kScan, 1);
  Select(Group::kFMPM, 0);
  Select(Group::kIntFMMode, 1);
  Select(Group::kAM, 2);
  Select(Group::kPulse, 2);
  state.list(List::kWaveList2) = 2;
  state.values.fmDeviationMHz = 1.5;
  state.sendEnabled = true;
  ui.watched = &state;

  serialLink.SendConfiguration();

  // The greeting is the first raw write, but it never appears in the log, which starts at the
  // first code.
  EXPECT_EQ(line.writes.at(0), wavorin::kGreeting);
  // Every code is followed by its 100 ms pause; after 626, a 500 ms pause comes as well.
  EXPECT_EQ(log, C({1209, 657, 629, 3, 626}) + " P500" +
                     C({627, 305, 314, 309, 325, 628, 305, 304, 304, 324, 268, 640, 1199}));
  EXPECT_EQ(line.closed, 1);
  // The reports end with 100 and then a final -1.
  EXPECT_EQ(ui.progress, (std::vector<int>{0, 3, 26, 53, 100, -1}));
  // A successful Send clears sendEnabled and resets the progress state, and no message box is
  // shown.
  EXPECT_FALSE(state.sendEnabled);
  EXPECT_EQ(state.progress, (wavorin::Progress{false, 0}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SerialLinkTest, CodesAndCountsAreFourBytesHighFirst) {
  NoneSelected();
  Select(Group::kFMPM, 0);
  state.list(List::kWaveList2) = wavorin::kUserDefinedWave;  // not changed: no download
  serialLink.SendConfiguration();
  const std::string bytes = SerialBytes();
  // Codes and counts go out as four bytes, high byte first: 00 00 02 75 is 2 x 256 + 117 = 629,
  // and 00 00 00 08 is the count 8 that is logged after it.
  EXPECT_NE(bytes.find(std::string("\0\0\x02\x75\0\0\0\x08", 8)), std::string::npos);
  EXPECT_EQ(LogFrom(" W1204"), C({1204, 629, 8, 628, 305, 304, 304, 324, 1199}));
}

TEST_F(SerialLinkTest, EachModeSendsItsCodesNumbersAndPauses) {
  struct Case {
    const char* name;
    std::function<void(wavorin::AppState&)> set;
    std::string from;  // the first code the case looks at
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"PM sensitivity -0.25",
       [](auto& s) {
         s.group(Group::kFMPM).selected = 3;
         s.group(Group::kExtPMMode).selected = 0;
         s.values.pmSensRadPerVolt = -0.25;
       },
       " W1177", C({1177}) + " P500" + C({1188, 315, 314, 306, 309, 1192, 1199})},
      {"external FM without a mode still pauses",
       [](auto& s) { s.group(Group::kFMPM).selected = 1; },
       " W1209", C({1209}) + " P500" + C({408, 305, 325, 1199})},
      {"rear-panel FM sends a 1 kHz deviation, no pause",
       [](auto& s) { s.group(Group::kFMPM).selected = 0; s.group(Group::kIntFMMode).selected = 4; },
       " W626", C({626, 1196, 627, 305, 324, 628})},
      {"rear-panel PM sends 0.0005 radians",
       [](auto& s) { s.group(Group::kFMPM).selected = 2; s.group(Group::kIntPMMode).selected = 2; },
       " W1184", C({1184, 1198, 1185, 314, 304, 304, 304, 309, 1191, 1187})},
      {"rear-panel AM sends a depth of 0",
       [](auto& s) { s.group(Group::kAM).selected = 0; s.group(Group::kIntAMMode).selected = 2; },
       " W608", C({608, 1194, 610, 304, 330, 612})},
      {"log AM pauses before its code",
       [](auto& s) { s.group(Group::kAM).selected = 0; s.group(Group::kIntAMMode).selected = 1; },
       " W613", C({613, 1}) + " P500" + C({609, 611, 307, 320, 612})},
      {"linear AM pauses after its code",
       [](auto& s) { s.group(Group::kAM).selected = 0; s.group(Group::kIntAMMode).selected = 0; },
       " W608", C({608}) + " P500" + C({610, 309, 304, 330})},
      {"external AM sends both sensitivities",
       [](auto& s) { s.group(Group::kAM).selected = 1; s.group(Group::kExtAMMode).selected = 1; },
       " W895", C({895}) + " P500" + C({273, 305, 304, 304, 774, 614, 306, 309, 320, 1199})},
      {"external pulse",
       [](auto& s) { s.group(Group::kPulse).selected = 1; s.group(Group::kExtPulsePolarity).selected = 1; },
       " W883", C({883}) + " P500" + C({376, 1199})},
      {"FM and PM off", [](auto& s) { s.group(Group::kFMPM).selected = 4; }, " W404", C({404, 1176, 1199})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoneSelected();
    // Module values go back to their defaults so that no value from an earlier case leaks into the
    // next one.
    state.values = wavorin::ModuleValues{};
    c.set(state);
    // Only this case's codes are in the log, so LogFrom finds this case's first code and not an
    // earlier one.
    log.clear();
    serialLink.SendConfiguration();
    // Only the prefix is compared, as long as the expected text, so codes after the part a case
    // checks do not matter.
    EXPECT_EQ(LogFrom(c.from).substr(0, c.expected.size()), c.expected);
  }
}

TEST_F(SerialLinkTest, InternalPulseSendsWidthsThenDelaysInSecondsWithItsPercentSteps) {
  NoneSelected();
  Select(Group::kPulse, 0);
  Select(Group::kIntPulseClock, 1);
  Select(Group::kIntPulsePer, 1);
  Select(Group::kIntPulsePolarity, 0);
  Select(Group::kIntPulseTrigEdg, 0);
  state.group(Group::kIntPulseTrigEdg).enabled[0] = true;
  state.list(List::kIntPulseMode) = 1;
  state.list(List::kIntPulseTrigger) = 3;
  // The widths are in milliseconds, so 0.000025 ms is 25 ns; its digit run (w25ns) is longer than
  // the 1 ms runs of the other widths and delays.
  state.values.pulseWidthMs = {0.000025, 1, 1, 1};
  state.values.pulseDelayMs = {1, 1, 1, 2};
  ui.watched = &state;

  serialLink.SendConfiguration();
  const std::string w25ns = C({643, 314, 304, 304, 304, 304, 304, 304, 304, 306, 309, 326});
  const std::string oneMs = C({314, 304, 304, 305, 326});
  EXPECT_EQ(LogFrom(" W533"),
            C({533}) + " P500" + C({651, 2, 652, 4, 655, 786, 305, 329}) + w25ns + C({644}) + oneMs +
                C({645}) + oneMs + C({646}) + oneMs + C({647}) + oneMs + C({648}) + oneMs +
                C({649}) + oneMs + C({650, 314, 304, 304, 306, 326, 377, 653, 1199}));
  // Once past 53, each width and delay moves the progress by two or three percent before it
  // reaches 100.
  EXPECT_EQ(ui.progress,
            (std::vector<int>{0, 3, 26, 53, 60, 63, 65, 68, 70, 73, 75, 78, 80, 85, 90, 100, -1}));
}

TEST_F(SerialLinkTest, ADownloadAt19200IsFramedBySpeedCodesAndTheLineFollows) {
  NoneSelected();
  Select(Group::kFMPM, 0);
  state.list(List::kWaveList2) = wavorin::kUserDefinedWave;
  // Baud choice 1 selects 19200; choice 0 is the 9600 default used in most other tests.
  UserWave(2, {1, -1});
  core.setup.ChooseBaud(1);

  serialLink.SendConfiguration();
  // The speed code is followed by the 500 ms pause, and only then does the line switch speed
  // (S19200). The same order is used on the way back to 9600, after 1200.
  EXPECT_EQ(LogFrom(" W1201"), C({1201}) + " P500 S19200" + C({1195, 1200}) + " P500 S9600" +
                                   C({1204, 629, 8, 628, 305, 304, 304, 324, 1199}));
  // 00 00 04 AB is 4 x 256 + 171 = 1195, the code logged just before the block; the block's bytes
  // follow it.
  EXPECT_NE(SerialBytes().find(std::string("\0\0\x04\xAB\x00\x01\x00\x01\x00\xFF", 10)),
            std::string::npos);
  // A completed download clears the slot's changed flag, so the next Send does not repeat the
  // download.
  EXPECT_FALSE(state.slot(2).changed);

  UserWave(2, {1, -1});
  core.setup.ChooseBaud(0);
  log.clear();
  serialLink.SendConfiguration();
  // At 9600 nothing switches speed: there is no S entry and no 1201, and 1195 is followed directly
  // by 1204.
  EXPECT_EQ(log.find("S"), std::string::npos);
  EXPECT_EQ(log.find("W1201"), std::string::npos);
  EXPECT_NE(log.find(C({1195, 1204})), std::string::npos);
}

TEST_F(SerialLinkTest, SendNowAndResetEndTheirSessions) {
  state.check(Check::kSynch).checked = true;
  state.list(List::kWaveList3) = 1;
  UserWave(3, {7});
  core.setup.ChooseBaud(1);
  EXPECT_TRUE(serialLink.SendWaveformNow(3));
  // The download is bracketed by 1208 at 9600, and the speed switches sit inside that pair.
  EXPECT_EQ(log, C({1208, 1201}) + " P500 S19200" + C({1193, 613, 2, 1200}) + " P500 S9600" +
                     C({1208, 1199}));
  EXPECT_FALSE(state.slot(3).changed);

  log.clear();
  serialLink.ResetSynthesizer();
  // A reset pauses 1000 ms after its code. line.closed counts both sessions of this test, so after
  // the reset it is 2.
  EXPECT_EQ(log, C({816}) + " P1000" + C({1199}));
  EXPECT_EQ(line.closed, 2);
}

TEST_F(SerialLinkTest, TheHandshakeTakesEightBytesHoweverTheyArriveAndNothingElse) {
  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::string> pieces;
    std::string message;  // empty: accepted
  } cases[] = {
      {"whole", "TQ482XOK", {}, ""},
      {"split", "", {"TQ4", "", "82X", "OK"}, ""},
      {"with extra bytes", "TQ482XOK\r\nmore", {}, ""},
      {"wrong", "TQ482XNO", {}, "Could not initialize synthesizer"},
      {"lower case", "tq482xok", {}, "Could not initialize synthesizer"},
      {"short then silent", "TQ482XO", {}, "Synthesizer is not responding"},
      {"silent", "", {}, "Synthesizer is not responding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh script clears the writes, answer and close count, so the log pointer has to be set
    // again.
    line = LineScript{};
    line.log = &log;
    line.answer = c.answer;
    line.answerPieces = c.pieces;
    ui.messages.clear();
    state.serialLinkOK = true;
    // The elapsed time is read on the fixture's clock, so the 3 s wait for a silent line can be
    // checked within 100 ms.
    const auto before = clock.Monotonic();
    serialLink.ResetSynthesizer();
    if (c.message.empty()) {
      EXPECT_TRUE(ui.messages.empty());
      // The handshake compares exactly eight bytes: an answer in pieces is gathered, bytes after
      // the eighth are ignored, and a lower-case answer fails. On failure only the greeting has
      // been written, and serialLinkOK is cleared.
      EXPECT_EQ(line.writes.size(), 3u);  // the greeting, RST, the end of session
    } else {
      EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
      EXPECT_EQ(line.writes.size(), 1u);
      EXPECT_FALSE(state.serialLinkOK);
    }
    EXPECT_EQ(line.closed, 1);
    if (c.message == "Synthesizer is not responding") {
      EXPECT_GE(clock.Monotonic() - before, milliseconds(3000));
      EXPECT_LT(clock.Monotonic() - before, milliseconds(3100));
    }
  }
}

TEST_F(SerialLinkTest, APortThatDoesNotOpenSendsNothing) {
  state.serialLinkOK = true;
  // Port choice 0 is named "None" in the message, and choice 3 is named "COM3".
  core.setup.ChooseCommPort(0);
  serialLink.SendConfiguration();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Could not open serial device None"});
  core.setup.ChooseCommPort(3);
  portOpens = false;
  serialLink.ResetSynthesizer();
  EXPECT_EQ(ui.messages.back(), "Could not open serial device COM3");
  // Opening COM3 was attempted and failed, so the line script never opened. serialLinkOK is still
  // set afterwards.
  EXPECT_EQ(openedPort, 3);
  EXPECT_TRUE(state.serialLinkOK);
  EXPECT_EQ(line.opened, 0);
}

TEST_F(SerialLinkTest, AFailedWriteShowsOneMessageClosesTheLineAndStops) {
  NoneSelected();
  Select(Group::kFMPM, 0);
  state.list(List::kWaveList2) = wavorin::kUserDefinedWave;
  UserWave(2, {1, 2, 3, 4});
  state.sendEnabled = true;
  state.serialLinkOK = true;
  // failWrite counts writes from the greeting; the failing write is not recorded, so writes ends
  // up with three entries.
  line.failWrite = 4;  // greeting, 1209, 1195, then the block's count

  serialLink.SendConfiguration();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
  EXPECT_EQ(line.writes.size(), 3u);
  EXPECT_EQ(line.closed, 1);
  EXPECT_FALSE(state.serialLinkOK);
  // After a failed write, Send stays enabled, the slot still has a download pending, and the
  // status and progress go back to normal, so the user can send again.
  EXPECT_TRUE(state.sendEnabled);
  EXPECT_TRUE(state.slot(2).changed);
  EXPECT_EQ(state.statusText, "Normal Operation");
  EXPECT_EQ(state.progress, (wavorin::Progress{false, 0}));

  line = LineScript{};
  line.failWrite = 3;
  ui.messages.clear();
  // Send Now also reports failure through its return value, alongside the same single message.
  EXPECT_FALSE(serialLink.SendWaveformNow(2));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
}

// Each serial write waits until the port has sent it, and the line gives no other answer:
// a block that went is delivered, and stays sent when a later code of the same Send or
// Send Now fails. The next Send leaves it out.
TEST_F(SerialLinkTest, ABlockThatWentStaysSentWhenALaterCodeFails) {
  const struct {
    const char* name;
    int failWrite;  // counted from the greeting
    bool sendNow;
  } cases[] = {
      {"Send, the code after the block", 8, false},  // 1209 1195, the count and 3 points, 1204
      {"Send Now, the end of session", 9, true},     // 1195, the count and 3 points, 629 8 1199
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NoneSelected();
    Select(Group::kFMPM, 0);
    state.list(List::kWaveList2) = wavorin::kUserDefinedWave;
    UserWave(2, {1, 2, 3});
    state.sendEnabled = true;
    line = LineScript{};
    line.failWrite = c.failWrite;
    ui.messages.clear();
    if (c.sendNow) EXPECT_FALSE(serialLink.SendWaveformNow(2));
    else serialLink.SendConfiguration();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
    // Every write before the failing one went out, which includes the whole block.
    EXPECT_EQ(int(line.writes.size()), c.failWrite - 1);
    EXPECT_FALSE(state.slot(2).changed);
    EXPECT_TRUE(state.sendEnabled);

    line = LineScript{};
    line.log = &log;
    log.clear();
    ui.messages.clear();
    serialLink.SendConfiguration();
    // The retry leaves out the block that already went: 1209 is followed directly by 1204, with no
    // 1195. The successful Send then clears sendEnabled.
    EXPECT_EQ(log, C({1209, 1204, 629, 8, 628, 305, 304, 304, 324, 1199}));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(state.sendEnabled);
  }
}

TEST_F(SerialLinkTest, AQueueThatNeverDrainsFailsWithinItsLineTime) {
  line.neverDrains = true;
  const auto before = clock.Monotonic();
  serialLink.ResetSynthesizer();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
  // A queue that never drains gives the usual write error, well before 1100 ms on the fixture's
  // clock, and not after an unbounded wait.
  EXPECT_LT(clock.Monotonic() - before, milliseconds(1100));
  EXPECT_EQ(line.writes.size(), 2u);
}

TEST_F(SerialLinkTest, TheLinkTestGreetsAndSwitchesSpeedWhenChosen) {
  struct Case {
    const char* name;
    int baud;
    int failWrite;
    bool opens;
    std::string answer;
    std::string log;
    std::vector<std::string> messages;
  };
  // When the port opened but the exchange failed, a second message asks for a reset of the
  // synthesizer. A port that does not open gives only "Test Failed!".
  const std::string reset = "Test Failed!\nPlease reset synthesizer.";
  const std::vector<Case> cases = {
      {"9600", 0, 0, true, "TQ482XOK", C({1199}), {"Test Passed."}},
      {"19200", 1, 0, true, "TQ482XOK",
       C({1201}) + " P500 S19200" + C({1200}) + " P500 S9600" + C({1199}), {"Test Passed."}},
      {"a failed speed code", 1, 2, true, "TQ482XOK", "",
       {"Error writing to synthesizer.", reset}},
      {"a port that fails", 0, 0, false, "TQ482XOK", "",
       {"Could not open serial device COM1", "Test Failed!"}},
      {"a wrong answer", 0, 0, true, "nonsense", "", {"Could not initialize synthesizer", reset}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    line = LineScript{};
    line.log = &log;
    line.answer = c.answer;
    // With failWrite 2, the first write after the greeting fails, which at 19200 is the speed
    // code. Nothing reaches the log as a result.
    line.failWrite = c.failWrite;
    portOpens = c.opens;
    core.setup.ChooseBaud(c.baud);
    log.clear();
    ui.messages.clear();
    // Every case starts with serialLinkOK cleared, and the test still passes in the first two
    // cases.
    state.serialLinkOK = false;
    serialLink.Test();
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(ui.messages, c.messages);
  }
}

}  // namespace
}  // namespace wavorin_test
