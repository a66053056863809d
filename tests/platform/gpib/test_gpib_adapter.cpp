// The "++" adapter controller: the exact bytes it sends a LAN adapter (a bare loopback
// peer), and the whole exchange against the emulator's adapter over TCP and over a pty.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emulator/emulator.h"
#include "platform/gpib/adapter_stream.h"
#include "platform/gpib/backend.h"
#include "platform/gpib/gpib.h"
#include "platform/time/clock.h"
#include "tests/fixtures/loopback_listener.h"
#include "tests/platform/gpib/fake_adapter.h"

namespace {

using namespace std::chrono_literals;
using gpib_testing::AdapterMemory;
using gpib_testing::FinishingAdapter;
using gpib_testing::Firmware;
using gpib_testing::Keeps;
using gpib_testing::kVersion;
using gpib_testing::Manner;

// The values of the marks in what a session sent, in order: each "++addr N" that a
// "++addr" asking it back follows.
std::vector<int> MarkValues(std::string_view sent) {
  std::vector<int> values;
  static const std::string kAsk = "\n++addr\n";
  for (size_t at = 0; (at = sent.find("++addr ", at)) != std::string_view::npos; ++at) {
    const size_t end = sent.find('\n', at);
    if (end == std::string_view::npos || sent.compare(end, kAsk.size(), kAsk) != 0) continue;
    values.push_back(std::stoi(std::string(sent.substr(at + 7, end - at - 7))));
  }
  return values;
}

// "++addr N" and "++addr" for each of the `count` values from `from` on.
std::string MarkLinesOf(const std::vector<int>& values, size_t from, size_t count = 3) {
  std::string lines;
  for (size_t i = from; i < from + count && i < values.size(); ++i)
    lines += "++addr " + std::to_string(values[i]) + "\n++addr\n";
  return lines;
}

// What the start of a session sends an adapter, with the values it drew for its marks
// (five marks of three values): first the questions about its firmware (its address, its
// version as "++ver" and as "++ver real" answer it, its address twice); then its saving of
// its settings turned off, the first mark, the setting up, with its read time-out from the
// session's, and the questions about what it does, each between two marks. The
// open-source firmware (`saving_off` false) gets no "++savecfg", and a mark more: "++mode
// 1" between the first two, then the setting up with its "++idn" and its handshake lines
// turned off.
std::string StartLines(int read_timeout, const std::vector<int>& marks, bool saving_off = true) {
  const std::string settings = "++auto 0\n++eos 3\n++eot_char 4\n++eot_enable 0\n++read_tmo_ms " +
                               std::to_string(read_timeout) + "\n";
  const size_t q = saving_off ? 3 : 6;
  const std::string questions = MarkLinesOf(marks, q) + "++eot_enable\n" + MarkLinesOf(marks, q + 3) +
                                "++eot_char\n" + MarkLinesOf(marks, q + 6) + "++read_tmo_ms\n" +
                                MarkLinesOf(marks, q + 9);
  if (!saving_off) {
    return "++addr\n++ver\n++ver real\n++addr\n++addr\n" + MarkLinesOf(marks, 0) + "++mode 1\n" +
           MarkLinesOf(marks, 3) + settings + "++idn 0\n++flags 0\n" + questions;
  }
  return "++addr\n++ver\n++ver real\n++addr\n++addr\n++savecfg 0\n" + MarkLinesOf(marks, 0) + "++mode 1\n" +
         settings + questions;
}
// The start as it should be at the beginning of `sent`, with the marks' values found there.
std::string StartLines(int read_timeout, std::string_view sent, bool saving_off = true) {
  return StartLines(read_timeout, MarkValues(sent), saving_off);
}

// The clear, with its mark and the device's address again.
std::string ClearLines(std::string_view sent, int pad = 5) {
  return "++clr\n++addr\n" + MarkLinesOf(MarkValues(sent), 0) + "++addr " + std::to_string(pad) + "\n";
}

// What an adapter that knows its questions answers to `lines`: the address it was set to,
// and `enable`, `mark` and `read_timeout` to the three questions about what it does.
std::string AdapterAnswers(std::string_view lines, const std::string& enable, const std::string& mark,
                           const std::string& read_timeout) {
  std::string answers;
  std::string address = "0";
  for (size_t at = 0; at < lines.size();) {
    const size_t end = std::min(lines.find('\n', at), lines.size());
    const std::string_view line = lines.substr(at, end - at);
    at = end + 1;
    if (line.rfind("++addr ", 0) == 0) address = std::string(line.substr(7));
    else if (line == "++addr") answers += address + "\r\n";
    else if (line == "++eot_enable") answers += enable;
    else if (line == "++eot_char") answers += mark;
    else if (line == "++read_tmo_ms") answers += read_timeout;
    else if (line == "++ver") answers += kVersion;
  }
  return answers;
}

// A Manner with these and the rest as an adapter of no known firmware has them.
Manner MannerOf(std::chrono::milliseconds mark_after, std::string before, std::chrono::milliseconds gap,
                std::string version) {
  Manner m;
  m.mark_after = mark_after;
  m.before = std::move(before);
  m.gap = gap;
  m.version = std::move(version);
  return m;
}

// What a start sends first: the questions about the adapter's firmware.
constexpr std::string_view kFirmwareQuestions = "++addr\n++ver\n++ver real\n++addr\n++addr\n";

// Whether `sent` holds the whole start (its last mark asked back).
bool HoldsStart(std::string_view sent) {
  const size_t questions = sent.find("++read_tmo_ms\n");
  if (questions == std::string_view::npos) return false;
  size_t asks = 0;
  for (size_t at = questions; (at = sent.find("\n++addr\n", at)) != std::string_view::npos; ++at) ++asks;
  return asks == 3;
}

// What opening a device at `pad` sends first (the session's timeout being 300 ms), with the
// marks' values in `sent`.
std::string Init(std::string_view sent, int pad, int eot) {
  return StartLines(300, sent) + "++eoi " + std::to_string(eot) + "\n++addr " + std::to_string(pad) + "\n";
}

// The data line the adapter takes for `bytes` (none of them escaped here).
std::string DataLineOf(const std::string& bytes) { return bytes + "\n"; }

// A LAN adapter that only listens: the test accepts the controller's connection itself
// and reads what it sent.
class AdapterPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    uint16_t port = 0;
    listen_fd = testing_support::ListenOnLoopback(port);
    ASSERT_GE(listen_fd, 0);
    setenv("WAVORIN_GPIB", ("adapter-tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    gpib::SetTimeoutOverride(300ms);
  }
  void TearDown() override {
    gpib::SetTimeoutOverride(0ms);
    if (peer >= 0) ::close(peer);
    ::close(listen_fd);
  }
  // Opens the device and takes the adapter's side of its connection, answering the start
  // as an adapter that knows its questions does.
  int Open(int pad, int eot) {
    int ud = -1;
    std::thread open([&] { ud = gpib::ibdev(0, pad, 0, gpib::T10s, eot, 0); });
    peer = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    // The questions about the firmware are answered before the rest of the start comes.
    size_t answered = 0;
    while (!HoldsStart(started)) {
      const std::string more = Received(1);
      if (more.empty()) break;
      started += more;
      if (answered == 0 && started.size() >= kFirmwareQuestions.size()) {
        answered = kFirmwareQuestions.size();
        const std::string answers = AdapterAnswers(started.substr(0, answered), "", "", "");
        ::send(peer, answers.data(), answers.size(), MSG_NOSIGNAL);
      }
    }
    const std::string answers =
        AdapterAnswers(started.substr(std::min(answered, started.size())), "0\r\n", "4\r\n", "300\r\n");
    ::send(peer, answers.data(), answers.size(), MSG_NOSIGNAL);
    open.join();
    return ud;
  }
  // What the controller sent, once `want` bytes came or nothing more does for a while.
  std::string Received(size_t want) {
    std::string got;
    char buf[512];
    while (got.size() < want) {
      pollfd p{peer, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }
  int listen_fd = -1;
  int peer = -1;
  std::string started;  // what the start sent
};

TEST_F(AdapterPeer, OpeningSetsTheAdapterUpForTheDeviceWithEndAsAsked) {
  for (const int eot : {1, 0}) {
    const int ud = Open(9, eot);
    ASSERT_GE(ud, 0);
    const std::string expected = Init(started, 9, eot);
    EXPECT_EQ(started + Received(expected.size() - started.size()), expected) << "EOT " << eot;
    gpib::ibonl(ud, 0);
    ::close(peer);
    peer = -1;
    started.clear();
  }
}

TEST_F(AdapterPeer, EachWriteIsOneLineWithTheAdaptersOwnBytesEscaped) {
  const int ud = Open(5, 1);
  ASSERT_GE(ud, 0);
  ASSERT_EQ(started + Received(Init(started, 5, 1).size() - started.size()), Init(started, 5, 1));
  const std::string data("A\rB\nC\x1b" "D+E\x00" "F", 11);
  EXPECT_EQ(gpib::ibwrt(ud, data.data(), long(data.size())) & gpib::ERR, 0);
  EXPECT_EQ(gpib::ThreadIbcnt(), 11);
  const std::string line("A\x1b\rB\x1b\nC\x1b\x1b" "D\x1b+E\x00" "F\n", 16);
  EXPECT_EQ(Received(line.size()), line);
  gpib::ibeot(ud, 0);
  gpib::ibwrt(ud, "+", 1);
  gpib::ibeot(ud, 1);
  const std::string end_off_and_on = "++eoi 0\n\x1b+\n++eoi 1\n";
  EXPECT_EQ(Received(end_off_and_on.size()), end_off_and_on);
  gpib::ibonl(ud, 0);
}

// An adapter whose bytes come by the test's clock: a byte every `every` (0: a flood
// that never pauses), whatever it is asked. Each wait advances the clock instead of
// waiting, so the test takes no real time.
class TimedStream : public gpib::ByteStream {
 public:
  TimedStream(platform_time::FakeClock& clock, std::chrono::milliseconds every) : clock_(clock), every_(every) {}
  // The start's two parts are answered first.
  bool Send(std::string_view bytes) override {
    if (bytes.rfind("++addr\n", 0) == 0 || bytes.rfind("++savecfg 0\n", 0) == 0)
      start_ = AdapterAnswers(bytes, "0\r\n", "4\r\n", "1000\r\n");
    return true;
  }
  Got Receive(std::string& into, std::chrono::milliseconds wait) override {
    if (!start_.empty()) {
      into += std::exchange(start_, {});
      return Got::Bytes;
    }
    const std::chrono::milliseconds step = every_.count() > 0 ? every_ : 1ms;
    if (every_.count() > 0 && wait < step) {
      clock_.Advance(wait);
      return Got::Quiet;
    }
    clock_.Advance(step);
    into += 'x';
    return Got::Bytes;
  }

 private:
  platform_time::FakeClock& clock_;
  std::chrono::milliseconds every_;
  std::string start_;
};

// A device session over a TimedStream with a 1000 ms timeout.
std::unique_ptr<gpib::Device> TimedDevice(platform_time::FakeClock& clock, std::chrono::milliseconds every) {
  auto controller = gpib::MakeStreamAdapterController(
      [&clock, every](std::chrono::milliseconds) { return std::make_unique<TimedStream>(clock, every); });
  gpib::Outcome why;
  return controller->Open(5, 0, true, 1000ms, why);
}

// A reply that trickles in (a byte every 30 ms, the adapter's mark of END never among
// them) ends at the timeout, with TIMO and the bytes that came, however many more the
// count would take.
TEST(GpibAdapterDeadlines, AReadEndsAtItsTimeoutWhileBytesTrickleIn) {
  for (const size_t count : {size_t{50}, size_t{200}}) {
    SCOPED_TRACE(count);
    platform_time::FakeClock clock(platform_time::LocalTime{2026, 12, 14, 12, 0, 0, 0, 1});
    const platform_time::ScopedClock use(clock);
    const auto device = TimedDevice(clock, 30ms);
    ASSERT_TRUE(device);
    const auto start = clock.Monotonic();
    std::string data;
    bool end = true;
    const gpib::Outcome o = device->Read(count, data, end);
    EXPECT_EQ(o.status, gpib::ERR | gpib::TIMO);
    EXPECT_EQ(o.error, gpib::EABO);
    EXPECT_EQ(data, std::string(1000 / 30, 'x'));  // what came in the second
    EXPECT_FALSE(end);
    EXPECT_LE(clock.Monotonic() - start, 1000ms);
  }
}

// Bytes nobody asked for are dropped before a write, a read and a listener check; an
// adapter that never stops sending them holds each up no longer than the timeout.
TEST(GpibAdapterDeadlines, DroppingStaleBytesEndsAtTheTimeout) {
  platform_time::FakeClock clock(platform_time::LocalTime{2026, 12, 14, 12, 0, 0, 0, 1});
  const platform_time::ScopedClock use(clock);
  const auto device = TimedDevice(clock, 0ms);
  ASSERT_TRUE(device);
  std::string data;
  bool end = false;
  bool present = true;
  const std::function<gpib::Outcome()> calls[] = {
      [&] { return device->Write("FM9"); },
      [&] { return device->Read(10, data, end); },
      [&] { return device->Listener(5, present); },
  };
  for (const auto& call : calls) {
    const auto start = clock.Monotonic();
    const gpib::Outcome o = call();
    EXPECT_EQ(o.status, gpib::ERR | gpib::TIMO);
    EXPECT_LE(clock.Monotonic() - start, 1001ms);
  }
}


// A read times out (1000 ms) and its reply comes after the clear went out, before the
// adapter takes it: the clear drops everything up to the answers of the mark behind it,
// and the next query reads its own reply. When they come after the clear's own timeout
// the clear times out, and the next call waits for them first.
TEST(GpibAdapterDeadlines, ALateReplyBeforeTheClearsMarkIsDropped) {
  for (const auto late : {1200ms, 2500ms}) {
    SCOPED_TRACE(late.count());
    platform_time::FakeClock clock(platform_time::LocalTime{2026, 12, 14, 12, 0, 0, 0, 1});
    const platform_time::ScopedClock use(clock);
    std::string sent;
    auto controller = gpib::MakeStreamAdapterController(
        [&](std::chrono::milliseconds) { return std::make_unique<FinishingAdapter>(clock, late, sent); });
    gpib::Outcome why;
    const auto device = controller->Open(5, 0, true, 1000ms, why);
    ASSERT_TRUE(device);
    std::string data;
    bool end = false;
    ASSERT_TRUE(device->Write("OF0").ok());
    EXPECT_EQ(device->Read(100, data, end).status, gpib::ERR | gpib::TIMO);
    sent.clear();
    EXPECT_EQ(device->Clear().status, late < 2000ms ? 0 : gpib::ERR | gpib::TIMO);
    EXPECT_EQ(sent, ClearLines(sent));
    clock.Advance(100ms);
    ASSERT_TRUE(device->Write("OL0").ok());
    data.clear();
    EXPECT_TRUE(device->Read(100, data, end).ok());
    EXPECT_EQ(data, "answer to OL0\r\n");
  }
}

// An instrument that stalls inside a reply (a reading that takes time) is waited for up
// to the timeout (2000 ms), whether the read ends at the line feed ("++read 10") or at
// END (the adapter's mark after it, "++read eoi"); the reply comes whole and the next
// query reads its own. A byte of the mark's value inside a reply, with more after it, is
// data. A stall past the timeout is a timeout, with the bytes that came.
TEST(GpibAdapterDeadlines, AReplyThatPausesIsReadWhole) {
  const struct {
    const char* name;
    std::optional<uint8_t> eos;
    std::string line;  // the query; the reply is "answer to " and it
    size_t split_at;
    std::chrono::milliseconds pause;
    bool whole;
  } cases[] = {
      {"line feed, 200 ms", '\n', "OF0", 2, 200ms, true},
      {"line feed, 1500 ms", '\n', "OF0", 2, 1500ms, true},
      {"line feed, past the timeout", '\n', "OF0", 2, 2500ms, false},
      {"END, 200 ms", std::nullopt, "OF0", 2, 200ms, true},
      {"END, 1500 ms", std::nullopt, "OF0", 2, 1500ms, true},
      {"END, past the timeout", std::nullopt, "OF0", 2, 2500ms, false},
      {"END, the mark's byte in the data", std::nullopt, "A\x04" "B", 11, 20ms, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_time::FakeClock clock(platform_time::LocalTime{2026, 12, 14, 12, 0, 0, 0, 1});
    const platform_time::ScopedClock use(clock);
    std::string sent;
    auto controller = gpib::MakeStreamAdapterController([&](std::chrono::milliseconds) {
      return std::make_unique<FinishingAdapter>(clock, 0ms, sent, c.pause, c.split_at);
    });
    gpib::Outcome why;
    const auto device = controller->Open(5, 0, true, 2000ms, why);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->SetEos(c.eos).ok());
    sent.clear();
    ASSERT_TRUE(device->Write(c.line).ok());
    std::string data;
    bool end = false;
    const auto start = clock.Monotonic();
    const gpib::Outcome o = device->Read(100, data, end);
    const std::string reply = "answer to " + c.line + "\r\n";
    const std::string read = c.eos ? "++eot_enable 1\n++read 10\n" : "++eot_enable 1\n++read eoi\n";
    EXPECT_EQ(sent, DataLineOf(c.line) + read);
    if (!c.whole) {
      EXPECT_EQ(o.status, gpib::ERR | gpib::TIMO);
      EXPECT_EQ(data, reply.substr(0, c.split_at));
      EXPECT_LE(clock.Monotonic() - start, 2000ms);
      EXPECT_TRUE(device->Clear().ok());
    } else {
      EXPECT_TRUE(o.ok());
      EXPECT_EQ(data, reply);
      EXPECT_TRUE(end);
    }
    ASSERT_TRUE(device->Write("OL0").ok());
    data.clear();
    EXPECT_TRUE(device->Read(100, data, end).ok());
    EXPECT_EQ(data, "answer to OL0\r\n");
  }
}

// A session over a FinishingAdapter of `firmware` at address 5, END on, `timeout`.
struct FakeAdapterSession {
  FakeAdapterSession(Firmware firmware, std::map<std::string, std::string> replies = {},
                     std::chrono::milliseconds timeout = 2000ms, std::chrono::milliseconds pause = 0ms,
                     size_t split_at = 0, Manner manner = {})
      : controller(gpib::MakeStreamAdapterController([=, this](std::chrono::milliseconds) {
          return std::make_unique<FinishingAdapter>(clock, 0ms, sent, pause, split_at, firmware, replies, manner,
                                                    &memory);
        })) {
    gpib::Outcome why;
    device = controller->Open(5, 0, true, timeout, why);
  }
  // Writes `line` and reads up to `count` bytes of its reply.
  gpib::Outcome Query(const std::string& line, size_t count, std::string& data, bool& end) {
    data.clear();
    if (gpib::Outcome o = device->Write(line); !o.ok()) return o;
    return device->Read(count, data, end);
  }
  platform_time::FakeClock clock{platform_time::LocalTime{2026, 12, 14, 12, 0, 0, 0, 1}};
  platform_time::ScopedClock use{clock};
  std::string sent;
  AdapterMemory memory;
  std::unique_ptr<gpib::Controller> controller;
  std::unique_ptr<gpib::Device> device;
  bool eot_on = false;  // "++eot_enable 1" went out (the first read asks for the mark after END)
};

// Replies without a termination character (the status bytes, a binary block ending in a
// byte of the mark's value) read as sent from every kind of adapter: a byte is dropped as
// the mark only from one that answered that it sends one. Without the mark a read ends at
// its count, or at the timeout with what came (the block asked for with room to spare);
// never shorter with success. Text replies after them read their own, the mark of an
// adapter that sends it always included. The start is the same for all, and an adapter is
// never sent a setting it does not know after it, which it might answer with a line.
TEST(GpibAdapterFirmware, EveryAdapterReadsRepliesAsSent) {
  const std::string block("\x01\x02\x04\x0A\x04", 5);
  const std::map<std::string, std::string> replies = {
      {"OSB", std::string("\x04", 1)}, {"OEM", std::string("\x00\x00\x04", 3)}, {"SAF", block}};
  const struct {
    const char* name;
    Firmware firmware;
    bool marks;           // the adapter sends a mark after END
    const char* unknown;  // a setting it is never sent after the start ("": none)
  } cases[] = {
      {"knows them", Firmware::kKnowsThem, true, ""},
      {"ignores the mark's settings", Firmware::kIgnoresMarks, false, "++eot_enable"},
      {"sends the mark always", Firmware::kMarksAlways, true, "++eot_enable"},
      {"answers \"Unrecognized command\"", Firmware::kUnrecognized, false, "++eot_enable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAdapterSession a(c.firmware, replies);
    ASSERT_TRUE(a.device);
    EXPECT_EQ(a.sent, StartLines(2000, a.sent) + "++eoi 1\n++addr 5\n");
    const std::string start = StartLines(2000, a.sent);
    bool present = false;
    EXPECT_TRUE(a.device->Listener(5, present).ok());
    EXPECT_TRUE(present);
    std::string data;
    bool end = false;
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(a.device->SetEos(std::nullopt).ok());
      EXPECT_TRUE(a.Query("OSB", 1, data, end).ok());
      EXPECT_EQ(data, replies.at("OSB"));
      EXPECT_TRUE(a.Query("OEM", 3, data, end).ok());
      EXPECT_EQ(data, replies.at("OEM"));
      EXPECT_TRUE(a.Query("SAF", block.size(), data, end).ok());
      EXPECT_EQ(data, block);
      const gpib::Outcome o = a.Query("SAF", 100, data, end);
      EXPECT_EQ(o.status, c.marks ? 0 : gpib::ERR | gpib::TIMO);
      EXPECT_EQ(data, block);
      EXPECT_EQ(end, c.marks);
      if (!o.ok()) {
        ASSERT_TRUE(a.device->Clear().ok());
      }
      ASSERT_TRUE(a.device->SetEos('\n').ok());
      for (const std::string line : {"OF0", "OL0"}) {
        EXPECT_TRUE(a.Query(line, 100, data, end).ok());
        EXPECT_EQ(data, "answer to " + line + "\r\n");
      }
    }
    const std::string after_start = a.sent.substr(start.size());
    if (*c.unknown) {
      EXPECT_EQ(after_start.find(c.unknown), std::string::npos) << after_start;
    }
    if (c.firmware == Firmware::kUnrecognized) {
      EXPECT_EQ(after_start.find("++read_tmo_ms"), std::string::npos) << after_start;
    }
  }
}

// A binary reply holds the mark's byte just before the instrument pauses (200 ms): the
// adapter sends 0x05..0xFE twice and 0x04, then the other 699 bytes and its mark. The read
// ends at that byte, as it would at the mark; the next call brings the link back to a known
// point first (a clear, and the adapter's version twice), so the rest is never read as a
// later reply, and every later query reads its own.
TEST(GpibAdapterFirmware, AReplyEndingAtAByteTakenForTheMarkLeavesNothingBehind) {
  std::string image;
  for (int twice = 0; twice < 2; ++twice)
    for (int b = 0x05; b <= 0xFE; ++b) image += char(b);
  image += '\x04';
  image += std::string(699, '\x33');
  ASSERT_EQ(image.size(), 1200u);
  FakeAdapterSession a(Firmware::kKnowsThem, {{"SAF", image}}, 2000ms, 200ms, 501);
  ASSERT_TRUE(a.device);
  std::string data;
  bool end = false;
  EXPECT_TRUE(a.Query("SAF", 1200, data, end).ok());
  EXPECT_EQ(data, image.substr(0, 500));  // a whole block cannot be told from it
  ASSERT_TRUE(a.device->SetEos('\n').ok());
  a.sent.clear();
  for (const std::string line : {"OF0", "OL0", "OF0"}) {
    EXPECT_TRUE(a.Query(line, 100, data, end).ok());
    EXPECT_EQ(data, "answer to " + line + "\r\n");
  }
  EXPECT_EQ(a.sent.rfind(ClearLines(a.sent) + "OF0\n", 0), 0u) << a.sent;
  EXPECT_EQ(a.sent.find("++clr", 1), std::string::npos) << a.sent;
}

// The replies of the instrument's kinds: the status byte, the status and mask bytes and a
// setup image (each ending in a byte of the mark's value), a frequency and a level.
std::map<std::string, std::string> KindsOfReplies() {
  std::string image;
  for (int i = 0; i < 1200; ++i) image += char(i * 7 % 256);
  image.back() = '\x04';
  return {{"OSB", std::string("\x04", 1)},
          {"OES", std::string("\x00\x00\x04", 3)},
          {"SAF", image},
          {"OF0", "1000\r\n"},
          {"OL0", "-10.0\r\n"}};
}

// Reads each kind of reply, twice over, checking each value and that the binary reads
// ended with END. What goes out before each read is the adapter's mark switched on for the
// binary ones and off for the text ones (`switched`), or nothing.
void ReadEveryKind(FakeAdapterSession& a, bool switched, const std::string& text_read = "++read 10\n") {
  const std::map<std::string, std::string> replies = KindsOfReplies();
  std::string expected;
  std::string data;
  bool end = false;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(a.device->SetEos(std::nullopt).ok());
    for (const auto& [query, count] : {std::pair{"OSB", 1}, {"OES", 3}, {"SAF", 1200}}) {
      EXPECT_TRUE(a.Query(query, size_t(count), data, end).ok()) << query;
      EXPECT_EQ(data, replies.at(query)) << query;
      EXPECT_TRUE(end) << query;
      expected += query + std::string("\n");
      if (switched && !a.eot_on) {
        // Turned on once; to the open-source firmware, with room behind the read for the
        // mark that may have to follow it, after the answer that tells the data went out.
        expected += text_read == "++read eoi\n" ? "++eot_enable 1\n++addr\n" : "++eot_enable 1\n";
        a.eot_on = true;
      }
      expected += "++read eoi\n";
    }
    ASSERT_TRUE(a.device->SetEos('\n').ok());
    for (const std::string query : {"OF0", "OL0"}) {
      EXPECT_TRUE(a.Query(query, 100, data, end).ok()) << query;
      EXPECT_EQ(data, replies.at(query)) << query;
      // The mark after END tells that the reply ended.
      if (switched) {
        EXPECT_TRUE(end) << query;
      }
      expected += query + "\n" + text_read;
    }
  }
  EXPECT_EQ(a.sent, expected);
}

// The mark after END comes however late after the reply's last byte (a packet of its own),
// from an adapter that sends it when told and from one that sends it always: a read of the
// status byte, of the status and mask bytes or of a setup image has its count and its END
// at the mark, one that ends at the line feed takes the mark that follows it, and the mark
// never starts the next reply. No clear goes out.
TEST(GpibAdapterFirmware, TheMarkIsTakenHoweverLateItComes) {
  const struct {
    const char* name;
    Firmware firmware;
    std::chrono::milliseconds mark_after;
  } cases[] = {
      {"when told, 60 ms late", Firmware::kKnowsThem, 60ms},
      {"always, at once", Firmware::kMarksAlways, 0ms},
      {"always, 60 ms late", Firmware::kMarksAlways, 60ms},
      {"always, 200 ms late", Firmware::kMarksAlways, 200ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAdapterSession a(c.firmware, KindsOfReplies(), 2000ms, 0ms, 0, MannerOf(c.mark_after, "", 0ms, kVersion));
    ASSERT_TRUE(a.device);
    a.sent.clear();
    ReadEveryKind(a, c.firmware == Firmware::kKnowsThem);
  }
}

// What the adapter sends before the start's answers (what an earlier client left in it, a
// banner), line by line some milliseconds apart, is dropped; the start finds its own
// answers by its marks, and whatever the adapter answers "++ver" with, the session opens,
// reads every value right, and the clear after a reply that ended at a byte of the mark's
// value before its count (a block asked for with room to spare) finds its mark too.
TEST(GpibAdapterFirmware, TheStartAndTheClearFindTheirOwnAnswers) {
  const std::string earlier_start =
      AdapterAnswers(StartLines(300, std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), "0\r\n",
                     "4\r\n", "300\r\n");
  const struct {
    const char* name;
    Manner manner;
  } cases[] = {
      {"a reply", MannerOf(0ms, "1002\r\n", 1ms, kVersion)},
      {"part of a reply", MannerOf(0ms, "10", 10ms, kVersion)},
      {"binary bytes", MannerOf(0ms, std::string("\x00\x00\x04", 3), 1ms, kVersion)},
      {"an earlier clear's answers", MannerOf(0ms, std::string(kVersion) + kVersion, 10ms, kVersion)},
      {"an earlier client's start", MannerOf(0ms, earlier_start, 1ms, kVersion)},
      {"a banner", MannerOf(0ms, "LAN-GPIB bridge ready\r\n", 10ms, kVersion)},
      {"a two-line version", MannerOf(0ms, "", 1ms, "GPIB adapter\r\nversion 3.2\r\n")},
      {"a version of digits only", MannerOf(0ms, "", 10ms, "32\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAdapterSession a(Firmware::kKnowsThem, KindsOfReplies(), 2000ms, 0ms, 0, c.manner);
    ASSERT_TRUE(a.device);
    EXPECT_EQ(a.sent, StartLines(2000, a.sent) + "++eoi 1\n++addr 5\n");
    a.sent.clear();
    ReadEveryKind(a, true);
    // A block asked for with room to spare.
    ASSERT_TRUE(a.device->SetEos(std::nullopt).ok());
    std::string data;
    bool end = false;
    EXPECT_TRUE(a.Query("SAF", 64000, data, end).ok());
    EXPECT_EQ(data, KindsOfReplies().at("SAF"));
    ASSERT_TRUE(a.device->SetEos('\n').ok());
    a.sent.clear();
    EXPECT_TRUE(a.Query("OL0", 100, data, end).ok());
    EXPECT_EQ(data, "-10.0\r\n");
    EXPECT_EQ(a.sent, ClearLines(a.sent) + "OL0\n++read 10\n");
  }
}

// Each start and each clear draws its mark's values anew: addresses, the three of a mark
// all different.
TEST(GpibAdapterFirmware, EachMarkIsDrawnAnew) {
  std::vector<std::vector<int>> starts;
  for (int i = 0; i < 3; ++i) {
    FakeAdapterSession a(Firmware::kKnowsThem);
    ASSERT_TRUE(a.device);
    const std::vector<int> values = MarkValues(a.sent);
    ASSERT_EQ(values.size(), 15u);
    for (size_t v = 0; v < values.size(); ++v) {
      EXPECT_GE(values[v], 0);
      EXPECT_LE(values[v], 30);
      for (size_t before = v - v % 3; before < v; ++before) {
        EXPECT_NE(values[v], values[before]) << v;
      }
    }
    starts.push_back(values);
  }
  EXPECT_TRUE(starts[0] != starts[1] || starts[1] != starts[2]);
}

// The clear after a read that timed out, once the rest of its reply came: it goes out with
// its mark, and the next query reads its own reply. The first reply of the session `a`
// must stall past its timeout.
void ClearAfterATimeout(FakeAdapterSession& a, bool open_source = false) {
  std::string data;
  bool end = false;
  ASSERT_TRUE(a.device->SetEos('\n').ok());
  EXPECT_EQ(a.Query("OF0", 100, data, end).status, gpib::ERR | gpib::TIMO);
  a.eot_on = true;
  a.sent.clear();
  EXPECT_TRUE(a.device->Clear().ok());
  // To the open-source firmware, which may still be sending, the mark goes first, without
  // the question before it, and the clear once it came.
  EXPECT_EQ(a.sent, open_source ? MarkLinesOf(MarkValues(a.sent), 0) + "++addr 5\n++clr\n" : ClearLines(a.sent));
  EXPECT_TRUE(a.Query("OL0", 100, data, end).ok());
  EXPECT_EQ(data, "-10.0\r\n");
}

// An adapter of no known firmware that keeps its settings in a memory that bears only so
// many writes: the start turns its saving off before it sets anything. One that saves each
// setting while saving is on then saves nothing at all, one that saves when told saves
// once, at that line (the open-source firmware, told by its version, gets no such line);
// after it neither saves anything: not the start's settings and marks, not a clear's mark,
// not the 100 operations that read a frequency and then the status byte, as with the
// status check on.
TEST(GpibAdapterMemory, NothingIsSavedAfterTheStartTurnsTheSavingOff) {
  const struct {
    const char* name;
    Keeps keeps;
    std::vector<std::string> saved;
  } cases[] = {
      {"saves each setting", Keeps::kEachSetting, {}},
      {"saves when told", Keeps::kWhenTold, {"++savecfg 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Manner manner;
    manner.keeps = c.keeps;
    FakeAdapterSession a(Firmware::kKnowsThem, KindsOfReplies(), 2000ms, 2500ms, 2, manner);
    ASSERT_TRUE(a.device);
    EXPECT_EQ(a.sent, StartLines(2000, a.sent) + "++eoi 1\n++addr 5\n");
    EXPECT_EQ(a.memory.saved, c.saved);
    ClearAfterATimeout(a);
    EXPECT_EQ(a.memory.saved, c.saved);
    a.sent.clear();
    std::string data;
    bool end = false;
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(a.device->SetEos('\n').ok());
      EXPECT_TRUE(a.Query("OF0", 100, data, end).ok());
      EXPECT_EQ(data, "1000\r\n");
      ASSERT_TRUE(a.device->SetEos(std::nullopt).ok());
      EXPECT_TRUE(a.Query("OSB", 1, data, end).ok());
      EXPECT_EQ(data, std::string("\x04", 1));
    }
    std::string operations;
    for (int i = 0; i < 100; ++i) operations += "OF0\n++read 10\nOSB\n++read eoi\n";
    EXPECT_EQ(a.sent, operations);
    EXPECT_EQ(a.memory.saved, c.saved);
  }
}

// An adapter that refuses one address as a device's (0, its own as controller, or another
// its firmware keeps), answering "Invalid parameter" and keeping the address it had: 100
// sessions start, each with a clear after a read that timed out, and every value reads
// right, whichever of the marks' values is refused: the first of a mark, another, one of a
// start's marks, the clear's.
TEST(GpibAdapterRefusedAddress, EveryStartAndEveryClearFindTheirAnswers) {
  int clears_refused = 0;  // clears with the refused address among their mark's values
  for (const int refused : {0, 21, 13}) {
    SCOPED_TRACE(refused);
    int starts_refused = 0;  // starts with the refused address among their marks' values
    int firsts_refused = 0;  // marks whose first value is the refused address
    for (int i = 0; i < 100; ++i) {
      Manner manner;
      manner.refuses = refused;
      FakeAdapterSession a(Firmware::kKnowsThem, KindsOfReplies(), 2000ms, 2500ms, 2, manner);
      ASSERT_TRUE(a.device);
      const std::vector<int> start = MarkValues(a.sent);
      EXPECT_EQ(a.sent, StartLines(2000, start) + "++eoi 1\n++addr 5\n");
      ClearAfterATimeout(a);
      const std::vector<int> clear = MarkValues(a.sent);
      a.sent.clear();
      ReadEveryKind(a, true);
      if (::testing::Test::HasFailure()) FAIL() << "session " << i << ", start " << ::testing::PrintToString(start)
                                                << ", clear " << ::testing::PrintToString(clear);
      const auto held = [refused](const std::vector<int>& values) {
        return std::count(values.begin(), values.end(), refused);
      };
      EXPECT_EQ(a.memory.refusals, held(start) + held(clear));
      starts_refused += held(start) > 0;
      clears_refused += held(clear) > 0;
      for (const std::vector<int>* values : {&start, &clear}) {
        for (size_t v = 0; v < values->size(); v += 3) firsts_refused += (*values)[v] == refused;
      }
    }
    // Out of 100 starts of 5 marks, each mark holding 3 of the 31 addresses (and of the
    // 300 clears of all three rounds): none of these is as good as never 0.
    EXPECT_GT(starts_refused, 0);
    EXPECT_GT(firsts_refused, 0);
  }
  EXPECT_GT(clears_refused, 0);
}

// Adapters as their firmwares ship, each answering "++ver" in its own way, half of them
// holding part of an earlier reply: 100 sessions start on each, each with a clear after a
// read that timed out, and every value reads right. The open-source firmware gets nothing
// that saves and reads to the line feed with "++read eoi" (from 0.53.02 on "++read 10"
// would read the device at address 10); the commercial one has its saving turned off
// first and reads with "++read 10"; neither saves anything.
TEST(GpibAdapterShippedFirmware, EveryStartAndClearReadsEveryValueAndSavesNothing) {
  for (const gpib_testing::Shipped& f : gpib_testing::ShippedFirmwares()) {
    SCOPED_TRACE(f.name);
    for (int i = 0; i < 100; ++i) {
      Manner manner = f.manner;
      if (i % 2 == 1) manner.before = "1002\r\n10";
      FakeAdapterSession a(Firmware::kKnowsThem, KindsOfReplies(), 2000ms, 2500ms, 2, manner);
      ASSERT_TRUE(a.device);
      EXPECT_EQ(a.sent, StartLines(2000, a.sent, f.saving_off) + "++eoi 1\n++addr 5\n");
      ClearAfterATimeout(a, !f.saving_off);
      a.sent.clear();
      ReadEveryKind(a, true, f.text_read);
      EXPECT_EQ(a.memory.saved, std::vector<std::string>{});
      if (::testing::Test::HasFailure()) FAIL() << "session " << i;
    }
  }
}

// The adapter's data line for `bytes`, its own bytes escaped.
std::string EscapedLine(std::string_view bytes) {
  std::string line;
  for (const char c : bytes) {
    if (c == '\r' || c == '\n' || c == '\x1b' || c == '+') line += '\x1b';
    line += c;
  }
  return line + "\n";
}

// The open-source firmware on a board: bytes at 115200 baud, 80 ms clearing the bus after
// "++mode 1", an instrument taking 50 us a byte, a 63-byte ring meanwhile.
Manner OnABoard(Manner manner) {
  manner.byte_time = gpib_testing::kByteAt115200;
  manner.mode_busy = 80ms;
  manner.byte_busy = 50us;
  return manner;
}

// The open-source firmware's releases among the shipped ones.
std::vector<gpib_testing::Shipped> OpenSourceFirmwares() {
  std::vector<gpib_testing::Shipped> open_source;
  for (const gpib_testing::Shipped& f : gpib_testing::ShippedFirmwares()) {
    if (!f.saving_off) open_source.push_back(f);
  }
  return open_source;
}

// A 5,000-byte list and a 1,200-byte setup (every byte value, those the adapter takes for
// its own among them) written to the open-source firmware on a board: each reaches the
// instrument as one message with END, its bytes exact, in lines of 127 data bytes, each
// but the last without END and after the answer to "++addr" that tells the one before
// went out; nothing is lost in the ring, and the query after each reads its own reply. A
// write without END goes the same way and ends no message. The commercial adapter gets
// each as one line, as ever.
TEST(GpibAdapterOpenSource, ALongWriteArrivesAsOneMessage) {
  std::string list = "LST";
  for (int i = 0; list.size() < 5000; ++i) list += std::to_string(1000000 + i * 37) + ",";
  list.resize(5000);
  std::string setup;
  for (int i = 0; i < 1200; ++i) setup += char(i * 7 % 256);
  // The lines of a long write: after a line of data, no more than the ring holds (63
  // bytes, "++addr" among them) goes before the answer to "++addr".
  const auto pieces = [](std::string_view bytes, bool end) {
    std::string lines = end ? "++eoi 0\n" : "";
    for (size_t at = 0; at < bytes.size(); at += 127) {
      const bool last = at + 127 >= bytes.size();
      const std::string piece = (last && end ? "++eoi 1\n" : "") + EscapedLine(bytes.substr(at, 127));
      if (at > 0 && piece.size() + 7 > 63) lines += "++addr\n";
      lines += piece;
    }
    return lines;
  };
  std::vector<gpib_testing::Shipped> firmwares = OpenSourceFirmwares();
  firmwares.push_back(gpib_testing::ShippedFirmwares().front());
  for (const gpib_testing::Shipped& f : firmwares) {
    SCOPED_TRACE(f.name);
    FakeAdapterSession a(Firmware::kKnowsThem, {}, 2000ms, 0ms, 0, OnABoard(f.manner));
    ASSERT_TRUE(a.device);
    ASSERT_TRUE(a.device->SetEos('\n').ok());
    for (const std::string* bytes : {&list, &setup}) {
      SCOPED_TRACE(bytes->size());
      a.sent.clear();
      a.memory.messages.clear();
      EXPECT_TRUE(a.device->Write(*bytes).ok());
      EXPECT_EQ(a.sent, f.saving_off ? EscapedLine(*bytes) : pieces(*bytes, true));
      std::string data;
      bool end = false;
      EXPECT_TRUE(a.Query("OF0", 100, data, end).ok());
      EXPECT_EQ(data, "answer to OF0\r\n");
      ASSERT_EQ(a.memory.messages.size(), 2u);
      EXPECT_TRUE(a.memory.messages[0] == *bytes);
      EXPECT_EQ(a.memory.lost, 0u);
    }
    if (f.saving_off) continue;
    // Without END: the message goes on into the next write.
    ASSERT_TRUE(a.device->SetEnd(false).ok());
    a.sent.clear();
    a.memory.messages.clear();
    EXPECT_TRUE(a.device->Write(setup).ok());
    ASSERT_TRUE(a.device->SetEnd(true).ok());
    EXPECT_TRUE(a.device->Write("OK").ok());
    EXPECT_EQ(a.sent, pieces(setup, false) + "++eoi 1\nOK\n");
    std::string data;
    bool end = false;
    EXPECT_TRUE(a.Query("OF0", 100, data, end).ok());
    EXPECT_EQ(data, "answer to OF0\r\n");
    EXPECT_EQ(a.memory.messages, (std::vector<std::string>{setup + "OK", "OF0"}));
    EXPECT_EQ(a.memory.lost, 0u);
  }
}

// The open-source firmware on a board with its own USB, flow-controlled, with no time on a
// serial port: the answer to "++addr" after the first line of a long write comes sooner
// than a serial port at 115200 baud could have carried that line, so the rest goes
// without waiting, and the instrument gets one message all the same.
TEST(GpibAdapterOpenSource, ALinkWithoutASerialPortIsPacedOnce) {
  const gpib_testing::Shipped f = OpenSourceFirmwares().back();
  FakeAdapterSession a(Firmware::kKnowsThem, {}, 2000ms, 0ms, 0, f.manner);
  ASSERT_TRUE(a.device);
  std::string setup;
  for (int i = 0; i < 1200; ++i) setup += char(i * 7 % 256);
  for (int write = 0; write < 2; ++write) {
    a.sent.clear();
    a.memory.messages.clear();
    ASSERT_TRUE(a.device->Write(setup).ok());
    std::string expected = "++eoi 0\n";
    for (size_t at = 0; at < setup.size(); at += 127) {
      if (write == 0 && at == 127) expected += "++addr\n";
      if (at + 127 >= setup.size()) expected += "++eoi 1\n";
      expected += EscapedLine(std::string_view(setup).substr(at, 127));
    }
    EXPECT_EQ(a.sent, expected);
    bool present = false;
    EXPECT_TRUE(a.device->Listener(5, present).ok());
    EXPECT_TRUE(a.memory.messages == std::vector<std::string>{setup});
  }
}

// The open-source firmware on a board clears the bus for 80 ms after "++mode 1", its ring
// holding 63 bytes meanwhile: 20 sessions open on it, one after the other, each with
// nothing lost and every value right.
TEST(GpibAdapterOpenSource, OpensThroughABoardBusyAfterModeOne) {
  for (const gpib_testing::Shipped& f : OpenSourceFirmwares()) {
    SCOPED_TRACE(f.name);
    for (int i = 0; i < 20; ++i) {
      FakeAdapterSession a(Firmware::kKnowsThem, KindsOfReplies(), 2000ms, 0ms, 0, OnABoard(f.manner));
      ASSERT_TRUE(a.device) << "session " << i;
      EXPECT_EQ(a.sent, StartLines(2000, a.sent, false) + "++eoi 1\n++addr 5\n");
      a.sent.clear();
      ReadEveryKind(a, true, f.text_read);
      EXPECT_EQ(a.memory.lost, 0u);
      EXPECT_EQ(a.memory.saved, std::vector<std::string>{});
      if (::testing::Test::HasFailure()) FAIL() << "session " << i;
    }
  }
}

// Writes in a row to a slow instrument (500 us a byte), none read back: the bytes that may
// be on their way while the firmware puts a data line on the bus never outgrow its ring.
// Short ones go as they are until the next would, then after the answer to "++addr".
TEST(GpibAdapterOpenSource, WritesInARowArePacedToTheRing) {
  const gpib_testing::Shipped f = OpenSourceFirmwares().back();
  Manner slow = OnABoard(f.manner);
  slow.byte_busy = 500us;
  FakeAdapterSession a(Firmware::kKnowsThem, {}, 2000ms, 0ms, 0, slow);
  ASSERT_TRUE(a.device);
  a.sent.clear();
  const std::string command = "FR1000000000HZ";  // 15 bytes a line
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(a.device->Write(command).ok());
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += (i == 4 ? "++addr\n" : "") + command + "\n";
  EXPECT_EQ(a.sent, expected);
  bool present = false;
  EXPECT_TRUE(a.device->Listener(5, present).ok());
  EXPECT_EQ(a.memory.messages, std::vector<std::string>(8, command));
  EXPECT_EQ(a.memory.lost, 0u);
}

// The open-source firmware on a board whose bridge resets it when its port is opened,
// served on a pty at the firmware's speed: the board is in its boot loader for 1.2 s, then
// starts with what its user saved (its handshake flags: "AR488~RDY" first). The first
// session's start, asked again each second, reaches it within the open's 3 s, with
// nothing lost for the line's speed, and reads and writes right. The line is left with
// DTR up, so the next open finds the board as it was, at once.
TEST(GpibAdapterOverAPty, TheStartReachesABoardThatResetsWhenItsPortOpens) {
  gpib_testing::Shipped f = OpenSourceFirmwares().back();
  gpib_testing::PtyBoard board(f.manner, KindsOfReplies());
  ASSERT_FALSE(board.path().empty());
  const std::string setting = "adapter:" + board.path();
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    if (open > 0) std::this_thread::sleep_for(50ms);  // closed a while before the next open
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<gpib::Controller> controller = gpib::ControllerFromSetting(setting);
    ASSERT_TRUE(controller);
    gpib::Outcome why;
    const std::unique_ptr<gpib::Device> device = controller->Open(5, 0, true, 3000ms, why);
    ASSERT_TRUE(device);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(board.resets(), 1);
    if (open == 0) EXPECT_GE(took, 1200ms);
    else EXPECT_LT(took, 1000ms);
    ASSERT_TRUE(device->SetEos('\n').ok());
    std::string data;
    bool end = false;
    ASSERT_TRUE(device->Write("OF0").ok());
    EXPECT_TRUE(device->Read(100, data, end).ok());
    EXPECT_EQ(data, "1000\r\n");
    ASSERT_TRUE(device->SetEos(std::nullopt).ok());
    ASSERT_TRUE(device->Write("SAF").ok());
    EXPECT_TRUE(device->Read(1200, data, end).ok());
    EXPECT_TRUE(data == KindsOfReplies().at("SAF"));
    EXPECT_TRUE(end);
  }
  EXPECT_EQ(board.garbled(), 0u);
  EXPECT_EQ(board.memory().lost, 0u);
  EXPECT_EQ(board.memory().saved, std::vector<std::string>{});
}

// The first open after the port's opening reset the board, with the driver's 2 s (its
// serial poll within them), reaches the firmware behind each boot loader: the start stays
// quiet while a boot loader may listen (a byte would keep the Mega's in its programming
// mode, or start the old Nano boot loader's firmware in the middle of a question), then
// asks often, after line ends. The old Nano boot loader is done 1.455 s after the reset,
// or up to 1 % or so sooner or later; a user may have saved "++auto 1" (a line cut from a
// question would keep the firmware on the bus for its read time-out) with a 3 s read
// time-out. The two opens after it find the board as it was, at once. The instrument gets
// only the session's own commands, whole, nothing is lost, and the board's memory is
// never written.
TEST(GpibAdapterOverAPty, TheFirstOpenAfterAResetReachesTheFirmwareBehindEachBootLoader) {
  using gpib_testing::BootLoader;
  const struct {
    const char* name;
    BootLoader loader;
    std::chrono::milliseconds boot;
    bool saved_auto = false;
  } boards[] = {
      {"Optiboot (Uno)", BootLoader::kOptiboot, 0ms},
      {"the old Nano boot loader, done at 1.445 s", BootLoader::kOldNano, 1445ms},
      {"the old Nano boot loader, done at 1.455 s", BootLoader::kOldNano, 1455ms},
      {"the old Nano boot loader, done at 1.47 s", BootLoader::kOldNano, 1470ms},
      {"the old Nano boot loader, done at 1.445 s, \"++auto 1\" saved", BootLoader::kOldNano, 1445ms, true},
      {"the old Nano boot loader, done at 1.455 s, \"++auto 1\" saved", BootLoader::kOldNano, 1455ms, true},
      {"the old Nano boot loader, done at 1.47 s, \"++auto 1\" saved", BootLoader::kOldNano, 1470ms, true},
      {"stk500v2 (Mega)", BootLoader::kStk500v2, 0ms},
      {"a board whose firmware answers 1.5 s after the open", BootLoader::kDrops, 1500ms},
  };
  for (const auto& b : boards) {
    SCOPED_TRACE(b.name);
    Manner manner = OpenSourceFirmwares().back().manner;
    if (b.saved_auto) {
      manner.auto_read = true;
      manner.read_timeout = 3000;
    }
    gpib_testing::PtyBoard board(manner, KindsOfReplies(), b.boot, b.loader);
    ASSERT_FALSE(board.path().empty());
    for (int open = 0; open < 3; ++open) {
      SCOPED_TRACE(open);
      const auto start = std::chrono::steady_clock::now();
      const std::unique_ptr<gpib::Controller> controller = gpib::ControllerFromSetting("adapter:" + board.path());
      ASSERT_TRUE(controller);
      gpib::Outcome why;
      const std::unique_ptr<gpib::Device> device = controller->Open(5, 0, true, 2000ms, why);
      ASSERT_TRUE(device) << ::testing::PrintToString(board.sent());
      const auto left = 2000ms - std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start);
      ASSERT_GT(left.count(), 0);
      device->SetTimeout(left);
      uint8_t status = 0;
      ASSERT_TRUE(device->SerialPoll(status).ok());
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_LT(took, open == 0 ? 2000ms : 300ms);
      device->SetTimeout(2000ms);
      ASSERT_TRUE(device->SetEos('\n').ok());
      std::string data;
      bool end = false;
      ASSERT_TRUE(device->Write("OF0").ok());
      EXPECT_TRUE(device->Read(100, data, end).ok());
      EXPECT_EQ(data, "1000\r\n");
    }
    EXPECT_EQ(board.resets(), 1);
    EXPECT_EQ(board.garbled(), 0u);
    EXPECT_EQ(board.memory().lost, 0u);
    EXPECT_EQ(board.memory().messages, std::vector<std::string>(3, "OF0"));
    EXPECT_EQ(board.memory().saved, std::vector<std::string>{});
  }
}

// The open-source firmware reads nothing from its port while it reads a reply from the bus
// and prints it: a 1,200-byte setup read with a 50 ms timeout times out while it is still
// sending (about 104 ms at 115200 baud). The mark that finds the reply's end goes at once,
// the clear only once it came, so nothing overflows the ring; with the timeout back at 2 s
// the next call finds the mark, and each query after reads its own reply. A listener check
// at an address where nothing answers, which keeps the firmware on the bus for its read
// time-out, is caught up with the same way. The instrument gets whole commands only.
TEST(GpibAdapterOpenSource, ATimeoutWhileTheBoardIsStillSendingIsOverAtTheNextCall) {
  for (const gpib_testing::Shipped& f : OpenSourceFirmwares()) {
    SCOPED_TRACE(f.name);
    FakeAdapterSession a(Firmware::kKnowsThem, KindsOfReplies(), 2000ms, 0ms, 0, OnABoard(f.manner));
    ASSERT_TRUE(a.device);
    a.device->SetTimeout(50ms);
    std::string data;
    bool end = false;
    EXPECT_EQ(a.Query("SAF", 1200, data, end).status, gpib::ERR | gpib::TIMO);
    EXPECT_LT(data.size(), 1200u);
    a.device->Clear();  // within 50 ms or not: the next call takes it up
    a.device->SetTimeout(2000ms);
    ASSERT_TRUE(a.device->SetEos('\n').ok());
    for (const std::string query : {"OF0", "OL0", "OF0"}) {
      EXPECT_TRUE(a.Query(query, 100, data, end).ok()) << query;
      EXPECT_EQ(data, KindsOfReplies().at(query)) << query;
    }
    a.device->SetTimeout(50ms);
    bool present = true;
    EXPECT_TRUE(a.device->Listener(7, present).ok());
    EXPECT_FALSE(present);
    a.device->SetTimeout(2000ms);
    uint8_t status = 0;
    EXPECT_TRUE(a.device->SerialPoll(status).ok());
    EXPECT_EQ(status, 16);
    EXPECT_TRUE(a.Query("OL0", 100, data, end).ok());
    EXPECT_EQ(data, "-10.0\r\n");
    EXPECT_EQ(a.memory.lost, 0u);
    EXPECT_EQ(a.memory.messages, (std::vector<std::string>{"SAF", "OF0", "OL0", "OF0", "OL0"}));
  }
}

// A binary reply read up to its line feeds, through the open-source firmware on a board,
// which sends every reply to its END: the reads tell that it goes on (no END), the next
// read of the session takes on where the last stopped, and the next write drops the rest
// up to a mark, so the query after it reads its own reply, with END.
TEST(GpibAdapterOpenSource, TheRestOfAReplyReadUpToALineFeedIsDroppedAtTheNextWrite) {
  const std::string image = KindsOfReplies().at("SAF");
  const size_t first = image.find('\n');
  const size_t second = image.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos);
  FakeAdapterSession a(Firmware::kKnowsThem, KindsOfReplies(), 2000ms, 0ms, 0,
                       OnABoard(OpenSourceFirmwares().back().manner));
  ASSERT_TRUE(a.device);
  ASSERT_TRUE(a.device->SetEos('\n').ok());
  std::string data;
  bool end = true;
  EXPECT_TRUE(a.Query("SAF", 4000, data, end).ok());
  EXPECT_TRUE(data == image.substr(0, first + 1));
  EXPECT_FALSE(end);
  EXPECT_TRUE(a.device->Read(4000, data, end).ok());
  EXPECT_TRUE(data == image.substr(first + 1, second - first));
  EXPECT_FALSE(end);
  for (const std::string query : {"OF0", "OL0"}) {
    EXPECT_TRUE(a.Query(query, 4000, data, end).ok());
    EXPECT_EQ(data, KindsOfReplies().at(query));
    EXPECT_TRUE(end);
  }
  EXPECT_EQ(a.memory.lost, 0u);
  EXPECT_EQ(a.memory.messages, (std::vector<std::string>{"SAF", "OF0", "OL0"}));
}

// The LAN add-on drops what comes in the first 50 ms after the connection: the first
// questions are lost, asked again (their last three, which a busy firmware's ring still
// has room for beside them) 100 ms later, and the open takes little more than that.
TEST(GpibAdapterOpenSource, TheLanAddOnIsAskedAgainSoon) {
  Manner manner = OnABoard(OpenSourceFirmwares().back().manner);
  manner.drops_first = 50ms;
  FakeAdapterSession a(Firmware::kKnowsThem, {}, 2000ms, 0ms, 0, manner);
  ASSERT_TRUE(a.device);
  EXPECT_EQ(a.sent.rfind(std::string(kFirmwareQuestions) + "++ver real\n++addr\n++addr\n", 0), 0u);
  // The fake clock starts at 0 and moves only with the session's waits.
  EXPECT_LT(a.clock.Monotonic().time_since_epoch(), 400ms);
  EXPECT_EQ(a.memory.lost, 0u);
}

// A board that its port's opening reset (RaisedDtr), by the test's clock: nothing reaches
// its firmware before `starts`, and its boot loader swallows the first `cut` bytes of the
// first send after that, so that the firmware reads on from the middle of what came.
class ResetBoardStream : public gpib::ByteStream {
 public:
  ResetBoardStream(platform_time::FakeClock& clock, std::string& sent, AdapterMemory& memory, Manner manner,
                   std::chrono::milliseconds starts, size_t cut)
      : clock_(clock), sent_(sent), manner_(std::move(manner)), memory_(memory), starts_(clock.Monotonic() + starts),
        cut_(cut) {}
  bool Send(std::string_view bytes) override {
    if (clock_.Monotonic() < starts_) {
      sent_ += bytes;
      return true;
    }
    if (!firmware_) {
      firmware_ = std::make_unique<FinishingAdapter>(clock_, 0ms, sent_, 0ms, 0, Firmware::kKnowsThem,
                                                     std::map<std::string, std::string>{}, manner_, &memory_);
      const size_t cut = std::min(cut_, bytes.size());
      sent_ += bytes.substr(0, cut);
      bytes.remove_prefix(cut);
    }
    return firmware_->Send(bytes);
  }
  Got Receive(std::string& into, std::chrono::milliseconds wait) override {
    if (firmware_) return firmware_->Receive(into, wait);
    clock_.Advance(wait);
    return Got::Quiet;
  }
  bool RaisedDtr() const override { return true; }

 private:
  platform_time::FakeClock& clock_;
  std::string& sent_;
  Manner manner_;
  AdapterMemory& memory_;
  std::chrono::steady_clock::time_point starts_;
  size_t cut_;
  std::unique_ptr<FinishingAdapter> firmware_;
};

// After a reset the start reads the firmware's answers as a whole set. A firmware that a
// boot loader started in the middle of the first questions after the quiet (at "r real",
// which goes to the instrument as data) answers only the two addresses asked last, and
// the next questions begin with a third: such a set, where the line before two addresses
// is the address, decides nothing, and the whole set that follows shows the open-source
// firmware, which is sent nothing that saves. An adapter that answers at once (it did not
// reset) is taken as today: by its version, and for the commercial one where it answers
// none.
TEST(GpibAdapterFirmware, AResetBoardsCutAnswersDecideNothing) {
  // The line ends the start sends before its questions after the quiet, then the first
  // questions up to "r real".
  const size_t cut = 16 + std::string("++addr\n++ver\n++ve").size();
  Manner none = OnABoard(gpib_testing::ShippedFirmwares().front().manner);
  none.version = "";
  none.real_version = "";
  const struct {
    const char* name;
    Manner manner;
    std::chrono::milliseconds starts;
    size_t cut;
    bool open_source;
    std::vector<std::string> messages;
  } boards[] = {
      {"open-source, its first questions cut", OnABoard(OpenSourceFirmwares().back().manner), 1500ms, cut, true,
       {"r real"}},
      {"open-source, answering at once", OnABoard(OpenSourceFirmwares().back().manner), 0ms, 0, true, {}},
      {"commercial, answering at once", OnABoard(gpib_testing::ShippedFirmwares().front().manner), 0ms, 0, false, {}},
      {"no version, answering at once", none, 0ms, 0, false, {}},
  };
  for (const auto& b : boards) {
    SCOPED_TRACE(b.name);
    platform_time::FakeClock clock{platform_time::LocalTime{2026, 12, 14, 12, 0, 0, 0, 1}};
    platform_time::ScopedClock use{clock};
    std::string sent;
    AdapterMemory memory;
    auto controller = gpib::MakeStreamAdapterController([&](std::chrono::milliseconds) {
      return std::make_unique<ResetBoardStream>(clock, sent, memory, b.manner, b.starts, b.cut);
    });
    gpib::Outcome why;
    const std::unique_ptr<gpib::Device> device = controller->Open(5, 0, true, 2000ms, why);
    ASSERT_TRUE(device) << ::testing::PrintToString(sent);
    EXPECT_LT(clock.Monotonic().time_since_epoch(), 2000ms);
    // Only the open-source firmware has its answer to "*IDN?" turned off; only another gets
    // "++savecfg 0".
    EXPECT_EQ(sent.find("++savecfg") == std::string::npos, b.open_source) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent.find("++idn 0") != std::string::npos, b.open_source);
    EXPECT_EQ(memory.saved, std::vector<std::string>{});
    EXPECT_EQ(memory.messages, b.messages);
    uint8_t status = 0;
    EXPECT_TRUE(device->SerialPoll(status).ok());
  }
}

// The adapter's read time-out follows the session's, up to its largest (3000 ms): sent at
// the start, and before the next read or poll after the session's changes, only then.
TEST(GpibAdapterFirmware, TheAdaptersReadTimeoutFollowsTheSessions) {
  for (const Firmware firmware : {Firmware::kKnowsThem, Firmware::kUnrecognized}) {
    const bool knows = firmware == Firmware::kKnowsThem;
    SCOPED_TRACE(knows ? "knows it" : "does not know it");
    FakeAdapterSession a(firmware, {}, 1500ms);
    ASSERT_TRUE(a.device);
    EXPECT_EQ(a.sent.rfind(StartLines(1500, a.sent), 0), 0u);
    ASSERT_TRUE(a.device->SetEos('\n').ok());
    std::string data;
    bool end = false;
    bool present = false;
    const struct {
      std::chrono::milliseconds timeout;
      bool poll;            // a listener check, else a read
      std::string setting;  // what goes before it
    } steps[] = {{1500ms, false, ""},
                 {5000ms, false, "++read_tmo_ms 3000\n"},
                 {4000ms, true, ""},
                 {250ms, true, "++read_tmo_ms 250\n"},
                 {250ms, false, ""}};
    for (const auto& step : steps) {
      SCOPED_TRACE(step.timeout.count());
      a.device->SetTimeout(step.timeout);
      if (step.poll) {
        a.sent.clear();
        EXPECT_TRUE(a.device->Listener(5, present).ok());
        EXPECT_TRUE(present);
        EXPECT_EQ(a.sent, (knows ? step.setting : "") + "++spoll\n");
      } else {
        ASSERT_TRUE(a.device->Write("OF0").ok());
        a.sent.clear();
        EXPECT_TRUE(a.device->Read(100, data, end).ok());
        const bool first = step.timeout == 1500ms;
        EXPECT_EQ(a.sent, (knows ? (first ? "++eot_enable 1\n" : "") + step.setting : "") + "++read 10\n");
      }
    }
  }
}

// A peer that sends back whatever it gets answers none of the start's marks: the open
// fails. One that answered the start and sends back whatever it gets after it is no
// instrument: a line that is not a status byte answers no poll, so nothing listens at the
// address and the status byte is a timeout.
TEST_F(AdapterPeer, AnEchoAnswersNoPoll) {
  const auto echo = [this] {
    char buf[512];
    for (ssize_t n; (n = ::recv(peer, buf, sizeof buf, 0)) > 0;) ::send(peer, buf, size_t(n), MSG_NOSIGNAL);
  };
  std::thread from_the_start([&] {
    peer = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    echo();
  });
  EXPECT_LT(gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0), 0);
  ::shutdown(peer, SHUT_RDWR);
  from_the_start.join();
  ::close(peer);
  peer = -1;

  const int ud = Open(5, 1);
  ASSERT_GE(ud, 0);
  std::thread after_the_start(echo);
  short listen = 1;
  EXPECT_EQ(gpib::ibln(ud, 5, 0, &listen) & gpib::ERR, 0);
  EXPECT_EQ(listen, 0);
  char status = 0;
  EXPECT_EQ(gpib::ibrsp(ud, &status) & (gpib::ERR | gpib::TIMO), gpib::ERR | gpib::TIMO);
  gpib::ibonl(ud, 0);
  ::shutdown(peer, SHUT_RDWR);
  after_the_start.join();
}

// The adapter goes away between calls: sending to it fails with ERR at once (no time-out,
// and no SIGPIPE, which would end the test program), and so does every call after it.
TEST_F(AdapterPeer, ALostLinkIsAnError) {
  const int ud = Open(5, 1);
  ASSERT_GE(ud, 0);
  Received(Init(started, 5, 1).size() - started.size());
  ::close(peer);
  peer = -1;
  // A send may still be taken until the peer's reset is in; one after it fails.
  int status = 0;
  for (int i = 0; i < 100 && !(status & gpib::ERR); ++i) {
    if (i > 1) std::this_thread::sleep_for(10ms);
    status = gpib::ibeot(ud, i % 2);
  }
  EXPECT_EQ(status & (gpib::ERR | gpib::TIMO), gpib::ERR);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(gpib::ibwrt(ud, "FM9", 3) & (gpib::ERR | gpib::TIMO), gpib::ERR);
    EXPECT_EQ(gpib::ThreadIberr(), gpib::EDVR);
  }
  char buf[8];
  EXPECT_EQ(gpib::ibrd(ud, buf, 8) & (gpib::ERR | gpib::TIMO), gpib::ERR);
  short listen = 1;
  gpib::ibln(ud, 5, 0, &listen);
  EXPECT_EQ(listen, 0);
  EXPECT_EQ(gpib::ThreadIbsta() & gpib::ERR, gpib::ERR);
  EXPECT_EQ(gpib::ibonl(ud, 0) & gpib::ERR, 0);
}

