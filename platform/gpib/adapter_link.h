// What the "++" adapter controller's parts share: the adapter's link (its stream, what it
// was last told, what may still be on its way from it), the marks a session finds its own
// answers by, and the sending of lines paced to the open-source firmware's ring. The start
// lives in adapter_start.cpp, the paced sending and the marks' waits in adapter_pacing.cpp,
// the device calls in adapter_backend.cpp.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpib/adapter_stream.h"
#include "platform/gpib/backend.h"
#include "platform/gpib/gpib.h"

namespace gpib::adapter {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// The time the read and drain deadlines are measured in (tests put in a clock of their own).
TimePoint Now();
// What is left until `deadline`, never below 0 (a negative wait would have no limit).
milliseconds Left(TimePoint deadline);

// A read without an end-of-string byte has the adapter send this byte after the one that
// carried END ("++eot_char", "++eot_enable"), so that a pause inside a reply does not end
// it. The adapter does not escape its data, so a reply's own byte of that value is END only
// where the adapter sends nothing after it for kEotConfirm: a byte followed by more is data.
constexpr char kEot = 0x04;
constexpr milliseconds kEotConfirm{50};
// The adapter's own read time-out ("++read_tmo_ms"), which ends a "++read" that hears
// nothing from the instrument for that long, is set from the session's, up to its largest.
constexpr long long kLongestAdapterReadTimeout = 3000;
long long AdapterReadTimeout(milliseconds timeout);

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
Mark NewMark();
std::string MarkLines(const Mark& mark);
// The adapter's address asked first: its answer takes up whatever came before it without a
// line end (part of a reply, binary bytes), so that the mark's answers stand on lines of
// their own.
std::string AfterWhatCameBefore(const Mark& mark);
// While looking for a mark, this much of what came before it is kept.
constexpr size_t kMarkTail = 1024;

// A line without its line end and the blanks before it.
std::string_view WithoutLineEnd(std::string_view line);
// Whether a line (its line end and blanks aside) is an address as "++addr" answers it: a
// number, or two (the secondary after a blank or a comma).
bool AddressLine(std::string_view line);
// A line's whole number (its line end and blanks aside), if that is all it holds.
std::optional<long long> NumberLine(std::string_view line);
// The whole lines of `bytes`, each with its line end.
std::vector<std::string_view> Lines(std::string_view bytes);
// Where the mark's answers that begin at `at` among `lines` end (the index after them), if
// they begin there: each value answered as drawn, or one refused: a line that is not a
// number, then the address kept, the value before it. `before` is the adapter's address
// before the mark, where it is known; unknown, any line stands for it. `joined`: the first
// answer may end a line that began with bytes sent before it (a mark sent without the
// question that takes them up).
std::optional<size_t> MarkEnd(const std::vector<std::string_view>& lines, size_t at, const Mark& mark,
                              std::optional<long long> before, bool joined = false);
// Whether `bytes` end in the mark's answers (`before` and `joined` as for MarkEnd).
bool EndsInMark(std::string_view bytes, const Mark& mark, std::optional<long long> before, bool joined);

// What the adapter's "++ver" answer tells of its firmware (see adapter_start.cpp).
enum class Firmware { kOther, kOpenSource };

// Toward the open-source firmware: its receive ring holds this many bytes while it works
// on something else and reads nothing from its port: while it clears the bus after "++mode
// 1", puts a data line on the bus, reads a reply or a status byte from the bus for "++read"
// or "++spoll", and while its 64-byte send buffer is full (it prints a reply no faster than
// its port takes it). What comes beyond them is lost. A question it answers in order (its
// address, a mark) tells that it got to everything before it.
constexpr size_t kRing = 63;
constexpr char kPaceQuestion[] = "++addr\n";
constexpr size_t kPaceBytes = sizeof kPaceQuestion - 1;
// The most a mark sent without the question before it takes ("++addr NN\n++addr\n" three
// times): a "++read" or "++spoll" goes only where that much room is left behind it, so that
// the mark that finds the end of its answer can follow it whatever the firmware is doing.
constexpr size_t kJoinedMarkBytes = 3 * (sizeof "++addr 30\n++addr\n" - 1);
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

// What a line sent keeps the open-source firmware busy with: nothing it answers later
// (settings, questions), data it puts on the bus, or a reply or status byte it reads from
// the bus and prints.
enum class Busy { kNo, kData, kReads };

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
  // Toward the open-source firmware, which reads every reply to its END: the reply the
  // last read took part of goes on, and the firmware is still sending it.
  bool streaming = false;
  // A poll of the open-source firmware timed out: its answer may still come.
  bool polling = false;
  // A reply ended at its end-of-string byte before its END, through an adapter that stops
  // reading there: the rest waits in the instrument, read to its END and dropped before
  // that session's next data line goes to it. The session, or none.
  const void* rest_in_device = nullptr;
  // A mark was asked for and has not come yet: what comes before it (the tail kept in
  // `marking_tail`) is dropped. `clear_mark` holds its values, `clear_before` the
  // adapter's address before it (the device's, where it is one number), `mark_joined`
  // whether it went without the question that takes up what came before it. To the
  // open-source firmware, which takes nothing from its port while it is still sending,
  // a device clear goes once the mark came: to the device at `clear_address` (none: no
  // clear).
  bool marking = false;
  Mark clear_mark{};
  std::optional<long long> clear_before;
  bool mark_joined = false;
  std::string clear_address;
  std::string marking_tail;
  // Time the link was quiet while a mark was awaited, in waits that ended quiet: a mark
  // of the open-source firmware that has not come after kMarkLost of it is taken for lost
  // (the firmware can be busy and silent no longer than its longest read time-out).
  milliseconds marking_quiet{0};
  // A reply ended at a byte taken for the mark: the byte may have been the reply's own, with
  // the rest still to come, so the next call first brings the link back to a known point.
  bool unsure = false;
  // Toward the open-source firmware: the bytes sent since the end of the first line that
  // may keep it from reading which nothing answered since; none such: none. That line's
  // size and when it was sent (for a data line); whether the firmware's link needs no
  // pacing; whether the line was one that reads from the bus.
  std::optional<size_t> owed;
  size_t busy_line = 0;
  TimePoint busy_since{};
  bool flow_controlled = false;
  bool busy_reads = false;
  // The last send failed for want of the pacing question's answer (ERR|TIMO, not a lost
  // link).
  bool paced_out = false;

