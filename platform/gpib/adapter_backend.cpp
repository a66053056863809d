// The "++" adapter controller: a GPIB controller that takes "++" commands and escaped
// data lines over a byte stream, reached by serial line or by TCP. Each device session
// opens its own stream and sets the adapter up for the device's address.
#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpib/adapter_stream.h"
#include "platform/gpib/backend.h"
#include "platform/gpib/gpib.h"
#include "platform/time/clock.h"

namespace gpib {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// The time the read and drain deadlines are measured in (tests put in a clock of their own).
TimePoint Now() { return platform_time::CurrentClock().Monotonic(); }

constexpr uint16_t kDefaultAdapterPort = 1234;
// A read without an end-of-string byte has the adapter send this byte after the one that
// carried END ("++eot_char", "++eot_enable"), so that a pause inside a reply does not end
// it. The adapter does not escape its data, so a reply's own byte of that value is END only
// where the adapter sends nothing after it for kEotConfirm: a byte followed by more is data.
constexpr char kEot = 0x04;
constexpr milliseconds kEotConfirm{50};
// The adapter's own read time-out ("++read_tmo_ms"), which ends a "++read" that hears
// nothing from the instrument for that long, is set from the session's, up to its largest.
constexpr long long kLongestAdapterReadTimeout = 3000;

constexpr char kEsc = 0x1B;

// How a clear finds the end of what the adapter sent before it: the adapter's version,
// asked twice, answers the same line twice, which no late reply from the instrument ends
// with. Bytes from the host make the adapter give up a "++read" still waiting.
constexpr std::string_view kClearAndMark = "++clr\n++ver\n++ver\n";
// While looking for that mark, this much of what came before it is kept.
constexpr size_t kMarkTail = 1024;

// The session's start: the adapter set up, then asked back what it does with the mark
// after END and whether it has a read time-out of its own. Each answer stands between two
// of the adapter's version lines, so a question the adapter does not know (answered with a
// line of its own, or not at all) leaves its place empty or not a number, and no answer is
// taken for another's.
std::string StartLines(long long read_timeout) {
  return "++ver\n++mode 1\n++auto 0\n++eos 3\n++eot_char " + std::to_string(int(kEot)) +
         "\n++eot_enable 0\n++read_tmo_ms " + std::to_string(read_timeout) +
         "\n++ver\n++eot_enable\n++ver\n++eot_char\n++ver\n++read_tmo_ms\n++ver\n";
}
constexpr int kStartVersions = 5;  // the version lines among the start's answers
// The places of the answers between them (the first holds what the setting up answered).
enum StartAnswer { kSetUp, kEotEnable, kEotChar, kReadTimeout, kStartAnswers };

long long AdapterReadTimeout(milliseconds timeout) {
  return std::clamp<long long>(timeout.count(), 1, kLongestAdapterReadTimeout);
}

// A line's whole number (its line end and blanks aside), if that is all it holds.
std::optional<long long> NumberLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  long long value = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (line.empty() || ec != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return value;
}

// Whether `bytes` end in the same line twice, a line of text with a letter in it.
bool EndsInMark(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.back() != '\n') return false;
  const size_t before = bytes.rfind('\n', bytes.size() - 2);
  if (before == std::string_view::npos) return false;
  const std::string_view line = bytes.substr(before + 1);
  const std::string_view head = bytes.substr(0, before + 1);
  const bool text = std::all_of(line.begin(), line.end(),
                                [](char c) { return c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F); });
  const bool letter = std::any_of(line.begin(), line.end(),
                                  [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
  return text && letter && head.size() >= line.size() && head.substr(head.size() - line.size()) == line;
}

// One data line: the adapter would take an unescaped CR or LF as the line's end, ESC as
// an escape and a leading "++" as a command, so each of those bytes goes out escaped.
std::string DataLine(std::string_view bytes) {
  std::string line;
  line.reserve(bytes.size() + 1);
  for (char c : bytes) {
    if (c == '\r' || c == '\n' || c == kEsc || c == '+') line += kEsc;
    line += c;
  }
  line += '\n';
  return line;
}

// One adapter, shared by the device sessions opened through it: it talks to one address
// at a time, so it remembers what it was last told and whose reply it holds.
struct AdapterLink {
  explicit AdapterLink(std::unique_ptr<ByteStream> s) : stream(std::move(s)) {}
  std::unique_ptr<ByteStream> stream;
  std::string address;            // the "++addr" argument last sent
  int eoi = -1;                   // the "++eoi" value last sent
  int eot = -1;                   // the "++eot_enable" value last sent
  // What the adapter does with the mark after END, as it answered at the start: nothing
  // (it did not answer "++eot_enable" and "++eot_char" with numbers), sends it when told
  // to (it answered that it is off, as told), or always (on, though told otherwise).
  // `mark` is the byte it sends.
  enum class Marks { kNone, kSwitched, kAlways } marks = Marks::kNone;
  char mark = kEot;
  long long read_timeout = -1;    // the "++read_tmo_ms" value last sent (-1: the adapter has none)
  std::string unread;             // bytes of the last reply not handed out yet
  const void* reader = nullptr;   // the device session that reply belongs to
  const void* writer = nullptr;   // the session whose data line went out last, if nothing since
  // Every answer asked of the adapter was taken whole, so nothing can be on its way: a
  // reply that ended at its end-of-string byte, a poll's answer line.
  bool settled = false;
  bool lost = false;              // once the link is gone every call fails
  // A "++read" timed out: the adapter may still be waiting for the reply, and send it.
  bool reading = false;
  // A clear asked for the mark after it and the mark has not come yet: what comes before
  // it (the tail kept in `marking`) is dropped.
  bool marking = false;
  std::string marking_tail;
  // A reply ended at a byte taken for the mark: the byte may have been the reply's own, with
  // the rest still to come, so the next call first brings the link back to a known point.
  bool unsure = false;
};

class AdapterDevice : public Device {
 public:
  AdapterDevice(std::shared_ptr<AdapterLink> link, int pad, int sad, bool end, milliseconds timeout)
      : link_(std::move(link)),
        address_(sad == 0 ? std::to_string(pad) : std::to_string(pad) + " " + std::to_string(sad)),
        pad_(pad),
        end_(end),
        timeout_(timeout) {}

  // Controller mode, reading only when told, nothing appended to the data or (until a
  // read asks for it) to the replies, the adapter's read time-out from the session's, and
  // what the adapter does with them asked back; then END as the session starts and the
  // device's address. False when the adapter does not answer within the timeout.
  bool Start() {
    const long long read_timeout = AdapterReadTimeout(timeout_);
    if (link_->lost || !link_->stream->Send(StartLines(read_timeout))) return false;
    std::optional<long long> answers[kStartAnswers];
    if (!ReadStartAnswers(answers)) return false;
    const std::optional<long long> enabled = answers[kEotEnable];
    const std::optional<long long> mark = answers[kEotChar];
    if (mark && *mark >= 0 && *mark <= 255 && enabled && (*enabled == 0 || *enabled == 1)) {
      link_->marks = *enabled == 0 ? AdapterLink::Marks::kSwitched : AdapterLink::Marks::kAlways;
      link_->mark = char(*mark);
    }
    link_->eot = 0;
    link_->read_timeout = answers[kReadTimeout] ? *answers[kReadTimeout] : -1;
    link_->eoi = -1;
    link_->address.clear();
    return Select();
  }

  Outcome Write(std::string_view bytes) override {
    // A reply nobody read would be taken for the answer to what follows.
    link_->writer = nullptr;
    link_->unread.clear();
    if (!Select()) return Lost();
    if (!link_->settled) {
      if (Outcome o = DropStale(); !o.ok()) return o;
    }
    if (!link_->stream->Send(DataLine(bytes))) return Lost();
    link_->writer = this;
    return {};
  }

  // Ends at the end-of-string byte, at the count or at the timeout; without an
  // end-of-string byte at END (the adapter's mark after it), the count or the timeout. A
  // pause inside a reply ends nothing: the read goes on to its timeout, and then gives the
  // bytes that came with TIMO.
  Outcome Read(size_t count, std::string& data, bool& end) override {
    if (link_->lost) return Outcome::Error(EDVR);
    std::string& unread = link_->unread;
    const TimePoint deadline = Now() + timeout_;
    // Straight after this session's own write, the write's drain a moment ago stands.
    const bool drained = std::exchange(link_->writer, nullptr) == this;
    if (unread.empty() || link_->reader != this) {
      const std::string read = eos_ ? "++read " + std::to_string(*eos_) + "\n" : "++read eoi\n";
      if (!Select() || !SelectEot()) return Lost();
      if (!drained && !link_->settled) {
        if (Outcome o = DropStale(); !o.ok()) return o;
      }
      if (!SelectReadTimeout()) return Lost();
      link_->settled = false;
      if (!link_->stream->Send(read)) return Lost();
      link_->reader = this;
    }
    using Marks = AdapterLink::Marks;
    bool complete = false;  // the adapter's mark of END came, and nothing after it
    Outcome outcome = eos_                              ? ReceiveToEos(count, deadline, complete)
                      : link_->marks == Marks::kNone ? ReceiveToCount(count, deadline)
                                                     : ReceiveToEnd(count, deadline, complete);
    if (outcome.status == (ERR | TIMO)) link_->reading = true;
    else if (!outcome.ok()) return outcome;
    const size_t eos = EosWithin(count);
    if (complete && eos == std::string::npos) {
      unread.pop_back();
      // The byte taken for the mark may have been the reply's own, before a pause.
      link_->unsure = true;
    }
    const size_t n = eos == std::string::npos ? std::min(count, unread.size()) : eos + 1;
    data.assign(unread, 0, n);
    unread.erase(0, n);
    end = unread.empty() && complete;
    // Without an end-of-string byte, a reply that ends at the count may go on: what has come
    // after it by the next command is dropped then.
    link_->settled = unread.empty() && eos != std::string::npos;
    return outcome;
  }

  // A serial poll answered within the time out means a device listens there; only a status
  // byte answers one.
  Outcome Listener(int pad, bool& present) override {
    present = false;
    const std::string poll = pad == pad_ ? "++spoll" : "++spoll " + std::to_string(pad);
    if (!Select()) return Lost();
    if (Outcome o = DropStale(); !o.ok()) return o;
    std::string answer;
    const Outcome o = Ask(poll, answer);
    present = o.ok() && StatusByte(answer);
    return o.status == (ERR | TIMO) ? Outcome{} : o;
  }

  Outcome SetEnd(bool end) override {
    end_ = end;
    link_->eoi = -1;
    return Select() ? Outcome{} : Lost();
  }

  Outcome SetEos(std::optional<uint8_t> eos) override {
    eos_ = eos;
    return {};
  }

  void SetTimeout(milliseconds timeout) override { timeout_ = timeout; }

  // After a read that timed out, the reply may still come, whole or in part, before or
  // after the clear: the clear goes out with the mark behind it, and everything up to the
  // mark is dropped, within the timeout. A mark that has not come by then is waited for
  // by the next call.
  Outcome Clear() override {
    if (!Select()) return Lost();
    if ((link_->reading || link_->unsure) && !link_->marking) return ClearToMark();
    if (Outcome o = DropStale(); !o.ok()) return o;
    if (!Command("++clr")) return Lost();
    return {};
  }

  // A status byte that is not one (a line that is not a number from 0 to 255) is no answer,
  // as from a device that is not there.
  Outcome SerialPoll(uint8_t& status) override {
    std::string answer;
    const Outcome o = Poll("++spoll", answer);
    if (!o.ok()) return o;
    const std::optional<uint8_t> byte = StatusByte(answer);
    if (!byte) return Outcome::Timeout();
    status = *byte;
    return {};
  }

 private:
  // The adapter answers a poll with the byte in decimal, on a line of its own.
  static std::optional<uint8_t> StatusByte(std::string_view answer) {
    const std::optional<long long> value = NumberLine(answer);
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    return uint8_t(*value);
  }

  // Reads the start's answers up to its last version line (the first line it sends: the
  // stream is new), each between two of them; a place with anything but one number in it
  // is no answer.
  bool ReadStartAnswers(std::optional<long long> (&answers)[kStartAnswers]) {
    const TimePoint deadline = Now() + timeout_;
    std::string got;
    for (;;) {
      std::vector<std::string_view> lines;
      for (size_t at = 0, next; (next = got.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(std::string_view(got).substr(at, next + 1 - at));
      int versions = 0;
      std::vector<std::string_view> place;
      for (const std::string_view line : lines) {
        if (line == lines.front()) {
          if (versions > 0 && versions <= kStartAnswers)
            answers[versions - 1] = place.size() == 1 ? NumberLine(place.front()) : std::nullopt;
          place.clear();
          if (++versions == kStartVersions) return true;
        } else {
          place.push_back(line);
        }
      }
      const milliseconds left = Left(deadline);
      if (left.count() <= 0) return false;
      switch (link_->stream->Receive(got, left)) {
        case ByteStream::Got::Bytes: break;
        case ByteStream::Got::Quiet: return false;
        case ByteStream::Got::Lost: Lost(); return false;
      }
    }
  }

  // The clear with the mark behind it, everything up to the mark dropped (see Clear).
  Outcome ClearToMark() {
    link_->unread.clear();
    link_->writer = nullptr;
    link_->settled = false;
    if (!link_->stream->Send(kClearAndMark)) return Lost();
    link_->reading = false;
    link_->unsure = false;
    link_->marking = true;
    link_->marking_tail.clear();
    return AwaitMark();
  }

  bool Command(const std::string& line) {
    link_->writer = nullptr;
    return !link_->lost && link_->stream->Send(line + "\n");
  }

  // Points the adapter at this session's device and END setting, where another session
  // or nothing yet has told it otherwise.
  bool Select() {
    const int eoi = end_ ? 1 : 0;
    if (link_->eoi != eoi) {
      if (!Command("++eoi " + std::to_string(eoi))) return false;
      link_->eoi = eoi;
    }
    if (link_->address != address_) {
      if (!Command("++addr " + address_)) return false;
      link_->address = address_;
    }
    return true;
  }

  // Where the end-of-string byte stands among the first `count` unread bytes; npos when
  // it does not (or none is set).
  size_t EosWithin(size_t count) const {
    if (!eos_) return std::string::npos;
    const size_t at = link_->unread.find(char(*eos_));
    return at < count ? at : std::string::npos;
  }

  // The adapter's mark after END goes with reads that have no end-of-string byte, and
  // only with those: after a reply that ends at its end-of-string byte it would be a byte
  // of nobody's reply.
  bool SelectEot() {
    if (link_->marks != AdapterLink::Marks::kSwitched) return true;
    const int eot = eos_ ? 0 : 1;
    if (link_->eot == eot) return true;
    if (!Command("++eot_enable " + std::to_string(eot))) return false;
    link_->eot = eot;
    return true;
  }

  // The adapter's read time-out follows the session's, where the adapter has one.
  bool SelectReadTimeout() {
    if (link_->read_timeout < 0) return true;
    const long long ms = AdapterReadTimeout(timeout_);
    if (link_->read_timeout == ms) return true;
    if (!Command("++read_tmo_ms " + std::to_string(ms))) return false;
    link_->read_timeout = ms;
    return true;
  }

  // Receives until the end-of-string byte is among the first `count` bytes or the count
  // is reached; ERR|TIMO when the deadline comes first. An adapter that sends its mark
  // whatever it is told sends it after an end-of-string byte that carried END, at once
  // (the adapter reads nothing past that byte): it is taken with the byte, and `complete`.
  Outcome ReceiveToEos(size_t count, TimePoint deadline, bool& complete) {
    std::string& unread = link_->unread;
    while (unread.size() < count && EosWithin(count) == std::string::npos) {
      if (Outcome o = ReceiveMore(deadline); !o.ok()) return o;
    }
    const size_t eos = EosWithin(count);
    if (link_->marks != AdapterLink::Marks::kAlways || eos == std::string::npos) return {};
    if (unread.size() == eos + 1) {
      const milliseconds wait = std::min({kEotConfirm, timeout_, Left(deadline)});
      if (wait.count() > 0 && link_->stream->Receive(unread, wait) == ByteStream::Got::Lost) return Lost();
    }
    if (unread.size() > eos + 1 && unread[eos + 1] == link_->mark) {
      unread.erase(eos + 1, 1);
      complete = true;
    }
    return {};
  }

  // Without the mark: until `count` bytes came; ERR|TIMO when the deadline comes first.
  Outcome ReceiveToCount(size_t count, TimePoint deadline) {
    while (link_->unread.size() < count) {
      if (Outcome o = ReceiveMore(deadline); !o.ok()) return o;
    }
    return {};
  }

  // What comes before the deadline; ERR|TIMO when nothing does.
  Outcome ReceiveMore(TimePoint deadline) {
    const milliseconds left = Left(deadline);
    if (left.count() <= 0) return Outcome::Timeout();
    switch (link_->stream->Receive(link_->unread, left)) {
      case ByteStream::Got::Lost: return Lost();
      case ByteStream::Got::Quiet: return Outcome::Timeout();
      case ByteStream::Got::Bytes: break;
    }
    return {};
  }

  // Receives until the adapter's mark after END (the last byte at hand, with nothing after
  // it for kEotConfirm) follows at most `count` bytes, or more than `count` bytes are at
  // hand; with exactly `count`, the mark is waited for as long only, so that END tells
  // whether the reply ended with them. ERR|TIMO when the deadline comes first.
  Outcome ReceiveToEnd(size_t count, TimePoint deadline, bool& complete) {
    std::string& unread = link_->unread;
    const milliseconds confirm = std::min(kEotConfirm, timeout_);
    for (;;) {
      const size_t at_hand = unread.size();
      const bool marked = at_hand > 0 && unread.back() == link_->mark && at_hand - 1 <= count;
      if (at_hand > count && !marked) return {};
      const milliseconds left = Left(deadline);
      const milliseconds wait = marked || at_hand == count ? std::min(confirm, left) : left;
      const ByteStream::Got got =
          wait.count() > 0 ? link_->stream->Receive(unread, wait) : ByteStream::Got::Quiet;
      if (got == ByteStream::Got::Lost) return Lost();
      if (got == ByteStream::Got::Bytes) continue;
      // Quiet after the mark: END. A deadline that cut the wait short leaves the mark the
      // likelier reading too.
      if (marked) {
        complete = true;
        return {};
      }
      if (at_hand == count) return {};  // the count is reached, END or not
      return Outcome::Timeout();
    }
  }

  // Sends a serial poll and takes its answer line; ERR|TIMO when none comes in time.
  Outcome Poll(const std::string& command, std::string& answer) {
    if (!Select()) return Lost();
    if (Outcome o = DropStale(); !o.ok()) return o;
    return Ask(command, answer);
  }

  // The poll itself, once the adapter is pointed here and nothing stale is left.
  Outcome Ask(const std::string& command, std::string& answer) {
    if (!SelectReadTimeout()) return Lost();
    link_->settled = false;
    if (!Command(command)) return Lost();
    const TimePoint deadline = Now() + timeout_;
    while (answer.find('\n') == std::string::npos) {
      const milliseconds left = Left(deadline);
      if (left.count() <= 0) return Outcome::Timeout();
      const ByteStream::Got got = link_->stream->Receive(answer, left);
      if (got == ByteStream::Got::Lost) return Lost();
      if (got == ByteStream::Got::Quiet) return Outcome::Timeout();
    }
    link_->settled = answer.find('\n') + 1 == answer.size();
    return {};
  }

  // Drops what arrived unasked and the part of a reply not read: an error when the link
  // is gone, a timeout when the adapter is still sending after the session's timeout.
  Outcome DropStale() {
    link_->unread.clear();
    if (link_->lost) return Outcome::Error(EDVR);
    if (link_->unsure && !link_->marking) {
      if (Outcome o = ClearToMark(); !o.ok()) return o;
    }
    if (Outcome o = AwaitMark(); !o.ok()) return o;
    const TimePoint deadline = Now() + timeout_;
    std::string stale;
    for (;;) {
      switch (link_->stream->Receive(stale, milliseconds(0))) {
        case ByteStream::Got::Quiet: return {};
        case ByteStream::Got::Lost: return Lost();
        case ByteStream::Got::Bytes: stale.clear(); break;
      }
      if (Now() >= deadline) return Outcome::Timeout();
    }
  }

  // Drops what comes until the mark a clear asked for, if one is owed: a timeout when it
  // has not come within the session's timeout.
  Outcome AwaitMark() {
    if (!link_->marking) return {};
    std::string& tail = link_->marking_tail;
    const TimePoint deadline = Now() + timeout_;
    while (!EndsInMark(tail)) {
      const milliseconds left = Left(deadline);
      if (left.count() <= 0) return Outcome::Timeout();
      switch (link_->stream->Receive(tail, left)) {
        case ByteStream::Got::Quiet: return Outcome::Timeout();
        case ByteStream::Got::Lost: return Lost();
        case ByteStream::Got::Bytes: break;
      }
      if (tail.size() > 2 * kMarkTail) tail.erase(0, tail.size() - kMarkTail);
    }
    link_->marking = false;
    tail.clear();
    return {};
  }

  // What is left until `deadline`, never below 0 (a negative wait would have no limit).
  static milliseconds Left(TimePoint deadline) {
    return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(deadline - Now()));
  }

  Outcome Lost() {
    link_->lost = true;
    return Outcome::Error(EDVR);
  }

  std::shared_ptr<AdapterLink> link_;
  std::string address_;  // "++addr" argument: the primary address, and the secondary one
  int pad_;
  bool end_;
  std::optional<uint8_t> eos_;
  milliseconds timeout_;
};

// Opens the stream when the first device session opens, and again after it was lost.
class AdapterController : public Controller {
 public:
  using Connect = AdapterConnect;
  explicit AdapterController(Connect connect) : connect_(std::move(connect)) {}

  std::unique_ptr<Device> Open(int pad, int sad, bool end, milliseconds timeout, Outcome& why) override {
    why = Outcome::Error(EDVR);
    const bool fresh = !link_ || link_->lost;
    if (fresh) {
      std::unique_ptr<ByteStream> stream = connect_(timeout);
      if (!stream) return nullptr;
      link_ = std::make_shared<AdapterLink>(std::move(stream));
    }
    auto device = std::make_unique<AdapterDevice>(link_, pad, sad, end, timeout);
    if (fresh && !device->Start()) {
      link_.reset();  // the next open starts on a stream of its own
      return nullptr;
    }
    return device;
  }

 private:
  Connect connect_;
  std::shared_ptr<AdapterLink> link_;
};

}  // namespace

std::unique_ptr<Controller> MakeStreamAdapterController(AdapterConnect connect) {
  return std::make_unique<AdapterController>(std::move(connect));
}

std::unique_ptr<Controller> MakeAdapterController(std::string_view device) {
  if (device.empty()) return nullptr;
  return std::make_unique<AdapterController>(
      [path = std::string(device)](milliseconds) { return OpenLineStream(path); });
}

std::unique_ptr<Controller> MakeAdapterTcpController(std::string_view value) {
  std::string_view host = value;
  uint16_t port = kDefaultAdapterPort;
  // HOST:PORT; a host with more than one colon is an IPv6 address without a port.
  const size_t colon = value.find(':');
  if (colon != std::string_view::npos && value.find(':', colon + 1) == std::string_view::npos) {
    host = value.substr(0, colon);
    const std::string_view digits = value.substr(colon + 1);
    unsigned number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size() || number == 0 || number > 65535)
      return nullptr;
    port = uint16_t(number);
  }
  if (host.empty()) return nullptr;
  return std::make_unique<AdapterController>(
      [host = std::string(host), port](milliseconds timeout) { return ConnectTcpStream(host, port, timeout); });
}

}  // namespace gpib
