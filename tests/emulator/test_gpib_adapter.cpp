// The emulator's "++" GPIB adapter, fed hand-written bytes over its TCP port and its pty:
// commands, escapes, the data's end, the address, serial polls and reads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "emulator/emulator.h"

namespace {

using namespace std::chrono_literals;

// One side of the adapter's byte stream: a TCP connection or the opened pty.
class Line {
 public:
  explicit Line(uint16_t port) : socket_(true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Close();
  }
  explicit Line(const std::string& path) : socket_(false) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Line() { Close(); }
  bool open() const { return fd_ >= 0; }
  void Send(std::string_view bytes) {
    const ssize_t n = socket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                              : ::write(fd_, bytes.data(), bytes.size());
    ASSERT_EQ(n, ssize_t(bytes.size()));
  }
  // Up to `n` bytes, or what came before `wait` passed.
  std::string Receive(size_t n, std::chrono::milliseconds wait = 2s) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (out.size() < n) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
      char buf[256];
      const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
      if (got <= 0) break;
      out.append(buf, size_t(got));
    }
    return out;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool socket_;
  int fd_ = -1;
};

class GpibAdapterFrontEnd : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    emulator.Start();
    if (GetParam()) {
      line = std::make_unique<Line>(emulator.StartGpibAdapterPty());
    } else {
      line = std::make_unique<Line>(emulator.StartGpibAdapter());
    }
    ASSERT_TRUE(line->open());
  }
  void TearDown() override { emulator.Stop(); }
  // The next bytes are the answer to a serial poll: the status byte in decimal.
  void ExpectPollAnswer() {
    const std::string answer = std::to_string(int(emulator.State().status.primary)) + "\r\n";
    EXPECT_EQ(line->Receive(answer.size()), answer);
  }
  tq482x::Emulator emulator;
  std::unique_ptr<Line> line;
};

// Each data line is one message at END; the adapter's own bytes come through when escaped,
// and with "++eos" 0, before it is set, CR LF follows the data.
TEST_P(GpibAdapterFrontEnd, DataLinesBecomeMessagesAtTheAddress) {
  line->Send("++addr 5\n*IDN?\n++eos 3\n\x1b+\x1b+X\x1b\r\x1b\n\r\n++eoi 0\nFR1\n++eoi 1\n");
  line->Send("++read eoi\n");
  const std::string identity = "Velmora,TQ4821A,4821A00001,2.1\r\n";
  EXPECT_EQ(line->Receive(identity.size()), identity);
  ASSERT_TRUE(emulator.WaitForMessages(3, 2s));
  // "FR1" went out without END: the instrument knows the mnemonic and needs no END.
  const std::vector<tq482x::TranscriptEntry> entries = emulator.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].bytes, "*IDN?\r\n");
  EXPECT_EQ(entries[1].bytes, "++X\r\n");
  EXPECT_EQ(entries[2].bytes, "FR1");
  for (const tq482x::TranscriptEntry& e : entries) {
    EXPECT_EQ(e.end, e.bytes != "FR1") << e.bytes;
    EXPECT_EQ(e.device, "gpib0,5");
    EXPECT_EQ(e.front_end, "adapter");
  }
  line->Send("\n");  // an empty line is no data
  line->Send("++spoll\n");
  ExpectPollAnswer();
  line->Send("SR0\n");
  line->Send("++spoll\n");
  ExpectPollAnswer();
  EXPECT_EQ(emulator.Transcript().back(), "SR0");
}

// Only the instrument's address answers a poll or takes data; a read with no reply
// pending gives nothing, and the next answer is still the right one.
TEST_P(GpibAdapterFrontEnd, AnotherAddressIsSilent) {
  line->Send("++eos 3\n++addr 7\nRST\n++spoll\n++read eoi\n++spoll 7\n++spoll 5\n");
  ExpectPollAnswer();
  line->Send("++addr 5\n++read eoi\n++spoll\n");
  ExpectPollAnswer();
  EXPECT_EQ(emulator.MessagesReceived(), 0u);
}

// "++read" waits for a reply the instrument holds back, and sends it once released.
TEST_P(GpibAdapterFrontEnd, AReadWaitsForAHeldReply) {
  emulator.With([](tq482x::InstrumentState& s) { return s.faults.hold_reply.shots = 1; });
  line->Send("++addr 5\n++eos 3\n*IDN?\n++read eoi\n");
  ASSERT_TRUE(emulator.WaitForMessages(1, 2s));
  EXPECT_EQ(line->Receive(1, 50ms), "");
  emulator.ReleaseHeldReplies();
  const std::string identity = "Velmora,TQ4821A,4821A00001,2.1\r\n";
  EXPECT_EQ(line->Receive(identity.size()), identity);
  EXPECT_TRUE(emulator.WaitForReplies(1, 2s));
}

