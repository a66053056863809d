// The emulator's serial front end from the program's end of the line: a raw port on the
// slave end writes codes, and the instrument shows the messages they stand for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/emulator.h"

namespace tq482x {
namespace {

using namespace std::chrono_literals;
using Greeting = Faults::Greeting;

// The program's end: the slave opened raw at a speed, as a serial port is.
class ProgramEnd {
 public:
  explicit ProgramEnd(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    SetSpeed(B9600);
  }
  ~ProgramEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open() const { return fd_ >= 0; }
  void SetSpeed(speed_t speed) {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return;
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
  // Writes all of `bytes`; false (with errno) when the line refuses them.
  bool Write(const std::string& bytes) {
    written_ += bytes.size();
    return ::write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }
  bool Codes(const std::vector<uint32_t>& codes) {
    std::string bytes;
    for (uint32_t c : codes) bytes += {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
    return Write(bytes);
  }
  size_t written() const { return written_; }
  // What arrives until `n` bytes are there or the line stays quiet for `quiet`.
  std::string Read(size_t n, std::chrono::milliseconds quiet = 2s) {
    std::string got;
    char buf[64];
    pollfd p{fd_, POLLIN, 0};
    while (got.size() < n && ::poll(&p, 1, int(quiet.count())) > 0) {
      const ssize_t r = ::read(fd_, buf, sizeof buf);
      if (r <= 0) break;
      got.append(buf, size_t(r));
    }
    return got;
  }

 private:
  int fd_;
  size_t written_ = 0;
};

class SerialFrontTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = emu_.StartSerial(); }
  // Waits until the instrument has taken everything the program wrote.
  void Settle(const ProgramEnd& p) { ASSERT_TRUE(emu_.WaitForSerialBytes(p.written(), 2s)); }
  bool SyntaxError() { return (emu_.State().status.primary & primary::kSyntaxError) != 0; }

  Emulator emu_;
  std::string path_;
};

// One session per case: the greeting, the codes, the end code. Digits are 304 to 313,
// the point 314, the minus 315; a number comes out in the mnemonic set's general format.
TEST_F(SerialFrontTest, CodesBecomeTheMnemonicMessages) {
  struct Case {
    const char* what;
    std::vector<uint32_t> codes;
    std::vector<std::string> messages;
    bool known;
  } cases[] = {
      {"a switch", {1210}, {"SR1"}, true},
      {"1.5 MHz deviation", {627, 305, 314, 309, 325}, {"FDV 1.5 MH"}, true},
      {"-0.25 rad/V sensitivity", {1188, 315, 314, 306, 309, 1192}, {"PHS -0.25 RV"}, true},
      {"25 ns width in seconds", {643, 314, 304, 304, 304, 304, 304, 304, 304, 306, 309, 326}, {"W1 2.5E-08 SEC"}, true},
      {"zero", {610, 304, 330}, {"ADP1 0 PCT"}, true},
      {"rear-panel FM deviation in kHz", {627, 305, 324}, {"FDV 1 KH"}, true},
      {"1e15 in exponent form", {800, 305, 304, 304, 304, 304, 304, 304, 304, 304, 304, 304, 304, 304, 304, 304, 304, 324},
       {"PR 1E+15 KH"}, true},
      {"a count after its command", {629, 8, 651, 4}, {"FWV8", "PMD4"}, true},
      {"an unknown code", {999}, {std::string("\0\0\x03\xE7", 4)}, false},
      {"a value without its unit", {627, 305, 1210}, {"FDV 1", "SR1"}, false},
  };
  ProgramEnd program(path_);
  ASSERT_TRUE(program.open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emu_.With([](InstrumentState& s) { s.status.Clear(); });
    emu_.ClearTranscript();
    ASSERT_TRUE(program.Write("WAVORIN"));
    EXPECT_EQ(program.Read(8), "TQ482XOK");
    ASSERT_TRUE(program.Codes(c.codes));
    ASSERT_TRUE(program.Codes({1199}));
    Settle(program);
    EXPECT_EQ(emu_.Transcript(), c.messages);
    EXPECT_EQ(SyntaxError(), !c.known);
    for (const TranscriptEntry& e : emu_.Entries()) {
      EXPECT_EQ(e.front_end, "serial");
      EXPECT_FALSE(e.end);
    }
  }
}

TEST_F(SerialFrontTest, TheGreetingIsAnsweredAsTheFaultSays) {
  struct Case {
    Greeting how;
    std::string answer;
  } cases[] = {
      {Greeting::kWhole, "TQ482XOK"},
      {Greeting::kSplit, "TQ482XOK"},
      {Greeting::kExtraBytes, std::string("TQ482XOK\r\n\x11\x13\0", 13)},
      {Greeting::kWrong, "tq482xok"},
      {Greeting::kNever, ""},
  };
  ProgramEnd program(path_);
  ASSERT_TRUE(program.open());
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.how));
    emu_.With([&](InstrumentState& s) { s.faults.serial_greeting = c.how; });
    ASSERT_TRUE(program.Write("WAVORIN"));
    // The end code is handled after the answer went out, so afterwards the answer is
    // all there is to read: nothing more comes.
    ASSERT_TRUE(program.Codes({1199}));
    Settle(program);
    EXPECT_EQ(program.Read(c.answer.size() + 1, 50ms), c.answer);
  }
  ASSERT_EQ(emu_.SerialEvents().size(), 10u);
}

