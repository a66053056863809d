// The "++" adapter controller: a GPIB controller that takes "++" commands and escaped
// data lines over a byte stream, reached by serial line or by TCP. Each device session
// opens its own stream and sets the adapter up for the device's address.
#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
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

// How the session finds its own answers among what the adapter sends: a mark, the adapter's
// address set to each of a few values in turn and asked back ("++addr" without an argument
// answers it), so that its answers are those numbers, one a line, in that order. The values
// are drawn anew for each mark, so neither a reply the instrument sent before, nor what an
// earlier client left in the adapter, nor another session's start or clear ends in them.
// They all differ, so an answer of one line just before a mark is never taken for its
// first. An adapter may refuse an address as a device's (its own as controller, 0 on some):
// it answers that setting with a line of its own, not a number, and keeps the address it
// had, which it then answers when asked. A refused value stands among the mark's answers
// as that line and the address before it: the value before in the mark, or for the first
// the address the adapter had (the device's, or the last of the mark before). A mark holds
// each address once, so one refused address leaves the others answered as drawn.
constexpr int kMarkValues = 3;
using Mark = std::array<int, kMarkValues>;

Mark NewMark() {
  static std::mutex mutex;
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> address(0, 30);
  std::lock_guard lock(mutex);
  Mark mark{};
  for (auto drawn = mark.begin(); drawn != mark.end(); ++drawn) {
    do *drawn = address(random);
    while (std::find(mark.begin(), drawn, *drawn) != drawn);
  }
  return mark;
}

std::string MarkLines(const Mark& mark) {
  std::string lines;
  for (const int value : mark) lines += "++addr " + std::to_string(value) + "\n++addr\n";
  return lines;
}

// The adapter's address asked first: its answer takes up whatever came before it without a
// line end (part of a reply, binary bytes), so that the mark's answers stand on lines of
// their own.
std::string AfterWhatCameBefore(const Mark& mark) { return "++addr\n" + MarkLines(mark); }

// How a clear finds the end of what the adapter sent before it: a mark behind it, then the
// session's address again. Bytes from the host make the adapter give up a "++read" still
// waiting.
std::string ClearAndMark(const Mark& mark, const std::string& address) {
  return "++clr\n" + AfterWhatCameBefore(mark) + "++addr " + address + "\n";
}
// While looking for that mark, this much of what came before it is kept.
constexpr size_t kMarkTail = 1024;

// What the adapter's "++ver" answer tells of its firmware, where it has a shape the session
// knows. The open-source firmware answers "AR488 GPIB controller, ver. 0.53.03, 08/04/2025"
// (unless its user set another string). It keeps its settings only when told: its
// "++savecfg" saves what the adapter holds at once, whatever its argument, so it is never
// sent. From 0.53.02 on its "++read" takes a number as a device's primary address (one
// above 30 is refused), and only "eoi" as an end mark; with END on the data the session
// writes ("++eoi 1") every one of its reads ends at END whatever character it names, so
// "++read eoi" reads there what "++read 10" reads on its earlier releases. Any other
// answer (the commercial adapter's "Prologix GPIB-USB Controller version 6.107", no
// answer at all) is taken for an adapter that saves each setting while its saving is on
// and reads to the character it is given.
enum class Firmware { kOther, kOpenSource };

// Toward the open-source firmware: its receive ring holds this many bytes while it works
// on something else (clears the bus after "++mode 1", puts a data line on the bus) and
// reads nothing; what comes beyond them is lost. A question it answers in order (its
// address) tells that it got to everything before it.
constexpr size_t kRing = 63;
constexpr char kPaceQuestion[] = "++addr\n";
constexpr size_t kPaceBytes = sizeof kPaceQuestion - 1;
// Where the bytes reach it through its serial port (a USB-serial bridge, its LAN add-on),
// each takes at least this long at the port's 115200 baud. An answer that comes back
// sooner than half that for each byte that had to go before it took no such port: the
// firmware reads from a link with flow control of its own (a board with its own USB),
// which loses nothing, and the session paces it no more.
constexpr std::chrono::microseconds kSerialByte{87};
// Its parse buffer holds 128 bytes: a data line that fills it goes to the bus as it is,
// with END under "++eoi 1". A longer write goes in lines of at most this many data bytes
// (escapes aside), each without END but the last.
constexpr size_t kPieceBytes = 127;

