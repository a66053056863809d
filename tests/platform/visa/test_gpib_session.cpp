// Message sessions on GPIB INSTR resources against the emulator's instrument at address 5,
// behind each controller VLTQ_GPIB0 can name: the "++" adapter on TCP and on a pty, the
// LAN-to-GPIB gateway, linux-gpib's library (a stand-in over the gateway) and a VISA
// library. END on writes, the ends of reads, timeouts, device clear, the status byte by
// serial poll, a reply read in part, addresses where nothing listens, and the board's one
// controller shared by its sessions, on one thread and on several.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/text/encoding.h"
#include "platform/visa/read_end.h"
#include "platform/visa/visacom.h"
#include "tests/platform/visa/gpib_controllers.h"
#include "tests/platform/visa/open_message.h"

namespace visa {
namespace {

using namespace std::chrono_literals;
using testing::OpenMessage;
using testing::Via;

class GpibSession : public ::testing::TestWithParam<Via> {
 protected:
  void SetUp() override {
    emu_.Start();
    testing::NameController(emu_, GetParam());
  }
  void TearDown() override { testing::ForgetController(); }
  bool Adapter() const { return GetParam() == Via::AdapterTcp || GetParam() == Via::AdapterPty; }

  HRESULT Write(IMessage* m, std::string_view bytes) {
    com::Bstr text = com::Bstr::FromLatin1(bytes);
    LONG written = -1;
    const HRESULT hr = m->WriteString(text.get(), &written);
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(written, LONG(bytes.size()));
    }
    return hr;
  }
  std::string ReadString(IMessage* m, LONG count, HRESULT expected = S_OK) {
    com::Bstr text;
    EXPECT_EQ(m->ReadString(count, text.put()), expected) << com::TakeThreadErrorDescription();
    return text.get() ? text::Utf16ToLatin1(com::BstrView(text.get())) : std::string();
  }
  static bool EndedAtEnd(IMessage* m) {
    com::ComPtr<IReadEndInfo> info;
    EXPECT_EQ(m->QueryInterface(IReadEndInfo::iid, info.put_void()), S_OK);
    VARIANT_BOOL at_end = VARIANT_FALSE;
    EXPECT_EQ(info->get_LastReadEndedAtEnd(&at_end), S_OK);  // GPIB messages carry END
    return at_end != VARIANT_FALSE;
  }
  std::string Identity() const { return emu_.State().identity.Reply() + "\r\n"; }

  tq482x::Emulator emu_;
};

TEST_P(GpibSession, WritesCarryEndAsAskedAndTheReplyComesBack) {
  com::ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", m), S_OK) << com::TakeThreadErrorDescription();
  ASSERT_EQ(Write(m.get(), "*IDN?\n"), S_OK);
  EXPECT_EQ(ReadString(m.get(), 200), Identity());
  ASSERT_EQ(m->put_SendEndEnabled(VARIANT_FALSE), S_OK);
  ASSERT_EQ(Write(m.get(), "CF0 1 GZ\n"), S_OK);
  ASSERT_EQ(m->put_SendEndEnabled(VARIANT_TRUE), S_OK);
  // Bytes the adapter would take for its own go through as data.
  const std::string data("PTL\x02\x00\x0D\x0A\x1B+", 9);
  ASSERT_EQ(Write(m.get(), data), S_OK);
  ASSERT_TRUE(emu_.WaitForMessages(3, 5s));

  const std::vector<tq482x::TranscriptEntry> entries = emu_.Entries();
  ASSERT_EQ(entries.size(), 3u);
  const struct {
    std::string bytes;
    bool end;
  } expected[] = {{"*IDN?\n", true}, {"CF0 1 GZ\n", false}, {data, true}};
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].bytes, expected[i].bytes);
    EXPECT_EQ(entries[i].end, expected[i].end);
    EXPECT_EQ(entries[i].device, "gpib0,5");
    EXPECT_EQ(entries[i].front_end, Adapter() ? "adapter" : "vxi11");
  }
}

