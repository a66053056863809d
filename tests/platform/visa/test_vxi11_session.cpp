// Message sessions over VXI-11 (TCPIP INSTR) against the emulator's VXI-11 server: the
// core channel's port by option, variable and portmapper, device names, END on writes,
// reads that end at END, the status byte, device clear, timeouts, device errors and
// lost connections, and formatted I/O over a reply framed by END alone.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/visa/components.h"
#include "platform/visa/visacom.h"
#include "tests/platform/visa/open_message.h"

namespace visa {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::OpenMessage;

// Sets an environment variable for one scope, restoring what it was.
class ScopedEnv {
 public:
  // The old value is copied into `old_` before `setenv` runs, because a later `setenv` may reuse
  // the storage that `getenv` returned. A variable that was not set leaves `old_` empty.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Restoring in reverse order lets two guards on one name nest. In the port test the inner guard
  // puts back the core port, then the outer one unsets the variable, which `SetUp` had cleared.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; every use here passes a string
  // literal.
  const char* name_;
  // Empty means the variable was unset when the guard was made, so the destructor unsets it rather
  // than setting it to an empty string.
  std::optional<std::string> old_;
};

// Each test gets a fresh emulator with its VXI-11 server running, and `msg_` as the session that
// `Write`, `ReadText`, `ReadBytes` and `Query` use unless they are handed another.
class Vxi11Test : public ::testing::Test {
 protected:
  // Both variables are cleared first so that a value in the test's environment cannot pick the
  // core port; a test that wants one sets it through `ScopedEnv`.
  void SetUp() override {
    ::unsetenv("VLTQ_VXI11_CORE_PORT");
    ::unsetenv("VLTQ_VXI11_PORTMAPPER_PORT");
    emu_.Start();
    emu_.StartVxi11();
  }
  // Naming the core port in the option reaches the emulator's server directly, with no portmapper.
  std::string PortOption() const { return "VXI11CorePort=" + std::to_string(emu_.vxi11_port()); }
  // A two-second open timeout by default; callers that need longer reads pass their own.
  HRESULT OpenDevice(const std::string& device = "inst0", LONG timeout = 2000) {
    return OpenMessage(emu_.Vxi11ResourceName(device), PortOption(), msg_, timeout);
  }

  // Latin-1 maps each byte to one character, so the count written is checked against the byte
  // count, and only when the write succeeded.
  HRESULT Write(std::string_view bytes, com::ComPtr<IMessage>* on = nullptr) {
    com::Bstr text = com::Bstr::FromLatin1(bytes);
    LONG written = -1;
    HRESULT hr = (on ? *on : msg_)->WriteString(text.get(), &written);
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(written, static_cast<LONG>(bytes.size()));
    }
    return hr;
  }
  // `out` is set even when the read fails, so a timed-out read leaves whatever arrived, which is
  // empty in the clear test.
  HRESULT ReadText(std::string& out, LONG count = 1024, com::ComPtr<IMessage>* on = nullptr) {
    com::Bstr text;
    HRESULT hr = (on ? *on : msg_)->ReadString(count, text.put());
    out = text.ToLatin1();
    return hr;
  }
  // Byte reads return a SAFEARRAY, turned into a string so that NUL and line-feed bytes survive.
  HRESULT ReadBytes(LONG count, std::string& out) {
    com::SafeArrayPtr array;
    HRESULT hr = msg_->Read(count, array.put());
    out = com::BytesOf(array.get());
    return hr;
  }
  // A failed write or read is reported with the thread's error description; the reply is returned
  // either way so that the caller's comparison fails too.
  std::string Query(std::string_view command, com::ComPtr<IMessage>* on = nullptr) {
    EXPECT_EQ(S_OK, Write(command, on)) << com::TakeThreadErrorDescription();
    std::string reply;
    EXPECT_EQ(S_OK, ReadText(reply, 1024, on)) << com::TakeThreadErrorDescription();
    return reply;
  }
  // The emulator ends its replies with carriage return and line feed, as the echo replies show.
  std::string Identity() const { return emu_.State().identity.Reply() + "\r\n"; }
  // Fault settings are changed through `With`, which the tests also use to change other instrument
  // state.
  template <class F>
  void Faults(F&& f) {
    emu_.With([&](tq482x::InstrumentState& s) {
      f(s.faults);
      return 0;
    });
  }