TEST(GpibAdapterValues, AnAdapterThatCannotBeReachedOrNamedFailsTheOpen) {
  gpib::SetTimeoutOverride(300ms);
  for (const char* value : {"adapter-tcp:", "adapter-tcp:127.0.0.1:0", "adapter-tcp:127.0.0.1:70000",
                            "adapter-tcp:127.0.0.1:12x", "adapter:", "adapter:/nonexistent/ttyUSB0"}) {
    setenv("WAVORIN_GPIB", value, 1);
    EXPECT_LT(gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0), 0) << value;
    EXPECT_EQ(gpib::ThreadIbsta() & gpib::ERR, gpib::ERR) << value;
  }
  // Nothing listens on a port just given back.
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(s);
  setenv("WAVORIN_GPIB", ("adapter-tcp:127.0.0.1:" + std::to_string(ntohs(addr.sin_port))).c_str(), 1);
  EXPECT_LT(gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0), 0);
  gpib::SetTimeoutOverride(0ms);
}

// The emulator's adapter, reached over TCP and over its pty: the same instrument at
// address 5 either way.
class GpibAdapterEmulator : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    emulator.Start();
    std::string value;
    if (GetParam()) {
      value = "adapter:" + emulator.StartGpibAdapterPty();
    } else {
      value = "adapter-tcp:127.0.0.1:" + std::to_string(emulator.StartGpibAdapter());
    }
    setenv("WAVORIN_GPIB", value.c_str(), 1);
    setting = value;
    gpib::SetTimeoutOverride(2000ms);
  }
  void TearDown() override {
    gpib::SetTimeoutOverride(0ms);
    emulator.Stop();
  }
  tq482x::Emulator emulator;
  std::string setting;  // the controller's
};

