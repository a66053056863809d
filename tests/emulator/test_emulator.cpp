// The emulator as a client on the wire sees it: the generic commands, status bits, the
// transcript, the fault switches, and the program that serves it from the command line.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "emulator/emulator.h"

namespace tq482x {
namespace {

using namespace std::chrono_literals;

// A bare socket client with bounded reads.
class Client {
 public:
  explicit Client(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }

  void Send(std::string_view bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Up to `n` bytes, or what arrived before the timeout.
  std::string Receive(size_t n, std::chrono::milliseconds timeout = 2s) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      ssize_t got = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) {
        closed_ = true;
        break;
      }
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }
  // A query whose reply has `n` bytes.
  std::string Query(std::string_view command, size_t n, std::chrono::milliseconds timeout = 2s) {
    Send(command);
    return Receive(n, timeout);
  }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override { emu_.Start(); }
  Emulator emu_;
};

const std::string kIdentity = "Velmora,TQ4821A,4821A00001,2.1\r\n";

TEST_F(EmulatorTest, GenericCommandsAnswerAsTheInstrument) {
  Client c(emu_.port());
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(c.Query("*IDN?\n", kIdentity.size()), kIdentity);
  struct Step {
    std::string send;
    std::string reply;
  };
  const Step steps[] = {
      {"OSB\n", std::string(1, '\0')},
      {"OES\n", std::string(3, '\0')},
      {std::string("MB0\x05\n"), ""},
      {"MB1\n", ""},  // mask byte 0x0A, which then needs no second line feed
      {"MB2\xFF\n", ""},
      {"OEM\n", "\x05\x0A\xFF"},
      {"SQ1\n", ""},
      {"TST\n", "P\r\n"},
      {"*ESR?\n", "0\r\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::PrintToString(s.send));
    c.Send(s.send);
    if (!s.reply.empty()) {
      EXPECT_EQ(c.Receive(s.reply.size()), s.reply);
    }
  }
  ASSERT_TRUE(emu_.WaitForMessages(std::size(steps), 2s));
  InstrumentState state = emu_.State();
  EXPECT_EQ(state.status.srq_masks, (std::array<uint8_t, 3>{0x05, 0x0A, 0xFF}));
  EXPECT_TRUE(state.status.srq_enabled);
  c.Send("SQ0\n*ESR?\n");
  EXPECT_EQ(c.Receive(3), "0\r\n");
  EXPECT_FALSE(emu_.State().status.srq_enabled);
}

TEST_F(EmulatorTest, AnUnknownCommandSetsTheSyntaxErrorBits) {
  Client c(emu_.port());
  c.Send("F0 1 XX\n");  // no reply
  EXPECT_EQ(c.Query("OES\n", 3), std::string("\x20\x00\x00", 3));
  EXPECT_EQ(c.Query("*ESR?\n", 4), "32\r\n");
  EXPECT_EQ(c.Query("*ESR?\n", 3), "0\r\n");  // reading the event register clears it
  EXPECT_EQ(c.Query("OSB\n", 1), "\x20");     // the status byte stays until CSB
  EXPECT_EQ(c.Query("CSB\nOSB\n", 1), std::string(1, '\0'));
  EXPECT_EQ(emu_.Transcript().front(), "F0 1 XX\n");
}

TEST_F(EmulatorTest, AFailedSelfTestAnswersFAndSetsItsStatusBits) {
  emu_.With([](InstrumentState& s) { s.self_test_passes = false; });
  Client c(emu_.port());
  EXPECT_EQ(c.Query("TST\n", 3), "F\r\n");
  EXPECT_EQ(c.Query("OES\n", 3), std::string("\x01\x01\x00", 3));
}

TEST_F(EmulatorTest, ResetKeepsTheStatusRegisters) {
  Client c(emu_.port());
  c.Send("MB0\x24\nBAD\n*RST\n");
  EXPECT_EQ(c.Query("OEM\n", 3), std::string("\x24\x00\x00", 3));
  EXPECT_EQ(c.Query("OSB\n", 1), "\x20");
  EXPECT_EQ(emu_.State().resets, 1u);
}

TEST_F(EmulatorTest, TheModelIsOneOfTheTwelve) {
  EXPECT_EQ(std::set<std::string_view>(kModels.begin(), kModels.end()).size(), 12u);
  emu_.SetModel("TQ4826B");
  Client c(emu_.port());
  EXPECT_EQ(c.Query("*IDN?\n", 32), "Velmora,TQ4826B,4821A00001,2.1\r\n");
  EXPECT_THROW(emu_.SetModel("TQ4827A"), std::invalid_argument);
  emu_.With([](InstrumentState& s) { s.identity = {"Other", "X1", "", "9"}; });
  EXPECT_EQ(c.Query("*IDN?\n", 13), "Other,X1,,9\r\n");
}

TEST_F(EmulatorTest, MessagesAreFramedAcrossSegmentsAndRecordedInOrder) {
  Client a(emu_.port());
  a.Send("*ID");
  a.Send("N?\n");
  EXPECT_EQ(a.Receive(kIdentity.size()), kIdentity);
  a.Send("MB0");
  a.Send("\n");  // the mask byte, not a terminator
  a.Send(std::string("MB1\0", 4));
  a.Send("\nOEM\n");
  EXPECT_EQ(a.Receive(3), std::string("\x0A\x00\x00", 3));
  Client b(emu_.port());
  EXPECT_EQ(b.Query("OSB\n", 1), std::string(1, '\0'));
  EXPECT_EQ(emu_.Transcript(),
            (std::vector<std::string>{"*IDN?\n", "MB0\n", std::string("MB1\0\n", 5), "OEM\n", "OSB\n"}));
  emu_.ClearTranscript();
  EXPECT_TRUE(emu_.Transcript().empty());
}

TEST_F(EmulatorTest, FaultSwitchesHoldCutDelayOrDrop) {
  Client c(emu_.port());
  // No reply, once.
  emu_.With([](InstrumentState& s) { s.faults.no_reply.shots = 1; });
  EXPECT_EQ(c.Query("*IDN?\n", 1, 100ms), "");
  EXPECT_EQ(c.Query("*IDN?\n", kIdentity.size()), kIdentity);

  // A short reply, once.
  emu_.With([](InstrumentState& s) {
    s.faults.short_reply.shots = 1;
    s.faults.short_length = 3;
  });
  EXPECT_EQ(c.Query("*IDN?\n", kIdentity.size(), 150ms), "Vel");
  EXPECT_EQ(c.Query("*IDN?\n", kIdentity.size()), kIdentity);

  // A delayed reply, twice.
  emu_.With([](InstrumentState& s) {
    s.faults.delay_reply.shots = 2;
    s.faults.reply_delay = 120ms;
  });
  for (int i = 0; i < 2; ++i) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Query("OSB\n", 1), std::string(1, '\0'));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 110ms);
  }
  EXPECT_EQ(emu_.State().faults.delay_reply.shots, 0);

  // Forced status bytes, until switched off.
  emu_.With([](InstrumentState& s) { s.faults.forced_status = std::array<uint8_t, 3>{0x81, 0x01, 0x90}; });
  EXPECT_EQ(c.Query("OES\n", 3), "\x81\x01\x90");
  EXPECT_EQ(c.Query("OSB\n", 1), "\x81");
  emu_.With([](InstrumentState& s) { s.faults.forced_status.reset(); });
  EXPECT_EQ(c.Query("OSB\n", 1), std::string(1, '\0'));

  // Every reply held while the switch stays on.
  emu_.With([](InstrumentState& s) { s.faults.no_reply.shots = FaultSwitch::kAlways; });
  EXPECT_EQ(c.Query("OSB\nOSB\n", 1, 100ms), "");
  emu_.With([](InstrumentState& s) { s.faults.no_reply.shots = 0; });
  EXPECT_EQ(c.Query("OSB\n", 2, 200ms), std::string(1, '\0'));
}