// With "++eot_enable 1" the adapter sends "++eot_char" after the byte that carried END,
// and only there: a reply the instrument stalls in goes out in its two parts, the mark
// after the second. A byte from the host while the adapter waits for the rest ends the
// read; the instrument keeps the rest, and the next "++read" sends it.
TEST_P(GpibAdapterFrontEnd, TheMarkAfterEndComesAfterTheWholeReply) {
  emulator.With([](tq482x::InstrumentState& s) {
    s.settings.frequencies[0] = 1e9;  // "OF0" answers "1000\r\n"
    s.faults.reply_delay = 300ms;
    s.faults.short_length = 2;
    return s.faults.split_reply.shots = 2;
  });
  line->Send("++addr 5\n++eos 3\n++eot_char 4\n++eot_enable 1\nOF0\n++read eoi\n");
  EXPECT_EQ(line->Receive(2, 150ms), "10");
  EXPECT_EQ(line->Receive(5), "00\r\n\x04");
  line->Send("OF0\n++read eoi\n");
  EXPECT_EQ(line->Receive(2, 150ms), "10");
  line->Send("++spoll\n");
  ExpectPollAnswer();
  line->Send("++read eoi\n");
  EXPECT_EQ(line->Receive(5), "00\r\n\x04");
  // Turned off, the mark goes nowhere.
  line->Send("++eot_enable 0\nOF0\n++read 10\n");
  EXPECT_EQ(line->Receive(6), "1000\r\n");
  EXPECT_EQ(line->Receive(1, 100ms), "");
}

// "++addr", "++eot_enable", "++eot_char" and "++read_tmo_ms" answer their settings when
// asked (the address 0 and the read time-out 1200 ms until set, 1 to 3000 ms, an address
// out of range not taken); "++savecfg 0" is taken silently. The read time-out bounds each
// wait of a read: a stall longer than it ends the read with the part that came, and the
// next "++read" sends the rest.
TEST_P(GpibAdapterFrontEnd, TheSettingsAnswerBackAndTheReadTimeoutEndsAStalledRead) {
  line->Send("++savecfg 0\n++addr\n++eot_enable\n++eot_char\n++read_tmo_ms\n");
  EXPECT_EQ(line->Receive(15), "0\r\n0\r\n0\r\n1200\r\n");
  line->Send("++addr 7 96\n++addr\n++addr 31\n++addr\n++addr 30\n++addr\n");
  EXPECT_EQ(line->Receive(16), "7 96\r\n7 96\r\n30\r\n");
  line->Send("++eot_enable 1\n++eot_char 4\n++read_tmo_ms 100\n++read_tmo_ms 0\n++read_tmo_ms 3001\n");
  line->Send("++eot_enable\n++eot_char\n++read_tmo_ms\n");
  EXPECT_EQ(line->Receive(11), "1\r\n4\r\n100\r\n");
  emulator.With([](tq482x::InstrumentState& s) {
    s.settings.frequencies[0] = 1e9;  // "OF0" answers "1000\r\n"
    s.faults.reply_delay = 400ms;
    s.faults.short_length = 2;
    return s.faults.split_reply.shots = 2;
  });
  line->Send("++addr 5\n++eos 3\nOF0\n++read eoi\n");
  EXPECT_EQ(line->Receive(2, 150ms), "10");
  EXPECT_EQ(line->Receive(1, 500ms), "");  // the read ended at its time-out
  line->Send("++read eoi\n");
  EXPECT_EQ(line->Receive(5), "00\r\n\x04");
  // Longer than the stall, the read waits for the rest.
  line->Send("++read_tmo_ms 1000\nOF0\n++read eoi\n");
  EXPECT_EQ(line->Receive(7), "1000\r\n\x04");
}

// Stopped after two messages (the stop_after fault), the adapter takes nothing more and
// answers no poll, as a stopped process; once it goes on, it takes the rest in order.
TEST_P(GpibAdapterFrontEnd, AStoppedAdapterTakesNothingUntilItGoesOn) {
  emulator.With([](tq482x::InstrumentState& s) { s.faults.stop_after = 2; });
  line->Send("++addr 5\n++eos 3\nSR0\nSC0\nFR1\n++spoll\n");
  ASSERT_TRUE(emulator.WaitForMessages(2, 2s));
  EXPECT_EQ(line->Receive(1, 200ms), "");
  EXPECT_EQ(emulator.Transcript(), (std::vector<std::string>{"SR0", "SC0"}));
  emulator.StopAnswering(false);
  ExpectPollAnswer();
  EXPECT_EQ(emulator.Transcript(), (std::vector<std::string>{"SR0", "SC0", "FR1"}));
}

INSTANTIATE_TEST_SUITE_P(Streams, GpibAdapterFrontEnd, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pty" : "Tcp"; });

}  // namespace