  // Started afresh by each `SetUp`, so faults and the transcript do not carry over from one test
  // to the next.
  tq482x::Emulator emu_;
  com::ComPtr<IMessage> msg_;
};

// With no option and no variables, the open must fall back to the portmapper, so each way of
// finding the port is tried separately.
TEST_F(Vxi11Test, ThePortComesFromTheOptionTheVariableOrThePortmapper) {
  ASSERT_EQ(S_OK, OpenDevice()) << com::TakeThreadErrorDescription();
  EXPECT_EQ(Query("*IDN?\n"), Identity());

  {
    // No port option here, so only the variable can give the port.
    ScopedEnv port("VLTQ_VXI11_CORE_PORT", std::to_string(emu_.vxi11_port()));
    com::ComPtr<IMessage> by_variable;
    ASSERT_EQ(S_OK, OpenMessage("TCPIP0::127.0.0.1::INSTR", "", by_variable)) << com::TakeThreadErrorDescription();
    EXPECT_EQ(Query("*IDN?\n", &by_variable), Identity());
    // The option wins over the variable.
    ScopedEnv wrong("VLTQ_VXI11_CORE_PORT", "1");
    // The variable now points at port 1, so this open succeeds only if the option is used. The
    // option's key is matched whatever its case, and the unknown `Other=1` before it does no harm.
    com::ComPtr<IMessage> by_option;
    ASSERT_EQ(S_OK, OpenMessage("TCPIP0::127.0.0.1::INSTR", "Other=1; vxi11coreport=" + std::to_string(emu_.vxi11_port()),
                         by_option))
        << com::TakeThreadErrorDescription();
  }

  // The earlier guards have ended and unset the variable again, so the portmapper variable is the
  // only source of the port.
  const uint16_t pmap = emu_.StartPortmapper(0);
  ScopedEnv pmap_port("VLTQ_VXI11_PORTMAPPER_PORT", std::to_string(pmap));
  com::ComPtr<IMessage> by_portmapper;
  ASSERT_EQ(S_OK, OpenMessage("TCPIP0::127.0.0.1::INSTR", "", by_portmapper)) << com::TakeThreadErrorDescription();
  EXPECT_EQ(Query("*IDN?\n", &by_portmapper), Identity());
}

TEST_F(Vxi11Test, DeviceNamesOpenTheInstrumentAndUnknownOnesFail) {
  // The instrument answers at GPIB address 5, so the gateway name `gpib0,5` reaches it.
  emu_.SetGpibAddress(5);
  const std::string port = PortOption();
  // Names without a board number, in lower case, with an explicit `inst0`, and through a gateway
  // address. The first two name no device and open `inst0`, as the first transcript entry shows.
  for (std::string name : {"TCPIP::127.0.0.1::INSTR", "tcpip0::127.0.0.1::instr", "TCPIP0::127.0.0.1::inst0::INSTR",
                           "TCPIP0::127.0.0.1::gpib0,5::INSTR"}) {
    SCOPED_TRACE(name);
    com::ComPtr<IMessage> msg;
    ASSERT_EQ(S_OK, OpenMessage(name, port, msg)) << com::TakeThreadErrorDescription();
    EXPECT_EQ(Query("*IDN?\n", &msg), Identity());
  }
  // One transcript entry per write, each with the device name its link was created with.
  std::vector<tq482x::TranscriptEntry> entries = emu_.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].device, "inst0");
  EXPECT_EQ(entries[3].device, "gpib0,5");
  EXPECT_EQ(emu_.Transcript(), std::vector<std::string>(4, "*IDN?\n"));

  // The error text carries the VXI-11 error code returned by `create_link`.
  struct Case {
    const char* device;
    const char* says;
  } cases[] = {
      {"inst7", "VXI-11 create_link to device \"inst7\": device not accessible (error 3)"},
      {"gpib0,31", "VXI-11 create_link to device \"gpib0,31\": invalid address (error 21)"},
  };
  for (const Case& c : cases) {
    com::ComPtr<IMessage> msg;
    EXPECT_EQ(kResourceNotFound, OpenMessage(emu_.Vxi11ResourceName(c.device), port, msg));
    EXPECT_NE(com::TakeThreadErrorDescription().find(c.says), std::string::npos) << c.device;
  }
}