// One reply read in steps: each read ends at the count, at the termination character or
// at END, says which, and leaves the rest for the next.
TEST_P(GpibSession, ReadsEndAtTheCountTheTerminationCharacterOrEnd) {
  com::ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", m), S_OK) << com::TakeThreadErrorDescription();
  const std::string identity = Identity();
  const size_t comma = identity.find(',');
  ASSERT_EQ(Write(m.get(), "*IDN?\n"), S_OK);
  ASSERT_EQ(m->put_TerminationCharacter(','), S_OK);
  EXPECT_EQ(ReadString(m.get(), 3), identity.substr(0, 3));  // the count
  EXPECT_FALSE(EndedAtEnd(m.get()));
  EXPECT_EQ(ReadString(m.get(), 200), identity.substr(3, comma - 2));  // through the ','
  EXPECT_FALSE(EndedAtEnd(m.get()));
  ASSERT_EQ(m->put_TerminationCharacterEnabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(ReadString(m.get(), 200), identity.substr(comma + 1));  // END
  EXPECT_TRUE(EndedAtEnd(m.get()));

  // A count that the reply just fills: the read still tells whether END came with it.
  ASSERT_EQ(Write(m.get(), "*IDN?\n"), S_OK);
  EXPECT_EQ(ReadString(m.get(), LONG(identity.size())), identity);
  EXPECT_TRUE(EndedAtEnd(m.get()));
}

// A reply read only in part, cut at the count or at the termination character, is dropped
// before the next query by reading it to END: the next answer is its asker's.
TEST_P(GpibSession, AReplyReadInPartIsDroppedBeforeTheNextQuery) {
  com::ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", m), S_OK) << com::TakeThreadErrorDescription();
  const std::string identity = Identity();
  const struct {
    BYTE terminator;
    LONG count;
    std::string part;
  } cuts[] = {{'\n', 3, identity.substr(0, 3)}, {',', 200, identity.substr(0, identity.find(',') + 1)}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.part);
    ASSERT_EQ(m->put_TerminationCharacter(cut.terminator), S_OK);
    ASSERT_EQ(Write(m.get(), "*IDN?\n"), S_OK);
    EXPECT_EQ(ReadString(m.get(), cut.count), cut.part);
    ASSERT_EQ(m->put_TerminationCharacter('\n'), S_OK);
    ASSERT_EQ(Write(m.get(), "ECHO new\n"), S_OK) << com::TakeThreadErrorDescription();
    EXPECT_EQ(ReadString(m.get(), 200), "new\r\n");
  }
  EXPECT_EQ(emu_.State().events.device_clears, 0u);
}

// Sessions of the one device on several threads, opened at once: each message arrives
// whole, and each session's serial polls answer between them.
TEST_P(GpibSession, SessionsOnSeveralThreadsSendWholeMessages) {
  constexpr int kThreads = 4, kEach = 10;
  const std::string command = "MB1" + std::string(1, '\0') + "\n";
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      com::ComPtr<IMessage> m;
      ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", m), S_OK) << com::TakeThreadErrorDescription();
      for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(Write(m.get(), command), S_OK) << com::TakeThreadErrorDescription();
        SHORT status = -1;
        EXPECT_EQ(m->ReadSTB(&status), S_OK) << com::TakeThreadErrorDescription();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(emu_.WaitForMessages(kThreads * kEach, 5s));
  for (const std::string& message : emu_.Transcript()) EXPECT_EQ(message, command);
  EXPECT_EQ(emu_.State().status.primary, 0);  // no message was garbled into a syntax error
}