// A download carries every byte the adapter treats specially; the instrument gets the
// block exactly, framed by its count, and the query after it ends at END.
TEST_P(GpibAdapterEmulator, BytesArriveUnescapedAndAReplyIsReadBack) {
  const int ud = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
  ASSERT_GE(ud, 0);
  const std::string block("\x00\x04\x0D\x0A\x1B\x2B\x00\x0A\x0D\x0D\x2B\x2B", 12);
  gpib::ibeot(ud, 0);
  gpib::ibwrt(ud, "FLW", 3);
  for (char c : block) gpib::ibwrt(ud, &c, 1);
  gpib::ibeot(ud, 1);
  gpib::ibwrt(ud, "oi", 2);
  char buf[50] = {};
  const int status = gpib::ibrd(ud, buf, 50);
  EXPECT_EQ(status & (gpib::ERR | gpib::END), gpib::END);
  const std::string identity = emulator.State().program.identity + "\r\n";
  EXPECT_EQ(std::string(buf, size_t(gpib::ThreadIbcnt())), identity);

  const std::vector<tq482x::TranscriptEntry> entries = emulator.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].bytes, "FLW" + block);
  EXPECT_FALSE(entries[0].end);
  EXPECT_EQ(entries[1].bytes, "oi");
  EXPECT_TRUE(entries[1].end);
  for (const tq482x::TranscriptEntry& e : entries) {
    EXPECT_EQ(e.front_end, "adapter");
    EXPECT_EQ(e.device, "gpib0,5");
  }
  EXPECT_EQ(emulator.State().program.waveforms[1], block);

  gpib::ibonl(ud, 0);

  // No reply is pending: the read times out (in a session opened with a short time-out).
  gpib::SetTimeoutOverride(150ms);
  const int again = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
  ASSERT_GE(again, 0);
  EXPECT_EQ(gpib::ibrd(again, buf, 50) & (gpib::ERR | gpib::TIMO), gpib::ERR | gpib::TIMO);
  EXPECT_EQ(gpib::ThreadIberr(), gpib::EABO);
  EXPECT_EQ(gpib::ThreadIbcnt(), 0);
  gpib::ibonl(again, 0);
}