TEST_F(Vxi11Test, OpenFailuresNameTheirCause) {
  com::ComPtr<IMessage> msg;
  // A port option that is not a number fails the open before any connection is made.
  EXPECT_EQ(kResourceNotFound, OpenMessage(emu_.Vxi11ResourceName(), "VXI11CorePort=http", msg));
  EXPECT_NE(com::TakeThreadErrorDescription().find("VXI11CorePort=http is not a port number"), std::string::npos);
  // A device that takes no data cannot carry a session.
  emu_.SetVxi11MaxRecvSize(0);
  // A `maxRecvSize` of 0 would leave a write no room for a byte, so the open refuses it.
  EXPECT_EQ(kResourceNotFound, OpenDevice());
  EXPECT_NE(com::TakeThreadErrorDescription().find("the device takes no data (maxRecvSize 0)"), std::string::npos);
  // This is restored so that the next open fails only on the portmapper.
  emu_.SetVxi11MaxRecvSize(4096);
  // No portmapper where the variable points: the socket's port is not one.
  ScopedEnv pmap("VLTQ_VXI11_PORTMAPPER_PORT", std::to_string(emu_.port()));
  // A short timeout, since the socket's port gives no portmapper answer; only the failure is
  // checked, not which code it has.
  EXPECT_NE(S_OK, OpenMessage(emu_.Vxi11ResourceName(), "", msg, 500));
  EXPECT_NE(com::TakeThreadErrorDescription().find("portmapper at 127.0.0.1:" + std::to_string(emu_.port())),
            std::string::npos);
}

TEST_F(Vxi11Test, AWriteIsOneMessageWithEndOnItsLastByteOnly) {
  // At 16 bytes a chunk the 100-byte command takes 7 `device_write` calls (6 of 16 bytes and one
  // of 4), yet the transcript holds one message with END, so END goes only with the last chunk.
  emu_.SetVxi11MaxRecvSize(16);
  ASSERT_EQ(S_OK, OpenDevice());
  const std::string command = "ECHO " + std::string(94, 'x') + "\n";
  ASSERT_EQ(command.size(), 100u);
  ASSERT_EQ(S_OK, Write(command));
  std::vector<tq482x::TranscriptEntry> entries = emu_.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bytes, command);
  EXPECT_TRUE(entries[0].end);
  std::string reply;
  ASSERT_EQ(S_OK, ReadText(reply, 1024));
  EXPECT_EQ(reply, std::string(94, 'x') + "\r\n");

  // Send-END off: the line feed alone ends the message, which carries no END.
  ASSERT_EQ(S_OK, msg_->put_SendEndEnabled(VARIANT_FALSE));
  // The transcript is cleared so that it holds only the write made with send-END off.
  emu_.ClearTranscript();
  ASSERT_EQ(S_OK, Write("SQ1\n"));
  entries = emu_.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bytes, "SQ1\n");
  EXPECT_FALSE(entries[0].end);
  // SRQ enabled shows the instrument acted on the message even without END.
  EXPECT_TRUE(emu_.State().status.srq_enabled);
}

