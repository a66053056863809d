// The GPIB link over the in-memory bus: every write's bytes and END, the order of a
// send, downloads, failures and the link test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "app/core/link_commands.h"
#include "tests/app/core/link_fixture.h"
#include "tests/platform/gpib/fake_adapter.h"

namespace wavorin_test {
namespace {

using wavorin::Check;
using wavorin::Group;
using wavorin::List;

class GpibLinkTest : public ::testing::Test, public LinkFixture {
 protected:
  // Only the groups a case names are selected.
  void NoneSelected() {
    for (auto& g : state.groups) g.selected = -1;
    for (auto& c : state.checks) c.checked = false;
  }
  void Select(Group g, int member) { state.group(g).selected = member; }
};

TEST_F(GpibLinkTest, ASendWritesEachCommandWithEndAndTakesTheDeviceOffline) {
  NoneSelected();
  Select(Group::kScan, 1);
  Select(Group::kFMPM, 0);
  Select(Group::kIntFMMode, 1);
  Select(Group::kAM, 2);
  Select(Group::kPulse, 2);
  state.list(List::kWaveList2) = 2;
  state.values.fmDeviationMHz = 1.5;
  state.values.fmRateKHz = 100;
  state.sendEnabled = true;
  ui.watched = &state;

  gpibLink.SendConfiguration();

  EXPECT_EQ(GpibWrites(), "SR0$|SC0$|FWV3$|FM9$|FDV 1.5 MH$|FMR 100 KH$|AM0$|P0$|");
  for (const gpib::FakeWrite& w : bus.writes) EXPECT_EQ(w.pad, 5);
  EXPECT_EQ(ui.progress, (std::vector<int>{0, 3, 23, 48, 100, -1}));
  EXPECT_EQ(state.statusText, "Normal Operation");
  EXPECT_EQ(state.progress, (wavorin::Progress{false, 0}));
  EXPECT_FALSE(state.sendEnabled);
  EXPECT_EQ(bus.opens, 1);
  EXPECT_EQ(bus.closes, 1);
  EXPECT_TRUE(ui.messages.empty());
}

// Each case selects a few members and expects these writes, in order, somewhere in
// the send (and none of `absent`).
struct GroupCase {
  const char* name;
  std::function<void(wavorin::AppState&)> set;
  std::vector<std::string> expected;
  std::vector<std::string> absent;
};

TEST_F(GpibLinkTest, EveryGroupAndModeSendsItsMnemonics) {
  const std::vector<GroupCase> cases = {
      {"rear-panel FM",
       [](auto& s) { s.group(Group::kFMPM).selected = 0; s.group(Group::kIntFMMode).selected = 4; },
       {"FM9", "FMO", "FMR 100 KH"}, {"FDV "}},
      {"locked low noise FM",
       [](auto& s) { s.group(Group::kFMPM).selected = 0; s.group(Group::kIntFMMode).selected = 0; },
       {"FMN", "FDV 1 MH"}, {}},
      {"external FM unlocked wide",
       [](auto& s) { s.group(Group::kFMPM).selected = 1; s.group(Group::kExtFMMode).selected = 3; },
       {"FMW", "FMS 1 MH"}, {}},
      {"internal PM rear panel",
       [](auto& s) { s.group(Group::kFMPM).selected = 2; s.group(Group::kIntPMMode).selected = 2; },
       {"PHV1", "PH8", "PHO", "PHR 100 KH"}, {"PHD "}},
      {"internal PM narrow",
       [](auto& s) { s.group(Group::kFMPM).selected = 2; s.group(Group::kIntPMMode).selected = 0; },
       {"PH7", "PHD 1 RD"}, {}},
      {"external PM wide, sensitivity",
       [](auto& s) {
         s.group(Group::kFMPM).selected = 3;
         s.group(Group::kExtPMMode).selected = 1;
         s.values.pmSensRadPerVolt = -0.25;
       },
       {"PH2", "PHS -0.25 RV"}, {}},
      {"FM and PM off", [](auto& s) { s.group(Group::kFMPM).selected = 4; }, {"FM0", "PH0"}, {}},
      {"external AM linear",
       [](auto& s) { s.group(Group::kAM).selected = 1; s.group(Group::kExtAMMode).selected = 0; },
       {"AM1", "AMS 100 PCV", "ASD 25 DB"}, {}},
      {"external AM log",
       [](auto& s) { s.group(Group::kAM).selected = 1; s.group(Group::kExtAMMode).selected = 1; },
       {"AM2", "AMS 100 PCV", "ASD 25 DB"}, {}},
      {"internal AM log",
       [](auto& s) { s.group(Group::kAM).selected = 0; s.group(Group::kIntAMMode).selected = 1; },
       {"AMW1", "AM8", "ADP2 3 DB", "AMR 10 KH"}, {}},
      {"internal AM rear panel",
       [](auto& s) { s.group(Group::kAM).selected = 0; s.group(Group::kIntAMMode).selected = 2; },
       {"AM7", "AMO", "AMR 10 KH"}, {"ADP1 "}},
      {"internal pulse, 40 MHz, PRF, widths of 100 and 50 us",
       [](auto& s) {
         s.group(Group::kPulse).selected = 0;
         s.group(Group::kIntPulseClock).selected = 0;
         s.group(Group::kIntPulsePer).selected = 0;
         s.group(Group::kIntPulsePolarity).selected = 1;
         s.list(List::kIntPulseMode) = 3;
         s.list(List::kIntPulseTrigger) = 5;
         s.values.pulseWidthMs = {0.1, 0.05, 0.1, 0.1};
       },
       {"IP", "PMD4", "PTG6", "PC4", "PR 1 KH", "W1 0.0001 SEC", "D1 0.0001 SEC",
        "W2 5E-05 SEC", "D2 0.0001 SEC", "W3 0.0001 SEC", "D3 0.0001 SEC", "W4 0.0001 SEC",
        "D4 0.0001 SEC", "EP0"},
       {"PTR", "PTF"}},
      {"internal pulse, 10 MHz, period, falling edge enabled",
       [](auto& s) {
         s.group(Group::kPulse).selected = 0;
         s.group(Group::kIntPulseClock).selected = 1;
         s.group(Group::kIntPulsePer).selected = 1;
         s.group(Group::kIntPulseTrigEdg).selected = 1;
         s.group(Group::kIntPulseTrigEdg).enabled[0] = true;
       },
       {"PC1", "PER 1 MS", "PTF"}, {}},
      {"external pulse",
       [](auto& s) { s.group(Group::kPulse).selected = 1; s.group(Group::kExtPulsePolarity).selected = 0; },
       {"XP", "EP1"}, {}},
      {"synchronised internal FM",
       [](auto& s) {
         s.group(Group::kFMPM).selected = 0;
         s.check(Check::kSynch).checked = true;
         s.check(Check::kSynchRnd).checked = true;
       },
       {"SR1", "WFS", "FWV1", "FMR 100 KH", "WFS"}, {}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    bus = gpib::FakeBus{};
    NoneSelected();
    state.group(Group::kIntPulseTrigEdg).enabled[0] = false;
    state.values = wavorin::ModuleValues{};
    state.list(List::kIntPulseMode) = state.list(List::kIntPulseTrigger) = 0;
    for (int slot = 1; slot <= 3; ++slot) state.list(wavorin::WaveList(slot)) = 0;
    c.set(state);
    gpibLink.SendConfiguration();
    size_t at = 0;
    for (const std::string& e : c.expected) {
      bool found = false;
      for (; at < bus.writes.size() && !found; ++at) found = bus.writes[at].bytes == e;
      EXPECT_TRUE(found) << e << " in " << GpibWrites();
    }
    for (const std::string& a : c.absent)
      EXPECT_EQ(GpibWrites().find(a), std::string::npos) << a << " in " << GpibWrites();
  }
}

TEST_F(GpibLinkTest, AUserShapeDownloadsOnlyWhenChangedWithEndOffAroundTheBlock) {
  NoneSelected();
  Select(Group::kFMPM, 0);
  state.list(List::kWaveList2) = wavorin::kUserDefinedWave;
  state.check(Check::kRandomWfm2).checked = true;
  UserWave(2, {1, -1});

  gpibLink.SendConfiguration();
  // The count, then one write per percent step.
  const std::string block = std::string("\x00\x01|\x00\x01|\x00\xFF", 8);
  EXPECT_EQ(GpibWrites(), "SR0$|FLW|" + block + "|FR1$|FWV8$|FMR 100 KH$|");
  EXPECT_FALSE(state.slot(2).changed);
  EXPECT_EQ(pacer.pauses, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000),
                                                                   std::chrono::milliseconds(1000)}));

