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

#include "platform/gpib/adapter_link.h"
#include "platform/gpib/adapter_stream.h"
#include "platform/gpib/backend.h"
#include "platform/gpib/gpib.h"

namespace gpib {
namespace {

using namespace adapter;

constexpr uint16_t kDefaultAdapterPort = 1234;
constexpr char kEsc = 0x1B;
// How long the mark after an end-of-string byte that carried END may take behind it, from
// an adapter that stops reading at that byte.
constexpr milliseconds kMarkLate{250};

// How a clear finds the end of what the adapter sent before it: a mark behind it, then the
// session's address again. Bytes from the host make the adapter give up a "++read" still
// waiting.
std::string ClearAndMark(const Mark& mark, const std::string& address) {
  return "++clr\n" + AfterWhatCameBefore(mark) + "++addr " + address + "\n";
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

class AdapterDevice : public Device {
 public:
  AdapterDevice(std::shared_ptr<AdapterLink> link, int pad, int sad, bool end, milliseconds timeout)
      : link_(std::move(link)),
        address_(sad == 0 ? std::to_string(pad) : std::to_string(pad) + " " + std::to_string(sad)),
        pad_(pad),
        end_(end),
        timeout_(timeout) {}

  // The firmware asked first; then controller mode, reading only when told, nothing
  // appended to the data or (until a read asks for it) to the replies, the adapter's read
  // time-out from the session's, and what the adapter does with them asked back; then END
  // as the session starts and the device's address. Whatever the adapter sends before the
  // answers the start finds is dropped. False when the adapter does not answer within the
  // timeout.
  bool Start() { return StartAdapter(*link_, timeout_) && Select(); }

  // To the open-source firmware a write longer than its parse buffer takes goes in lines
  // of kPieceBytes: each but the last without END ("++eoi 0"), the last with END as the
  // session has it, so that the instrument gets one message. The device stays addressed
  // between them.
  Outcome Write(std::string_view bytes) override {
    // A reply nobody read would be taken for the answer to what follows.
    link_->writer = nullptr;
    link_->unread.clear();
    if (Outcome o = CatchUp(false); !o.ok()) return o;
    if (!Select()) return Failed();
    if (link_->rest_in_device == this) {
      if (Outcome o = DropRestInDevice(); !o.ok()) return o;
    }
    if (!link_->settled) {
      if (Outcome o = DropStale(); !o.ok()) return o;
    }
    if (link_->firmware != Firmware::kOpenSource || bytes.size() <= kPieceBytes) {
      if (!Send(DataLine(bytes), Busy::kData)) return Failed();
    } else {
      // Lines a link that needs no pacing takes at once.
      std::string lines;
      for (size_t at = 0; at < bytes.size(); at += kPieceBytes) {
        const bool last = at + kPieceBytes >= bytes.size();
        const int eoi = last && end_ ? 1 : 0;
        if (link_->eoi != eoi) lines += "++eoi " + std::to_string(eoi) + "\n";
        lines += DataLine(bytes.substr(at, kPieceBytes));
        link_->eoi = eoi;
        if (!link_->flow_controlled || last) {
          if (!Send(lines, Busy::kData)) {
            link_->eoi = -1;  // perhaps not sent
            return Failed();
          }
          lines.clear();
        }
      }
    }
    link_->writer = this;
    return {};
  }

  // Ends at the end-of-string byte, at the count or at the timeout; without an
  // end-of-string byte at END (the adapter's mark after it), the count or the timeout. A
  // pause inside a reply ends nothing: the read goes on to its timeout, and then gives the
  // bytes that came with TIMO. A read of the session whose reply the last one took part
  // of goes on with that reply.
  Outcome Read(size_t count, std::string& data, bool& end) override {
    if (link_->lost) return Outcome::Error(EDVR);
    std::string& unread = link_->unread;
    const TimePoint deadline = Now() + timeout_;
    // Straight after this session's own write, the write's drain a moment ago stands.
    const bool drained = std::exchange(link_->writer, nullptr) == this;
    const bool goes_on = link_->reader == this && (!unread.empty() || link_->streaming);
    if (!goes_on) {
      if (Outcome o = CatchUp(false); !o.ok()) return o;
      const std::string read = eos_ && link_->firmware != Firmware::kOpenSource
                                   ? "++read " + std::to_string(*eos_) + "\n"
                                   : "++read eoi\n";
      if (!Select() || !SelectEot()) return Failed();
      if (!drained && !link_->settled) {
        if (Outcome o = DropStale(); !o.ok()) return o;
      }
      if (!SelectReadTimeout()) return Failed();
      link_->settled = false;
      if (!Send(read, Busy::kReads)) return Failed();
      link_->reader = this;
      link_->streaming = false;
      if (link_->rest_in_device == this) link_->rest_in_device = nullptr;
    }
    using Marks = AdapterLink::Marks;
    bool complete = false;  // the adapter's mark of END came, and nothing after it
    const size_t before = unread.size();
    Outcome outcome = eos_                              ? ReceiveToEos(count, deadline, complete)
                      : link_->marks == Marks::kNone ? ReceiveToCount(count, deadline)
                                                     : ReceiveToEnd(count, deadline, complete);
    if (outcome.status == (ERR | TIMO)) {
      link_->reading = true;
      // The open-source firmware sends the reply whenever it comes: this session's next
      // read takes it on.
      if (link_->firmware == Firmware::kOpenSource) link_->streaming = true;
    } else if (!outcome.ok()) {
      return outcome;
    }
    // The firmware sends the reply once it read everything before the read: with its END
    // nothing is left in its ring, else it is still busy with the reply.
    if (complete) {
      link_->Caught();
      if (link_->firmware == Firmware::kOpenSource) link_->reading = link_->streaming = false;
    } else if (link_->owed && (unread.size() > before || goes_on)) link_->owed = 0;
    const size_t eos = EosWithin(count);
    const size_t n = eos == std::string::npos ? std::min(count, unread.size()) : eos + 1;
    data.assign(unread, 0, n);
    unread.erase(0, n);
    end = unread.empty() && complete;
    // A reply that ends at the count may go on, and an adapter that sends its mark always
    // may still send it: what has come by the next command is dropped then. Without its
    // END, the open-source firmware is still sending the rest; another adapter has it
    // still in the instrument when the read stopped at its end-of-string byte.
    link_->settled = unread.empty() && !link_->unsure &&
                     (complete || (eos != std::string::npos && link_->marks == Marks::kNone));
    if (outcome.ok() && !complete && link_->marks != Marks::kNone) {
      if (link_->firmware == Firmware::kOpenSource) link_->streaming = true;
      else if (eos != std::string::npos && unread.empty()) link_->rest_in_device = this;
    }
    return outcome;
  }

  // The rest of a reply the last read took up to its end-of-string byte: the open-source
  // firmware's, still on its way, dropped up to a mark; the one another adapter left in
  // the instrument, read to its END and dropped. Nothing where the reply ended there.
  Outcome DropRestOfReply() override {
    if (link_->lost) return Outcome::Error(EDVR);
    if (link_->firmware == Firmware::kOpenSource) {
      if (link_->reader == this) link_->unread.clear();
      return CatchUp(false);
    }
    if (link_->rest_in_device != this) return {};
    if (!Select()) return Failed();
    return DropRestInDevice();
  }

  // A serial poll answered within the time out means a device listens there; only a status
  // byte answers one.
  Outcome Listener(int pad, bool& present) override {
    present = false;
    const std::string poll = pad == pad_ ? "++spoll" : "++spoll " + std::to_string(pad);
    if (Outcome o = CatchUp(false); !o.ok()) return o;
    if (!Select()) return Failed();
    if (Outcome o = DropStale(); !o.ok()) return o;
    std::string answer;
    const Outcome o = Ask(poll, answer);
    present = o.ok() && StatusByte(answer);
    return o.status == (ERR | TIMO) ? Outcome{} : o;
  }

  Outcome SetEnd(bool end) override {
    end_ = end;
    link_->eoi = -1;
    return Select() ? Outcome{} : Failed();
  }

  Outcome SetEos(std::optional<uint8_t> eos) override {
    eos_ = eos;
    return {};
  }

  void SetTimeout(milliseconds timeout) override { timeout_ = timeout; }

  // After a read that timed out, the reply may still come, whole or in part, before or
  // after the clear: the clear goes out with the mark behind it, and everything up to the
  // mark is dropped, within the timeout. A mark that has not come by then is waited for
  // by the next call. To the open-source firmware, which reads nothing while it still
  // sends, the mark goes first and the clear once it came.
  Outcome Clear() override {
    if (link_->firmware == Firmware::kOpenSource && (link_->Behind() || link_->marking)) return CatchUp(true);
    if (!Select()) return Failed();
    if ((link_->reading || link_->unsure) && !link_->marking) return ClearToMark();
    if (Outcome o = DropStale(); !o.ok()) return o;
    if (!Command("++clr")) return Failed();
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

  // Toward the open-source firmware, before anything else goes: what may still come from
  // it (a reply a read timed out on or took part of, a poll's late answer, the rest of a
  // reply cut at a byte taken for the mark) is dropped up to a mark that goes at once. The
  // firmware may still be busy sending it, and the mark is what its ring has room for
  // then; it goes without the question that would take up a line the reply left open, and
  // its first answer is found at the end of such a line. A clear (`clear`, or after a
  // reply cut that way) goes once the mark came, to this session's device. A mark owed
  // from before is waited for; a clear asked for meanwhile goes after it.
  Outcome CatchUp(bool clear) {
    if (link_->firmware != Firmware::kOpenSource || link_->lost) return {};
    AdapterLink& l = *link_;
    if (!l.Behind() && !l.marking) return {};
    if (!l.marking) {
      const Mark mark = NewMark();
      // Unsent, what may still come is still to be caught up with.
      if (!l.Send(MarkLines(mark), Busy::kNo, timeout_, true)) return Failed();
      l.clear_address = clear || l.unsure ? address_ : "";
      l.Awaiting(mark, NumberLine(l.address), true);
      l.reader = nullptr;
      l.streaming = l.polling = false;
      l.rest_in_device = nullptr;
      l.address.clear();  // the mark's last value, or one the adapter kept
    } else if (clear && l.clear_address.empty()) {
      l.clear_address = address_;
    }
    return l.AwaitMark(timeout_);
  }

  // The rest of a reply that a read to the end-of-string byte left in the instrument: read
  // to its END (the mark after it) and dropped, or the device cleared when it does not come
  // within the timeout.
  Outcome DropRestInDevice() {
    link_->rest_in_device = nullptr;
    const TimePoint deadline = Now() + timeout_;
    if (!SelectEot() || !SelectReadTimeout()) return Failed();
    link_->settled = false;
    if (!Send("++read eoi\n", Busy::kReads)) return Failed();
    link_->reader = nullptr;
    bool complete = false;
    std::string& unread = link_->unread;
    // The rest ends at the mark: a byte of its value with nothing after it is taken for
    // it, with no clear after (the adapter sends the rest it read as one).
    const bool unsure = link_->unsure;
    Outcome o = ReceiveToEnd(std::string::npos, deadline, complete);
    link_->unsure = unsure;
    unread.clear();
    if (o.status == (ERR | TIMO)) {
      link_->reading = true;
      return ClearToMark();
    }
    if (!o.ok()) return o;
    link_->settled = complete && !link_->unsure;
    return {};
  }

  // The clear with the mark behind it, everything up to the mark dropped (see Clear).
  Outcome ClearToMark() {
    link_->unread.clear();
    link_->writer = nullptr;
    link_->settled = false;
    const Mark mark = NewMark();
    if (!Send(ClearAndMark(mark, address_))) return Failed();
    link_->Awaiting(mark, NumberLine(address_), false);
    link_->address = address_;
    return link_->AwaitMark(timeout_);
  }

  bool Command(const std::string& line, Busy busy = Busy::kNo) {
    link_->writer = nullptr;
    return Send(line + "\n", busy);
  }

  bool Send(std::string_view bytes, Busy busy = Busy::kNo) { return link_->Send(bytes, busy, timeout_); }

  // A send that failed: ERR|TIMO where the adapter did not answer the question that paces
  // it, else the link is lost.
  Outcome Failed() {
    if (std::exchange(link_->paced_out, false) && !link_->lost) return Outcome::Timeout();
    return Lost();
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

  // The adapter's mark after END goes with every read: after a reply's end-of-string byte
  // it tells whether the reply ended there.
  bool SelectEot() {
    if (link_->marks != AdapterLink::Marks::kSwitched || link_->eot == 1) return true;
    if (!Command("++eot_enable 1")) return false;
    link_->eot = 1;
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
  // is reached; ERR|TIMO when the deadline comes first. The adapter sends its mark after
  // an end-of-string byte that carried END: the byte after it is waited for and taken when
  // it is the mark (`complete`), so that it never starts the next reply; another is the
  // reply going on. The open-source firmware, which reads every reply to its END, sends
  // that byte however late, and so does an adapter that sends its mark whatever it is
  // told: it is waited for up to the deadline. Another adapter stops reading at the
  // end-of-string byte and sends its mark where END came with it, soon (a LAN adapter may
  // send it in a packet of its own): nothing for kMarkLate is a reply that goes on.
  Outcome ReceiveToEos(size_t count, TimePoint deadline, bool& complete) {
    std::string& unread = link_->unread;
    while (unread.size() < count && EosWithin(count) == std::string::npos) {
      if (Outcome o = ReceiveMore(deadline); !o.ok()) return o;
    }
    const size_t eos = EosWithin(count);
    using Marks = AdapterLink::Marks;
    if (link_->marks == Marks::kNone || eos == std::string::npos) return {};
    const bool late = link_->marks == Marks::kAlways || link_->firmware == Firmware::kOpenSource;
    const TimePoint until = late ? deadline : std::min(deadline, Now() + kMarkLate);
    while (unread.size() == eos + 1) {
      const milliseconds left = Left(until);
      if (left.count() <= 0) return {};
      switch (link_->stream->Receive(unread, left)) {
        case ByteStream::Got::Lost: return Lost();
        case ByteStream::Got::Quiet: return {};
        case ByteStream::Got::Bytes: break;
      }
    }
    // The mark ends what the adapter sends: a byte of its value with more after it is the
    // reply's own.
    if (unread[eos + 1] == link_->mark && (unread.size() == eos + 2 || link_->firmware != Firmware::kOpenSource)) {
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

  // Receives until the reply's end by the adapter's mark after END, which it sends after
  // the byte that carried END and nothing after. A read that has its count has the whole
  // reply it can take: the mark, where it follows those bytes and nothing else has, is
  // waited for up to the deadline and taken (`complete`); another byte after them is the
  // reply going on. A reply shorter than the count ends at the mark: the last byte at hand,
  // with nothing after it for kEotConfirm. The adapter passes the reply's own bytes
  // unmarked, so that byte may be the reply's own before a pause: the link is then unsure
  // (see AdapterLink). The rest of a reply an earlier read left that fills the count with
  // such a byte last came before this read: it is taken as the shorter reply the same way.
  // ERR|TIMO when the deadline comes before the reply's end.
  Outcome ReceiveToEnd(size_t count, TimePoint deadline, bool& complete) {
    std::string& unread = link_->unread;
    const milliseconds confirm = std::min(kEotConfirm, timeout_);
    const bool left_over = unread.size() >= count;
    for (;;) {
      const size_t at_hand = unread.size();
      if (at_hand > count) {
        if (at_hand == count + 1 && unread.back() == link_->mark) {
          unread.pop_back();
          complete = true;
        }
        return {};
      }
      const bool marked = at_hand > 0 && unread.back() == link_->mark;
      const milliseconds left = Left(deadline);
      const milliseconds wait = marked && (at_hand < count || left_over) ? std::min(confirm, left) : left;
      const ByteStream::Got got =
          wait.count() > 0 ? link_->stream->Receive(unread, wait) : ByteStream::Got::Quiet;
      if (got == ByteStream::Got::Lost) return Lost();
      if (got == ByteStream::Got::Bytes) continue;
      // Quiet after a byte of the mark's value: END, the reply one byte shorter than what
      // came. With the count freshly at hand that is the likelier reading only once the
      // deadline passed without the mark after them.
      if (marked) {
        unread.pop_back();
        complete = true;
        link_->unsure = true;
        return {};
      }
      if (at_hand == count) return {};  // the count is reached, without END
      return Outcome::Timeout();
    }
  }

  // Sends a serial poll and takes its answer line; ERR|TIMO when none comes in time.
  Outcome Poll(const std::string& command, std::string& answer) {
    if (Outcome o = CatchUp(false); !o.ok()) return o;
    if (!Select()) return Failed();
    if (Outcome o = DropStale(); !o.ok()) return o;
    return Ask(command, answer);
  }

  // The poll itself, once the adapter is pointed here and nothing stale is left.
  Outcome Ask(const std::string& command, std::string& answer) {
    if (!SelectReadTimeout()) return Failed();
    link_->settled = false;
    if (!Command(command, Busy::kReads)) return Failed();
    const TimePoint deadline = Now() + timeout_;
    while (answer.find('\n') == std::string::npos) {
      const milliseconds left = Left(deadline);
      const ByteStream::Got got = left.count() > 0 ? link_->stream->Receive(answer, left) : ByteStream::Got::Quiet;
      if (got == ByteStream::Got::Lost) return Lost();
      if (got == ByteStream::Got::Quiet) {
        // The open-source firmware may still be polling, and answer late.
        if (link_->firmware == Firmware::kOpenSource) link_->polling = true;
        return Outcome::Timeout();
      }
    }
    link_->settled = answer.find('\n') + 1 == answer.size();
    link_->Caught();
    return {};
  }

  // Drops what arrived unasked and the part of a reply not read: an error when the link
  // is gone, a timeout when the adapter is still sending after the session's timeout.
  Outcome DropStale() {
    link_->unread.clear();
    if (link_->lost) return Outcome::Error(EDVR);
    if (link_->firmware == Firmware::kOpenSource) {
      if (Outcome o = CatchUp(false); !o.ok()) return o;
    } else if (link_->unsure && !link_->marking) {
      if (Outcome o = ClearToMark(); !o.ok()) return o;
    }
    if (Outcome o = link_->AwaitMark(timeout_); !o.ok()) return o;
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

  Outcome Lost() { return link_->Lost(); }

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