// The write's timeout runs from its start, however many chunks it takes: through a link
// whose every answer takes 20 ms no further chunk goes once it is spent, and what went is
// counted. That was a message cut short: the clear before the next write drops it, and
// the next command arrives whole, its reply its own.
TEST_F(Vxi11Test, ALongWriteEndsByItsTimeoutAndTheNextCommandArrivesWhole) {
  // 64-byte chunks, and a reply delay set after the open so the open's own calls are not slowed.
  emu_.SetVxi11MaxRecvSize(64);
  ASSERT_EQ(S_OK, OpenDevice());
  emu_.SetVxi11ReplyDelay(20ms);
  ASSERT_EQ(S_OK, msg_->put_Timeout(100));
  // 65536 x's plus "ECHO " and the line feed make 65542 bytes, 1025 chunks.
  const std::string command = "ECHO " + std::string(64 << 10, 'x') + "\n";
  const com::Bstr text = com::Bstr::FromLatin1(command);
  LONG written = -1;
  const auto start = Clock::now();
  EXPECT_EQ(kTimeout, msg_->WriteString(text.get(), &written));
  // Within its timeout and the margin of a call the server does not answer; all of it
  // takes a thousand answers, 20 seconds.
  EXPECT_LT(Clock::now() - start, 1500ms);
  // At 20 ms an answer, 100 ms allows about five chunks; only chunks the server accepted are
  // counted, hence a multiple of 64.
  EXPECT_GT(written, 0);
  EXPECT_LT(written, LONG(command.size()) / 2);
  EXPECT_EQ(written % 64, 0);
  const std::string description = com::TakeThreadErrorDescription();
  EXPECT_NE(description.find("timed out after 100 ms, " + std::to_string(written) + " of " +
                             std::to_string(command.size()) + " bytes sent"),
            std::string::npos)
      << description;

  ASSERT_EQ(S_OK, msg_->put_Timeout(2000));
  EXPECT_EQ(Query("ECHO new\n"), "new\r\n");
  EXPECT_EQ(emu_.Transcript(), std::vector<std::string>{"ECHO new\n"});
  // Only one clear: the one made before the next write, which dropped the partial message.
  EXPECT_EQ(emu_.State().events.device_clears, 1u);
}

TEST_F(Vxi11Test, APartlyAcceptedChunkContinues) {
  // The first two chunks are each accepted only 3 bytes at a time; the write resends from the
  // first unaccepted byte, and the transcript still shows one message ending with END.
  Faults([](tq482x::Faults& f) {
    f.short_write.shots = 2;
    f.short_write_length = 3;
  });
  ASSERT_EQ(S_OK, OpenDevice());
  EXPECT_EQ(Query("ECHO partial\n"), "partial\r\n");
  ASSERT_EQ(emu_.Entries().size(), 1u);
  EXPECT_TRUE(emu_.Entries()[0].end);
}

