// The "++" adapter controller: a GPIB controller that takes "++" commands and escaped
// data lines over a byte stream, reached by serial line or by TCP. Each device session
// opens its own stream and sets the adapter up for the device's address.
#include <algorithm>
#include <charconv>
#include <functional>
#include <string>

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
// After the first byte of a reply, this long without another ends it: the adapter sends
// what the instrument said at bus speed, and tells the host nothing about where it ended.
constexpr milliseconds kQuietGap{50};

constexpr char kEsc = 0x1B;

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

class AdapterDevice : public Device {
 public:
  AdapterDevice(std::unique_ptr<ByteStream> stream, int pad, milliseconds timeout)
      : stream_(std::move(stream)), pad_(pad), timeout_(timeout) {}

  // Controller mode, reading only when told, nothing appended to the data, and END as
  // the session starts; then the device's address.
  bool Start(bool end) {
    return Command("++mode 1") && Command("++auto 0") && Command("++eos 3") &&
           Command(end ? "++eoi 1" : "++eoi 0") && Command("++addr " + std::to_string(pad_));
  }

  Outcome Write(std::string_view bytes) override {
    // A reply nobody read would be taken for the answer to what follows.
    if (Outcome o = DropStale(); !o.ok()) return o;
    if (!stream_->Send(DataLine(bytes))) return Lost();
    return {};
  }

  // Ends at the timeout, also while bytes still trickle in: then with the bytes that came.
  Outcome Read(size_t count, std::string& data, bool& end) override {
    if (lost_) return Outcome::Error(EDVR);
    const TimePoint deadline = Now() + timeout_;
    Outcome outcome;
    if (unread_.empty()) {
      if (outcome = DropStale(); !outcome.ok()) return outcome;
      if (!stream_->Send("++read eoi\n")) return Lost();
      complete_ = false;
      switch (stream_->Receive(unread_, Left(deadline))) {
        case ByteStream::Got::Quiet: return Outcome::Timeout();
        case ByteStream::Got::Lost: return Lost();
        case ByteStream::Got::Bytes: break;
      }
    }
    // Up to the count, and one gap more when the bytes at hand would just fill it, so
    // that END tells whether the reply ended with them.
    const milliseconds gap = std::min(kQuietGap, timeout_);
    while (!complete_ && unread_.size() <= count) {
      const milliseconds wait = std::min(gap, Left(deadline));
      if (wait.count() <= 0) {
        if (unread_.size() < count) outcome = Outcome::Timeout();
        break;
      }
      const ByteStream::Got got = stream_->Receive(unread_, wait);
      if (got == ByteStream::Got::Lost) return Lost();
      // Quiet for a whole gap ends the reply; a wait the deadline cut short does not.
      complete_ = got == ByteStream::Got::Quiet && wait == gap;
    }
    const size_t n = std::min(count, unread_.size());
    data.assign(unread_, 0, n);
    unread_.erase(0, n);
    end = unread_.empty() && complete_;
    return outcome;
  }

  // A serial poll answered within the time out means a device listens there.
  Outcome Listener(int pad, bool& present) override {
    present = false;
    const std::string poll = pad == pad_ ? "++spoll" : "++spoll " + std::to_string(pad);
    if (Outcome o = DropStale(); !o.ok()) return o;
    if (!Command(poll)) return Lost();
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (answer.find('\n') == std::string::npos) {
      const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      const ByteStream::Got got = stream_->Receive(answer, left);
      if (got == ByteStream::Got::Lost) return Lost();
      if (got == ByteStream::Got::Quiet) return {};
    }
    present = true;
    return {};
  }

  Outcome SetEnd(bool end) override {
    if (!Command(end ? "++eoi 1" : "++eoi 0")) return Lost();
    return {};
  }

 private:
  bool Command(const std::string& line) { return !lost_ && stream_->Send(line + "\n"); }

  // Drops what arrived unasked and the part of a reply not read: an error when the link
  // is gone, a timeout when the adapter is still sending after the session's timeout.
  Outcome DropStale() {
    unread_.clear();
    if (lost_) return Outcome::Error(EDVR);
    const TimePoint deadline = Now() + timeout_;
    std::string stale;
    for (;;) {
      switch (stream_->Receive(stale, milliseconds(0))) {
        case ByteStream::Got::Quiet: return {};
        case ByteStream::Got::Lost: return Lost();
        case ByteStream::Got::Bytes: stale.clear(); break;
      }
      if (Now() >= deadline) return Outcome::Timeout();
    }
  }

  // What is left until `deadline`, never below 0 (a negative wait would have no limit).
  static milliseconds Left(TimePoint deadline) {
    return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(deadline - Now()));
  }

  Outcome Lost() {
    lost_ = true;
    return Outcome::Error(EDVR);
  }

  std::unique_ptr<ByteStream> stream_;
  int pad_;
  milliseconds timeout_;
  std::string unread_;     // bytes of the last reply not handed out yet
  bool complete_ = false;  // the last reply ended in a quiet gap, not at the count
  bool lost_ = false;      // once the link is gone every call fails
};

// Opens a stream per device session.
class AdapterController : public Controller {
 public:
  using Connect = AdapterConnect;
  explicit AdapterController(Connect connect) : connect_(std::move(connect)) {}

  std::unique_ptr<Device> Open(int pad, bool end, milliseconds timeout, Outcome& why) override {
    why = Outcome::Error(EDVR);
    std::unique_ptr<ByteStream> stream = connect_(timeout);
    if (!stream) return nullptr;
    auto device = std::make_unique<AdapterDevice>(std::move(stream), pad, timeout);
    if (!device->Start(end)) return nullptr;
    return device;
  }

 private:
  Connect connect_;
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