// A reply longer than the count is handed out over several reads, END with its last part.
TEST_P(GpibAdapterEmulator, AReplyLongerThanTheCountComesInParts) {
  const int ud = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
  ASSERT_GE(ud, 0);
  gpib::ibwrt(ud, "oo", 2);
  char buf[4] = {};
  EXPECT_EQ(gpib::ibrd(ud, buf, 4) & (gpib::ERR | gpib::END), 0);
  EXPECT_EQ(std::string(buf, 4), "1,61");
  EXPECT_EQ(gpib::ibrd(ud, buf, 4) & (gpib::ERR | gpib::END), gpib::END);
  EXPECT_EQ(std::string(buf, size_t(gpib::ThreadIbcnt())), ",\r\n");
  gpib::ibonl(ud, 0);
}

TEST_P(GpibAdapterEmulator, ASerialPollIsAnsweredOnlyWhereTheInstrumentListens) {
  struct Case {
    int pad;
    short listen;
  };
  gpib::SetTimeoutOverride(200ms);
  for (const Case c : {Case{5, 1}, Case{7, 0}}) {
    const int ud = gpib::ibdev(0, c.pad, 0, gpib::T10s, 1, 0);
    ASSERT_GE(ud, 0);
    short listen = -1;
    EXPECT_EQ(gpib::ibln(ud, c.pad, 0, &listen) & gpib::ERR, 0);
    EXPECT_EQ(listen, c.listen) << "address " << c.pad;
    // Data at an address where nothing listens goes nowhere. The adapter handles one line
    // after the other, so once a poll at 5 is answered the data before it was taken.
    gpib::ibwrt(ud, "RST", 3);
    EXPECT_EQ(gpib::ibln(ud, 5, 0, &listen) & gpib::ERR, 0);
    EXPECT_EQ(listen, 1);
    gpib::ibonl(ud, 0);
  }
  EXPECT_EQ(emulator.Transcript(), std::vector<std::string>{"RST"});
}

