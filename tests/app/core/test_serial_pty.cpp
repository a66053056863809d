// The serial link against the emulator's serial line as COM1: the termios port, the
// greeting, the codes and the speed switches, checked by what the instrument decoded.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "tests/app/core/pty_fixture.h"

namespace wavorin_test {
namespace {

using namespace std::chrono_literals;
using tq482x::LineEvent;
using wavorin::Check;
using wavorin::Group;
using wavorin::List;
using Kind = LineEvent::Kind;

const std::string kReset = "Test Failed!\nPlease reset synthesizer.";

class SerialOverPty : public ::testing::Test, public PtyFixture {
 protected:
  // Internal FM, locked, on the user shape with a download pending; AM and pulse off.
  void FmWithDownload() {
    for (auto& g : state.groups) g.selected = -1;
    state.group(Group::kScan).selected = 1;
    state.group(Group::kFMPM).selected = 0;
    state.group(Group::kIntFMMode).selected = 1;
    state.group(Group::kAM).selected = 2;
    state.group(Group::kPulse).selected = 2;
    state.check(Check::kSynch).checked = false;
    state.check(Check::kSynchRnd).checked = false;
    state.check(Check::kRandomWfm2).checked = true;
    state.list(List::kWaveList2) = 7;
    state.values.fmDeviationMHz = 1.5;
    state.values.fmRateKHz = 250;
    UserWave(2, {0, 4095, 0x0A0D});
  }
};

const std::string kFmBlock("\x00\x02\x00\x00\x0F\xFF\x0A\x0D", 8);

TEST_F(SerialOverPty, ASendWithADownloadArrivesAsTheMnemonicsAt19200ForTheBlock) {
  FmWithDownload();
  core.setup.ChooseBaud(1);
  serialLink.SendConfiguration();

  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(Messages(), (std::vector<std::string>{"SR0", "SC0", "FLW" + kFmBlock, "FR1", "FWV8", "FM9",
                                                  "FDV 1.5 MH", "FMR 250 KH", "AM0", "P0"}));
  for (const tq482x::TranscriptEntry& e : emulator.Entries())
    EXPECT_EQ(e.line_speed, e.bytes.rfind("FLW", 0) == 0 ? 19200 : 9600) << e.bytes;
  EXPECT_EQ(EventKinds(), (std::vector<Kind>{Kind::kGreeting, Kind::kHighSpeed, Kind::kNormalSpeed, Kind::kEndSession}));
  EXPECT_EQ(emulator.State().program.waveforms[1], kFmBlock);
  EXPECT_FALSE(state.slot(2).changed);
  EXPECT_FALSE(state.sendEnabled);
}

// Send Now runs at 19200 from after the first synchronization to before the second; the
// block's bytes include every value a cooked line would change.
TEST_F(SerialOverPty, SendNowDownloadsTheSlotAndSelectsIt) {
  state.check(Check::kSynch).checked = true;
  state.list(List::kWaveList3) = 2;
  UserWave(3, {0x0011, 0x1300, 0x0A0D});
  core.setup.ChooseBaud(1);
  EXPECT_TRUE(serialLink.SendWaveformNow(3));

  const std::string block("\x00\x02\x00\x11\x13\x00\x0A\x0D", 8);
  const std::vector<tq482x::TranscriptEntry> entries = emulator.Entries();
  ASSERT_EQ(entries.size(), 4u);
  const std::pair<std::string, int> expected[] = {{"WFS", 9600}, {"ALW" + block, 19200}, {"AMW3", 19200}, {"WFS", 9600}};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].bytes, expected[i].first) << i;
    EXPECT_EQ(entries[i].line_speed, expected[i].second) << i;
  }
  EXPECT_EQ(emulator.State().program.waveforms[2], block);
  EXPECT_FALSE(state.slot(3).changed);
  EXPECT_TRUE(ui.messages.empty());
}