TEST_F(Vxi11Test, ReadsEndAtEndAndKeepEveryByteValue) {
  // NUL every 100 bytes and a line feed at every 50 past them, so a byte read that stopped at
  // either would come back short.
  std::string big(5000, 'b');
  for (size_t i = 0; i < big.size(); i += 100) big[i] = '\0';
  for (size_t i = 50; i < big.size(); i += 100) big[i] = '\n';
  emu_.AddCommand("BIG", [big](tq482x::InstrumentState&, const tq482x::Captures&) { return tq482x::Reply::Bytes(big); });
  emu_.AddCommand("LINES", [](tq482x::InstrumentState&, const tq482x::Captures&) {
    return tq482x::Reply::Bytes("one\ntwo\nthree");
  });
  emu_.With([](tq482x::InstrumentState& s) {
    // Three line-feed bytes that the 3-byte `Read` after `OES` must return whole, since a byte
    // read does not stop at the termination character.
    s.faults.forced_status = std::array<uint8_t, 3>{0x0A, 0x0A, 0x0A};
    return 0;
  });
  // Long timeouts, so that the two-second checks can only pass if reads end at END.
  ASSERT_EQ(S_OK, OpenDevice("inst0", 10000));
  ASSERT_EQ(S_OK, msg_->put_Timeout(10000));

  std::string out;
  ASSERT_EQ(S_OK, Write("OES\n"));
  ASSERT_EQ(S_OK, ReadBytes(3, out));
  EXPECT_EQ(out, std::string(3, '\n'));

  ASSERT_EQ(S_OK, Write("BIG\n"));
  auto start = Clock::now();
  ASSERT_EQ(S_OK, ReadBytes(64000, out));
  EXPECT_LT(Clock::now() - start, 2s);  // at END, long before the timeout
  EXPECT_EQ(out, big);

  // A read shorter than the reply leaves the rest for the next read, which gets all 4990 remaining
  // bytes.
  ASSERT_EQ(S_OK, Write("BIG\n"));
  ASSERT_EQ(S_OK, ReadBytes(10, out));
  EXPECT_EQ(out, big.substr(0, 10));
  ASSERT_EQ(S_OK, ReadBytes(64000, out));
  EXPECT_EQ(out, big.substr(10));

  // A string read ends at the line feed, or with termination off at END.
  ASSERT_EQ(S_OK, Write("LINES\n"));
  // Termination is on by default, so each read stops at a line feed and the last one stops at END.
  ASSERT_EQ(S_OK, ReadText(out));
  EXPECT_EQ(out, "one\n");
  ASSERT_EQ(S_OK, ReadText(out));
  EXPECT_EQ(out, "two\n");
  ASSERT_EQ(S_OK, ReadText(out));
  EXPECT_EQ(out, "three");
  ASSERT_EQ(S_OK, msg_->put_TerminationCharacterEnabled(VARIANT_FALSE));
  ASSERT_EQ(S_OK, Write("LINES\n"));
  ASSERT_EQ(S_OK, ReadText(out));
  EXPECT_EQ(out, "one\ntwo\nthree");
}

TEST_F(Vxi11Test, FormattedIOEndsABlockFramedByEndAlone) {
  // `#0` begins a block whose data runs to the end of the message; the 5 data bytes hold a line
  // feed and a NUL, and with no final line feed only END can end the block.
  emu_.AddCommand("BLK0", [](tq482x::InstrumentState&, const tq482x::Captures&) {
    return tq482x::Reply::Bytes(std::string("#0A\nB\0C", 7));
  });
  // The reply has no line feed, so only END can end the number.
  emu_.AddCommand("NUM", [](tq482x::InstrumentState&, const tq482x::Captures&) { return tq482x::Reply::Bytes("42"); });
  ASSERT_EQ(S_OK, OpenDevice("inst0", 10000));
  ASSERT_EQ(S_OK, msg_->put_Timeout(10000));
  com::ComPtr<IFormattedIO488> io = MakeFormattedIO();
  ASSERT_EQ(S_OK, io->put_IO(msg_.get()));
  com::Bstr command = com::Bstr::FromUtf8("BLK0\n");
  ASSERT_EQ(S_OK, io->WriteString(command.get(), VARIANT_TRUE));
  com::Variant block;
  auto start = Clock::now();
  ASSERT_EQ(S_OK, io->ReadIEEEBlock(kTypeByte, VARIANT_FALSE, VARIANT_TRUE, &block)) << com::TakeThreadErrorDescription();
  EXPECT_LT(Clock::now() - start, 2s);
  ASSERT_EQ(block.vt, VT_ARRAY | VT_UI1);
  // The `#0` header is stripped, leaving the 5 data bytes.
  EXPECT_EQ(com::BytesOf(block.parray), std::string("A\nB\0C", 5));

  // A number without a line feed ends at END too.
  command = com::Bstr::FromUtf8("NUM\n");
  ASSERT_EQ(S_OK, io->WriteString(command.get(), VARIANT_TRUE));
  com::Variant number;
  start = Clock::now();
  ASSERT_EQ(S_OK, io->ReadNumber(kTypeInt32, VARIANT_TRUE, &number)) << com::TakeThreadErrorDescription();
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(number.vt, VT_I4);
  EXPECT_EQ(number.lVal, 42);
}

