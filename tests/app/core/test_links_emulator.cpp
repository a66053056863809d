// The GPIB link against the emulator on loopback, through its LAN-to-GPIB gateway,
// through its "++" adapter, through linux-gpib's library (the tests' stand-in of it, over
// the gateway, with WAVORIN_GPIB unset) and through a VISA library over the gateway: what
// the instrument receives is each command as one message with END, at its address, the
// same over each; a waveform exchange without END arrives
// command by command too. Then one send, and one Send Now, over every front end of the
// emulator, which must reach the instrument as the same messages up to the links' known
// differences.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <thread>

#include "emulator/emulator.h"
#include "platform/gpib/gpib.h"
#include "tests/app/core/link_fixture.h"
#include "tests/app/core/pty_fixture.h"
#include "tests/fixtures/loopback_listener.h"

namespace wavorin_test {
namespace {

using namespace std::chrono_literals;
using wavorin::Group;

// How the program reaches the instrument's GPIB address, and the front end's name in
// the emulator's transcript.
struct Controller {
  const char* name;
  const char* front_end;
};
// linux-gpib's library and a VISA library (the tests' stand-ins) reach it through the
// gateway.
constexpr Controller kControllers[] = {
    {"Gateway", "vxi11"}, {"Adapter", "adapter"}, {"LinuxGpib", "vxi11"}, {"Visa", "vxi11"}};
void PrintTo(const Controller& c, std::ostream* os) { *os << c.name; }

class GpibToEmulator : public ::testing::TestWithParam<Controller>, public LinkFixture {
 protected:
  void SetUp() override {
    emulator.Start();
    if (std::string_view(GetParam().name) == "LinuxGpib") {
      setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emulator.StartVxi11()).c_str(), 1);
      setenv("VLTQ_LIBGPIB", VLTQ_TEST_LIBGPIB, 1);
      unsetenv("WAVORIN_GPIB");
    } else if (std::string_view(GetParam().front_end) == "vxi11") {
      const uint16_t port = emulator.StartVxi11();
      const bool visa = std::string_view(GetParam().name) == "Visa";
      setenv("WAVORIN_GPIB", visa ? (std::string("visa:") + VLTQ_VISA_STAND_IN).c_str() : "vxi11:127.0.0.1", 1);
      setenv("VLTQ_VXI11_CORE_PORT", std::to_string(port).c_str(), 1);
    } else {
      const uint16_t port = emulator.StartGpibAdapter();
      setenv("WAVORIN_GPIB", ("adapter-tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    }
    gpib::SetTimeoutOverride(2000ms);
  }
  void TearDown() override {
    gpib::SetTimeoutOverride(0ms);
    unsetenv("VLTQ_VXI11_CORE_PORT");
    setenv("VLTQ_LIBGPIB", "/nonexistent/libgpib.so.0", 1);  // none, whatever is installed
    emulator.Stop();
  }
  // FM internal with a user waveform in slot 2, to be sent.
  void FmWithAUserWaveform() {
    for (auto& g : state.groups) g.selected = -1;
    state.group(Group::kScan).selected = 1;
    state.group(Group::kFMPM).selected = 0;
    state.group(Group::kIntFMMode).selected = 1;
    state.list(wavorin::List::kWaveList2) = wavorin::kUserDefinedWave;
    state.check(wavorin::Check::kSynch).checked = true;
    UserWave(2, {0x0123, -1, 4095});
    state.sendEnabled = true;
  }
  std::vector<std::string> Received(size_t count) {
    emulator.WaitForMessages(count, 2s);
    std::vector<std::string> got;
    for (const tq482x::TranscriptEntry& e : emulator.Entries()) {
      EXPECT_TRUE(e.end) << e.bytes;
      EXPECT_EQ(e.device, "gpib0,5");
      EXPECT_EQ(e.front_end, GetParam().front_end);
      got.push_back(e.bytes);
    }
    return got;
  }
  tq482x::Emulator emulator;
};

TEST_P(GpibToEmulator, ASendArrivesCommandByCommand) {
  for (auto& g : state.groups) g.selected = -1;
  state.group(Group::kFMPM).selected = 3;
  state.group(Group::kExtPMMode).selected = 0;
  state.group(Group::kAM).selected = 2;
  state.group(Group::kPulse).selected = 1;
  state.group(Group::kExtPulsePolarity).selected = 0;
  state.values.pmSensRadPerVolt = 0.00005;
  gpibLink.SendConfiguration();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(Received(6), (std::vector<std::string>{"SR0", "PH1", "PHS 5E-05 RV", "AM0", "XP", "EP1"}));
}

TEST_P(GpibToEmulator, ResetAndNoListenerAtAnotherAddress) {
  gpibLink.ResetSynthesizer();
  EXPECT_EQ(Received(1), std::vector<std::string>{"RST"});
  core.setup.ChooseGpibAddress(7);
  gpib::SetTimeoutOverride(300ms);  // the adapter waits this long for the poll's answer
  gpibLink.ResetSynthesizer();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Could not connect to synthesizer at address 7"});
}

TEST_P(GpibToEmulator, TheLinkTestAsksIdentityAndOptions) {
  gpibLink.Test();
  emulator.With([](tq482x::InstrumentState& s) { s.program.options = "1,62,"; return 0; });
  gpibLink.Test();
  EXPECT_EQ(ui.messages, (std::vector<std::string>{
                             "Test Passed.",
                             "Test Failed!\r\nThis program requries an TQ482xA with Option 61."}));
  EXPECT_EQ(Received(4), (std::vector<std::string>{"oi", "oo", "oi", "oo"}));
}

// Send Now keeps END off throughout: the download is taken by its count and the
// selection after it by its mnemonic, neither waiting for END.
TEST_P(GpibToEmulator, ADownloadAndItsSelectionArriveWithoutEnd) {
  state.check(wavorin::Check::kSynch).checked = false;
  state.list(wavorin::List::kWaveList2) = 0;
  UserWave(2, {0x0123, -1, 4095});
  EXPECT_TRUE(gpibLink.SendWaveformNow(2));
  ASSERT_TRUE(emulator.WaitForMessages(2, 2s));
  const std::vector<tq482x::TranscriptEntry> entries = emulator.Entries();
  ASSERT_EQ(entries.size(), 2u);
  const std::string block("\x00\x02\x01\x23\x00\xFF\x0F\xFF", 8);
  EXPECT_EQ(entries[0].bytes, "FLW" + block);
  EXPECT_EQ(entries[1].bytes, "FWV1");
  for (const tq482x::TranscriptEntry& e : entries) EXPECT_FALSE(e.end) << e.bytes;
  EXPECT_EQ(emulator.State().program.waveforms[1], block);
}

// The connection to the controller drops at the message that carries the block (the
// adapter has taken it, the instrument never gets it) or at a later one: the operation
// ends with one write error, the slot is still to send, and the next Send downloads it.
TEST_P(GpibToEmulator, AConnectionLostAtOrAfterTheBlockLeavesTheSlotToSend) {
  const std::string block("\x00\x02\x01\x23\x00\xFF\x0F\xFF", 8);
  const std::vector<std::string> send{"SR0", "SC0", "WFS", "FLW" + block, "FR0", "FWV8",
                                      "FM9", "FDV 1 MH", "FMR 100 KH", "WFS"};
  const struct {
    const char* name;
    size_t taken;  // messages handled before the one the connection drops at
    bool sendNow;
  } cases[] = {
      {"Send, at the block", 3, false},
      {"Send, after the block", 4, false},
      {"Send Now, at the block", 1, true},
      {"Send Now, at its last message", 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FmWithAUserWaveform();
    ui.messages.clear();
    emulator.ClearTranscript();
    emulator.With([&](tq482x::InstrumentState& s) {
      s.program.waveforms[1].clear();
      s.faults.drop_after = c.taken;
    });
    if (c.sendNow) EXPECT_FALSE(gpibLink.SendWaveformNow(2));
    else gpibLink.SendConfiguration();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
    EXPECT_EQ(emulator.MessagesReceived(), c.taken + 1);  // the one it drops at counted
    EXPECT_TRUE(state.slot(2).changed);
    EXPECT_TRUE(state.sendEnabled);

    ui.messages.clear();
    emulator.ClearTranscript();
    gpibLink.SendConfiguration();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(emulator.WaitForMessages(send.size(), 2s));
    std::vector<std::string> got;
    for (const tq482x::TranscriptEntry& e : emulator.Entries()) got.push_back(e.bytes);
    EXPECT_EQ(got, send);
    EXPECT_EQ(emulator.State().program.waveforms[1], block);
    EXPECT_FALSE(state.slot(2).changed);
    EXPECT_FALSE(state.sendEnabled);
  }
}

INSTANTIATE_TEST_SUITE_P(Controllers, GpibToEmulator, ::testing::ValuesIn(kControllers),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults of the gateway's own, through it, through linux-gpib's stand-in behind it and
// through a VISA library over it.
class GpibOverGateway : public GpibToEmulator {};

// A reply the instrument holds back is never read: the identity reads as zero
// characters once the read times out, and the test fails on the series check.
TEST_P(GpibOverGateway, AHeldIdentityFailsTheLinkTestAfterTheReadTimeOut) {
  gpib::SetTimeoutOverride(100ms);
  emulator.With([](tq482x::InstrumentState& s) { s.faults.hold_reply.shots = 1; return 0; });
  gpibLink.Test();
  EXPECT_EQ(ui.messages,
            std::vector<std::string>{"Test Failed!\nThis program requires a 4z7xx or 4z8xx synthesizer!"});
  EXPECT_EQ(Received(1), std::vector<std::string>{"oi"});
}

// The gateway's drop fault ends the connection at its message: the link's next write
// fails, and the send stops there with one message and the normal exit.
TEST_P(GpibOverGateway, AConnectionDroppedMidSendEndsWithOneMessage) {
  for (auto& g : state.groups) g.selected = -1;
  state.group(Group::kAM).selected = 2;
  state.group(Group::kPulse).selected = 2;
  state.sendEnabled = true;
  emulator.With([](tq482x::InstrumentState& s) { s.faults.drop_after = 1; return 0; });
  gpibLink.SendConfiguration();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
  EXPECT_EQ(emulator.Transcript(), (std::vector<std::string>{"SR0", "AM0"}));
  EXPECT_TRUE(state.sendEnabled);
  EXPECT_EQ(state.statusText, "Normal Operation");
  EXPECT_EQ(state.progress, (wavorin::Progress{false, 0}));
}

// A download of all 65,536 points goes in writes of up to about 1,312 bytes: a gateway
// that takes 1024 bytes a call gets each in pieces, and the instrument the block whole.
TEST_P(GpibOverGateway, AFullDownloadThroughAGatewayOfSmallCallsArrivesWhole) {
  emulator.SetVxi11MaxRecvSize(1024);
  for (auto& g : state.groups) g.selected = -1;
  state.group(Group::kScan).selected = 1;
  state.group(Group::kFMPM).selected = 0;
  state.group(Group::kIntFMMode).selected = 1;
  state.list(wavorin::List::kWaveList2) = wavorin::kUserDefinedWave;
  state.check(wavorin::Check::kSynch).checked = false;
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
  EXPECT_EQ(emulator.State().program.waveforms[1].size(), block.size());
  EXPECT_TRUE(emulator.State().program.waveforms[1] == block);
  EXPECT_FALSE(state.slot(2).changed);
  const std::vector<std::string> transcript = emulator.Transcript();
  EXPECT_NE(std::find(transcript.begin(), transcript.end(), "FLW" + block), transcript.end());
}

INSTANTIATE_TEST_SUITE_P(Gateway, GpibOverGateway, ::testing::Values(kControllers[0], kControllers[2]),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults of the adapter's own.
class GpibOverAdapter : public GpibToEmulator {
 protected:
  // Runs `operation` with the instrument stopping after `taken` messages.
  void StopAfter(size_t taken, const std::function<void()>& operation);
};

// The instrument stops part-way through a Send or a Send Now (after "SR0" and "SC0", or
// after the first "WFS"), as a stopped process: the adapter takes every write into its
// buffer, but the poll that ends the operation is not answered. That is the write error,
// as over the other links: Send stays on and the slot is still to send.
void GpibOverAdapter::StopAfter(size_t taken, const std::function<void()>& operation) {
  gpib::SetTimeoutOverride(300ms);
  FmWithAUserWaveform();
  emulator.With([&](tq482x::InstrumentState& s) { s.faults.stop_after = taken; });
  operation();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Error writing to synthesizer."});
  EXPECT_EQ(emulator.MessagesReceived(), taken);
  EXPECT_TRUE(state.sendEnabled);
  EXPECT_TRUE(state.slot(2).changed);
  EXPECT_EQ(state.statusText, "Normal Operation");
  EXPECT_EQ(state.progress, (wavorin::Progress{false, 0}));
}

TEST_P(GpibOverAdapter, ASendToAnInstrumentStoppedPartWayIsAWriteError) {
  StopAfter(2, [this] { gpibLink.SendConfiguration(); });
}

TEST_P(GpibOverAdapter, ASendNowToAnInstrumentStoppedPartWayIsAWriteError) {
  StopAfter(1, [this] { EXPECT_FALSE(gpibLink.SendWaveformNow(2)); });
}

// The instrument stops after the last message, so only the poll goes unanswered: the
// block it took is not confirmed, and the slot stays to send.
TEST_P(GpibOverAdapter, ASendToAnInstrumentStoppedAfterItsLastMessageIsAWriteError) {
  StopAfter(10, [this] { gpibLink.SendConfiguration(); });
}

TEST_P(GpibOverAdapter, ASendNowToAnInstrumentStoppedAfterItsLastMessageIsAWriteError) {
  StopAfter(4, [this] { EXPECT_FALSE(gpibLink.SendWaveformNow(2)); });
}

// A peer that sends back what it gets answers none of the adapter start's marks: no
// controller is there, and nothing is sent.
TEST_P(GpibOverAdapter, APeerThatEchoesIsNoListener) {
  uint16_t port = 0;
  const int listening = testing_support::ListenOnLoopback(port);
  ASSERT_GE(listening, 0);
  setenv("WAVORIN_GPIB", ("adapter-tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
  std::thread echo([listening] {
    const int peer = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    char buf[512];
    for (ssize_t n; (n = ::recv(peer, buf, sizeof buf, 0)) > 0;) ::send(peer, buf, size_t(n), MSG_NOSIGNAL);
    ::close(peer);
  });
  FmWithAUserWaveform();
  gpibLink.SendConfiguration();
  echo.join();  // the session ended, and its connection with it
  ::close(listening);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Could not open GPIB controller."});
  EXPECT_TRUE(state.sendEnabled);
  EXPECT_TRUE(state.slot(2).changed);
}

INSTANTIATE_TEST_SUITE_P(Adapter, GpibOverAdapter, ::testing::Values(kControllers[1]),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- One send over every front end --------------------------------------------------

class OverEveryFrontEnd : public ::testing::Test, public PtyFixture {
 protected:
  OverEveryFrontEnd() {
    vxi11Port = emulator.StartVxi11();
    adapterPort = emulator.StartGpibAdapter();
    gpib::SetTimeoutOverride(2000ms);
  }
  ~OverEveryFrontEnd() override {
    gpib::SetTimeoutOverride(0ms);
    unsetenv("VLTQ_VXI11_CORE_PORT");
    unsetenv("WAVORIN_GPIB");
  }

  // Every group on, with the modes where the links differ: FM's rear-panel mode, a
  // pending FM download at 19200, AM in dB, internal pulses with widths down to 100 ns.
  void Configure() {
    for (auto& g : state.groups) g.selected = -1;
    const std::pair<Group, int> members[] = {
        {Group::kScan, 0},          {Group::kFMPM, 0},          {Group::kIntFMMode, 4},
        {Group::kAM, 0},            {Group::kIntAMMode, 1},     {Group::kPulse, 0},
        {Group::kIntPulseClock, 0}, {Group::kIntPulsePer, 0},   {Group::kIntPulsePolarity, 1},
        {Group::kIntPulseTrigEdg, 1},
    };
    for (const auto& [group, member] : members) state.group(group).selected = member;
    state.group(Group::kIntPulseTrigEdg).enabled = {true, true};  // as for a triggered mode
    state.check(wavorin::Check::kSynch).checked = true;
    state.check(wavorin::Check::kSynchRnd).checked = true;
    state.check(wavorin::Check::kRandomWfm2).checked = false;
    state.list(wavorin::List::kWaveList2) = 7;
    state.list(wavorin::List::kWaveList3) = 2;
    state.list(wavorin::List::kIntPulseMode) = 1;
    state.list(wavorin::List::kIntPulseTrigger) = 3;
    state.values.fmRateKHz = 12.5;
    state.values.amDepthDB = 20;
    state.values.amRateKHz = 0.001;
    state.values.pulsePRFkHz = 100;
    state.values.pulseWidthMs = {0.0001, 0.05, 1, 2};
    state.values.pulseDelayMs = {0, 0.1, 0.00005, 3};
    core.setup.ChooseBaud(1);
    UserWave(2, {0, 4095, 0x0A0D, 0x1311});
  }


 public:
  uint16_t vxi11Port = 0;
  uint16_t adapterPort = 0;
  wavorin::GpibLink gpibLink{state, ui, pacer, core.setup};
};

// Where a front end's messages come from: it points the program at the front end and
// gives the link that reaches it.
wavorin::Link& UseGateway(OverEveryFrontEnd& f, uint16_t vxi11Port) {
  setenv("WAVORIN_GPIB", "vxi11:127.0.0.1", 1);
  setenv("VLTQ_VXI11_CORE_PORT", std::to_string(vxi11Port).c_str(), 1);
  return f.gpibLink;
}
wavorin::Link& UseAdapter(OverEveryFrontEnd& f, uint16_t) {
  setenv("WAVORIN_GPIB", ("adapter-tcp:127.0.0.1:" + std::to_string(f.adapterPort)).c_str(), 1);
  return f.gpibLink;
}
wavorin::Link& UseSerialLine(OverEveryFrontEnd& f, uint16_t) { return f.serialLink; }

struct FrontEndRow {
  std::string_view name;  // as the transcript names it
  bool end;               // its messages end with END
  wavorin::Link& (*use)(OverEveryFrontEnd&, uint16_t vxi11Port);
};
// The first row is the reference the others are compared with.
const FrontEndRow kFrontEnds[] = {
    {"vxi11", true, UseGateway},
    {"adapter", true, UseAdapter},
    {"serial", false, UseSerialLine},
};

using MessageList = std::vector<std::string>;

void InsertAfter(MessageList& m, std::string_view after, std::string inserted) {
  auto at = std::find(m.begin(), m.end(), after);
  if (at != m.end()) m.insert(at + 1, std::move(inserted));
}
// A download goes with END off on every link.
bool IsDownload(const std::string& m) { return m.rfind("FLW", 0) == 0; }
bool IsWidth(const std::string& m) { return m.size() > 2 && m[0] == 'W' && m[1] >= '1' && m[1] <= '4' && m[2] == ' '; }
bool IsDelay(const std::string& m) { return m.size() > 2 && m[0] == 'D' && m[1] >= '1' && m[1] <= '4' && m[2] == ' '; }

// How a front end's messages for one send differ from the reference's.
struct Difference {
  std::string_view front_end;
  std::string_view what;
  void (*apply)(MessageList&);
};
const Difference kDifferences[] = {
    {"serial", "the rear-panel FM mode also sets a deviation of 1 kHz",
     [](MessageList& m) { InsertAfter(m, "FMO", "FDV 1 KH"); }},
    {"serial", "the four widths go before the four delays",
     [](MessageList& m) {
       auto first = std::find_if(m.begin(), m.end(), IsWidth);
       auto last = std::find_if(m.rbegin(), m.rend(), IsDelay).base();
       if (first < last) std::stable_partition(first, last, IsWidth);
     }},
};

// Send Now of a slot whose block holds line feeds, with synchronisation: every front
// end gives the serial line's transcript, each command in order and the block whole.
TEST_F(OverEveryFrontEnd, SendNowIsTheSerialLinesTranscriptOnEveryFrontEnd) {
  std::vector<MessageList> got;
  for (const FrontEndRow& row : {kFrontEnds[2], kFrontEnds[0], kFrontEnds[1]}) {
    SCOPED_TRACE(std::string(row.name));
    emulator.ClearTranscript();
    ui.messages.clear();
    state.check(wavorin::Check::kSynch).checked = true;
    state.list(wavorin::List::kWaveList1) = 7;
    UserWave(1, {0x0A0A, 0x0D0A, 0x000A});
    EXPECT_TRUE(row.use(*this, vxi11Port).SendWaveformNow(1));
    EXPECT_TRUE(ui.messages.empty());
    const size_t expected = got.empty() ? 4 : got.front().size();
    EXPECT_TRUE(emulator.WaitForMessages(expected, 2s));
    MessageList messages;
    for (const tq482x::TranscriptEntry& e : emulator.Entries()) {
      EXPECT_EQ(e.front_end, row.name) << e.bytes;
      EXPECT_FALSE(e.end) << e.bytes;
      messages.push_back(e.bytes);
    }
    got.push_back(messages);
  }
  const std::string block("\x00\x02\x0A\x0A\x0D\x0A\x00\x0A", 8);
  EXPECT_EQ(got[0], (MessageList{"WFS", "PLW" + block, "PHV8", "WFS"}));
  EXPECT_EQ(got[1], got[0]);
  EXPECT_EQ(got[2], got[0]);
  EXPECT_EQ(emulator.State().program.waveforms[0], block);
  EXPECT_EQ(emulator.State().status.primary & tq482x::primary::kSyntaxError, 0);
}

TEST_F(OverEveryFrontEnd, OneSendIsOneTranscriptUpToTheTabledDifferences) {
  MessageList reference;
  for (const FrontEndRow& row : kFrontEnds) {
    SCOPED_TRACE(std::string(row.name));
    emulator.ClearTranscript();
    ui.messages.clear();
    Configure();
    row.use(*this, vxi11Port).SendConfiguration();
    EXPECT_TRUE(ui.messages.empty());
    MessageList expected = reference;
    for (const Difference& d : kDifferences)
      if (d.front_end == row.name) d.apply(expected);
    // The adapter's writes need no answer, so its last messages may still be on the way.
    if (!expected.empty()) emulator.WaitForMessages(expected.size(), 2s);
    MessageList got;
    for (const tq482x::TranscriptEntry& e : emulator.Entries()) {
      EXPECT_EQ(e.front_end, row.name) << e.bytes;
      EXPECT_EQ(e.end, row.end && !IsDownload(e.bytes)) << e.bytes;
      got.push_back(e.bytes);
    }
    if (reference.empty()) {
      reference = got;
      const std::string block("\x00\x03\x00\x00\x0F\xFF\x0A\x0D\x13\x11", 10);
      EXPECT_EQ(reference, (MessageList{"SR1", "SC1", "WFS", "FLW" + block, "FR0", "FWV8", "FM9", "FMO",
                                        "FMR 12.5 KH", "WFS", "WFS", "AMW3", "AM8", "ADP2 20 DB", "AMR 0.001 KH",
                                        "WFS", "IP", "PMD2", "PTG4", "PC4", "PR 100 KH", "W1 1E-07 SEC",
                                        "D1 0 SEC", "W2 5E-05 SEC", "D2 0.0001 SEC", "W3 0.001 SEC",
                                        "D3 5E-08 SEC", "W4 0.002 SEC", "D4 0.003 SEC", "EP0", "PTF"}));
      continue;
    }
    EXPECT_EQ(got, expected);
  }
  // Every message of every front end was a command the instrument knows.
  EXPECT_EQ(emulator.State().status.primary & tq482x::primary::kSyntaxError, 0);
}

}  // namespace
}  // namespace wavorin_test