// The link test greets, switches to 19200 and back only when that is chosen, and ends
// the session: the greeting and three codes of four bytes at most.
TEST_F(SerialOverPty, TheLinkTestPassesAtEitherSpeed) {
  struct Case {
    int baud;
    std::vector<Kind> events;
    size_t bytes;
  } cases[] = {
      {0, {Kind::kGreeting, Kind::kEndSession}, 7 + 4},
      {1, {Kind::kGreeting, Kind::kHighSpeed, Kind::kNormalSpeed, Kind::kEndSession}, 7 + 3 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    emulator.ClearTranscript();
    ui.messages.clear();
    const size_t before = written;
    core.setup.ChooseBaud(c.baud);
    serialLink.Test();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Test Passed."});
    EXPECT_TRUE(state.serialLinkOK);
    EXPECT_EQ(EventKinds(), c.events);
    EXPECT_EQ(written - before, c.bytes);
    EXPECT_TRUE(Messages().empty());
  }
}

// An answer in pieces or with bytes after it is taken; a wrong or missing one is not (the
// missing one after 3 s of the fake clock).
TEST_F(SerialOverPty, TheGreetingsAnswerDecidesTheLinkTest) {
  using Greeting = tq482x::Faults::Greeting;
  struct Case {
    Greeting how;
    std::vector<std::string> messages;
  } cases[] = {
      {Greeting::kWhole, {"Test Passed."}},
      {Greeting::kSplit, {"Test Passed."}},
      {Greeting::kExtraBytes, {"Test Passed."}},
      {Greeting::kWrong, {"Could not initialize synthesizer", kReset}},
      {Greeting::kNever, {"Synthesizer is not responding", kReset}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.how));
    emulator.With([&](tq482x::InstrumentState& s) { s.faults.serial_greeting = c.how; });
    ui.messages.clear();
    const auto before = clock.Monotonic();
    serialLink.Test();
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_EQ(state.serialLinkOK, c.messages.size() == 1);
    EXPECT_LT(clock.Monotonic() - before, 3100ms);
  }
}

// The line goes at the second message: one message, nothing more sent, the normal exit,
// Send still enabled and the download still pending.
TEST_F(SerialOverPty, ALineClosedMidSendEndsWithOneMessage) {
  FmWithDownload();
  state.sendEnabled = true;
  state.serialLinkOK = true;
  emulator.With([](tq482x::InstrumentState& s) { s.faults.drop_after = 1; });
  serialLink.SendConfiguration();

  EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
  EXPECT_EQ(Messages(), (std::vector<std::string>{"SR0", "SC0"}));
  EXPECT_EQ(EventKinds(), (std::vector<Kind>{Kind::kGreeting, Kind::kClosed}));
  EXPECT_FALSE(state.serialLinkOK);
  EXPECT_TRUE(state.sendEnabled);
  EXPECT_TRUE(state.slot(2).changed);
  EXPECT_EQ(state.statusText, "Normal Operation");
  EXPECT_EQ(state.progress, (wavorin::Progress{false, 0}));
}

// With pauses that really last a tenth of their length, each message arrives at least
// the pauses the link made before it after the one before: the code pauses of 100 ms
// and the 500 ms after the external FM mode.
TEST_F(SerialOverPty, RealPausesShowInTheArrivalTimes) {
  for (auto& g : state.groups) g.selected = -1;
  state.group(Group::kFMPM).selected = 1;
  state.group(Group::kExtFMMode).selected = 1;
  state.group(Group::kAM).selected = 2;
  state.group(Group::kPulse).selected = 2;
  state.check(Check::kSynchRnd).checked = false;
  state.values.fmSensMHzPerVolt = 2;
  pacer.realShareDivisor = 10;
  serialLink.SendConfiguration();

  struct Arrival {
    const char* message;
    std::chrono::milliseconds pausesBefore;  // since the message before it
  } arrivals[] = {
      {"SR0", 0ms}, {"FML", 100ms}, {"FMS 2 MH", 100ms + 500ms + 100ms + 100ms}, {"AM0", 100ms}, {"P0", 100ms},
  };
  const std::vector<tq482x::TranscriptEntry> entries = emulator.Entries();
  ASSERT_EQ(entries.size(), std::size(arrivals));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].bytes, arrivals[i].message);
    if (i == 0) continue;
    EXPECT_GE(entries[i].arrived - entries[i - 1].arrived, arrivals[i].pausesBefore / 10) << entries[i].bytes;
  }
}

}  // namespace
}  // namespace wavorin_test