// An instrument that stalls inside a reply for 200 ms or 1500 ms of the 2000 ms timeout:
// the read, which ends at END by the adapter's mark, gives the whole value, and the next
// query its own reply.
TEST_P(GpibAdapterEmulator, AReplyThatPausesIsReadWhole) {
  const int ud = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
  ASSERT_GE(ud, 0);
  const std::string identity = emulator.State().program.identity + "\r\n";
  for (const auto pause : {200ms, 1500ms}) {
    SCOPED_TRACE(pause.count());
    emulator.With([pause](tq482x::InstrumentState& s) {
      s.settings.frequencies[0] = 1e9;  // "OF0" answers "1000\r\n"
      s.faults.reply_delay = pause;
      s.faults.short_length = 2;
      return s.faults.split_reply.shots = 1;
    });
    char buf[50] = {};
    gpib::ibwrt(ud, "OF0", 3);
    EXPECT_EQ(gpib::ibrd(ud, buf, 50) & (gpib::ERR | gpib::END), gpib::END);
    EXPECT_EQ(std::string(buf, size_t(gpib::ThreadIbcnt())), "1000\r\n");
    gpib::ibwrt(ud, "oi", 2);
    EXPECT_EQ(gpib::ibrd(ud, buf, 50) & (gpib::ERR | gpib::END), gpib::END);
    EXPECT_EQ(std::string(buf, size_t(gpib::ThreadIbcnt())), identity);
  }
  gpib::ibonl(ud, 0);
}

