// The resource manager and message sessions over the raw-socket transport, against the
// instrument emulator on a loopback port: opening, transfers, termination, timeouts,
// device clear, lost connections and the error descriptions left for the driver.
// TCPIP INSTR (VXI-11) sessions have their own tests in test_vxi11_session.cpp.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/visa/components.h"
#include "platform/time/clock.h"
#include "platform/visa/socket_transport.h"
#include "platform/visa/visacom.h"

namespace visa {
namespace {

using namespace std::chrono_literals;

HRESULT Open(const std::string& name, com::ComPtr<IVisaSession>& session, LONG mode = kNoLock, LONG timeout = 2000) {
  com::ComPtr<IResourceManager> rm;
  HRESULT hr = CoCreateInstance(CLSID_ResourceManager, nullptr, CLSCTX_ALL, IResourceManager::iid, rm.put_void());
  if (FAILED(hr)) return hr;
  com::Bstr text = com::Bstr::FromUtf8(name);
  return rm->Open(text.get(), mode, timeout, nullptr, session.put());
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu_.Start();
    ASSERT_EQ(S_OK, Open(emu_.ResourceName(), session_));
    ASSERT_EQ(S_OK, session_.As(msg_));
  }

  HRESULT Write(std::string_view bytes) {
    com::Bstr text = com::Bstr::FromLatin1(bytes);
    LONG written = -1;
    HRESULT hr = msg_->WriteString(text.get(), &written);
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(written, static_cast<LONG>(bytes.size()));
    }
    return hr;
  }
  // ReadString's result, and the text in `out` (also what arrived before a failure).
  HRESULT ReadText(std::string& out, LONG count = 1024) {
    com::Bstr text;
    HRESULT hr = msg_->ReadString(count, text.put());
    out = text.ToLatin1();
    return hr;
  }
  std::string Query(std::string_view command) {
    EXPECT_EQ(S_OK, Write(command));
    std::string reply;
    EXPECT_EQ(S_OK, ReadText(reply));
    return reply;
  }
  HRESULT ReadBytes(LONG count, std::string& out) {
    com::SafeArrayPtr array;
    HRESULT hr = msg_->Read(count, array.put());
    out = com::BytesOf(array.get());
    return hr;
  }

  tq482x::Emulator emu_;
  com::ComPtr<IVisaSession> session_;
  com::ComPtr<IMessage> msg_;
};

TEST(Components, AreRegisteredWhenTheLibraryLoads) {
  for (const CLSID& clsid : {CLSID_ResourceManager, CLSID_ResourceManagerFallback}) {
    com::ComPtr<IResourceManager> rm;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IResourceManager::iid, rm.put_void()));
  }
  com::ComPtr<IFormattedIO488> fio;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FormattedIO488, nullptr, CLSCTX_ALL, IFormattedIO488::iid, fio.put_void()));

  // A revoked component is missing until the components are registered again.
  ASSERT_EQ(S_OK, com::RevokeClassObject(CLSID_FormattedIO488));
  EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_FormattedIO488, nullptr, CLSCTX_ALL, IFormattedIO488::iid, fio.put_void())));
  ASSERT_EQ(S_OK, RegisterComponents());
  ASSERT_EQ(S_OK, RegisterComponents());
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FormattedIO488, nullptr, CLSCTX_ALL, IFormattedIO488::iid, fio.put_void()));
}

TEST_F(SessionTest, OpensWithDefaultsAndAnswersAQuery) {
  com::Bstr name;
  ASSERT_EQ(S_OK, session_->get_ResourceName(name.put()));
  EXPECT_EQ(name.ToUtf8(), emu_.ResourceName());
  LONG timeout = 0;
  EXPECT_EQ(S_OK, session_->get_Timeout(&timeout));
  EXPECT_EQ(timeout, 2000);
  BYTE term = 0;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(S_OK, msg_->get_TerminationCharacter(&term));
  EXPECT_EQ(S_OK, msg_->get_TerminationCharacterEnabled(&enabled));
  EXPECT_EQ(term, '\n');
  EXPECT_EQ(enabled, VARIANT_TRUE);

  EXPECT_EQ(Query("*IDN?\n"), "Velmora,TQ4821A,4821A00001,2.1\r\n");
  ASSERT_TRUE(emu_.WaitForMessages(1, 1s));
  EXPECT_EQ(emu_.Transcript(), std::vector<std::string>{"*IDN?\n"});
}