TEST_F(Vxi11Test, ReadSTBGivesThePrimaryStatusByte) {
  emu_.With([](tq482x::InstrumentState& s) {
    // A value with several bits set, so that any change to the byte on its way would show.
    s.status.primary = 0x61;
    return 0;
  });
  ASSERT_EQ(S_OK, OpenDevice());
  SHORT stb = 0;
  ASSERT_EQ(S_OK, msg_->ReadSTB(&stb));
  EXPECT_EQ(stb, 0x61);
}

TEST_F(Vxi11Test, ClearDropsAHeldReply) {
  ASSERT_EQ(S_OK, OpenDevice());
  // The reply to the next command is held, and it is released only after the clear, so a read can
  // get it only if the clear did not drop it.
  Faults([](tq482x::Faults& f) { f.hold_reply.shots = 1; });
  ASSERT_EQ(S_OK, Write("ECHO old\n"));
  ASSERT_EQ(S_OK, msg_->Clear());
  emu_.ReleaseHeldReplies();
  ASSERT_EQ(S_OK, msg_->put_Timeout(100));
  std::string out;
  EXPECT_EQ(kTimeout, ReadText(out));
  EXPECT_EQ(out, "");
  ASSERT_EQ(S_OK, msg_->put_Timeout(2000));
  EXPECT_EQ(Query("ECHO new\n"), "new\r\n");
}

TEST_F(Vxi11Test, AHeldReplyTimesOutAfterTheSessionTimeout) {
  ASSERT_EQ(S_OK, OpenDevice());
  // The held reply is never released during the read, so it ends by the device's `io_timeout` of
  // 300 ms; the lower bound allows 20 ms of slack.
  ASSERT_EQ(S_OK, msg_->put_Timeout(300));
  Faults([](tq482x::Faults& f) { f.hold_reply.shots = 1; });
  ASSERT_EQ(S_OK, Write("*IDN?\n"));
  std::string out;
  auto start = Clock::now();
  EXPECT_EQ(kTimeout, ReadText(out));
  auto took = Clock::now() - start;
  EXPECT_GE(took, 280ms);
  EXPECT_LT(took, 1000ms);  // the device's error, not the RPC's margin
  EXPECT_NE(com::TakeThreadErrorDescription().find("VXI-11 device_read: I/O timeout (error 15)"), std::string::npos);
  // Released, the reply is read whole.
  emu_.ReleaseHeldReplies();
  EXPECT_EQ(S_OK, ReadText(out));
  EXPECT_EQ(out, Identity());
}

TEST_F(Vxi11Test, ADelayedReplyArrivesWithinTheTimeout) {
  ASSERT_EQ(S_OK, OpenDevice());
  // 200 ms of delay stays well inside the default 2000 ms timeout, so the query succeeds; the
  // bound allows 10 ms of slack.
  Faults([](tq482x::Faults& f) {
    f.delay_reply.shots = 1;
    f.reply_delay = 200ms;
  });
  auto start = Clock::now();
  EXPECT_EQ(Query("*IDN?\n"), Identity());
  EXPECT_GE(Clock::now() - start, 190ms);
}

TEST_F(Vxi11Test, ASwallowedCallTimesOutAfterTheMarginAndTheNextCallWorks) {
  ASSERT_EQ(S_OK, OpenDevice());
  ASSERT_EQ(S_OK, msg_->put_Timeout(200));
  // The server reads the call but never answers, so only the client's RPC deadline ends it.
  Faults([](tq482x::Faults& f) { f.swallow_call.shots = 1; });
  SHORT stb = 0;
  auto start = Clock::now();
  EXPECT_EQ(kTimeout, msg_->ReadSTB(&stb));
  auto took = Clock::now() - start;
  EXPECT_GE(took, 1150ms);  // 200 ms of io_timeout and the 1000 ms margin
  EXPECT_LT(took, 3000ms);
  EXPECT_NE(com::TakeThreadErrorDescription().find("VXI-11 device_readstb: the server did not answer within"),
            std::string::npos);
  ASSERT_EQ(S_OK, msg_->put_Timeout(2000));
  EXPECT_EQ(Query("*IDN?\n"), Identity());
}