  bus = gpib::FakeBus{};
  gpibLink.SendConfiguration();
  EXPECT_EQ(GpibWrites(), "SR0$|FR1$|FWV8$|FMR 100 KH$|");
}

TEST_F(GpibLinkTest, BlocksCarryTheCountHighByteFirstAndStepThePercent) {
  NoneSelected();
  Select(Group::kAM, 0);
  state.list(List::kWaveList3) = wavorin::kUserDefinedWave;
  std::vector<int32_t> points(wavorin::kWavePoints);
  for (size_t i = 0; i < points.size(); ++i) points[i] = int32_t(i % 4096);
  UserWave(3, points);
  ui.watched = &state;

  gpibLink.SendConfiguration();
  const std::string bytes = bus.Bytes();
  const size_t at = bytes.find("ALW") + 3;
  ASSERT_GE(bytes.size(), at + 2 + 2 * points.size());
  EXPECT_EQ(bytes.substr(at, 4), std::string("\xFF\xFF\x00\x00", 4));
  EXPECT_EQ(bytes.substr(at + 2 + 2 * 4095, 2), "\x0F\xFF");
  // 0, 3 and 23 of the send, then the download's 0..100, restored to 23.
  std::vector<int> expected{0, 3, 23, 0};
  for (int p = 1; p <= 100; ++p) expected.push_back(p);
  expected.push_back(23);
  expected.insert(expected.end(), {48, 100, -1});
  EXPECT_EQ(ui.progress, expected);
  EXPECT_LE(bus.writes.size(), 120u);
}