TEST_F(SessionTest, StringReadsEndAtTheTerminatorOrTheCountAndKeepTheRest) {
  // Two replies in one burst: each read takes one, the second stays buffered.
  ASSERT_EQ(S_OK, Write("*IDN?\n*ESR?\n"));
  ASSERT_TRUE(emu_.WaitForReplies(2, 2s));
  std::string reply;
  ASSERT_EQ(S_OK, ReadText(reply, 7));
  EXPECT_EQ(reply, "Velmora");
  ASSERT_EQ(S_OK, ReadText(reply));
  EXPECT_EQ(reply, ",TQ4821A,4821A00001,2.1\r\n");
  ASSERT_EQ(S_OK, ReadText(reply));
  EXPECT_EQ(reply, "0\r\n");

  // Another terminator, and none: the read then runs to its count.
  ASSERT_EQ(S_OK, msg_->put_TerminationCharacter(','));
  EXPECT_EQ(Query("*IDN?\n"), "Velmora,");
  ASSERT_EQ(S_OK, msg_->put_TerminationCharacterEnabled(VARIANT_FALSE));
  ASSERT_EQ(S_OK, ReadText(reply, 17));
  EXPECT_EQ(reply, "TQ4821A,4821A0000");
  ASSERT_EQ(S_OK, msg_->put_TerminationCharacterEnabled(VARIANT_TRUE));
  ASSERT_EQ(S_OK, msg_->put_TerminationCharacter('\n'));
  ASSERT_EQ(S_OK, ReadText(reply));
  EXPECT_EQ(reply, "1,2.1\r\n");
}

TEST_F(SessionTest, ThreeByteStatusReplyWithALineFeedIsReadIntact) {
  emu_.With([](tq482x::InstrumentState& s) { s.faults.forced_status = std::array<uint8_t, 3>{0x0A, 0x00, 0x0A}; });
  ASSERT_EQ(S_OK, Write("OES\n"));
  std::string bytes;
  ASSERT_EQ(S_OK, ReadBytes(3, bytes));
  EXPECT_EQ(bytes, std::string("\x0A\x00\x0A", 3));
  // Nothing of it is left over for the next reply.
  EXPECT_EQ(Query("*ESR?\n"), "0\r\n");
}

TEST_F(SessionTest, ByteWritesSendTheCountedPartOfAByteArray) {
  com::SafeArrayPtr array(SafeArrayCreateVector(VT_UI1, 0, 6));
  {
    com::SafeArrayAccess access(array.get());
    std::memcpy(access.data<char>(), "OSB\nXY", 6);
  }
  LONG written = 0;
  ASSERT_EQ(S_OK, msg_->Write(array.get(), 4, &written));
  EXPECT_EQ(written, 4);
  std::string bytes;
  ASSERT_EQ(S_OK, ReadBytes(1, bytes));
  EXPECT_EQ(bytes, std::string(1, '\0'));

  EXPECT_EQ(E_INVALIDARG, msg_->Write(array.get(), 7, &written));
  EXPECT_EQ(E_INVALIDARG, msg_->Write(array.get(), -1, &written));
  com::SafeArrayPtr reals(SafeArrayCreateVector(VT_R8, 0, 2));
  EXPECT_EQ(E_INVALIDARG, msg_->Write(reals.get(), 1, &written));
  EXPECT_NE(com::TakeThreadErrorDescription().find("not bytes"), std::string::npos);
  EXPECT_EQ(E_POINTER, msg_->Write(nullptr, 0, &written));
}

TEST_F(SessionTest, AnEmbeddedZeroOfAStringReachesTheInstrument) {
  // "MB0" with the mask byte 0, and "MB2" whose mask byte is the line feed itself.
  ASSERT_EQ(S_OK, Write(std::string("MB0\0\n", 5)));
  ASSERT_EQ(S_OK, Write("MB1\x24\n"));
  ASSERT_EQ(S_OK, Write("MB2\n"));
  ASSERT_EQ(S_OK, Write("OEM\n"));
  std::string bytes;
  ASSERT_EQ(S_OK, ReadBytes(3, bytes));
  EXPECT_EQ(bytes, std::string("\x00\x24\x0A", 3));
  EXPECT_EQ(emu_.Transcript(), (std::vector<std::string>{std::string("MB0\0\n", 5), "MB1\x24\n", "MB2\n", "OEM\n"}));
}