// A server that stops answering, as a server process that was stopped: the clear after
// the call it did not answer goes out but waits for its answer only briefly. Once the
// server goes on it does the call and the clear in turn, and the next query reads its own
// reply: the clear dropped the stalled one's, the late answers are dropped by their ids.
TEST_F(Vxi11Test, AfterACallTheServerDidNotAnswerTheClearDoesNotWaitItsFullTime) {
  ASSERT_EQ(S_OK, OpenDevice());
  ASSERT_EQ(S_OK, msg_->put_Timeout(200));
  // From here the server answers nothing, so the write ends by its 200 ms timeout.
  emu_.StopAnswering(true);
  EXPECT_EQ(kTimeout, Write("ECHO old\n"));
  // The write's description is taken and discarded, so the one checked next belongs to the clear.
  com::TakeThreadErrorDescription();
  const auto start = Clock::now();
  EXPECT_EQ(kTimeout, msg_->Clear());
  EXPECT_LT(Clock::now() - start, 1000ms);  // not the 200 ms and the margin again
  const std::string description = com::TakeThreadErrorDescription();
  EXPECT_NE(description.find("VXI-11 device_clear: the server did not answer within 250 ms"), std::string::npos)
      << description;
  emu_.StopAnswering(false);
  ASSERT_EQ(S_OK, msg_->put_Timeout(2000));
  EXPECT_EQ(Query("ECHO new\n"), "new\r\n");
  // One clear, made late when the server resumed, and no others.
  EXPECT_EQ(emu_.State().events.device_clears, 1u);
  // A clear of a session whose server answers waits as long as it takes.
  EXPECT_EQ(S_OK, msg_->Clear());
}

TEST_F(Vxi11Test, ForcedDeviceErrorsGiveTheirResults) {
  struct Case {
    // Codes 15, 4 and 8 have results of their own; every other code, including the unknown 99,
    // gives `kIoError`.
    int32_t code;
    HRESULT result;
    const char* says;
  } cases[] = {
      {15, kTimeout, "VXI-11 device_write: I/O timeout (error 15)"},
      {4, kConnectionLost, "VXI-11 device_write: invalid link identifier (error 4)"},
      {8, kUnsupportedOperation, "VXI-11 device_write: operation not supported (error 8)"},
      {17, kIoError, "VXI-11 device_write: I/O error (error 17)"},
      {11, kIoError, "VXI-11 device_write: device locked by another link (error 11)"},
      {3, kIoError, "VXI-11 device_write: device not accessible (error 3)"},
      {99, kIoError, "VXI-11 device_write: unknown error (error 99)"},
  };
  ASSERT_EQ(S_OK, OpenDevice());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // One shot, so only this write gets the forced error.
    Faults([&](tq482x::Faults& f) {
      f.device_error.shots = 1;
      f.device_error_code = c.code;
    });
    EXPECT_EQ(c.result, Write("*IDN?\n"));
    std::string description = com::TakeThreadErrorDescription();
    EXPECT_NE(description.find(c.says), std::string::npos) << description;
  }
  // Reads, the status byte and clear name their own operation.
  Faults([](tq482x::Faults& f) {
    // Three shots cover exactly the read, the status byte and the clear, in that order, so the
    // query after them succeeds.
    f.device_error.shots = 3;
    f.device_error_code = 17;
  });
  std::string out;
  EXPECT_EQ(kIoError, ReadText(out));
  EXPECT_NE(com::TakeThreadErrorDescription().find("VXI-11 device_read: I/O error (error 17)"), std::string::npos);
  SHORT stb = 0;
  EXPECT_EQ(kIoError, msg_->ReadSTB(&stb));
  EXPECT_NE(com::TakeThreadErrorDescription().find("VXI-11 device_readstb: I/O error (error 17)"), std::string::npos);
  EXPECT_EQ(kIoError, msg_->Clear());
  EXPECT_NE(com::TakeThreadErrorDescription().find("VXI-11 device_clear: I/O error (error 17)"), std::string::npos);
  EXPECT_EQ(Query("*IDN?\n"), Identity());
}