TEST_F(GpibLinkTest, SendNowKeepsEndOffThroughoutAndReportsTheDownload) {
  state.check(Check::kSynch).checked = true;
  state.list(List::kWaveList1) = 3;
  UserWave(1, {0x1234, 0x0056});
  state.statusText = "Normal Operation";

  EXPECT_TRUE(gpibLink.SendWaveformNow(1));
  EXPECT_EQ(GpibWrites(), "WFS|PLW|" + std::string("\x00\x01|\x12\x34|\x00\x56", 8) + "|PHV4|WFS|");
  EXPECT_FALSE(state.slot(1).changed);
  EXPECT_EQ(state.statusText, "Normal Operation");
  EXPECT_EQ(bus.closes, 1);
}

TEST_F(GpibLinkTest, ResetSendsRstThenPausesASecond) {
  gpibLink.ResetSynthesizer();
  EXPECT_EQ(GpibWrites(), "RST$|");
  EXPECT_EQ(pacer.pauses, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)});
  EXPECT_EQ(bus.closes, 1);
}

TEST_F(GpibLinkTest, AFailedWriteShowsOneMessageStopsAndLeavesSendOn) {
  NoneSelected();
  Select(Group::kFMPM, 0);
  state.list(List::kWaveList2) = wavorin::kUserDefinedWave;
  UserWave(2, {1, 2, 3});
  state.sendEnabled = true;
  bus.failWrite = 3;  // inside the block

  gpibLink.SendConfiguration();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
  EXPECT_EQ(bus.writes.size(), 2u);
  EXPECT_TRUE(state.slot(2).changed);
  EXPECT_TRUE(state.sendEnabled);
  EXPECT_EQ(state.statusText, "Normal Operation");
  EXPECT_EQ(state.progress, (wavorin::Progress{false, 0}));
  EXPECT_EQ(bus.closes, 1);

  ui.messages.clear();
  bus = gpib::FakeBus{};
  bus.failWrite = 2;
  EXPECT_FALSE(gpibLink.SendWaveformNow(2));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
  EXPECT_TRUE(state.slot(2).changed);
}