TEST_F(SessionTest, AHeldReplyTimesOutWithTheTimeoutResultAndADescription) {
  emu_.With([](tq482x::InstrumentState& s) { s.faults.no_reply.shots = 1; });
  ASSERT_EQ(S_OK, session_->put_Timeout(100));
  ASSERT_EQ(S_OK, Write("*IDN?\n"));
  std::string reply = "untouched";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kTimeout, ReadText(reply));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
  EXPECT_EQ(static_cast<uint32_t>(kTimeout), 0x80040015u);
  EXPECT_EQ(reply, "");
  std::string description = com::TakeThreadErrorDescription();
  EXPECT_NE(description.find("timed out after 100 ms"), std::string::npos) << description;
  EXPECT_NE(description.find(emu_.ResourceName()), std::string::npos) << description;

  // Timeout 0 fails at once when nothing is there, and still takes what is.
  ASSERT_EQ(S_OK, session_->put_Timeout(0));
  EXPECT_EQ(kTimeout, ReadText(reply));
  ASSERT_EQ(S_OK, session_->put_Timeout(2000));
  ASSERT_EQ(S_OK, Write("*ESR?\n"));
  ASSERT_TRUE(emu_.WaitForReplies(1, 2s));
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(S_OK, session_->put_Timeout(0));
  ASSERT_EQ(S_OK, ReadText(reply));
  EXPECT_EQ(reply, "0\r\n");

  EXPECT_EQ(kUnsupportedTimeout, session_->put_Timeout(-2));
  EXPECT_EQ(S_OK, session_->put_Timeout(kInfiniteTimeout));
}

TEST_F(SessionTest, AByteReadThatTimesOutHandsOutWhatArrived) {
  emu_.With([](tq482x::InstrumentState& s) {
    s.faults.short_reply.shots = 1;
    s.faults.short_length = 2;
  });
  ASSERT_EQ(S_OK, session_->put_Timeout(100));
  ASSERT_EQ(S_OK, Write("OEM\n"));
  // The two bytes are on their way before the read's 100 ms start, however busy the machine.
  ASSERT_TRUE(emu_.WaitForReplies(1, 2s));
  std::string bytes;
  EXPECT_EQ(kTimeout, ReadBytes(3, bytes));
  EXPECT_EQ(bytes, std::string(2, '\0'));
  EXPECT_NE(com::TakeThreadErrorDescription().find("2 of 3 bytes arrived"), std::string::npos);
}

// A read cut at its count leaves the rest of the reply; the next write first reads that
// rest to its terminator and drops it, waiting for a rest still on its way. A rest that
// does not come within the timeout is dropped by the clear instead (a new connection),
// and the write goes out after it. A byte read cut at its count drops what has arrived.
TEST_F(SessionTest, TheNextWriteDropsTheRestOfAReplyCutAtItsCount) {
  const struct {
    const char* name;
    std::chrono::milliseconds late;
    LONG timeout;
  } rests[] = {{"the rest comes within the timeout", 100ms, 2000}, {"the rest comes too late", 400ms, 150}};
  for (const auto& r : rests) {
    SCOPED_TRACE(r.name);
    emu_.With([&](tq482x::InstrumentState& s) {
      s.faults.split_reply.shots = 1;
      s.faults.short_length = 3;  // "Vel" now, the rest late
      s.faults.reply_delay = r.late;
    });
    ASSERT_EQ(S_OK, session_->put_Timeout(r.timeout));
    ASSERT_EQ(S_OK, Write("*IDN?\n"));
    std::string reply;
    ASSERT_EQ(S_OK, ReadText(reply, 2));
    EXPECT_EQ(reply, "Ve");
    EXPECT_EQ(Query("*ESR?\n"), "0\r\n");
    ASSERT_EQ(S_OK, session_->put_Timeout(2000));
    EXPECT_EQ(Query("*ESR?\n"), "0\r\n");
  }
  emu_.With([](tq482x::InstrumentState& s) { s.faults.forced_status = std::array<uint8_t, 3>{0x0A, 0x00, 0x0A}; });
  ASSERT_EQ(S_OK, Write("OES\n"));
  std::string bytes;
  ASSERT_EQ(S_OK, ReadBytes(2, bytes));
  EXPECT_EQ(bytes, std::string("\x0A\x00", 2));
  EXPECT_EQ(Query("*ESR?\n"), "0\r\n");
}

TEST_F(SessionTest, DeviceClearDiscardsALateReply) {
  emu_.With([](tq482x::InstrumentState& s) {
    s.faults.delay_reply.shots = 1;
    s.faults.reply_delay = 150ms;
  });
  ASSERT_EQ(S_OK, session_->put_Timeout(30));
  ASSERT_EQ(S_OK, Write("*IDN?\n"));
  std::string reply;
  ASSERT_EQ(kTimeout, ReadText(reply));
  // The reply arrives after the read gave up; the clear drops it.
  ASSERT_TRUE(emu_.WaitForReplies(1, 2s));
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(S_OK, msg_->Clear());
  emu_.SetModel("TQ4826B");
  ASSERT_EQ(S_OK, session_->put_Timeout(2000));
  EXPECT_EQ(Query("*IDN?\n"), "Velmora,TQ4826B,4821A00001,2.1\r\n");
}

