// The emulator as a client on the wire sees it: the generic commands, status bits, the
// transcript, the fault switches, and the program that serves it from the command line
// (its VXI-11 server has its own tests in test_vxi11_server.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "emulator/emulator.h"
#include "platform/visa/vxi11/core_client.h"
#include "platform/visa/vxi11/protocol.h"
#include "tests/fixtures/temp_dir.h"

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
  // Sends what the peer still takes; false once it is gone.
  bool TrySend(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Up to `n` bytes, or what arrived before the timeout.
  std::string Receive(size_t n, std::chrono::milliseconds timeout = 2s) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[65536];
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

// The VXI-11 core channel's port as the portmapper at `port` gives it; -1 on failure.
int Vxi11PortOf(uint16_t port) {
  uint16_t found = 0;
  vxi11::CallResult r =
      vxi11::GetPort("127.0.0.1", port, vxi11::kCoreProgram, vxi11::kCoreVersion, vxi11::Deadline(2000), found);
  return r.ok() ? found : -1;
}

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

// A long run keeps only the newest messages, and the count of all of them.
TEST_F(EmulatorTest, TheTranscriptKeepsTheNewestMessagesAndCountsAll) {
  emu_.SetTranscriptLimit(2);
  Client c(emu_.port());
  c.Send("X1\nX2\nX3\n*ESR?\n");  // three unknown commands set the command-error bit
  EXPECT_EQ(c.Receive(4), "32\r\n");
  EXPECT_EQ(emu_.Transcript(), (std::vector<std::string>{"X3\n", "*ESR?\n"}));
  EXPECT_EQ(emu_.MessagesReceived(), 4u);
  EXPECT_TRUE(emu_.WaitForMessages(4, std::chrono::milliseconds(0)));
  emu_.SetTranscriptLimit(1);
  EXPECT_EQ(emu_.Transcript(), std::vector<std::string>{"*ESR?\n"});
  emu_.ClearTranscript();
  EXPECT_EQ(emu_.MessagesReceived(), 0u);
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

  // A reply split, once: its first bytes at once, the rest after the delay.
  emu_.With([](InstrumentState& s) {
    s.faults.split_reply.shots = 1;
    s.faults.short_length = 3;
    s.faults.reply_delay = 150ms;
  });
  EXPECT_EQ(c.Query("*IDN?\n", kIdentity.size(), 50ms), "Vel");
  EXPECT_EQ(c.Receive(kIdentity.size() - 3), kIdentity.substr(3));
  EXPECT_EQ(c.Query("*IDN?\n", kIdentity.size()), kIdentity);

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

// The fault handles n messages, closes the connection at the next, and is then off.
TEST_F(EmulatorTest, ADropAfterNMessagesAnswersThoseThenCloses) {
  {
    Client c(emu_.port());
    emu_.With([](InstrumentState& s) { s.faults.drop_after = 2; });
    EXPECT_EQ(c.Query("*IDN?\n", kIdentity.size()), kIdentity);
    EXPECT_EQ(c.Query("*IDN?\n", kIdentity.size()), kIdentity);
    EXPECT_EQ(c.Query("*IDN?\n", 1), "");
    EXPECT_TRUE(c.closed());
  }
  EXPECT_FALSE(emu_.State().faults.drop_after.has_value());
  Client d(emu_.port());
  EXPECT_EQ(d.Query("*IDN?\n", kIdentity.size()), kIdentity);
}

TEST_F(EmulatorTest, TestsCanAddCommandsOfTheirOwn) {
  emu_.AddCommand("ECHO %t", [](InstrumentState&, const Captures& a) { return Reply::Text(a.Text(0)); });
  Client c(emu_.port());
  EXPECT_EQ(c.Query("ECHO a b\n", 5), "a b\r\n");
}

TEST_F(EmulatorTest, SocketMessagesAreEntriesWithoutEndOrDevice) {
  Client c(emu_.port());
  EXPECT_EQ(c.Query("*IDN?\n", kIdentity.size()), kIdentity);
  std::vector<TranscriptEntry> entries = emu_.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bytes, "*IDN?\n");
  EXPECT_FALSE(entries[0].end);
  EXPECT_EQ(entries[0].device, "");
}

// A count past the link-test limit is an out-of-range parameter, not an allocation of
// that size; the largest allowed one is answered in full.
TEST_F(EmulatorTest, ARepeatCountBeyondTheLimitIsARangeError) {
  Client c(emu_.port());
  c.Send("RPT 99999999999\n");
  EXPECT_EQ(c.Query("OES\n", 3), std::string("\x10\x00\x00", 3));
  EXPECT_EQ(c.Query("*ESR?\n", 4), "16\r\n");
  const size_t limit = 4 * 1024 * 1024;
  // Generous: four megabytes through a sanitized emulator on a loaded machine.
  const std::string reply = c.Query("RPT " + std::to_string(limit) + "\n", limit + 2, 60s);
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

// A message that never ends is not gathered without bound: past the limit the
// connection closes, and the emulator goes on serving others.
TEST_F(EmulatorTest, AnEndlessMessageClosesItsConnectionOnly) {
  constexpr size_t kLimit = 64 * 1024;
  emu_.SetMessageLimit(kLimit);
  Client c(emu_.port());
  const std::string chunk(16 * 1024, 'A');
  size_t sent = 0;
  while (sent <= kLimit && c.TrySend(chunk)) sent += chunk.size();
  EXPECT_GT(sent, kLimit);
  EXPECT_EQ(c.Receive(1, 5s), "");
  EXPECT_TRUE(c.closed());
  Client next(emu_.port());
  EXPECT_EQ(next.Query("*IDN?\n", kIdentity.size()), kIdentity);
}

// Runs the program with `args` and reads its first `lines` lines of output (all of them,
// to its end, when it writes fewer); `quiet` drops what it writes on stderr.
pid_t Launch(std::vector<const char*> args, size_t lines, std::vector<std::string>& out, bool quiet = false) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    if (quiet) {
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0) ::dup2(null, STDERR_FILENO);
    }
    args.insert(args.begin(), TQ482X_EMULATOR_PROGRAM);
    args.push_back(nullptr);
    ::execv(TQ482X_EMULATOR_PROGRAM, const_cast<char* const*>(args.data()));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string line;
  char ch;
  pollfd p{pipe_fds[0], POLLIN, 0};
  while (out.size() < lines && ::poll(&p, 1, 5000) > 0 && ::read(pipe_fds[0], &ch, 1) == 1) {
    if (ch == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += ch;
    }
  }
  ::close(pipe_fds[0]);
  return pid;
}