Firmware FirmwareOf(std::string_view version) {
  return version.rfind("AR488 GPIB controller, ver. ", 0) == 0 ? Firmware::kOpenSource : Firmware::kOther;
}

// Before it sets anything, the start asks which firmware the adapter has: setting the
// commercial adapter's address while its saving is on saves it, and the open-source one
// must not get "++savecfg". Nothing set, no mark can be drawn: the answers are the
// adapter's address (asked first, so that it takes up whatever came before it without a
// line end), its version, then its address twice. The same address line twice in a row,
// a line before them, ends them: the version is that line. Where what an earlier client
// left ends the same way, its line is taken for the version, and one of no known shape is
// taken as any other answer is. Its version is asked twice: as "++ver" answers it, and as
// "++ver real" does. The open-source firmware answers the second with its own string on
// every release, whatever string its user set for the first (one advised for tools that
// look for the commercial adapter's name, which may be that very name); the commercial
// adapter does not know it, and whatever it answers (its version, a line of its own,
// nothing) is of no shape the session knows. So the line before the two addresses is the
// open-source firmware's own where it is that.
constexpr char kFirmwareQuestions[] = "++addr\n++ver\n++ver real\n++addr\n++addr\n";
// A board with a USB-serial bridge resets when its port is opened and sits in its boot
// loader for a second or so, losing what comes meanwhile: the questions go again each
// time this passes without their answers, until the start's time is up.
constexpr milliseconds kAskAgain{1000};

// A line without its line end and the blanks before it.
std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

// Whether a line (its line end and blanks aside) is an address as "++addr" answers it: a
// number, or two (the secondary after a blank or a comma).
bool AddressLine(std::string_view line) {
  line = WithoutLineEnd(line);
  size_t digits = 0;
  int numbers = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      ++digits;
      continue;
    }
    if (digits == 0) return false;
    ++numbers;
    digits = 0;
    if (i < line.size() && ((line[i] != ' ' && line[i] != ',') || numbers > 1)) return false;
  }
  return numbers >= 1;
}

// The start proper, after the firmware's answers (which end on a line end): the adapter's
// saving of its settings turned off where it saves each one while its saving is on, the
// adapter set up, then asked back what it does with the mark after END and whether it has
// a read time-out of its own. An adapter that keeps its settings that way saves each one
// set while its saving is on, as it is after power-up; its memory bears only so many
// writes, and a session sets the address and the mark after END again and again. Nothing
// after the saving is turned off sets it on again, so the adapter keeps it off until it is
// powered off. Each answer stands between two marks, after one that follows whatever the
// adapter held before the start: a question the adapter does not know (answered with a
// line of its own, or not at all) leaves its place empty or not a number, no answer is
// taken for another's, and nothing sent before is taken for an answer.
// The open-source firmware clears the bus for "++mode 1" and reads nothing meanwhile: the
// start sends it that line and a mark, and the rest once the mark is answered; it also
// has its answer to "*IDN?" ("++idn") and its lines after each read and write ("++flags",
// "Read^OK", "Send^OK"), which its user may have saved for another program, turned off
// without saving. Its start has a mark more: the first place holds what "++mode 1"
// answered.
constexpr int kStartMarks = 5;
constexpr int kOpenSourceStartMarks = 6;
// The places of the answers between them, from the last: what the adapter does with the
// mark after END and its read time-out (the places before hold what the setting up
// answered).
enum StartAnswer { kReadTimeout = 1, kEotChar, kEotEnable };

// The start's lines: those sent first, and (to the open-source firmware) those sent once
// the first part's last mark is answered.
struct StartParts {
  std::string first;
  int first_marks;  // the marks among the first lines
  std::string rest;
};

