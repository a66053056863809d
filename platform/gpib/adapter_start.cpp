// The start of a "++" adapter's link: which firmware it has, reached also on a board that
// its port's opening has just reset, then the setting up, asked back.
#include <cctype>
#include <string>
#include <vector>

#include "platform/gpib/adapter_link.h"

namespace gpib::adapter {
namespace {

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
// The version may follow on its line what the adapter sent before it without a line end
// (the firmware's "AR488~RDY" after its start), where the questions were asked again
// without the address first.
Firmware FirmwareOf(std::string_view version) {
  return version.find("AR488 GPIB controller, ver. ") != std::string_view::npos ? Firmware::kOpenSource
                                                                                 : Firmware::kOther;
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
// Unanswered, they are asked again, on a link whose opening did not reset the board: once
// soon, its last three only (a LAN add-on drops what comes in the first 50 ms after a
// connect; a firmware busy with what an earlier client asked holds both in its ring, 63
// bytes), then all of them each second, as a board that resets otherwise needs.
constexpr char kFirmwareQuestionsSoon[] = "++ver real\n++addr\n++addr\n";
constexpr milliseconds kAskSoon{100};
constexpr milliseconds kAskAgain{1000};
// A board with a USB-serial bridge resets when DTR rises, and the open raised it: the
// microcontroller starts 65 ms later (its fuses' start-up time), so what the first
// questions meet then is an adapter that did not reset, or nothing. Its boot loader then
// listens for a programmer: Optiboot (an Uno, a newer Nano) for a second after its start-up
// LED flashes, ending that wait at the first bytes that are not a programmer's and losing
// them and what follows for its watchdog's reset and the next start-up; the old boot
// loader of Nano clones, at 57600 baud, flashes its LED once (200.5 ms) and then waits
// 1.1875 s for a byte, each byte starting that wait again, so that its firmware starts
// 1.455 s after the reset where nothing comes (1.44 to 1.47 s with its start-up time's
// spread, counted on the watchdog's oscillator, and a ceramic resonator's); a few bytes it
// does not know start the firmware at once, which then reads on from wherever the line is,
// in the middle of a question as often as not; the Mega's stk500v2 for about a second, but
// any byte that comes meanwhile keeps it in its programming mode until the line has been
// quiet for some seconds. So the start stays quiet until the slowest of these waits is
// surely over, with room for its spread and the line's latency, and the firmware listens;
// then asks often, each time after line ends, which the firmware takes for empty lines and
// drops, so that a firmware that starts reading in their middle finds the questions whole.
// A board whose firmware answers 1.5 s after the open is answered at the first ask, so the
// start still ends well within an open's 2 s.
constexpr milliseconds kBootQuiet{1550};
constexpr milliseconds kAskOften{100};
constexpr char kLineEnds[] = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";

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

// Whether the firmware's answers whose last two address lines begin at `at` among `lines`
// are a whole set: the address asked first (its line may begin with what came before it),
// the version (one line, or two where "++ver real" is answered too), then the two. A
// firmware that a boot loader started in the middle of a burst answers only its last
// questions: the address lines of one burst and the first of the next then stand where a
// version would, and a line of its own (a data line's "Send^OK") before them. On a link
// whose open reset the board, only a whole set of the answers to what went after the
// quiet decides the firmware; a cut one waits for the next, asked again.
bool WholeSet(const std::vector<std::string_view>& lines, size_t at) {
  const std::string_view address = WithoutLineEnd(lines[at]);
  const auto asked_first = [&](size_t back) {
    if (at < back) return false;
    const std::string_view line = WithoutLineEnd(lines[at - back]);
    if (line.size() < address.size() || line.substr(line.size() - address.size()) != address) return false;
    const size_t from = line.size() - address.size();
    return from == 0 || !std::isdigit(static_cast<unsigned char>(line[from - 1]));
  };
  return WithoutLineEnd(lines[at - 1]) != address && (asked_first(2) || asked_first(3));
}

class Start {
 public:
  Start(AdapterLink& link, milliseconds timeout) : link_(link), timeout_(timeout) {}

  bool Run() {
    const TimePoint deadline = Now() + timeout_;
    const std::optional<Firmware> firmware = AskFirmware(deadline);
    if (!firmware) return false;
    link_.firmware = *firmware;
    const long long read_timeout = AdapterReadTimeout(timeout_);
    std::vector<Mark> marks(*firmware == Firmware::kOpenSource ? kOpenSourceStartMarks : kStartMarks);
    for (Mark& mark : marks) mark = NewMark();
    const StartParts parts = StartLines(read_timeout, marks, *firmware);
    std::vector<std::optional<long long>> answers(marks.size() - 1);
    std::string got;
    if (link_.lost || !link_.stream->Send(parts.first)) return false;
    if (!ReadStartAnswers(marks, parts.first_marks, answers, got, deadline)) return false;
    if (!parts.rest.empty()) {
      if (!link_.stream->Send(parts.rest)) return false;
      if (!ReadStartAnswers(marks, int(marks.size()), answers, got, deadline)) return false;
    }
    const std::optional<long long> enabled = answers[answers.size() - kEotEnable];
    const std::optional<long long> mark = answers[answers.size() - kEotChar];
    if (mark && *mark >= 0 && *mark <= 255 && enabled && (*enabled == 0 || *enabled == 1)) {
      link_.marks = *enabled == 0 ? AdapterLink::Marks::kSwitched : AdapterLink::Marks::kAlways;
      link_.mark = char(*mark);
    }
    link_.eot = 0;
    link_.read_timeout = answers.back() ? *answers.back() : -1;
    link_.eoi = -1;
    link_.address.clear();
    return true;
  }

 private:
  // The firmware's questions and their answers (see kFirmwareQuestions); nullopt when
  // they do not come by the deadline.
  std::optional<Firmware> AskFirmware(TimePoint deadline) {
    if (link_.lost || !link_.stream->Send(kFirmwareQuestions)) return std::nullopt;
    const bool reset = link_.stream->RaisedDtr();
    // The time since the first questions: by the clock, and at least the waits that ended
    // quiet (a test's clock may stand still).
    const TimePoint asked = Now();
    milliseconds waited{0};
    const auto since = [&] { return std::max(waited, std::chrono::ceil<milliseconds>(Now() - asked)); };
    milliseconds next = reset ? kBootQuiet : kAskSoon;  // of that time, when to ask again
    std::string got;
    // On a link whose open reset the board: where in `got` the answers to what was asked
    // after the quiet begin (none asked yet: npos).
    size_t after_quiet = std::string::npos;
    for (;;) {
      const std::vector<std::string_view> lines = Lines(got);
      for (size_t at = 1; at + 1 < lines.size(); ++at) {
        if (!AddressLine(lines[at]) || lines[at] != lines[at + 1]) continue;
        const std::string_view version = WithoutLineEnd(lines[at - 1]);
        const size_t ends = size_t(lines[at].data() + lines[at].size() - got.data());
        if (after_quiet != std::string::npos && ends > after_quiet && !WholeSet(lines, at)) continue;
        return FirmwareOf(version);
      }
      const milliseconds left = std::min(Left(deadline), timeout_ - since());
      if (left.count() <= 0) return std::nullopt;
      const milliseconds before = since();
      const milliseconds wait = std::min(left, std::max(next - before, milliseconds(0)));
      switch (link_.stream->Receive(got, wait)) {
        case ByteStream::Got::Bytes: break;
        case ByteStream::Got::Quiet: {
          waited = std::max(since(), before + wait);
          if (wait == left) return std::nullopt;
          std::string again;
          if (reset) {
            again = std::string(kLineEnds) + kFirmwareQuestions;
            next = since() + kAskOften;
            if (after_quiet == std::string::npos) after_quiet = got.size();
          } else if (next == kAskSoon) {
            again = kFirmwareQuestionsSoon;
            next = kAskAgain;
          } else {
            again = kFirmwareQuestions;
            next = since() + kAskAgain;
          }
          if (!again.empty() && !link_.stream->Send(again)) return std::nullopt;
          break;
        }
        case ByteStream::Got::Lost: link_.Lost(); return std::nullopt;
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
      switch (link_.stream->Receive(got, left)) {
        case ByteStream::Got::Bytes: break;
        case ByteStream::Got::Quiet: return false;
        case ByteStream::Got::Lost: link_.Lost(); return false;
      }
    }
  }

  AdapterLink& link_;
  milliseconds timeout_;
};

}  // namespace

bool StartAdapter(AdapterLink& link, milliseconds timeout) { return Start(link, timeout).Run(); }

}  // namespace gpib::adapter