// Writes may end in a controller's buffer ("++" adapters): Send, Send Now and Reset end
// with a serial poll of the device, after all their writes. No answer to it is the write
// error: Send stays on and the slots that were still to send stay so.
TEST_F(GpibLinkTest, AnOperationEndsWithAPollAndNoAnswerIsTheWriteError) {
  const struct {
    const char* name;
    // Runs it; Send Now reports whether it downloaded, the others nothing (nullopt).
    std::function<std::optional<bool>(wavorin::GpibLink&)> run;
  } operations[] = {
      {"Send", [](wavorin::GpibLink& l) { l.SendConfiguration(); return std::nullopt; }},
      {"Send Now", [](wavorin::GpibLink& l) { return l.SendWaveformNow(2); }},
      {"Reset", [](wavorin::GpibLink& l) { l.ResetSynthesizer(); return std::nullopt; }},
  };
  for (const bool answered : {true, false}) {
    for (const auto& op : operations) {
      SCOPED_TRACE(std::string(op.name) + (answered ? ", answered" : ", not answered"));
      bus = gpib::FakeBus{};
      bus.pollFails = !answered;
      ui.messages.clear();
      NoneSelected();
      Select(Group::kFMPM, 0);
      state.list(List::kWaveList2) = wavorin::kUserDefinedWave;
      UserWave(2, {1, 2, 3});
      state.sendEnabled = true;
      if (const std::optional<bool> downloaded = op.run(gpibLink)) {
        EXPECT_EQ(*downloaded, answered);
      }
      EXPECT_EQ(bus.polls, 1);
      EXPECT_FALSE(bus.writes.empty());
      if (answered) {
        EXPECT_TRUE(ui.messages.empty());
        continue;
      }
      EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
      EXPECT_TRUE(state.slot(2).changed);
      EXPECT_TRUE(state.sendEnabled);
      EXPECT_EQ(state.progress, (wavorin::Progress{false, 0}));
      EXPECT_EQ(bus.closes, 1);
    }
  }
}