// The status byte, the status and mask bytes and a setup image read in a row, each ending
// in a byte of the adapter's mark and each read with its count, then a text query read to
// its line feed, as the driver reads them: every read ends with its value, the binary ones
// at END, and no device clear reaches the instrument.
TEST_P(GpibAdapterEmulator, BinaryRepliesReadToTheirCountLeaveTheInstrumentUncleared) {
  std::string image;
  emulator.With([&image](tq482x::InstrumentState& s) {
    s.faults.forced_status = std::array<uint8_t, 3>{0x04, 0x00, 0x04};
    s.status.srq_masks = {0x00, 0x00, 0x04};
    s.settings.current_setup.back() = '\x04';
    image = s.settings.current_setup;
    s.settings.frequencies[0] = 1e9;  // "OF0" answers "1000\r\n"
    return 0;
  });
  const std::unique_ptr<gpib::Controller> controller = gpib::ControllerFromSetting(setting);
  ASSERT_TRUE(controller);
  gpib::Outcome why;
  const std::unique_ptr<gpib::Device> device = controller->Open(5, 0, true, 2000ms, why);
  ASSERT_TRUE(device);
  const struct {
    const char* query;
    std::string reply;
  } reads[] = {{"OSB", std::string("\x04", 1)},
               {"OES", std::string("\x04\x00\x04", 3)},
               {"OEM", std::string("\x00\x00\x04", 3)},
               {"SAF", image}};
  std::string data;
  bool end = false;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(device->SetEos(std::nullopt).ok());
    for (const auto& r : reads) {
      SCOPED_TRACE(r.query);
      ASSERT_TRUE(device->Write(r.query).ok());
      EXPECT_TRUE(device->Read(r.reply.size(), data, end).ok());
      EXPECT_EQ(data, r.reply);
      EXPECT_TRUE(end);
    }
    ASSERT_TRUE(device->SetEos('\n').ok());
    ASSERT_TRUE(device->Write("OF0").ok());
    EXPECT_TRUE(device->Read(50, data, end).ok());
    EXPECT_EQ(data, "1000\r\n");
  }
  EXPECT_EQ(emulator.State().events.device_clears, 0u);
}

