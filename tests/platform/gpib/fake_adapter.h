// A "++" adapter for the adapter controller's tests, driven by the test's clock: it takes
// what the session sends line by line as its firmware would, and answers in order.
#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpib/adapter_stream.h"
#include "platform/time/clock.h"

namespace gpib_testing {

using namespace std::chrono_literals;

// What an adapter of no known firmware answers "++ver" with.
constexpr char kVersion[] = "Adapter version 6.1\r\n";

// What an adapter does with "++eot_enable", "++eot_char" and "++read_tmo_ms": what its
// firmware should (each set, and answered back when asked); takes the first two and does
// nothing with them (and answers nothing when asked); sends its mark after END whatever it
// is told; answers each of the three, set or asked, "Unrecognized command".
enum class Firmware { kKnowsThem, kIgnoresMarks, kMarksAlways, kUnrecognized };

// How an adapter keeps its settings ("++mode", "++addr", "++auto", "++eoi", "++eos",
// "++eot_enable", "++eot_char", "++read_tmo_ms") in its memory: it saves each one set
// while its saving is on (on at power-up; "++savecfg 0" turns it off, and is itself never
// saved), or it saves them only when told ("++savecfg" with any argument saves them once).
enum class Keeps { kEachSetting, kWhenTold };

// How an adapter sends what it sends, beyond what its firmware does with the mark: the mark
// after END that long after the reply's last byte (a packet of its own); what it holds
// from before the session (an earlier client's bytes, a banner), before anything it
// answers; each line or packet at least `gap` after the one before; its "++ver" answer;
// how it keeps its settings; an address it refuses as a device's (its own as controller),
// answering "Invalid parameter" and keeping the address it had (-1: none); whether its
// "++read" takes a number as the address to read from, as the open-source firmware does
// from 0.53.02 on ("++read N": the device at N, N above 30 refused with "Invalid
// parameter"; only "eoi" is an end mark), else as the end-of-string byte.
struct Manner {
  std::chrono::milliseconds mark_after = 0ms;
  std::string before;
  std::chrono::milliseconds gap = 0ms;
  std::string version = kVersion;
  Keeps keeps = Keeps::kEachSetting;
  int refuses = -1;
  bool reads_from_address = false;
};

// What an adapter wrote to its memory (the line that made it write, each time) and how
// many addresses it refused.
struct AdapterMemory {
  std::vector<std::string> saved;
  int refusals = 0;
};

// An adapter that finishes a "++read" before it takes anything else: the instrument
// answers each data line "answer to <line>" (or its entry in `replies`), the first after
// `late`, and stalls in its first reply for `pause` after `split_at` bytes; the adapter
// forwards it, with its mark after END when it sends one, then answers what came after the
// read in turn. Time is the test's clock.
class FinishingAdapter : public gpib::ByteStream {
 public:
  FinishingAdapter(platform_time::FakeClock& clock, std::chrono::milliseconds late, std::string& sent,
                   std::chrono::milliseconds pause = 0ms, size_t split_at = 0,
                   Firmware firmware = Firmware::kKnowsThem, std::map<std::string, std::string> replies = {},
                   Manner manner = {}, AdapterMemory* memory = nullptr)
      : clock_(clock),
        late_(late),
        sent_(sent),
        pause_(pause),
        split_at_(split_at),
        firmware_(firmware),
        canned_(std::move(replies)),
        manner_(std::move(manner)),
        memory_(memory ? memory : &own_memory_) {
    // What it holds from before comes line by line.
    for (size_t at = 0; at < manner_.before.size();) {
      const size_t end = std::min(manner_.before.find('\n', at), manner_.before.size() - 1) + 1;
      Out(clock_.Monotonic(), manner_.before.substr(at, end - at));
      at = end;
    }
  }
  bool Send(std::string_view bytes) override {
    sent_ += bytes;
    for (size_t at = 0; at < bytes.size();) {
      const size_t end = std::min(bytes.find('\n', at), bytes.size());
      const std::string line(bytes.substr(at, end - at));
      at = end + 1;
      if (line.rfind("++read_tmo_ms", 0) == 0 || line.rfind("++eot_", 0) == 0) {
        Setting(line);
      } else if (line.rfind("++read", 0) == 0) {
        const std::string arg = line.size() > 7 ? line.substr(7) : "";
        if (manner_.reads_from_address && !arg.empty() && arg[0] >= '0' && arg[0] <= '9') {
          if (std::stoi(arg) > 30) {
            Out(clock_.Monotonic(), "Invalid parameter\r\n");
            continue;
          }
          // Only the instrument listens on the bus, at the address the session set.
          if (std::to_string(std::stoi(arg)) != address_) continue;
        }
        if (replies_.empty()) continue;
        const bool mark = firmware_ == Firmware::kMarksAlways || (firmware_ == Firmware::kKnowsThem && eot_);
        const std::string reply = replies_.front();
        replies_.erase(replies_.begin());
        const auto start = clock_.Monotonic() + std::exchange(late_, 0ms);
        const size_t split = std::min(std::exchange(split_at_, 0), reply.size());
        Out(start, reply.substr(0, split));
        const auto last = split > 0 ? start + pause_ : start;
        if (mark && manner_.mark_after == 0ms) {
          Out(last, reply.substr(split) + eot_char_);
        } else {
          Out(last, reply.substr(split));
          if (mark) Out(last + manner_.mark_after, std::string(1, eot_char_));
        }
      } else if (line == "++ver") {
        Out(clock_.Monotonic(), manner_.version);
      } else if (line.rfind("++addr ", 0) == 0) {
        if (std::stoi(line.substr(7)) == manner_.refuses) {
          ++memory_->refusals;
          Out(clock_.Monotonic(), "Invalid parameter\r\n");
          continue;
        }
        address_ = line.substr(7);
        Set(line);
      } else if (line.rfind("++savecfg", 0) == 0) {
        if (manner_.keeps == Keeps::kWhenTold) memory_->saved.push_back(line);
        else if (line == "++savecfg") Out(clock_.Monotonic(), saving_ ? "1\r\n" : "0\r\n");
        else saving_ = line != "++savecfg 0";
      } else if (line.rfind("++mode ", 0) == 0 || line.rfind("++auto ", 0) == 0 || line.rfind("++eoi ", 0) == 0 ||
                 line.rfind("++eos ", 0) == 0) {
        Set(line);
      } else if (line == "++addr") {
        Out(clock_.Monotonic(), address_ + "\r\n");
      } else if (line == "++spoll") {
        Out(clock_.Monotonic(), "16\r\n");
      } else if (line == "++clr") {
        replies_.clear();
      } else if (line.rfind("++", 0) != 0) {
        const auto canned = canned_.find(line);
        replies_.push_back(canned != canned_.end() ? canned->second : "answer to " + line + "\r\n");
      }
    }
    return true;
  }
  Got Receive(std::string& into, std::chrono::milliseconds wait) override {
    if (out_.empty() || out_.front().first > clock_.Monotonic() + wait) {
      clock_.Advance(wait);
      return Got::Quiet;
    }
    if (out_.front().first > clock_.Monotonic())
      clock_.Advance(std::chrono::ceil<std::chrono::milliseconds>(out_.front().first - clock_.Monotonic()));
    into += out_.front().second;
    out_.erase(out_.begin());
    return Got::Bytes;
  }

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  void Setting(const std::string& line) {
    const size_t blank = line.find(' ');
    const std::string name = line.substr(2, blank == std::string::npos ? std::string::npos : blank - 2);
    const std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (firmware_ == Firmware::kUnrecognized) return Out(clock_.Monotonic(), "Unrecognized command\r\n");
    if (firmware_ == Firmware::kIgnoresMarks && name != "read_tmo_ms") return;
    if (arg.empty()) {
      const int value = name == "eot_enable" ? int(eot_ || firmware_ == Firmware::kMarksAlways)
                        : name == "eot_char" ? int(eot_char_)
                                             : read_timeout_;
      return Out(clock_.Monotonic(), std::to_string(value) + "\r\n");
    }
    if (name == "eot_enable") eot_ = arg == "1";
    else if (name == "eot_char") eot_char_ = char(std::stoi(arg));
    else read_timeout_ = std::stoi(arg);
    Set(line);
  }
  // A setting taken: saved where the adapter saves each one while its saving is on.
  void Set(const std::string& line) {
    if (manner_.keeps == Keeps::kEachSetting && saving_) memory_->saved.push_back(line);
  }
  // In order: nothing overtakes what the adapter is still waiting for.
  void Out(TimePoint at, std::string bytes) {
    if (bytes.empty()) return;
    if (!out_.empty()) at = std::max(at, out_.back().first + manner_.gap);
    out_.emplace_back(at, std::move(bytes));
  }
  platform_time::FakeClock& clock_;
  std::chrono::milliseconds late_;
  std::string& sent_;
  std::chrono::milliseconds pause_;
  size_t split_at_;
  Firmware firmware_;
  std::map<std::string, std::string> canned_;
  Manner manner_;
  AdapterMemory own_memory_;
  AdapterMemory* memory_;
  bool saving_ = true;  // on at power-up
  std::string address_ = "0";
  bool eot_ = false;
  char eot_char_ = 0;
  int read_timeout_ = 1200;
  std::vector<std::string> replies_;
  std::vector<std::pair<TimePoint, std::string>> out_;
};

// The firmwares adapters ship with, each with its own "++ver" answer, what a session must
// send it to have its settings saved nowhere, and how a read to the line feed goes out:
// the commercial adapter, which saves each setting while its saving is on; the open-source
// firmware before 0.53.02 and from it on, which saves only when told ("++savecfg" with any
// argument) and refuses 0, its own address as controller, as a device's; and an adapter
// of no known firmware, which is taken as the commercial one is.
struct Shipped {
  const char* name;
  Manner manner;
  bool saving_off;        // the start turns its saving off ("++savecfg 0")
  const char* text_read;  // a read to the line feed
};

inline std::vector<Shipped> ShippedFirmwares() {
  const auto manner = [](const char* version, Keeps keeps, int refuses, bool reads_from_address) {
    Manner m;
    m.version = version;
    m.keeps = keeps;
    m.refuses = refuses;
    m.reads_from_address = reads_from_address;
    return m;
  };
  return {
      {"commercial", manner("Prologix GPIB-USB Controller version 6.107\r\n", Keeps::kEachSetting, -1, false), true,
       "++read 10\n"},
      {"open-source 0.51", manner("AR488 GPIB controller, ver. 0.51.29, 18/03/2024\r\n", Keeps::kWhenTold, 0, false),
       false, "++read eoi\n"},
      {"open-source 0.53", manner("AR488 GPIB controller, ver. 0.53.03, 08/04/2025\r\n", Keeps::kWhenTold, 0, true),
       false, "++read eoi\n"},
      {"no known firmware", manner(kVersion, Keeps::kEachSetting, -1, false), true, "++read 10\n"},
  };
}

}  // namespace gpib_testing