// After a read that timed out, the clear closes the connection and makes it anew; where
// the instrument cannot be reached, every transfer fails as a lost connection until a
// later clear makes it (or a later write: DirectIOTest in the driver's I/O fault tests).
TEST_F(SessionTest, AClearThatCannotConnectAgainIsTriedAgainByTheNext) {
  emu_.With([](tq482x::InstrumentState& s) { s.faults.no_reply.shots = 1; });
  ASSERT_EQ(S_OK, session_->put_Timeout(100));
  ASSERT_EQ(S_OK, Write("*IDN?\n"));
  std::string reply;
  ASSERT_EQ(kTimeout, ReadText(reply));
  const uint16_t port = emu_.port();
  emu_.Stop();
  EXPECT_EQ(kConnectionLost, msg_->Clear());
  EXPECT_NE(com::TakeThreadErrorDescription().find("could not be made again"), std::string::npos);
  EXPECT_EQ(kConnectionLost, Write("*IDN?\n"));
  EXPECT_EQ(kConnectionLost, ReadText(reply));
  ASSERT_EQ(emu_.Start(port), port);
  ASSERT_EQ(S_OK, msg_->Clear()) << com::TakeThreadErrorDescription();
  ASSERT_EQ(S_OK, session_->put_Timeout(2000));
  EXPECT_EQ(Query("*ESR?\n"), "0\r\n");
}

TEST_F(SessionTest, ADroppedConnectionFailsTheNextTransferClearly) {
  ASSERT_TRUE(emu_.WaitForConnections(1, 2s));  // accepted, so there is something to drop
  emu_.DropConnections();
  ASSERT_TRUE(emu_.WaitForConnections(0, 2s));
  std::string reply;
  Write("*IDN?\n");  // may still be accepted by the system
  EXPECT_EQ(kConnectionLost, ReadText(reply));
  EXPECT_NE(com::TakeThreadErrorDescription().find("connection"), std::string::npos);
  // The read found the connection gone: the next write fails at once, though the system
  // would still take its bytes, and so does everything after it, without a signal
  // ending the process.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kConnectionLost, Write("*IDN?\n")) << i;
    EXPECT_NE(com::TakeThreadErrorDescription().find("connection"), std::string::npos);
  }
  EXPECT_EQ(kConnectionLost, msg_->Clear());
}

// A clock on which each look takes a millisecond: a drain that keeps finding bytes
// runs into its timeout without the test waiting for it.
class BusyClock : public platform_time::FakeClock {
 public:
  BusyClock() : FakeClock(platform_time::LocalTime{2026, 12, 14, 12, 0, 0, 0, 1}) {}
  std::chrono::steady_clock::time_point Monotonic() override {
    Advance(1ms);
    return FakeClock::Monotonic();
  }
};