// The emulator's adapter as the open-source firmware (its version): waveform blocks of
// 1,205 and 5,003 bytes (every byte value, those the adapter takes for its own among
// them), each written with END, reach the instrument as one message each, exact, and the
// reply after them is read as ever.
TEST_P(GpibAdapterEmulator, LongWritesToTheOpenSourceFirmwareArriveWhole) {
  emulator.SetGpibAdapterVersion("AR488 GPIB controller, ver. 0.53.04, 13/04/2025");
  const std::unique_ptr<gpib::Controller> controller = gpib::ControllerFromSetting(setting);
  ASSERT_TRUE(controller);
  gpib::Outcome why;
  const std::unique_ptr<gpib::Device> device = controller->Open(5, 0, true, 2000ms, why);
  ASSERT_TRUE(device);
  // "FLW", the last index, high byte first, and the points.
  const auto block = [](int points) {
    std::string bytes = "FLW";
    bytes += char((points - 1) / 256);
    bytes += char((points - 1) % 256);
    for (int i = 0; i < 2 * points; ++i) bytes += char(i * 7 % 256);
    return bytes;
  };
  const std::string setup = block(600);
  const std::string list = block(2499);
  for (const std::string* bytes : {&setup, &list}) {
    emulator.ClearTranscript();
    ASSERT_TRUE(device->Write(*bytes).ok());
    ASSERT_TRUE(device->Write("oi").ok());
    ASSERT_TRUE(device->SetEos('\n').ok());
    std::string data;
    bool end = false;
    EXPECT_TRUE(device->Read(100, data, end).ok());
    EXPECT_EQ(data, emulator.State().program.identity + "\r\n");
    const std::vector<tq482x::TranscriptEntry> entries = emulator.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].bytes == *bytes);
    EXPECT_TRUE(entries[0].end);
    EXPECT_TRUE(emulator.State().program.waveforms[1] == bytes->substr(3));
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, GpibAdapterEmulator, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pty" : "Tcp"; });

}  // namespace