void Terminate(pid_t pid) {
  ASSERT_EQ(0, ::kill(pid, SIGTERM));
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EmulatorProgram, PrintsItsPortAndServesUntilTerminated) {
  std::vector<std::string> lines;
  pid_t pid = Launch({"--port", "0", "--model", "TQ4825B"}, 1, lines);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(lines.size(), 1u);
  const int port = std::atoi(lines[0].c_str());
  ASSERT_GT(port, 0) << lines[0];
  {
    Client c(static_cast<uint16_t>(port));
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.Query("*IDN?\n", 32), "Velmora,TQ4825B,4821A00001,2.1\r\n");
  }
  Terminate(pid);
}

// The serial line's slave end is printed after the socket's port and answers the greeting.
TEST(EmulatorProgram, PrintsTheSerialLinesPathAndAnswersOnIt) {
  std::vector<std::string> lines;
  pid_t pid = Launch({"--serial-pty"}, 2, lines);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[1].rfind("serial /dev/", 0), 0u) << lines[1];
  const int fd = ::open(lines[1].c_str() + 7, O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  ::cfmakeraw(&t);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
  ASSERT_EQ(::write(fd, "WAVORIN", 7), 7);
  std::string answer;
  char buf[16];
  pollfd p{fd, POLLIN, 0};
  while (answer.size() < 8 && ::poll(&p, 1, 5000) > 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, size_t(n));
  }
  ::close(fd);
  EXPECT_EQ(answer, "TQ482XOK");
  Terminate(pid);
}