// Codes and block bytes that a cooked terminal would change or swallow (NUL, LF, CR,
// XON, XOFF) reach the instrument as they are, and stray ones come back as they are.
TEST_F(SerialFrontTest, EveryByteValuePassesBothWays) {
  emu_.With([](InstrumentState& s) { s.faults.serial_greeting = Greeting::kExtraBytes; });
  ProgramEnd program(path_);
  ASSERT_TRUE(program.Write("WAVORIN"));
  EXPECT_EQ(program.Read(13), std::string("TQ482XOK\r\n\x11\x13\0", 13));
  const std::string block("\x00\x02\x00\x0A\x0D\x11\x13\xFF", 8);
  ASSERT_TRUE(program.Codes({1195}));
  ASSERT_TRUE(program.Write(block));
  ASSERT_TRUE(program.Codes({1199}));
  Settle(program);
  EXPECT_EQ(emu_.Transcript(), std::vector<std::string>{"FLW" + block});
  EXPECT_EQ(emu_.State().program.waveforms[1], block);
}

// A speed code arrives at the old speed; what follows at the speed the program then set.
// The conversation tells the line's own events among the messages, in order.
TEST_F(SerialFrontTest, TheLineSpeedIsWhatTheProgramsEndSet) {
  std::vector<std::string> conversation;  // written under the engine's lock
  emu_.SetConversationLog([&conversation](std::string_view front_end, Engine::Said said, std::string_view text) {
    const char* mark = said == Engine::Said::kReceived ? " -> " : said == Engine::Said::kReplied ? " <- " : " -- ";
    conversation.push_back(std::string(front_end) + mark + std::string(text));
  });
  ProgramEnd program(path_);
  ASSERT_TRUE(program.Write("WAVORIN"));
  ASSERT_EQ(program.Read(8), "TQ482XOK");
  ASSERT_TRUE(program.Codes({1201}));
  Settle(program);
  program.SetSpeed(B19200);
  ASSERT_TRUE(program.Codes({1210, 1200}));
  Settle(program);
  program.SetSpeed(B9600);
  ASSERT_TRUE(program.Codes({1209, 1199}));
  Settle(program);

  const std::vector<TranscriptEntry> entries = emu_.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].bytes, "SR1");
  EXPECT_EQ(entries[0].line_speed, 19200);
  EXPECT_EQ(entries[1].bytes, "SR0");
  EXPECT_EQ(entries[1].line_speed, 9600);
  using K = LineEvent::Kind;
  const std::vector<LineEvent> events = emu_.SerialEvents();
  const std::vector<std::pair<K, int>> expected = {
      {K::kGreeting, 9600}, {K::kHighSpeed, 9600}, {K::kNormalSpeed, 19200}, {K::kEndSession, 9600}};
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].kind, expected[i].first) << i;
    EXPECT_EQ(events[i].line_speed, expected[i].second) << i;
  }
  EXPECT_EQ(events[2].messages_before, 1u);  // the normal-speed code came after "SR1"
  emu_.Stop();
  EXPECT_EQ(conversation, (std::vector<std::string>{"serial -- greeting (line at 9600 bps)", "serial <- TQ482XOK",
                                                    "serial -- high speed code (line at 9600 bps)", "serial -> SR1",
                                                    "serial -- normal speed code (line at 19200 bps)", "serial -> SR0",
                                                    "serial -- end of session (line at 9600 bps)"}));
}

// The drop fault closes the line at its message: the program's next write fails.
TEST_F(SerialFrontTest, DropAfterClosesTheLine) {
  emu_.With([](InstrumentState& s) { s.faults.drop_after = 1; });
  ProgramEnd program(path_);
  ASSERT_TRUE(program.Write("WAVORIN"));
  ASSERT_EQ(program.Read(8), "TQ482XOK");
  ASSERT_TRUE(program.Codes({1210, 1209}));
  Settle(program);
  EXPECT_FALSE(program.Codes({1208}));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(emu_.Transcript(), (std::vector<std::string>{"SR1", "SR0"}));
  ASSERT_FALSE(emu_.SerialEvents().empty());
  EXPECT_EQ(emu_.SerialEvents().back().kind, LineEvent::Kind::kClosed);
}

}  // namespace
}  // namespace tq482x
