// The "++" adapter's marks and the lines paced to the open-source firmware's ring.
#include <algorithm>
#include <charconv>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpib/adapter_link.h"
#include "platform/time/clock.h"

namespace gpib::adapter {

TimePoint Now() { return platform_time::CurrentClock().Monotonic(); }

milliseconds Left(TimePoint deadline) {
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(deadline - Now()));
}

long long AdapterReadTimeout(milliseconds timeout) {
  return std::clamp<long long>(timeout.count(), 1, kLongestAdapterReadTimeout);
}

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

std::string AfterWhatCameBefore(const Mark& mark) { return "++addr\n" + MarkLines(mark); }

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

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

std::optional<long long> NumberLine(std::string_view line) {
  line = WithoutLineEnd(line);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  long long value = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (line.empty() || ec != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (size_t at = 0, next; (next = bytes.find('\n', at)) != std::string_view::npos; at = next + 1)
    lines.push_back(bytes.substr(at, next + 1 - at));
  return lines;
}

namespace {

// Whether `line` answers `value`: the number alone, or (`joined`) at the end of what came
// before it on the line.
bool Answers(std::string_view line, int value, bool joined) {
  if (NumberLine(line) == value) return true;
  if (!joined) return false;
  const std::string digits = std::to_string(value);
  line = WithoutLineEnd(line);
  return line.size() > digits.size() && line.substr(line.size() - digits.size()) == digits;
}

}  // namespace

std::optional<size_t> MarkEnd(const std::vector<std::string_view>& lines, size_t at, const Mark& mark,
                              std::optional<long long> before, bool joined) {
  bool refused = false;
  for (size_t i = 0; i < kMarkValues; ++i) {
    if (at < lines.size() && Answers(lines[at], mark[i], joined && i == 0)) {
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

bool EndsInMark(std::string_view bytes, const Mark& mark, std::optional<long long> before, bool joined) {
  if (bytes.empty() || bytes.back() != '\n') return false;
  std::vector<std::string_view> last;  // the last lines, in order, as many as a mark's answers take
  for (size_t end = bytes.size(); end > 0 && last.size() < kMarkValues + 1;) {
    const size_t newline = end >= 2 ? bytes.rfind('\n', end - 2) : std::string_view::npos;
    const size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
    last.insert(last.begin(), bytes.substr(begin, end - begin));
    end = begin;
  }
  for (size_t at = 0; at < last.size(); ++at) {
    if (MarkEnd(last, at, mark, before, joined) == last.size()) return true;
  }
  return false;
}

bool AdapterLink::Send(std::string_view bytes, Busy busy, milliseconds timeout, bool asks) {
  if (lost) return false;
  if (!Paced()) {
    if (stream->Send(bytes)) return true;
    lost = true;
    return false;
  }
  // Behind a line that reads from the bus, room for the mark that may have to follow it.
  const size_t room = asks ? 0 : busy == Busy::kReads ? kJoinedMarkBytes : kPaceBytes;
  if (owed && *owed + bytes.size() + room > kRing) {
    // A clear's mark owed answers the same: all before it was read.
    if (marking) {
      if (!AwaitMark(timeout).ok()) {
        paced_out = !lost;
        return false;
      }
    } else if (!Pace(timeout)) {
      return false;
    }
  }
  if (!stream->Send(bytes)) {
    lost = true;
    return false;
  }
  if (owed) {
    *owed += bytes.size();
  } else if (busy != Busy::kNo) {
    owed = 0;
    busy_line = bytes.size();
    busy_since = Now();
    busy_reads = busy == Busy::kReads;
  }
  return true;
}

bool AdapterLink::Pace(milliseconds timeout) {
  if (!stream->Send(kPaceQuestion)) {
    lost = true;
    return false;
  }
  const std::string_view set = address;
  const std::string_view primary = set.substr(0, set.find(' '));
  const TimePoint deadline = Now() + timeout;
  std::string got;
  for (size_t at = 0;;) {
    for (size_t end; (end = got.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string_view line = WithoutLineEnd(std::string_view(got).substr(at, end + 1 - at));
      if (AddressLine(line) && line.substr(0, line.find_first_of(" ,")) == primary) {
        if (end + 1 != got.size()) settled = false;  // what came after it is dropped later
        // How soon a data line's answer came tells whether a serial port carried it; a
        // reply read from the bus takes the instrument's time too, and tells nothing.
        if (!busy_reads) {
          const size_t crossed = busy_line + *owed + kPaceBytes;
          flow_controlled = (Now() - busy_since) * 2 < kSerialByte * crossed;
        }
        Caught();
        return true;
      }
    }
    const milliseconds left = Left(deadline);
    const ByteStream::Got outcome = left.count() > 0 ? stream->Receive(got, left) : ByteStream::Got::Quiet;
    if (outcome == ByteStream::Got::Lost) {
      lost = true;
      return false;
    }
    if (outcome == ByteStream::Got::Quiet) {
      // The answer may still come: the next call brings the link back to a known point.
      unsure = true;
      settled = false;
      paced_out = true;
      return false;
    }
  }
}

void AdapterLink::Awaiting(const Mark& sent, std::optional<long long> before, bool joined) {
  unread.clear();
  writer = nullptr;
  settled = false;
  clear_mark = sent;
  clear_before = before;
  mark_joined = joined;
  marking_tail.clear();
  marking_quiet = milliseconds(0);
  reading = false;
  unsure = false;
  marking = true;
}

Outcome AdapterLink::AwaitMark(milliseconds timeout) {
  if (!marking) return {};
  std::string& tail = marking_tail;
  const TimePoint deadline = Now() + timeout;
  while (!EndsInMark(tail, clear_mark, clear_before, mark_joined)) {
    const milliseconds left = Left(deadline);
    if (left.count() <= 0) return Outcome::Timeout();
    switch (stream->Receive(tail, left)) {
      case ByteStream::Got::Quiet:
        marking_quiet += left;
        // The open-source firmware has been silent longer than it can be busy without a
        // word: the mark did not reach it whole (its board reset, its ring overflowed).
        // Another goes, the next call waits for it.
        if (firmware == Firmware::kOpenSource && marking_quiet >= kMarkLost) {
          Awaiting(NewMark(), std::nullopt, true);
          if (!stream->Send(MarkLines(clear_mark))) return Lost();
        }
        return Outcome::Timeout();
      case ByteStream::Got::Lost: return Lost();
      case ByteStream::Got::Bytes: marking_quiet = milliseconds(0); break;
    }
    if (tail.size() > 2 * kMarkTail) tail.erase(0, tail.size() - kMarkTail);
  }
  marking = false;
  Caught();
  tail.clear();
  if (!clear_address.empty()) {
    const std::string to = std::exchange(clear_address, {});
    if (!Send("++addr " + to + "\n++clr\n", Busy::kNo, timeout)) return lost ? Outcome::Error(EDVR) : Outcome::Timeout();
    address = to;
  }
  return {};
}

}  // namespace gpib::adapter