// A device clear drops what the instrument sent; one that keeps sending (here: more than
// the drain takes within its timeout) holds the clear up no longer than the timeout. A
// short stale reply is dropped whatever the timeout.
TEST(SocketTransportClear, ADrainEndsAtTheTimeoutWhileThePeerKeepsSending) {
  struct Case {
    const char* what;
    size_t waiting;
    int32_t timeout_ms;
    IoStatus expected;
  };
  const Case cases[] = {
      {"128 KiB for a 10 ms drain", 128 << 10, 10, IoStatus::Timeout},
      {"128 KiB without a limit", 128 << 10, -1, IoStatus::Ok},
      {"a short reply with no time at all", 100, 0, IoStatus::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BusyClock clock;
    const platform_time::ScopedClock use(clock);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const int size = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    SocketTransport transport(fds[0]);
    const std::string bytes(c.waiting, 'x');
    ASSERT_EQ(::send(fds[1], bytes.data(), bytes.size(), MSG_DONTWAIT), static_cast<ssize_t>(bytes.size()));
    const IoResult r = transport.Clear(c.timeout_ms);
    EXPECT_EQ(r.status, c.expected) << r.detail;
    if (c.expected == IoStatus::Timeout) {
      EXPECT_NE(r.detail.find("kept sending"), std::string::npos) << r.detail;
    }
    ::close(fds[1]);
  }
}

TEST_F(SessionTest, AConnectionDroppedInsteadOfAReplyFailsTheRead) {
  emu_.With([](tq482x::InstrumentState& s) { s.faults.drop_connection.shots = 1; });
  ASSERT_EQ(S_OK, Write("*IDN?\n"));
  std::string reply;
  EXPECT_EQ(kConnectionLost, ReadText(reply));
  // A new session works again.
  ASSERT_EQ(S_OK, Open(emu_.ResourceName(), session_));
  ASSERT_EQ(S_OK, session_.As(msg_));
  EXPECT_EQ(Query("*ESR?\n"), "0\r\n");
}

TEST_F(SessionTest, AClosedSessionRefusesTransfers) {
  ASSERT_EQ(S_OK, session_->Close());
  ASSERT_EQ(S_OK, session_->Close());
  std::string reply;
  EXPECT_EQ(kInvalidObject, ReadText(reply));
  EXPECT_EQ(kInvalidObject, Write("*IDN?\n"));
  EXPECT_NE(com::TakeThreadErrorDescription().find("closed"), std::string::npos);
  ASSERT_TRUE(emu_.WaitForConnections(0, 2s));
}

TEST_F(SessionTest, ARawSocketHasNoStatusByte) {
  SHORT status = 7;
  EXPECT_EQ(kUnsupportedOperation, msg_->ReadSTB(&status));
  EXPECT_EQ(status, 0);
  EXPECT_NE(com::TakeThreadErrorDescription().find("status byte"), std::string::npos);
}

TEST_F(SessionTest, WritersOnSeveralThreadsSendWholeMessages) {
  constexpr int kThreads = 4, kEach = 50;
  const std::string command = "MB1" + std::string(1, '\0') + "\n";
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) EXPECT_EQ(S_OK, Write(command));
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(emu_.WaitForMessages(kThreads * kEach, 5s));
  for (const std::string& m : emu_.Transcript()) EXPECT_EQ(m, command);
  EXPECT_EQ(emu_.State().status.primary, 0);  // no message was garbled into a syntax error
}

struct OpenFailure {
  std::string name;
  HRESULT result;
  const char* says;
};

TEST(ResourceManager, OpenFailuresCarryAVisaResultAndADescription) {
  // A port that was free a moment ago: nothing listens there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  ASSERT_EQ(0, ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len));
  ::close(fd);
  const std::string refused = "TCPIP0::127.0.0.1::" + std::to_string(ntohs(addr.sin_port)) + "::SOCKET";
  ::unsetenv("VLTQ_GPIB0");

  const OpenFailure cases[] = {
      {"TCPIP0::127.0.0.1::70000::SOCKET", kInvalidResourceName, "1 to 65535"},
      {"nonsense", kInvalidResourceName, "invalid resource name"},
      {"GPIB0::7::INSTR", kResourceNotFound, "no GPIB controller is named for board 0: set VLTQ_GPIB0"},
      {"ASRL1::INSTR", kResourceNotFound, "interface ASRL is not supported"},
      {refused, kResourceNotFound, "cannot connect to 127.0.0.1"},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.name);
    com::ComPtr<IVisaSession> session;
    EXPECT_EQ(c.result, Open(c.name, session));
    EXPECT_FALSE(session);
    std::string description = com::TakeThreadErrorDescription();
    EXPECT_NE(description.find(c.says), std::string::npos) << description;
  }

  tq482x::Emulator emu;
  emu.Start();
  com::ComPtr<IVisaSession> session;
  EXPECT_EQ(kInvalidAccessMode, Open(emu.ResourceName(), session, 1));
  EXPECT_EQ(kUnsupportedTimeout, Open(emu.ResourceName(), session, kNoLock, -5));
  EXPECT_EQ(S_OK, Open("tcpip::127.0.0.1::" + std::to_string(emu.port()) + "::socket", session, kNoLock, -1));
}

TEST(ResourceManager, AConnectionThatIsNotAnsweredTimesOutAtTheOpenTimeout) {
  // A listener that never accepts, its one-place queue taken: further connection
  // requests go unanswered.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  ASSERT_EQ(0, ::listen(listener, 0));
  ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len));
  int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  std::this_thread::sleep_for(20ms);

  const std::string name = "TCPIP0::127.0.0.1::" + std::to_string(ntohs(addr.sin_port)) + "::SOCKET";
  com::ComPtr<IVisaSession> session;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kTimeout, Open(name, session, kNoLock, 200));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 190ms);
  EXPECT_LT(took, 900ms);  // the system's own retry would come after a second
  EXPECT_NE(com::TakeThreadErrorDescription().find("within 200 ms"), std::string::npos);
  ::close(filler);
  ::close(listener);
}

}  // namespace
}  // namespace visa