StartParts StartLines(long long read_timeout, const std::vector<Mark>& marks, Firmware firmware) {
  const std::string settings = "++auto 0\n++eos 3\n++eot_char " + std::to_string(int(kEot)) +
                               "\n++eot_enable 0\n++read_tmo_ms " + std::to_string(read_timeout) + "\n";
  const size_t q = marks.size() - 4;  // the mark before the questions
  const std::string questions = MarkLines(marks[q]) + "++eot_enable\n" + MarkLines(marks[q + 1]) + "++eot_char\n" +
                                MarkLines(marks[q + 2]) + "++read_tmo_ms\n" + MarkLines(marks[q + 3]);
  if (firmware == Firmware::kOpenSource) {
    return {MarkLines(marks[0]) + "++mode 1\n" + MarkLines(marks[1]), 2, settings + "++idn 0\n++flags 0\n" + questions};
  }
  return {"++savecfg 0\n" + MarkLines(marks[0]) + "++mode 1\n" + settings + questions, int(marks.size()), ""};
}

long long AdapterReadTimeout(milliseconds timeout) {
  return std::clamp<long long>(timeout.count(), 1, kLongestAdapterReadTimeout);
}

// A line's whole number (its line end and blanks aside), if that is all it holds.
std::optional<long long> NumberLine(std::string_view line) {
  line = WithoutLineEnd(line);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  long long value = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (line.empty() || ec != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return value;
}

// The whole lines of `bytes`, each with its line end.
std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (size_t at = 0, next; (next = bytes.find('\n', at)) != std::string_view::npos; at = next + 1)
    lines.push_back(bytes.substr(at, next + 1 - at));
  return lines;
}

// Where the mark's answers that begin at `at` among `lines` end (the index after them), if
// they begin there: each value answered as drawn, or one refused: a line that is not a
// number, then the address kept, the value before it. `before` is the adapter's address
// before the mark, where it is known; unknown, any line stands for it.
std::optional<size_t> MarkEnd(const std::vector<std::string_view>& lines, size_t at, const Mark& mark,
                              std::optional<long long> before) {
  bool refused = false;
  for (size_t i = 0; i < kMarkValues; ++i) {
    if (at < lines.size() && NumberLine(lines[at]) == mark[i]) {
      before = mark[i];
      ++at;
      continue;
    }
    if (refused || at + 2 > lines.size() || NumberLine(lines[at])) return std::nullopt;
    if (before && NumberLine(lines[at + 1]) != before) return std::nullopt;
    refused = true;
    at += 2;
  }
  return at;
}