TEST(EmulatorProgram, PrintsTheVxi11AndPortmapperPortsAfterTheSocketPort) {
  std::vector<std::string> lines;
  pid_t pid = Launch({"--vxi11-port", "0", "--portmapper-port", "0"}, 3, lines);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_GT(std::atoi(lines[0].c_str()), 0) << lines[0];
  ASSERT_EQ(lines[1].rfind("vxi11 ", 0), 0u) << lines[1];
  ASSERT_EQ(lines[2].rfind("portmapper ", 0), 0u) << lines[2];
  const int vxi11 = std::atoi(lines[1].c_str() + 6);
  const int portmapper = std::atoi(lines[2].c_str() + 11);
  EXPECT_GT(vxi11, 0);
  EXPECT_GT(portmapper, 0);
  EXPECT_EQ(Vxi11PortOf(static_cast<uint16_t>(portmapper)), vxi11);
  Terminate(pid);
}

TEST(EmulatorProgram, PrintsTheGpibAdaptersPortAndPty) {
  std::vector<std::string> lines;
  pid_t pid = Launch({"--gpib-adapter-port", "0", "--gpib-adapter-pty"}, 3, lines);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(lines[1].rfind("gpib-adapter ", 0), 0u) << lines[1];
  ASSERT_EQ(lines[2].rfind("gpib-adapter-pty /", 0), 0u) << lines[2];
  EXPECT_EQ(::access(lines[2].c_str() + 17, R_OK | W_OK), 0) << lines[2];
  {
    Client c(static_cast<uint16_t>(std::atoi(lines[1].c_str() + 13)));
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.Query("++addr 5\n++spoll\n", 3), "0\r\n");
  }
  Terminate(pid);
}

// Runs the program with these arguments to its end, its stderr dropped: its wait status
// and the lines it wrote on stdout, each ended by its newline.
struct Finished {
  int status = -1;
  std::string out;
};
Finished RunToEnd(std::vector<const char*> args) {
  Finished done;
  std::vector<std::string> lines;
  const pid_t pid = Launch(std::move(args), SIZE_MAX, lines, true);
  if (pid <= 0) return done;
  for (const std::string& line : lines) done.out += line + "\n";
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid) done.status = status;
  return done;
}

// The program's exit status and where its usage goes, for each kind of command line.
TEST(EmulatorProgram, HelpIsUsageOnStdoutAndAWrongLineUsageOnStderr) {
  struct Case {
    std::vector<const char*> args;
    int status;
    bool usage_on_stdout;
  } cases[] = {
      {{"--help"}, 0, true},
      {{"-h"}, 0, true},
      {{"--model", "TQ9999"}, 2, false},
      {{"--bogus"}, 2, false},
      {{"--port"}, 2, false},
      {{"--portmapper-port", "0"}, 2, false},
      {{"--transcript-limit", "-1"}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Finished done = RunToEnd(c.args);
    ASSERT_TRUE(WIFEXITED(done.status)) << done.status;
    EXPECT_EQ(WEXITSTATUS(done.status), c.status);
    const std::string& text = done.out;
    EXPECT_EQ(text.find("usage:") == 0, c.usage_on_stdout) << text;
    if (c.usage_on_stdout) {
      for (const char* option : {"--port", "--vxi11-port", "--portmapper-port", "--model", "--log", "--serial-pty", "Fault switches"}) {
        EXPECT_NE(text.find(option), std::string::npos) << option;
      }
    }
  }
}

// With --log, every message received and every reply made is a line of the log.
TEST(EmulatorProgram, LogsTheConversation) {
  const test_fixtures::TempDir folder("vltq-emulator");
  ASSERT_FALSE(folder.path().empty());
  const std::string log = (folder.path() / "conversation.log").string();
  std::vector<std::string> lines;
  pid_t pid = Launch({"--port", "0", "--log", log.c_str()}, 1, lines);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(lines.size(), 1u);
  {
    Client c(static_cast<uint16_t>(std::atoi(lines[0].c_str())));
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.Query("*IDN?\n", kIdentity.size()), kIdentity);
  }
  Terminate(pid);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "socket  -> *IDN?\\n\nsocket  <- Velmora,TQ4821A,4821A00001,2.1\\r\\n\n");
}

}  // namespace
}  // namespace tq482x