// Only the poll's answer confirms a download: a Send or Send Now that fails anywhere
// after the slot's block, at a later write or at the poll, leaves the slot to send, and
// the next Send downloads it again.
TEST_F(GpibLinkTest, AnOperationThatFailsAfterTheBlockLeavesTheSlotToSend) {
  const std::string block = std::string("\x00\x02|\x00\x01|\x00\x02|\x00\x03", 11);
  const struct {
    const char* name;
    int failWrite;  // 0: the writes all go and the poll is not answered
    std::function<std::optional<bool>(wavorin::GpibLink&)> run;
  } cases[] = {
      // SR0 WFS FLW, the count and three points, FR0 FWV8 "FMR 100 KH" WFS.
      {"Send, the write after the block", 8, [](wavorin::GpibLink& l) { l.SendConfiguration(); return std::nullopt; }},
      {"Send, the last write", 11, [](wavorin::GpibLink& l) { l.SendConfiguration(); return std::nullopt; }},
      {"Send, the poll", 0, [](wavorin::GpibLink& l) { l.SendConfiguration(); return std::nullopt; }},
      // WFS FLW, the count and three points, FWV8 WFS.
      {"Send Now, the last write", 8, [](wavorin::GpibLink& l) { return l.SendWaveformNow(2); }},
      {"Send Now, the poll", 0, [](wavorin::GpibLink& l) { return l.SendWaveformNow(2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bus = gpib::FakeBus{};
    bus.failWrite = c.failWrite;
    bus.pollFails = c.failWrite == 0;
    ui.messages.clear();
    NoneSelected();
    Select(Group::kFMPM, 0);
    state.check(Check::kSynch).checked = true;
    state.list(List::kWaveList2) = wavorin::kUserDefinedWave;
    UserWave(2, {1, 2, 3});
    state.sendEnabled = true;
    if (const std::optional<bool> downloaded = c.run(gpibLink)) {
      EXPECT_FALSE(*downloaded);
    }
    EXPECT_NE(GpibWrites().find("FLW|" + block + "|"), std::string::npos) << GpibWrites();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
    EXPECT_TRUE(state.slot(2).changed);
    EXPECT_TRUE(state.sendEnabled);

    bus = gpib::FakeBus{};
    ui.messages.clear();
    gpibLink.SendConfiguration();
    EXPECT_EQ(GpibWrites(), "SR0$|WFS$|FLW|" + block + "|FR0$|FWV8$|FMR 100 KH$|WFS$|");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(state.slot(2).changed);
    EXPECT_FALSE(state.sendEnabled);
  }
}

// Each operation opens the adapter anew, so each starts a session on it. Against a "++"
// adapter of each firmware as it ships, three rounds of Test, Send, Send Now and Reset all
// go through, and nothing is saved in the adapter: the one that saves only when told gets
// no "++savecfg", the others "++savecfg 0" before anything is set at each start.
TEST_F(GpibLinkTest, OperationsThroughAnAdapterSaveNothingInIt) {
  using namespace std::chrono_literals;
  const std::map<std::string, std::string> replies = {{"oi", "48202A\r\n"}, {"oo", "1,61,3\r\n"}};
  for (const gpib_testing::Shipped& f : gpib_testing::ShippedFirmwares()) {
    SCOPED_TRACE(f.name);
    gpib_testing::AdapterMemory memory;
    std::string sent;
    int starts = 0;
    bus = gpib::FakeBus{};
    bus.adapter = [&](std::chrono::milliseconds) {
      ++starts;
      return std::make_unique<gpib_testing::FinishingAdapter>(clock, 0ms, sent, 0ms, 0,
                                                               gpib_testing::Firmware::kKnowsThem, replies, f.manner,
                                                               &memory);
    };
    setenv("WAVORIN_GPIB", "fake-adapter", 1);
    ui.messages.clear();
    for (int round = 0; round < 3; ++round) {
      NoneSelected();
      Select(Group::kFMPM, 0);
      state.list(List::kWaveList2) = wavorin::kUserDefinedWave;
      UserWave(2, {1, 2, 3});
      state.sendEnabled = true;
      gpibLink.Test();
      gpibLink.SendConfiguration();
      EXPECT_TRUE(gpibLink.SendWaveformNow(2));
      gpibLink.ResetSynthesizer();
    }
    EXPECT_EQ(starts, 12);
    EXPECT_EQ(ui.messages, std::vector<std::string>(3, "Test Passed."));
    EXPECT_EQ(memory.saved, std::vector<std::string>{});
    size_t saving_off = 0;
    for (size_t at = 0; (at = sent.find("++savecfg", at)) != std::string::npos; ++at) {
      EXPECT_EQ(sent.compare(at, 12, "++savecfg 0\n"), 0);
      ++saving_off;
    }
    EXPECT_EQ(saving_off, f.saving_off ? 12u : 0u);
  }
}

// The open-source firmware on a board: bytes at 115200 baud, an instrument taking 50 us a
// byte, the firmware reading nothing while it puts a line on the bus but what its 63-byte
// ring holds. A Send with a full 65,536-point waveform goes through, and the instrument
// gets the block whole, in one message, with nothing lost.
TEST_F(GpibLinkTest, AFullDownloadThroughTheOpenSourceFirmwareOnABoardArrivesWhole) {
  using namespace std::chrono_literals;
  gpib_testing::Manner manner;
  for (const gpib_testing::Shipped& f : gpib_testing::ShippedFirmwares()) {
    if (std::string(f.name) == "open-source 0.53") manner = f.manner;
  }
  ASSERT_TRUE(manner.parse_buffer);
  manner.byte_time = gpib_testing::kByteAt115200;
  manner.mode_busy = 80ms;
  manner.byte_busy = 50us;
  gpib_testing::AdapterMemory memory;
  std::string sent;
  bus = gpib::FakeBus{};
  bus.adapter = [&](std::chrono::milliseconds) {
    return std::make_unique<gpib_testing::FinishingAdapter>(clock, 0ms, sent, 0ms, 0,
                                                             gpib_testing::Firmware::kKnowsThem,
                                                             std::map<std::string, std::string>{}, manner, &memory);
  };
  setenv("WAVORIN_GPIB", "fake-adapter", 1);
  Select(Group::kScan, 1);
  Select(Group::kFMPM, 0);
  Select(Group::kIntFMMode, 1);
  state.list(List::kWaveList2) = wavorin::kUserDefinedWave;
  std::vector<int32_t> points(wavorin::kWavePoints);
  std::string block("\xFF\xFF", 2);  // the last index
  for (size_t k = 0; k < points.size(); ++k) {
    points[k] = int32_t(k * 37 % 4096);
    block += char(points[k] / 256);
    block += char(points[k] % 256);
  }
  UserWave(2, points);
  gpibLink.SendConfiguration();
  EXPECT_EQ(ui.messages, std::vector<std::string>{});
  EXPECT_EQ(memory.lost, 0u);
  EXPECT_EQ(std::count_if(memory.messages.begin(), memory.messages.end(),
                          [&block](const std::string& m) { return m.rfind("FLW" + block, 0) == 0; }),
            1);
  EXPECT_FALSE(state.slot(2).changed);
  unsetenv("WAVORIN_GPIB");
}

// Real time for the session's deadlines, with the operations' own pauses left out.
class RealTimeWithoutPauses : public platform_time::Clock {
 public:
  platform_time::LocalTime Now() override { return platform_time::RealClock().Now(); }
  std::chrono::steady_clock::time_point Monotonic() override { return platform_time::RealClock().Monotonic(); }
  void Sleep(std::chrono::milliseconds) override {}
};

// WAVORIN's operations through the open-source firmware on a board whose bridge resets it
// when its port is opened (0.9 s in its boot loader), on a pty, its user's version string
// and handshake flags saved: the first operation's open waits for the board, the later
// ones find it as it was (the line keeps DTR up), and all go through with nothing saved.
TEST_F(GpibLinkTest, OperationsOverAPtyThroughABoardThatResetsWhenItsPortOpens) {
  using namespace std::chrono_literals;
  RealTimeWithoutPauses real_time;
  const platform_time::ScopedClock use{real_time};
  gpib_testing::PtyBoard board(gpib_testing::ShippedFirmwares().back().manner,
                               {{"oi", "48202A\r\n"}, {"oo", "1,61,3\r\n"}}, 900ms);
  ASSERT_FALSE(board.path().empty());
  setenv("WAVORIN_GPIB", ("adapter:" + board.path()).c_str(), 1);
  NoneSelected();
  Select(Group::kFMPM, 0);
  state.list(List::kWaveList2) = wavorin::kUserDefinedWave;
  UserWave(2, {1, 2, 3});
  state.sendEnabled = true;
  const std::function<void()> operations[] = {
      [&] { gpibLink.Test(); },
      [&] { gpibLink.SendConfiguration(); },
      [&] { EXPECT_TRUE(gpibLink.SendWaveformNow(2)); },
      [&] { gpibLink.ResetSynthesizer(); },
  };
  for (const auto& operation : operations) {
    operation();
    std::this_thread::sleep_for(20ms);  // the port closed a while before the next opens it
  }
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Test Passed."});
  EXPECT_EQ(board.resets(), 1);
  EXPECT_EQ(board.garbled(), 0u);
  EXPECT_EQ(board.memory().lost, 0u);
  EXPECT_EQ(board.memory().saved, std::vector<std::string>{});
  // The reset reached the instrument (at the end of the message Send Now left open).
  const std::vector<std::string> messages = board.memory().messages;
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().substr(messages.back().size() - 3), "RST");
  unsetenv("WAVORIN_GPIB");
}

// The first Test after plugging in a Nano clone with the old boot loader, done 1.47 s after
// the reset (its slowest), its user's "++auto 1" and a 3 s read time-out saved: the open
// waits the boot loader out, the Test passes, the instrument gets the Test's two queries
// only, and the board's memory is never written.
TEST_F(GpibLinkTest, TheFirstTestAfterPluggingInANanoCloneWithTheOldBootLoaderPasses) {
  using namespace std::chrono_literals;
  RealTimeWithoutPauses real_time;
  const platform_time::ScopedClock use{real_time};
  gpib_testing::Manner manner = gpib_testing::ShippedFirmwares().back().manner;
  manner.auto_read = true;
  manner.read_timeout = 3000;
  gpib_testing::PtyBoard board(manner, {{"oi", "48202A\r\n"}, {"oo", "1,61,3\r\n"}}, 1470ms,
                               gpib_testing::BootLoader::kOldNano);
  ASSERT_FALSE(board.path().empty());
  setenv("WAVORIN_GPIB", ("adapter:" + board.path()).c_str(), 1);
  gpibLink.Test();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Test Passed."});
  EXPECT_EQ(board.resets(), 1);
  EXPECT_EQ(board.memory().lost, 0u);
  EXPECT_EQ(board.memory().saved, std::vector<std::string>{});
  EXPECT_EQ(board.memory().messages, (std::vector<std::string>{"oi", "oo"}));
  unsetenv("WAVORIN_GPIB");
}

TEST_F(GpibLinkTest, ConnectionFailuresShowTheirMessageAndSendNothing) {
  state.sendEnabled = true;
  bus.openFails = true;
  gpibLink.SendConfiguration();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Could not open GPIB controller."});

  ui.messages.clear();
  bus = gpib::FakeBus{};
  bus.noListener = true;
  core.setup.ChooseGpibAddress(7);
  gpibLink.SendConfiguration();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Could not connect to synthesizer at address 7"});
  EXPECT_TRUE(bus.writes.empty());
  EXPECT_EQ(bus.closes, 1);
  EXPECT_TRUE(state.sendEnabled);
  EXPECT_EQ(state.statusText, "Normal Operation");

  unsetenv("WAVORIN_GPIB");
  setenv("VLTQ_LIBGPIB", "/nonexistent/libgpib.so.0", 1);  // no linux-gpib, whatever is installed
  ui.messages.clear();
  gpibLink.ResetSynthesizer();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Could not open GPIB controller."});
  unsetenv("VLTQ_LIBGPIB");
}

TEST_F(GpibLinkTest, TheLinkTestChecksIdentityAndOption) {
  const std::string series7 = std::string(35, 'x') + "7";
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    std::string writes;
    std::string message;
  } cases[] = {
      {"TQ482xA with option 61", {"48202A", "1,61,3"}, "oi$|oo$|", "Test Passed."},
      {"TQ482xA without option 61", {"48202A", "1,62,3"}, "oi$|oo$|",
       "Test Failed!\r\nThis program requries an TQ482xA with Option 61."},
      {"4z7xx series", {series7}, "oi$|", "Test Passed."},
      {"4z8xx series", {std::string(35, 'x') + "8"}, "oi$|", "Test Passed."},
      {"another model", {std::string(35, 'x') + "9"}, "oi$|",
       "Test Failed!\nThis program requires a 4z7xx or 4z8xx synthesizer!"},
      {"a short reply", {"4"}, "oi$|",
       "Test Failed!\nThis program requires a 4z7xx or 4z8xx synthesizer!"},
      {"no reply to the option query", {"48"}, "oi$|oo$|",
       "Test Failed!\r\nThis program requries an TQ482xA with Option 61."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus = gpib::FakeBus{};
    bus.replies.assign(c.replies.begin(), c.replies.end());
    ui.messages.clear();
    gpibLink.Test();
    EXPECT_EQ(GpibWrites(), c.writes);
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(bus.closes, 1);
  }

  bus = gpib::FakeBus{};
  bus.noListener = true;
  ui.messages.clear();
  gpibLink.Test();
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Could not connect to synthesizer at address 5",
                                                   "Test Failed!"}));

  bus = gpib::FakeBus{};
  bus.failWrite = 1;
  ui.messages.clear();
  gpibLink.Test();
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Error writing to synthesizer.", "Test Failed!"}));
}

}  // namespace
}  // namespace wavorin_test