TEST_F(EmulatorTest, ADroppedConnectionClosesAndANewOneIsServed) {
  {
    Client c(emu_.port());
    emu_.With([](InstrumentState& s) { s.faults.drop_connection.shots = 1; });
    EXPECT_EQ(c.Query("*IDN?\n", 1), "");
    EXPECT_TRUE(c.closed());
  }
  EXPECT_EQ(emu_.Transcript(), std::vector<std::string>{"*IDN?\n"});
  Client d(emu_.port());
  EXPECT_EQ(d.Query("*IDN?\n", kIdentity.size()), kIdentity);
  ASSERT_TRUE(emu_.WaitForConnections(1, 2s));
  emu_.DropConnections();
  EXPECT_EQ(d.Receive(1), "");
  EXPECT_TRUE(d.closed());
  EXPECT_TRUE(emu_.WaitForConnections(0, 2s));
}

TEST_F(EmulatorTest, TestsCanAddCommandsOfTheirOwn) {
  emu_.AddCommand("ECHO %t", [](InstrumentState&, const Captures& a) { return Reply::Text(a.Text(0)); });
  Client c(emu_.port());
  EXPECT_EQ(c.Query("ECHO a b\n", 5), "a b\r\n");
}

// A count past the link-test limit is an out-of-range parameter, not an allocation of
// that size; the largest allowed one is answered in full.
TEST_F(EmulatorTest, ARepeatCountBeyondTheLimitIsARangeError) {
  Client c(emu_.port());
  c.Send("RPT 99999999999\n");
  EXPECT_EQ(c.Query("OES\n", 3), std::string("\x10\x00\x00", 3));
  EXPECT_EQ(c.Query("*ESR?\n", 4), "16\r\n");
  const size_t limit = 4 * 1024 * 1024;
  const std::string reply = c.Query("RPT " + std::to_string(limit) + "\n", limit + 2, 10s);
  EXPECT_EQ(reply.size(), limit + 2);
  EXPECT_EQ(reply.substr(limit), "\r\n");
}