TEST_F(Vxi11Test, ADroppedConnectionFailsTheNextTransfer) {
  ASSERT_EQ(S_OK, OpenDevice());
  // The emulator must hold the connection before it drops it, or the drop could come before the
  // link exists.
  ASSERT_TRUE(emu_.WaitForConnections(1, 2s));
  emu_.DropConnections();
  EXPECT_EQ(kConnectionLost, Write("*IDN?\n"));
  EXPECT_NE(com::TakeThreadErrorDescription().find("VXI-11 device_write"), std::string::npos);
  // A lost connection stays lost, and the session does not reconnect.
  EXPECT_EQ(kConnectionLost, Write("*IDN?\n"));

  // The fault drops it while the message is handled.
  ASSERT_EQ(S_OK, OpenDevice());
  // The second session's connection is dropped while its write is handled, so the status byte read
  // after it fails the same way.
  Faults([](tq482x::Faults& f) { f.drop_connection.shots = 1; });
  EXPECT_EQ(kConnectionLost, Write("*IDN?\n"));
  SHORT stb = 0;
  EXPECT_EQ(kConnectionLost, msg_->ReadSTB(&stb));
}

TEST_F(Vxi11Test, TimeoutZeroReadsOnlyWhatIsThere) {
  ASSERT_EQ(S_OK, OpenDevice());
  // With timeout 0 a read with nothing pending fails at once instead of waiting.
  ASSERT_EQ(S_OK, msg_->put_Timeout(0));
  std::string out;
  auto start = Clock::now();
  EXPECT_EQ(kTimeout, ReadText(out));
  EXPECT_LT(Clock::now() - start, 500ms);
  ASSERT_EQ(S_OK, Write("*IDN?\n"));
  EXPECT_EQ(S_OK, ReadText(out));
  EXPECT_EQ(out, Identity());
}

TEST_F(Vxi11Test, AGatewayAddressWithoutAListenerFailsItsFirstTransfer) {
  // No instrument listens at address 7, yet the open succeeds; the failure comes with the first
  // transfer, and no message reaches the transcript.
  ASSERT_EQ(S_OK, OpenDevice("gpib0,7")) << com::TakeThreadErrorDescription();
  EXPECT_EQ(kIoError, Write("*IDN?\n"));
  EXPECT_NE(com::TakeThreadErrorDescription().find("VXI-11 device_write: I/O error (error 17)"), std::string::npos);
  SHORT stb = 0;
  EXPECT_EQ(kIoError, msg_->ReadSTB(&stb));
  EXPECT_TRUE(emu_.Entries().empty());
}

TEST_F(Vxi11Test, SeveralLinksKeepTheirOwnReplies) {
  ASSERT_EQ(S_OK, OpenDevice());
  com::ComPtr<IMessage> second;
  // A second link to the same instrument, through its gateway address.
  ASSERT_EQ(S_OK, OpenMessage(emu_.Vxi11ResourceName("gpib0,5"), PortOption(), second));
  ASSERT_EQ(S_OK, Write("ECHO first\n"));
  ASSERT_EQ(S_OK, Write("ECHO second\n", &second));
  std::string out;
  // The second link's reply is read first, so replies are kept per link and not in the order they
  // were made.
  ASSERT_EQ(S_OK, ReadText(out, 1024, &second));
  EXPECT_EQ(out, "second\r\n");
  ASSERT_EQ(S_OK, ReadText(out));
  EXPECT_EQ(out, "first\r\n");
  // Closing a session destroys its link.
  EXPECT_EQ(S_OK, second->Close());
  // The first session still works after the second link is destroyed.
  EXPECT_EQ(Query("*IDN?\n"), Identity());
}

}  // namespace
}  // namespace visa