  // Whether sends toward the firmware are paced to its ring.
  bool Paced() const { return firmware == Firmware::kOpenSource && !flow_controlled; }
  // Whether something may still come that no call asked for any longer: a reply a read
  // timed out on or took part of, a poll's late answer, the rest of a reply cut at a byte
  // taken for the mark.
  bool Behind() const { return reading || unsure || streaming || polling; }
  // The mark `sent` (`before` and `joined` as for MarkEnd) is awaited from now on: what
  // came before it is dropped, and a read that timed out or a reply cut short is caught
  // up with by it.
  void Awaiting(const Mark& sent, std::optional<long long> before, bool joined);
  // Sends `bytes` (`busy`: what their last line keeps the firmware busy with). Toward the
  // open-source firmware, while a line may still keep it from reading, no more than its
  // ring holds is on its way: where `bytes` would bring the bytes sent since over it, with
  // room for the question that asks (and, before a line that reads from the bus, for the
  // mark after it), it is first asked its address and its answer waited for within
  // `timeout`. False when the link is lost, or when that answer does not come in time
  // (`paced_out`).
  // `asks`: the bytes end in a question whose answer shows the firmware read them all, so
  // no room needs to stay for another.
  bool Send(std::string_view bytes, Busy busy, milliseconds timeout, bool asks = false);
  // Asks the adapter its address and waits for the answer: then it read all that came
  // before, and nothing it was sent is waiting.
  bool Pace(milliseconds timeout);
  // The firmware answered something asked after all it was sent: nothing waits in its ring.
  void Caught() { owed.reset(); }
  // Drops what comes until the mark asked for, if one is owed, then sends the clear that
  // waits for it: a timeout when it has not come within `timeout`.
  Outcome AwaitMark(milliseconds timeout);
  Outcome Lost() {
    lost = true;
    return Outcome::Error(EDVR);
  }
};

// The time a mark of the open-source firmware may take before it is taken for lost: its
// longest read time-out, with room to spare.
constexpr milliseconds kMarkLost{2 * kLongestAdapterReadTimeout};

// Starts the adapter: finds its firmware, sets it up and asks it back what it does (see
// adapter_start.cpp); false when it does not answer within `timeout`.
bool StartAdapter(AdapterLink& link, milliseconds timeout);

}  // namespace gpib::adapter