// Whether `bytes` end in the mark's answers (`before` as for MarkEnd).
bool EndsInMark(std::string_view bytes, const Mark& mark, std::optional<long long> before) {
  if (bytes.empty() || bytes.back() != '\n') return false;
  std::vector<std::string_view> last;  // the last lines, in order, as many as a mark's answers take
  for (size_t end = bytes.size(); end > 0 && last.size() < kMarkValues + 1;) {
    const size_t newline = end >= 2 ? bytes.rfind('\n', end - 2) : std::string_view::npos;
    const size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
    last.insert(last.begin(), bytes.substr(begin, end - begin));
    end = begin;
  }
  for (size_t at = 0; at < last.size(); ++at) {
    if (MarkEnd(last, at, mark, before) == last.size()) return true;
  }
  return false;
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
  Firmware firmware = Firmware::kOther;  // as the start found it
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
  Mark clear_mark{};
  // The adapter's address before that mark, the device's (where it is one number).
  std::optional<long long> clear_before;
  std::string marking_tail;
  // A reply ended at a byte taken for the mark: the byte may have been the reply's own, with
  // the rest still to come, so the next call first brings the link back to a known point.
  bool unsure = false;
  // Toward the open-source firmware: the bytes sent since the end of the first line that
  // may keep it from reading (a data line) which nothing answered since; none such: none.
  // That line's size and when it was sent; whether the firmware's link needs no pacing.
  std::optional<size_t> owed;
  size_t busy_line = 0;
  TimePoint busy_since{};
  bool flow_controlled = false;
};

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
  bool Start() {
    const TimePoint deadline = Now() + timeout_;
    const std::optional<Firmware> firmware = AskFirmware(deadline);
    if (!firmware) return false;
    link_->firmware = *firmware;
    const long long read_timeout = AdapterReadTimeout(timeout_);
    std::vector<Mark> marks(*firmware == Firmware::kOpenSource ? kOpenSourceStartMarks : kStartMarks);
    for (Mark& mark : marks) mark = NewMark();
    const StartParts parts = StartLines(read_timeout, marks, *firmware);
    std::vector<std::optional<long long>> answers(marks.size() - 1);
    std::string got;
    if (link_->lost || !link_->stream->Send(parts.first)) return false;
    if (!ReadStartAnswers(marks, parts.first_marks, answers, got, deadline)) return false;
    if (!parts.rest.empty()) {
      if (!link_->stream->Send(parts.rest)) return false;
      if (!ReadStartAnswers(marks, int(marks.size()), answers, got, deadline)) return false;
    }
    const std::optional<long long> enabled = answers[answers.size() - kEotEnable];
    const std::optional<long long> mark = answers[answers.size() - kEotChar];
    if (mark && *mark >= 0 && *mark <= 255 && enabled && (*enabled == 0 || *enabled == 1)) {
      link_->marks = *enabled == 0 ? AdapterLink::Marks::kSwitched : AdapterLink::Marks::kAlways;
      link_->mark = char(*mark);
    }
    link_->eot = 0;
    link_->read_timeout = answers.back() ? *answers.back() : -1;
    link_->eoi = -1;
    link_->address.clear();
    return Select();
  }

  // To the open-source firmware a write longer than its parse buffer takes goes in lines
  // of kPieceBytes: each but the last without END ("++eoi 0"), the last with END as the
  // session has it, so that the instrument gets one message. The device stays addressed
  // between them.
  Outcome Write(std::string_view bytes) override {
    // A reply nobody read would be taken for the answer to what follows.
    link_->writer = nullptr;
    link_->unread.clear();
    if (!Select()) return Failed();
    if (!link_->settled) {
      if (Outcome o = DropStale(); !o.ok()) return o;
    }
    if (link_->firmware != Firmware::kOpenSource || bytes.size() <= kPieceBytes) {
      if (!Send(DataLine(bytes), true)) return Failed();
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
          if (!Send(lines, true)) {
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
  // bytes that came with TIMO.
  Outcome Read(size_t count, std::string& data, bool& end) override {
    if (link_->lost) return Outcome::Error(EDVR);
    std::string& unread = link_->unread;
    const TimePoint deadline = Now() + timeout_;
    // Straight after this session's own write, the write's drain a moment ago stands.
    const bool drained = std::exchange(link_->writer, nullptr) == this;
    if (unread.empty() || link_->reader != this) {
      const std::string read = eos_ && link_->firmware != Firmware::kOpenSource
                                   ? "++read " + std::to_string(*eos_) + "\n"
                                   : "++read eoi\n";
      if (!Select() || !SelectEot()) return Failed();
      if (!drained && !link_->settled) {
        if (Outcome o = DropStale(); !o.ok()) return o;
      }
      if (!SelectReadTimeout()) return Failed();
      link_->settled = false;
      if (!Send(read)) return Failed();
      link_->reader = this;
    }
    using Marks = AdapterLink::Marks;
    bool complete = false;  // the adapter's mark of END came, and nothing after it
    Outcome outcome = eos_                              ? ReceiveToEos(count, deadline, complete)
                      : link_->marks == Marks::kNone ? ReceiveToCount(count, deadline)
                                                     : ReceiveToEnd(count, deadline, complete);
    if (outcome.status == (ERR | TIMO)) link_->reading = true;
    else if (!outcome.ok()) return outcome;
    // The adapter got to the read (or had the whole timeout for what came before it): the
    // data before it is on the bus.
    link_->owed.reset();
    const size_t eos = EosWithin(count);
    const size_t n = eos == std::string::npos ? std::min(count, unread.size()) : eos + 1;
    data.assign(unread, 0, n);
    unread.erase(0, n);
    end = unread.empty() && complete;
    // A reply that ends at the count may go on, and an adapter that sends its mark always
    // may still send it: what has come by the next command is dropped then.
    link_->settled = unread.empty() && !link_->unsure &&
                     (complete || (eos != std::string::npos && link_->marks != Marks::kAlways));
    return outcome;
  }

  // A serial poll answered within the time out means a device listens there; only a status
  // byte answers one.
  Outcome Listener(int pad, bool& present) override {
    present = false;
    const std::string poll = pad == pad_ ? "++spoll" : "++spoll " + std::to_string(pad);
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
  // by the next call.
  Outcome Clear() override {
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

  // The firmware's questions and their answers (see kFirmwareQuestions); nullopt when
  // they do not come by the deadline.
  std::optional<Firmware> AskFirmware(TimePoint deadline) {
    if (link_->lost || !link_->stream->Send(kFirmwareQuestions)) return std::nullopt;
    TimePoint again = Now() + kAskAgain;
    milliseconds waited{0};  // in waits that ended quiet (a test's clock may stand still)
    std::string got;
    for (;;) {
      const std::vector<std::string_view> lines = Lines(got);
      for (size_t at = 1; at + 1 < lines.size(); ++at) {
        if (AddressLine(lines[at]) && lines[at] == lines[at + 1]) {
          return FirmwareOf(WithoutLineEnd(lines[at - 1]));
        }
      }
      const milliseconds left = std::min(Left(deadline), timeout_ - waited);
      if (left.count() <= 0) return std::nullopt;
      const milliseconds wait = std::min(left, Left(again));
      switch (link_->stream->Receive(got, wait)) {
        case ByteStream::Got::Bytes: break;
        case ByteStream::Got::Quiet:
          waited += wait;
          if (wait == left) return std::nullopt;
          if (!link_->stream->Send(kFirmwareQuestions)) return std::nullopt;
          again = Now() + kAskAgain;
          break;
        case ByteStream::Got::Lost: Lost(); return std::nullopt;
      }
    }
  }

  // Reads the start's answers (what came is in `got`) up to its mark `want` (counted from
  // 1), each between two of them; a place with anything but one number in it is no answer.
  bool ReadStartAnswers(const std::vector<Mark>& marks, int want, std::vector<std::optional<long long>>& answers,
                        std::string& got, TimePoint deadline) {
    for (;;) {
      const std::vector<std::string_view> lines = Lines(got);
      int found = 0;
      // The adapter's address before each mark: unknown before the first, then the last
      // answer of the mark before.
      std::optional<long long> before;
      for (size_t at = 0, place = 0; at < lines.size() && found < want;) {
        const std::optional<size_t> end = MarkEnd(lines, at, marks[found], before);
        if (!end) {
          ++at;
          continue;
        }
        if (found > 0) answers[found - 1] = at == place + 1 ? NumberLine(lines[place]) : std::nullopt;
        ++found;
        at = *end;
        place = at;
        before = NumberLine(lines[at - 1]);
      }
      if (found == want) return true;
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
    link_->clear_mark = NewMark();
    link_->clear_before = NumberLine(address_);
    if (!Send(ClearAndMark(link_->clear_mark, address_))) return Failed();
    link_->address = address_;
    link_->reading = false;
    link_->unsure = false;
    link_->marking = true;
    link_->marking_tail.clear();
    return AwaitMark();
  }

  bool Command(const std::string& line) {
    link_->writer = nullptr;
    return Send(line + "\n");
  }

  // Sends `bytes` (`busy`: their last line is data, which the open-source firmware puts on
  // the bus before it reads on). Toward that firmware, while a data line may still keep it
  // from reading, no more than its ring holds is on its way: where `bytes` would bring the
  // bytes sent since over it, with room for the question that asks, it is first asked its
  // address and its answer waited for. False when the link is lost, or when that answer
  // does not come within the timeout (`paced_out_`).
  bool Send(std::string_view bytes, bool busy = false) {
    if (link_->lost) return false;
    if (link_->firmware != Firmware::kOpenSource || link_->flow_controlled) {
      if (link_->stream->Send(bytes)) return true;
      link_->lost = true;
      return false;
    }
    std::optional<size_t>& owed = link_->owed;
    if (owed && *owed + bytes.size() + kPaceBytes > kRing) {
      // A clear's mark owed answers the same: all before it was read.
      if (link_->marking) {
        if (!AwaitMark().ok()) {
          paced_out_ = !link_->lost;
          return false;
        }
      } else if (!Pace()) {
        return false;
      }
    }
    if (!link_->stream->Send(bytes)) {
      link_->lost = true;
      return false;
    }
    if (owed) {
      *owed += bytes.size();
    } else if (busy) {
      owed = 0;
      link_->busy_line = bytes.size();
      link_->busy_since = Now();
    }
    return true;
  }

  // Asks the adapter its address and waits for the answer: then it read all that came
  // before, and nothing it was sent is waiting.
  bool Pace() {
    if (!link_->stream->Send(kPaceQuestion)) {
      link_->lost = true;
      return false;
    }
    const std::string_view set = link_->address;
    const std::string_view primary = set.substr(0, set.find(' '));
    const TimePoint deadline = Now() + timeout_;
    std::string got;
    for (size_t at = 0;;) {
      for (size_t end; (end = got.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string_view line = WithoutLineEnd(std::string_view(got).substr(at, end + 1 - at));
        if (AddressLine(line) && line.substr(0, line.find_first_of(" ,")) == primary) {
          if (end + 1 != got.size()) link_->settled = false;  // what came after it is dropped later
          const size_t crossed = link_->busy_line + *link_->owed + kPaceBytes;
          link_->flow_controlled = (Now() - link_->busy_since) * 2 < kSerialByte * crossed;
          link_->owed.reset();
          return true;
        }
      }
      const milliseconds left = Left(deadline);
      const ByteStream::Got outcome =
          left.count() > 0 ? link_->stream->Receive(got, left) : ByteStream::Got::Quiet;
      if (outcome == ByteStream::Got::Lost) {
        link_->lost = true;
        return false;
      }
      if (outcome == ByteStream::Got::Quiet) {
        // The answer may still come: the next call brings the link back to a known point.
        link_->unsure = true;
        link_->settled = false;
        paced_out_ = true;
        return false;
      }
    }
  }

  // A send that failed: ERR|TIMO where the adapter did not answer the question that paces
  // it, else the link is lost.
  Outcome Failed() {
    if (std::exchange(paced_out_, false) && !link_->lost) return Outcome::Timeout();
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
  // whatever it is told sends it after an end-of-string byte that carried END, however
  // late: it is waited for up to the deadline and taken with the byte (`complete`), so that
  // it never starts the next reply.
  Outcome ReceiveToEos(size_t count, TimePoint deadline, bool& complete) {
    std::string& unread = link_->unread;
    while (unread.size() < count && EosWithin(count) == std::string::npos) {
      if (Outcome o = ReceiveMore(deadline); !o.ok()) return o;
    }
    const size_t eos = EosWithin(count);
    if (link_->marks != AdapterLink::Marks::kAlways || eos == std::string::npos) return {};
    while (unread.size() == eos + 1) {
      const milliseconds left = Left(deadline);
      if (left.count() <= 0) return {};
      switch (link_->stream->Receive(unread, left)) {
        case ByteStream::Got::Lost: return Lost();
        case ByteStream::Got::Quiet: return {};
        case ByteStream::Got::Bytes: break;
      }
    }
    if (unread[eos + 1] == link_->mark) {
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
    if (!Select()) return Failed();
    if (Outcome o = DropStale(); !o.ok()) return o;
    return Ask(command, answer);
  }

  // The poll itself, once the adapter is pointed here and nothing stale is left.
  Outcome Ask(const std::string& command, std::string& answer) {
    if (!SelectReadTimeout()) return Failed();
    link_->settled = false;
    if (!Command(command)) return Failed();
    const TimePoint deadline = Now() + timeout_;
    while (answer.find('\n') == std::string::npos) {
      const milliseconds left = Left(deadline);
      if (left.count() <= 0) return Outcome::Timeout();
      const ByteStream::Got got = link_->stream->Receive(answer, left);
      if (got == ByteStream::Got::Lost) return Lost();
      if (got == ByteStream::Got::Quiet) return Outcome::Timeout();
    }
    link_->settled = answer.find('\n') + 1 == answer.size();
    link_->owed.reset();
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
    while (!EndsInMark(tail, link_->clear_mark, link_->clear_before)) {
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
    link_->owed.reset();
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
  bool paced_out_ = false;  // the last send failed for want of the pacing question's answer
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