TEST_P(GpibSession, AReadThatTimesOutSaysSoAndTheSessionWorksAfter) {
  com::ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", m), S_OK) << com::TakeThreadErrorDescription();
  ASSERT_EQ(m->put_Timeout(300), S_OK);
  emu_.With([](tq482x::InstrumentState& s) { s.faults.no_reply.shots = 1; });
  ASSERT_EQ(Write(m.get(), "*IDN?\n"), S_OK);
  const auto start = std::chrono::steady_clock::now();
  com::Bstr text;
  EXPECT_EQ(m->ReadString(200, text.put()), kTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  const std::string description = com::TakeThreadErrorDescription();
  EXPECT_NE(description.find("GPIB0::5::INSTR"), std::string::npos) << description;
  EXPECT_NE(description.find("300 ms"), std::string::npos) << description;

  ASSERT_EQ(Write(m.get(), "*IDN?\n"), S_OK);
  EXPECT_EQ(ReadString(m.get(), 200), Identity());
}

// The instrument drops the message it was taking and the reply nobody read: the next
// query's answer is its own.
TEST_P(GpibSession, DeviceClearReachesTheInstrument) {
  com::ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", m), S_OK) << com::TakeThreadErrorDescription();
  ASSERT_EQ(Write(m.get(), "*IDN?\n"), S_OK);
  ASSERT_TRUE(emu_.WaitForMessages(1, 5s));
  ASSERT_EQ(m->put_SendEndEnabled(VARIANT_FALSE), S_OK);
  ASSERT_EQ(Write(m.get(), "CF0 1"), S_OK);  // unfinished: no END, no line feed
  ASSERT_EQ(m->put_SendEndEnabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(m->Clear(), S_OK) << com::TakeThreadErrorDescription();

  emu_.With([](tq482x::InstrumentState& s) { s.faults.forced_status = std::array<uint8_t, 3>{1, 2, 3}; });
  ASSERT_EQ(Write(m.get(), "OES\n"), S_OK);
  ASSERT_EQ(m->put_TerminationCharacterEnabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(ReadString(m.get(), 3), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(emu_.Transcript(), (std::vector<std::string>{"*IDN?\n", "OES\n"}));
  // An adapter answers nothing to a clear; the reply after it shows it was handled.
  EXPECT_EQ(emu_.State().events.device_clears, 1u);
}

TEST_P(GpibSession, TheStatusByteComesBySerialPoll) {
  com::ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", m), S_OK) << com::TakeThreadErrorDescription();
  for (const uint8_t stb : {0x00, 0x21, 0xC1}) {
    emu_.With([&](tq482x::InstrumentState& s) { s.status.primary = stb; });
    SHORT status = -1;
    EXPECT_EQ(m->ReadSTB(&status), S_OK) << com::TakeThreadErrorDescription();
    EXPECT_EQ(status, stb);
  }
  EXPECT_TRUE(emu_.Transcript().empty());  // a serial poll is no message
}

// Where nothing listens the open fails and says so; the instrument's sessions on the same
// board go on, all through the board's one controller (one adapter connection).
TEST_P(GpibSession, AnAddressWithoutADeviceFailsTheOpenAndTheBoardGoesOn) {
  com::ComPtr<IMessage> first, second, absent;
  ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", first), S_OK) << com::TakeThreadErrorDescription();
  ASSERT_EQ(OpenMessage("gpib::5", "", second), S_OK) << com::TakeThreadErrorDescription();
  for (const char* name : {"GPIB0::7::INSTR", "GPIB0::5::2::INSTR"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenMessage(name, "", absent, 300), kResourceNotFound);
    const std::string description = com::TakeThreadErrorDescription();
    EXPECT_NE(description.find("no device answers at"), std::string::npos) << description;
  }
  for (int round = 0; round < 2; ++round) {
    for (IMessage* m : {first.get(), second.get()}) {
      ASSERT_EQ(Write(m, "*IDN?\n"), S_OK);
      EXPECT_EQ(ReadString(m, 200), Identity());
    }
  }
  if (GetParam() == Via::AdapterTcp) {
    EXPECT_EQ(emu_.ConnectionCount(), 1u);
  }
  EXPECT_EQ(emu_.Transcript().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Controllers, GpibSession, ::testing::ValuesIn(testing::kEveryController),
                         testing::ControllerName());

// Two sessions on two boards of one linux-gpib board, each on a thread of its own: their
// calls reach the library at the same time, and each thread's status is its own.
class GpibLinuxSession : public GpibSession {};

TEST_P(GpibLinuxSession, TwoSessionsOnTwoThreadsEachGetTheirOwnAnswers) {
  ::setenv("VLTQ_GPIB1", "linux-gpib:0", 1);
  com::ComPtr<IMessage> queries, polls;
  ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", queries), S_OK) << com::TakeThreadErrorDescription();
  ASSERT_EQ(OpenMessage("GPIB1::5::INSTR", "", polls), S_OK) << com::TakeThreadErrorDescription();
  emu_.With([](tq482x::InstrumentState& s) { s.status.primary = 0x21; });
  constexpr int kRounds = 20;
  int identities = 0, bytes = 0;
  std::thread asking([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (Write(queries.get(), "*IDN?\n") == S_OK && ReadString(queries.get(), 200) == Identity()) ++identities;
    }
  });
  std::thread polling([&] {
    for (int i = 0; i < kRounds; ++i) {
      SHORT status = -1;
      if (polls->ReadSTB(&status) == S_OK && status == 0x21) ++bytes;
    }
  });
  asking.join();
  polling.join();
  ::unsetenv("VLTQ_GPIB1");
  EXPECT_EQ(identities, kRounds);
  EXPECT_EQ(bytes, kRounds);
  EXPECT_EQ(emu_.Transcript().size(), size_t(kRounds));
}

// The library bounds a serial poll by a time of its own (one second unless set), not by
// the I/O time-out: the session's time-out reaches it, and a poll answered after 2.5 s
// (beyond the second and the link's margin) comes back within a 5 s time-out.
TEST_P(GpibLinuxSession, TheSerialPollHasTheSessionsTimeout) {
  com::ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", m), S_OK) << com::TakeThreadErrorDescription();
  ASSERT_EQ(m->put_Timeout(5000), S_OK);
  emu_.With([](tq482x::InstrumentState& s) { s.status.primary = 0x10; });
  emu_.SetVxi11ReplyDelay(2500ms);
  SHORT status = -1;
  EXPECT_EQ(m->ReadSTB(&status), S_OK) << com::TakeThreadErrorDescription();
  EXPECT_EQ(status, 0x10);
  emu_.SetVxi11ReplyDelay(0ms);
}

INSTANTIATE_TEST_SUITE_P(LinuxGpib, GpibLinuxSession, ::testing::Values(Via::LinuxGpib), testing::ControllerName());

// The gateway's own: a VXI-11 server takes at most the link's maxRecvSize in one call.
// Through linux-gpib's library and a VISA library over it (the tests' stand-ins) too: a
// long write goes to the library whole (linux-gpib's takes any length in one call), and
// its time-out is the session's.
class GpibGatewaySession : public GpibSession {};

// A long command goes in pieces the gateway takes, END only with the last: the instrument
// gets it as the one message it is, byte for byte, with END as the session asked.
TEST_P(GpibGatewaySession, LongWritesReachTheInstrumentWholeInPiecesOfMaxRecvSize) {
  std::string frequencies = "LF ";
  for (int i = 0; frequencies.size() < 100'000; ++i) frequencies += std::to_string(1'000'000 + i) + ".5 HZ, ";
  frequencies.resize(frequencies.size() - 2);
  frequencies += "\n";
  std::string block = "DATA #71048576";
  for (size_t i = 0; i < (1u << 20); ++i) block += char(i * 7 % 251);
  block += "\n";
  const struct {
    uint32_t max_recv_size;
    std::string bytes;
    bool end;
  } cases[] = {
      {1024, frequencies, true},
      {4096, block, true},
      {1024, "LIST " + std::string(3000, 'x') + "\n", false},  // the line feed ends it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_recv_size);
    SCOPED_TRACE(c.bytes.substr(0, 8));
    emu_.SetVxi11MaxRecvSize(c.max_recv_size);
    emu_.ClearTranscript();
    com::ComPtr<IMessage> m;
    ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", m), S_OK) << com::TakeThreadErrorDescription();
    ASSERT_EQ(m->put_SendEndEnabled(c.end ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    ASSERT_EQ(Write(m.get(), c.bytes), S_OK) << com::TakeThreadErrorDescription();
    ASSERT_TRUE(emu_.WaitForMessages(1, 5s));
    const std::vector<tq482x::TranscriptEntry> entries = emu_.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].bytes == c.bytes) << entries[0].bytes.size() << " bytes of " << c.bytes.size();
    EXPECT_EQ(entries[0].end, c.end);
  }
  EXPECT_EQ(emu_.State().status.primary & tq482x::primary::kSyntaxError, 0);
}

// The write's timeout runs from its start: through a link whose every answer takes 20 ms
// no further piece goes once it is spent. What went was a message cut short: the clear
// before the next write drops it, and the next command arrives whole, its reply its own.
TEST_P(GpibGatewaySession, ALongWriteEndsByItsTimeoutAndTheNextCommandArrivesWhole) {
  emu_.SetVxi11MaxRecvSize(64);
  com::ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage("GPIB0::5::INSTR", "", m), S_OK) << com::TakeThreadErrorDescription();
  emu_.SetVxi11ReplyDelay(20ms);
  ASSERT_EQ(m->put_Timeout(100), S_OK);
  const com::Bstr text = com::Bstr::FromLatin1("ECHO " + std::string(64 << 10, 'x') + "\n");
  LONG written = -1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(m->WriteString(text.get(), &written), kTimeout);
  // Within its timeout and the margin of a call the gateway does not answer; all of it
  // takes a thousand answers, 20 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  const std::string description = com::TakeThreadErrorDescription();
  EXPECT_NE(description.find("100 ms"), std::string::npos) << description;

  ASSERT_EQ(m->put_Timeout(2000), S_OK);
  ASSERT_EQ(Write(m.get(), "ECHO new\n"), S_OK) << com::TakeThreadErrorDescription();
  EXPECT_EQ(ReadString(m.get(), 200), "new\r\n");
  EXPECT_EQ(emu_.Transcript(), std::vector<std::string>{"ECHO new\n"});
  EXPECT_EQ(emu_.State().events.device_clears, 1u);
}

INSTANTIATE_TEST_SUITE_P(Gateway, GpibGatewaySession, ::testing::Values(Via::Gateway, Via::LinuxGpib, Via::Visa),
                         testing::ControllerName());

struct OpenFailure {
  const char* variable;  // VLTQ_GPIB0's value; null: unset
  const char* name;
  const char* says;
};

TEST(GpibResource, WithoutAControllerTheOpenFailsNamingTheVariable) {
  const OpenFailure cases[] = {
      {nullptr, "GPIB0::5::INSTR", "set VLTQ_GPIB0 to"},
      {"", "GPIB0::5::INSTR", "set VLTQ_GPIB0 to"},
      {"adapter-tcp:127.0.0.1:1", "GPIB1::5::INSTR", "set VLTQ_GPIB1 to"},
      {"gpib-card:0", "GPIB0::5::INSTR", "VLTQ_GPIB0=gpib-card:0 names no GPIB controller"},
      {"adapter:/nonexistent/ttyUSB0", "GPIB0::5::INSTR", "cannot reach the GPIB controller VLTQ_GPIB0="},
  };
  ::unsetenv("VLTQ_GPIB1");
  testing::UseLibgpib(testing::kNoLibgpib);
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.variable) {
      ::setenv("VLTQ_GPIB0", c.variable, 1);
    } else {
      ::unsetenv("VLTQ_GPIB0");
    }
    com::ComPtr<IMessage> m;
    EXPECT_EQ(OpenMessage(c.name, "", m, 300), kResourceNotFound);
    const std::string description = com::TakeThreadErrorDescription();
    EXPECT_NE(description.find(c.says), std::string::npos) << description;
  }
  ::unsetenv("VLTQ_GPIB0");
}

// The controller a board uses: the one its variable names; unnamed, linux-gpib's board of
// the same number where the library loads with every call; else none. A library that
// cannot be loaded or lacks a call, or fails ibdev, says so where linux-gpib is named.
TEST(GpibResource, TheNamedControllerElseLinuxGpibElseNone) {
  tq482x::Emulator emu;
  emu.Start();
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu.StartVxi11()).c_str(), 1);
  const std::string adapter = "adapter-tcp:127.0.0.1:" + std::to_string(emu.StartGpibAdapter());
  const std::string none = testing::kNoLibgpib;
  const struct {
    const char* resource;
    std::string variable;  // VLTQ_GPIB0 or VLTQ_GPIB1 as the resource's board; empty: unset
    std::string library;   // VLTQ_LIBGPIB
    const char* front_end;  // the open's query arrives through it; null: the open fails
    std::string says;       // what the failure's description holds
  } cases[] = {
      {"GPIB0::5::INSTR", "", VLTQ_TEST_LIBGPIB, "vxi11", ""},
      {"GPIB0::5::INSTR", adapter, VLTQ_TEST_LIBGPIB, "adapter", ""},
      {"GPIB0::5::INSTR", "linux-gpib", VLTQ_TEST_LIBGPIB, "vxi11", ""},
      {"GPIB1::5::INSTR", "linux-gpib:0", VLTQ_TEST_LIBGPIB, "vxi11", ""},
      {"GPIB0::5::INSTR", "", none, nullptr, "no GPIB controller is named for board 0: set VLTQ_GPIB0 to"},
      {"GPIB0::5::INSTR", "", VLTQ_TEST_LIBGPIB_LACKING, nullptr, "set VLTQ_GPIB0 to"},
      {"GPIB1::5::INSTR", "", VLTQ_TEST_LIBGPIB, nullptr,
       "The GPIB library " VLTQ_TEST_LIBGPIB " (linux-gpib) failed ibdev for board 1: no such board (ENEB)."},
      {"GPIB0::5::INSTR", "linux-gpib:1", VLTQ_TEST_LIBGPIB, nullptr, "failed ibdev for board 1"},
      {"GPIB0::5::INSTR", "linux-gpib", none, nullptr,
       "cannot reach the GPIB controller VLTQ_GPIB0=linux-gpib: The GPIB library " + none +
           " (linux-gpib) could not be loaded."},
      {"GPIB0::5::INSTR", "linux-gpib", VLTQ_TEST_LIBGPIB_LACKING, nullptr,
       "The GPIB library " VLTQ_TEST_LIBGPIB_LACKING " (linux-gpib) has no call ibrsp."},
      {"GPIB0::5::INSTR", "linux-gpib:16", VLTQ_TEST_LIBGPIB, nullptr, "VLTQ_GPIB0=linux-gpib:16 names no GPIB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.resource) + " " + c.variable + " " + c.library);
    const char* variable = c.resource[4] == '0' ? "VLTQ_GPIB0" : "VLTQ_GPIB1";
    ::unsetenv("VLTQ_GPIB0");
    ::unsetenv("VLTQ_GPIB1");
    if (!c.variable.empty()) ::setenv(variable, c.variable.c_str(), 1);
    testing::UseLibgpib(c.library.c_str());
    emu.ClearTranscript();
    com::ComPtr<IMessage> m;
    const HRESULT hr = OpenMessage(c.resource, "", m, 2000);
    const std::string description = com::TakeThreadErrorDescription();
    if (!c.front_end) {
      EXPECT_EQ(hr, kResourceNotFound);
      EXPECT_NE(description.find(c.says), std::string::npos) << description;
      continue;
    }
    ASSERT_EQ(hr, S_OK) << description;
    const com::Bstr text = com::Bstr::FromLatin1("*IDN?\n");
    LONG written = 0;
    ASSERT_EQ(m->WriteString(text.get(), &written), S_OK) << com::TakeThreadErrorDescription();
    ASSERT_TRUE(emu.WaitForMessages(1, 5s));
    EXPECT_EQ(emu.Entries().at(0).front_end, c.front_end);
  }
  ::unsetenv("VLTQ_GPIB0");
  ::unsetenv("VLTQ_GPIB1");
  testing::ForgetController();
}

// A library that could not be loaded is tried again at the next open: installed in the
// meantime, it is found then.
TEST(GpibResource, ALibraryThatCouldNotBeLoadedIsTriedAgainAtTheNextOpen) {
  tq482x::Emulator emu;
  emu.Start();
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu.StartVxi11()).c_str(), 1);
  ::setenv("VLTQ_GPIB0", "linux-gpib", 1);
  char folder[] = "/tmp/vltq-libgpib-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/libgpib.so.0";
  testing::UseLibgpib(file.c_str());
  com::ComPtr<IMessage> m;
  EXPECT_EQ(OpenMessage("GPIB0::5::INSTR", "", m, 2000), kResourceNotFound);
  const std::string description = com::TakeThreadErrorDescription();
  EXPECT_NE(description.find(file + " (linux-gpib) could not be loaded."), std::string::npos) << description;
  ASSERT_EQ(::symlink(VLTQ_TEST_LIBGPIB, file.c_str()), 0);
  EXPECT_EQ(OpenMessage("GPIB0::5::INSTR", "", m, 2000), S_OK) << com::TakeThreadErrorDescription();
  m = nullptr;
  ::unlink(file.c_str());
  ::rmdir(folder);
  testing::ForgetController();
}

}  // namespace
}  // namespace visa