// A handler that throws ends its own connection only; the emulator goes on serving.
TEST_F(EmulatorTest, AHandlerThatThrowsEndsOnlyItsConnection) {
  emu_.AddCommand("BOOM", [](InstrumentState&, const Captures&) -> Reply { throw std::length_error("too long"); });
  Client other(emu_.port());
  EXPECT_EQ(other.Query("*IDN?\n", kIdentity.size()), kIdentity);
  {
    Client c(emu_.port());
    EXPECT_EQ(c.Query("BOOM\n", 1), "");
    EXPECT_TRUE(c.closed());
  }
  EXPECT_EQ(other.Query("*IDN?\n", kIdentity.size()), kIdentity);
  Client next(emu_.port());
  EXPECT_EQ(next.Query("*IDN?\n", kIdentity.size()), kIdentity);
}

TEST(EmulatorProgram, PrintsItsPortAndServesUntilTerminated) {
  int out[2];
  ASSERT_EQ(0, ::pipe(out));
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::execl(TQ482X_EMULATOR_PROGRAM, TQ482X_EMULATOR_PROGRAM, "--port", "0", "--model", "TQ4825B",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char ch;
  pollfd p{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && ::poll(&p, 1, 5000) > 0 && ::read(out[0], &ch, 1) == 1) line += ch;
  ::close(out[0]);
  const int port = std::atoi(line.c_str());
  ASSERT_GT(port, 0) << line;
  {
    Client c(static_cast<uint16_t>(port));
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.Query("*IDN?\n", 32), "Velmora,TQ4825B,4821A00001,2.1\r\n");
  }
  ASSERT_EQ(0, ::kill(pid, SIGTERM));
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EmulatorProgram, RefusesAnUnknownModel) {
  const std::string command = std::string(TQ482X_EMULATOR_PROGRAM) + " --model TQ9999 2>/dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace tq482x
