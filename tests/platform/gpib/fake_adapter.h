// A "++" adapter for the adapter controller's tests, driven by the test's clock: it takes
// what the session sends line by line as its firmware would, and answers in order.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
//
// The open-source firmware besides: "++ver real" answered with its own version, whatever
// "++ver" answers ("": the adapter does not know it and answers nothing); a 128-byte parse
// buffer (`parse_buffer`): a data line that fills it goes to the bus as it is, END on its
// last byte under "++eoi 1", and the rest of the line as another part; the time it reads
// nothing while it clears the bus after "++mode 1" (`mode_busy`) and while it puts each
// byte of a part on the bus (`byte_busy`), its receive ring holding 63 bytes meanwhile
// (what comes beyond them is lost); the time each byte takes on the line to it
// (`byte_time`, 0: none); its answer to "*IDN?" and its handshake flags ("++idn",
// "++flags": 1 "AR488~RDY" at power-up, 2 "Read^OK" after a read, 4 "Send^OK" after each
// part; -1: the firmware has no "++flags" and answers "Unrecognized command"). With the
// time a byte takes on the line, the firmware also prints a reply no faster than that, and
// reads nothing while it reads a reply from the bus and while its 64-byte send buffer is
// full; a "++spoll" of an address where nothing listens keeps it busy for its read time-out
// and is answered by nothing. Its LAN add-on drops what comes in the first `drops_first`
// after the connection is made. What its user saved: "++auto 1" (`auto_read`: after each
// message with END it reads the instrument's reply, printing what the instrument answers a
// query with and otherwise waiting on the bus for its read time-out, reading nothing
// meanwhile) and its read time-out ("++read_tmo_ms", 1200 ms unless saved).
struct Manner {
  std::chrono::milliseconds mark_after = 0ms;
  std::string before;
  std::chrono::milliseconds gap = 0ms;
  std::string version = kVersion;
  Keeps keeps = Keeps::kEachSetting;
  int refuses = -1;
  bool reads_from_address = false;
  std::string real_version;
  bool parse_buffer = false;
  std::chrono::microseconds mode_busy{0};
  std::chrono::microseconds byte_busy{0};
  std::chrono::microseconds byte_time{0};
  int idn = 0;
  int flags = -1;
  std::chrono::milliseconds drops_first{0};
  bool auto_read = false;
  int read_timeout = 1200;
};

// The time a byte takes at 115200 baud, 10 bits.
constexpr std::chrono::microseconds kByteAt115200{87};

// What an adapter wrote to its memory (the line that made it write, each time) and how
// many addresses it refused; what the instrument behind it took, one message (ended by
// END) each, and how many bytes the adapter lost for want of room in its ring.
struct AdapterMemory {
  std::vector<std::string> saved;
  int refusals = 0;
  std::vector<std::string> messages;
  size_t lost = 0;
};

// An adapter that finishes a "++read" before it takes anything else: the instrument
// answers each message (ended by END) of up to 100 bytes "answer to <message>" (or its
// entry in `replies`), the first after `late`, and stalls in its first reply for `pause`
// after `split_at` bytes; the adapter forwards it, with its mark after END when it sends
// one, then answers what came after the read in turn. Time is the test's clock.
class FinishingAdapter : public gpib::ByteStream {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  FinishingAdapter(platform_time::FakeClock& clock, std::chrono::milliseconds late, std::string& sent,
                   std::chrono::milliseconds pause = 0ms, size_t split_at = 0,
                   Firmware firmware = Firmware::kKnowsThem, std::map<std::string, std::string> replies = {},
                   Manner manner = {}, AdapterMemory* memory = nullptr)
      : read_timeout_(manner.read_timeout),
        auto_read_(manner.auto_read),
        clock_(clock),
        late_(late),
        sent_(sent),
        pause_(pause),
        split_at_(split_at),
        firmware_(firmware),
        canned_(std::move(replies)),
        manner_(std::move(manner)),
        memory_(memory ? memory : &own_memory_),
        connected_(clock.Monotonic()) {
    // What it holds from before comes line by line.
    for (size_t at = 0; at < manner_.before.size();) {
      const size_t end = std::min(manner_.before.find('\n', at), manner_.before.size() - 1) + 1;
      Out(clock_.Monotonic(), manner_.before.substr(at, end - at));
      at = end;
    }
    if (manner_.flags > 0 && (manner_.flags & 1)) Out(clock_.Monotonic(), "AR488~RDY");
  }
  bool Send(std::string_view bytes) override {
    sent_ += bytes;
    auto at = std::max(clock_.Monotonic(), line_free_);
    for (const char c : bytes) {
      at += manner_.byte_time;
      if (at < connected_ + manner_.drops_first) continue;
      Arrive(c, at);
    }
    line_free_ = at;
    return true;
  }
  // The board's input up to `until`: what waits in its ring is read once it is free.
  void Drain(TimePoint until) {
    while (!ring_.empty() && free_at_ <= until) {
      const auto [c, arrived] = ring_.front();
      ring_.erase(ring_.begin());
      Parse(c, std::max(arrived, free_at_));
    }
  }
  Got Receive(std::string& into, std::chrono::milliseconds wait) override {
    Drain(clock_.Monotonic() + wait);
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

  // What is due by now, for a stream of the test's own (a pty).
  std::string TakeDue() {
    Drain(clock_.Monotonic());
    std::string due;
    while (!out_.empty() && out_.front().first <= clock_.Monotonic()) {
      due += out_.front().second;
      out_.erase(out_.begin());
    }
    return due;
  }

 private:
  static constexpr size_t kRing = 63;
  static constexpr size_t kParseBuffer = 128;
  static constexpr size_t kLongMessage = 100;
  // A byte on its way in at `at`: read at once while the board is free, else kept in its
  // ring while there is room.
  void Arrive(char c, TimePoint at) {
    Drain(at);
    if (ring_.empty() && free_at_ <= at) return Parse(c, at);
    if (ring_.size() < kRing || !manner_.parse_buffer) ring_.emplace_back(c, at);
    else ++memory_->lost;
  }
  // The firmware's parser: ESC takes the next byte as it is; an unescaped CR or LF ends
  // the line; a line beginning with "++" (not escaped) is a command.
  void Parse(char c, TimePoint at) {
    constexpr char kEsc = 0x1B;
    if (escaped_) {
      escaped_ = false;
      if (c == '+' && line_.size() < 2) plus_escaped_ = true;
      line_ += c;
    } else if (c == kEsc) {
      escaped_ = true;
      return;
    } else if (c == '\r' || c == '\n') {
      if (line_.empty()) return;
      const std::string line = std::exchange(line_, {});
      const bool command = line.size() > 2 && line.rfind("++", 0) == 0 && !plus_escaped_;
      plus_escaped_ = false;
      if (command) return Command(line, at);
      return Data(line, at);
    } else {
      line_ += c;
    }
    if (manner_.parse_buffer && line_.size() >= kParseBuffer && line_.rfind("++", 0) != 0) {
      Data(std::exchange(line_, {}), at);
    }
  }
  // A part of a data line on the bus: END with its last byte under "++eoi 1".
  void Data(const std::string& part, TimePoint at) {
    if (manner_.idn > 0 && part.size() > 3 && strncasecmp(part.c_str(), "*idn?", 5) == 0) {
      return Out(at, "AR488 adapter\r\n");
    }
    free_at_ = at + manner_.byte_busy * int(part.size());
    message_ += part;
    if (eoi_) {
      // A long message (a list, a setup) is taken without a reply.
      memory_->messages.push_back(message_);
      const auto canned = canned_.find(message_);
      if (auto_read_) {
        // Read at once: the instrument's answer to a query, or nothing for the read time-out.
        if (canned != canned_.end()) Print(free_at_, canned->second);
        else free_at_ += std::chrono::milliseconds(read_timeout_);
      } else if (canned != canned_.end()) {
        replies_.push_back(canned->second);
      } else if (message_.size() <= kLongMessage) {
        replies_.push_back("answer to " + message_ + "\r\n");
      }
      message_.clear();
    }
    if (manner_.flags > 0 && (manner_.flags & 4)) Out(free_at_, "Send^OK\r\n");
  }
  void Command(const std::string& line, TimePoint at) {
    if (line.rfind("++read_tmo_ms", 0) == 0 || line.rfind("++eot_", 0) == 0) {
      Setting(line, at);
    } else if (line.rfind("++read", 0) == 0) {
      const std::string arg = line.size() > 7 ? line.substr(7) : "";
      if (manner_.reads_from_address && !arg.empty() && arg[0] >= '0' && arg[0] <= '9') {
        if (std::stoi(arg) > 30) return Out(at, "Invalid parameter\r\n");
        // Only the instrument listens on the bus, at the address the session set.
        if (std::to_string(std::stoi(arg)) != address_) return;
      }
      if (replies_.empty()) return;
      const bool mark = firmware_ == Firmware::kMarksAlways || (firmware_ == Firmware::kKnowsThem && eot_);
      const std::string reply = replies_.front();
      replies_.erase(replies_.begin());
      const auto start = at + std::exchange(late_, 0ms);
      const size_t split = std::min(std::exchange(split_at_, 0), reply.size());
      Print(start, reply.substr(0, split));
      auto last = split > 0 ? start + pause_ : start;
      if (mark && manner_.mark_after == 0ms) {
        last = Print(last, reply.substr(split) + eot_char_);
      } else {
        last = Print(last, reply.substr(split));
        if (mark) Out(last + manner_.mark_after, std::string(1, eot_char_));
      }
      if (manner_.flags > 0 && (manner_.flags & 2)) Out(last + manner_.mark_after, "Read^OK\r\n");
    } else if (line == "++ver") {
      Out(at, manner_.version);
    } else if (line == "++ver real") {
      Out(at, manner_.real_version);
    } else if (line.rfind("++addr ", 0) == 0) {
      if (std::stoi(line.substr(7)) == manner_.refuses) {
        ++memory_->refusals;
        return Out(at, "Invalid parameter\r\n");
      }
      address_ = line.substr(7);
      Set(line);
    } else if (line.rfind("++savecfg", 0) == 0) {
      if (manner_.keeps == Keeps::kWhenTold) memory_->saved.push_back(line);
      else if (line == "++savecfg") Out(at, saving_ ? "1\r\n" : "0\r\n");
      else saving_ = line != "++savecfg 0";
    } else if (line.rfind("++mode ", 0) == 0 || line.rfind("++auto ", 0) == 0 || line.rfind("++eoi ", 0) == 0 ||
               line.rfind("++eos ", 0) == 0) {
      if (line == "++mode 1") free_at_ = at + manner_.mode_busy;
      if (line.rfind("++eoi ", 0) == 0) eoi_ = line == "++eoi 1";
      if (line.rfind("++auto ", 0) == 0) auto_read_ = line != "++auto 0";
      Set(line);
    } else if (line.rfind("++idn ", 0) == 0 && manner_.parse_buffer) {
      manner_.idn = std::stoi(line.substr(6));
    } else if (line.rfind("++flags ", 0) == 0 && manner_.parse_buffer) {
      if (manner_.flags < 0) return Out(at, "Unrecognized command\r\n");
      manner_.flags = std::stoi(line.substr(8));
    } else if (line == "++addr") {
      Out(at, address_ + "\r\n");
    } else if (line == "++spoll" || line == "++spoll " + address_) {
      Out(at, "16\r\n");
    } else if (line.rfind("++spoll ", 0) == 0) {
      // Nothing answers there: the firmware waits on the bus for its read time-out.
      if (manner_.byte_time > std::chrono::microseconds(0)) {
        free_at_ = std::max(free_at_, at + std::chrono::milliseconds(read_timeout_));
      }
    } else if (line == "++clr") {
      replies_.clear();
      message_.clear();
    }
  }
  void Setting(const std::string& line, TimePoint at) {
    const size_t blank = line.find(' ');
    const std::string name = line.substr(2, blank == std::string::npos ? std::string::npos : blank - 2);
    const std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (firmware_ == Firmware::kUnrecognized) return Out(at, "Unrecognized command\r\n");
    if (firmware_ == Firmware::kIgnoresMarks && name != "read_tmo_ms") return;
    if (arg.empty()) {
      const int value = name == "eot_enable" ? int(eot_ || firmware_ == Firmware::kMarksAlways)
                        : name == "eot_char" ? int(eot_char_)
                                             : read_timeout_;
      return Out(at, std::to_string(value) + "\r\n");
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
  // A reply printed from `at` at the line's speed (at once without one), in the pieces its
  // 64-byte send buffer holds: the firmware reads nothing until the last of them is in the
  // buffer. When its last byte is out.
  TimePoint Print(TimePoint at, const std::string& bytes) {
    if (manner_.byte_time == std::chrono::microseconds(0) || bytes.empty()) {
      Out(at, bytes);
      return at;
    }
    constexpr size_t kSendBuffer = 64;
    if (!out_.empty()) at = std::max(at, out_.back().first);
    for (size_t from = 0; from < bytes.size(); from += kSendBuffer) {
      const size_t n = std::min(kSendBuffer, bytes.size() - from);
      Out(at + manner_.byte_time * int(from + n), bytes.substr(from, n));
    }
    const size_t held = std::min(kSendBuffer, bytes.size());
    free_at_ = std::max(free_at_, at + manner_.byte_time * int(bytes.size() - held));
    return at + manner_.byte_time * int(bytes.size());
  }
  // In order: nothing overtakes what the adapter is still waiting for.
  void Out(TimePoint at, std::string bytes) {
    if (bytes.empty()) return;
    if (!out_.empty()) at = std::max(at, out_.back().first + manner_.gap);
    out_.emplace_back(at, std::move(bytes));
  }
  int read_timeout_;
  bool auto_read_;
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
  std::vector<std::string> replies_;
  std::vector<std::pair<TimePoint, std::string>> out_;
  // The open-source firmware's input: the line being parsed, the message the instrument
  // is taking, END with each part, the ring and when the board reads it again, and when
  // the line to it is free.
  std::string line_;
  bool escaped_ = false;
  bool plus_escaped_ = false;
  std::string message_;
  bool eoi_ = true;
  std::vector<std::pair<char, TimePoint>> ring_;
  TimePoint free_at_{};
  TimePoint line_free_{};
  TimePoint connected_;
};

// What a board's microcontroller does after its reset, before the adapter's firmware runs,
// as the Arduino AVR core's boot loaders have it, after the board's start-up time (its
// fuses: 65 ms), during which it hears nothing. Bytes reach it one at a time at 115200
// baud:
// - kDrops: drops what comes for `boot`, then starts the firmware;
// - kOptiboot (an Uno, a newer Nano): flashes its LED three times (375 ms), its UART
//   keeping two bytes meanwhile, then waits for a programmer until its watchdog, set to a
//   second and restarted by each byte, resets it. The first two bytes that are not a
//   programmer's end the wait: the watchdog is set to 16 ms. The firmware starts after
//   the next start-up; what came meanwhile is lost;
// - kOldNano (Nano clones with the old boot loader, at 57600 baud): `boot` after the reset
//   it is done where nothing came. As its image has it, that is its start-up time, its
//   LED's one flash (200.5 ms, two bytes kept) and its wait for a byte (1.1875 s, each byte
//   starting it again), the last two at the pace of its clock, which `boot` sets (1.455 s
//   at 16 MHz; a resonator and the start-up time's spread move it by 1 % or so); what comes
//   at 115200 is no command of its, and after five such bytes it starts the firmware at
//   once, which reads on from the next byte;
// - kStk500v2 (a Mega): waits a second for a byte, and then starts the firmware 100 ms
//   later; a byte within that second puts it in its programming mode, which it leaves
//   for the firmware only once the line has been quiet for 6 seconds.
enum class BootLoader { kDrops, kOptiboot, kOldNano, kStk500v2 };

class Boot {
 public:
  using Steady = std::chrono::steady_clock;
  Boot(BootLoader kind, std::chrono::milliseconds boot) : kind_(kind), boot_(boot) {}
  // The board resets at `at`.
  void Reset(Steady::time_point at) {
    reset_ = at;
    kept_ = 0;
    programming_ = false;
    switch (kind_) {
      case BootLoader::kDrops: firmware_ = at + boot_; break;
      case BootLoader::kOptiboot:
        watchdog_ = at + kStartUp + 375ms + 1000ms;
        firmware_ = watchdog_ + kStartUp;
        break;
      case BootLoader::kOldNano: firmware_ = at + boot_; break;
      case BootLoader::kStk500v2: firmware_ = at + kStartUp + 1000ms + 100ms; break;
    }
  }
  // When the firmware starts (as far as is known by now).
  Steady::time_point Firmware() const { return firmware_; }
  // A byte that reaches the board before the firmware runs.
  void Take(Steady::time_point at) {
    if (at < reset_ + kStartUp) return;  // still starting up
    switch (kind_) {
      case BootLoader::kDrops: return;
      case BootLoader::kOptiboot: {
        const auto listening = reset_ + kStartUp + 375ms;
        if (at >= watchdog_) return;  // reset by its watchdog
        if (at < listening && kept_ >= 2) return;  // no room in the UART
        if (++kept_ == 2) watchdog_ = std::max(at, listening) + 16ms;
        else if (at >= listening) watchdog_ = at + 1000ms;
        firmware_ = watchdog_ + kStartUp;
        return;
      }
      case BootLoader::kOldNano: {
        // Its loops at its clock's pace: the flash and the wait of a 16 MHz board, scaled.
        const auto scaled = [this](std::chrono::microseconds at_16mhz) {
          const std::chrono::microseconds loops = boot_ - kStartUp;
          return std::chrono::microseconds(at_16mhz.count() * loops.count() / kOldNanoLoops.count());
        };
        const auto listening = reset_ + kStartUp + scaled(kOldNanoFlash);
        if (at < listening && kept_ >= 2) return;
        if (++kept_ >= 5) firmware_ = std::max(at, listening);
        else firmware_ = std::max(at, listening) + scaled(kOldNanoWait);
        return;
      }
      case BootLoader::kStk500v2: {
        if (at < reset_ + kStartUp + 1000ms) programming_ = true;
        if (programming_) firmware_ = at + 6000ms;
        return;
      }
    }
  }

 private:
  static constexpr std::chrono::milliseconds kStartUp{65};
  // The old boot loader's flash (twice 1,000 x (400 x 4 + 4) cycles) and its wait for a
  // byte (1,000,001 rounds of a 19-cycle loop), at 16 MHz.
  static constexpr std::chrono::microseconds kOldNanoFlash{200500};
  static constexpr std::chrono::microseconds kOldNanoWait{1187500};
  static constexpr std::chrono::microseconds kOldNanoLoops = kOldNanoFlash + kOldNanoWait;
  BootLoader kind_;
  std::chrono::milliseconds boot_;
  Steady::time_point reset_{};
  Steady::time_point firmware_{};
  Steady::time_point watchdog_{};
  int kept_ = 0;
  bool programming_ = false;
};

// A board with a USB-serial bridge in front of the adapter's firmware (`manner`, replies
// as FinishingAdapter gives them), served on a pty in real time. Its UART runs at 115200
// baud: what comes while the line is set to another speed is lost, and what it sends then
// arrives garbled. Opening the port raises DTR, which resets the board where DTR was down
// (at first, as the port's hang-up on close is on then, and after a close with it on): it
// goes through its boot loader (see Boot), then the firmware starts afresh (its settings
// as at power-up, what it sends at power-up first).
class PtyBoard {
 public:
  PtyBoard(Manner manner, std::map<std::string, std::string> replies, std::chrono::milliseconds boot = 1200ms,
           BootLoader loader = BootLoader::kDrops)
      : manner_(std::move(manner)), replies_(std::move(replies)), boot_(loader, boot) {
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) return;
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    t.c_cflag |= HUPCL;  // as a serial port has it when it appears
    ::tcsetattr(slave, TCSANOW, &t);
    ::close(slave);  // no one has the port open: DTR is down
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = name;
    thread_ = std::thread([this] { Serve(); });
  }
  ~PtyBoard() {
    if (thread_.joinable()) {
      const char b = 1;
      [[maybe_unused]] const ssize_t n = ::write(wake_[1], &b, 1);
      thread_.join();
    }
    for (const int fd : {master_, wake_[0], wake_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  const std::string& path() const { return path_; }
  int resets() const { return resets_; }
  // Bytes lost for the line's speed.
  size_t garbled() const { return garbled_; }
  AdapterMemory memory() {
    std::lock_guard lock(mutex_);
    return memory_;
  }
  std::string sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  using Steady = std::chrono::steady_clock;
  // The bytes that came at `now`, one after the other at the line's speed: to the boot
  // loader until the firmware runs, then to the firmware.
  void Take(const char* bytes, size_t n, Steady::time_point now) {
    for (size_t i = 0; i < n; ++i) {
      line_free_ = std::max(now, line_free_) + kByteAt115200;
      if (!adapter_ && line_free_ >= boot_.Firmware()) StartFirmware();
      if (adapter_) adapter_->Send(std::string_view(bytes + i, 1));
      else boot_.Take(line_free_);
    }
  }
  void StartFirmware() {
    adapter_ = std::make_unique<FinishingAdapter>(clock_, std::chrono::milliseconds(0), sent_,
                                                  std::chrono::milliseconds(0), 0, Firmware::kKnowsThem, replies_,
                                                  manner_, &memory_);
  }
  void Serve() {
    bool open = false;
    bool dtr = false;
    auto last = Steady::now();
    for (;;) {
      pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      ::poll(fds, 2, 2);
      if (fds[1].revents != 0) return;
      const auto now = Steady::now();
      clock_.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
      last += std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
      termios t{};
      ::tcgetattr(master_, &t);
      const bool right_speed = ::cfgetispeed(&t) == B115200;
      char buf[4096];
      const ssize_t n = (fds[0].revents & (POLLIN | POLLHUP)) ? ::read(master_, buf, sizeof buf) : 0;
      if (fds[0].revents & POLLHUP) {
        // Closed, what was sent before taken: DTR drops with it where the line hangs up on
        // close.
        std::lock_guard lock(mutex_);
        if (n > 0 && right_speed) Take(buf, size_t(n), now);
        if (open && (t.c_cflag & HUPCL)) dtr = false;
        open = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      std::lock_guard lock(mutex_);
      if (!open) {
        open = true;
        if (!dtr) {
          dtr = true;
          ++resets_;
          adapter_.reset();
          boot_.Reset(now);
        }
      }
      if (!adapter_ && now >= boot_.Firmware()) StartFirmware();
      if (n > 0) {
        if (!right_speed) garbled_ += size_t(n);
        else Take(buf, size_t(n), now);
      }
      if (!adapter_) continue;
      std::string due = adapter_->TakeDue();
      if (!right_speed) std::fill(due.begin(), due.end(), '\xFE');
      for (std::string_view rest = due; !rest.empty();) {
        const ssize_t w = ::write(master_, rest.data(), rest.size());
        if (w <= 0) break;
        rest.remove_prefix(size_t(w));
      }
    }
  }
  Manner manner_;
  std::map<std::string, std::string> replies_;
  Boot boot_;
  int master_ = -1;
  int wake_[2] = {-1, -1};
  std::string path_;
  platform_time::FakeClock clock_{platform_time::LocalTime{2026, 12, 14, 12, 0, 0, 0, 1}};
  std::mutex mutex_;
  std::unique_ptr<FinishingAdapter> adapter_;  // none until the firmware runs
  Steady::time_point line_free_{};
  std::string sent_;
  AdapterMemory memory_;
  std::atomic<int> resets_{0};
  std::atomic<size_t> garbled_{0};
  std::thread thread_;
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
    if (keeps == Keeps::kWhenTold) {
      // The open-source firmware: its own version whatever "++ver" answers, its parse
      // buffer, and its handshake flags from 0.52 on.
      m.real_version = version;
      m.parse_buffer = true;
      if (reads_from_address) m.flags = 0;
    }
    return m;
  };
  // The open-source firmware whose user set its version string ("++id verstr"), its
  // answer to "*IDN?" ("++idn") and all its handshake flags, and saved them.
  const auto users = [&manner](const char* version, const char* real, bool reads_from_address) {
    Manner m = manner(real, Keeps::kWhenTold, 0, reads_from_address);
    m.version = version;
    m.idn = 1;
    m.flags = 7;
    return m;
  };
  // The commercial adapter answering "++ver real", which it does not know, with a line of
  // its own, or as "++ver".
  const auto commercial = [&manner](const char* real) {
    Manner m = manner("Prologix GPIB-USB Controller version 6.107\r\n", Keeps::kEachSetting, -1, false);
    m.real_version = real;
    return m;
  };
  return {
      {"commercial", manner("Prologix GPIB-USB Controller version 6.107\r\n", Keeps::kEachSetting, -1, false), true,
       "++read 10\n"},
      {"commercial, a line for a command it does not know", commercial("Unrecognized command\r\n"), true,
       "++read 10\n"},
      {"commercial, its version for \"++ver real\"", commercial("Prologix GPIB-USB Controller version 6.107\r\n"),
       true, "++read 10\n"},
      {"open-source 0.51", manner("AR488 GPIB controller, ver. 0.51.29, 18/03/2024\r\n", Keeps::kWhenTold, 0, false),
       false, "++read eoi\n"},
      {"open-source 0.53", manner("AR488 GPIB controller, ver. 0.53.03, 08/04/2025\r\n", Keeps::kWhenTold, 0, true),
       false, "++read eoi\n"},
      {"no known firmware", manner(kVersion, Keeps::kEachSetting, -1, false), true, "++read 10\n"},
      {"open-source 0.52, the commercial adapter's version string",
       users("Prologix GPIB-USB Controller version 6.107\r\n", "AR488 GPIB controller, ver. 0.52.29, 20/02/2024\r\n",
             false),
       false, "++read eoi\n"},
      {"open-source 0.53, a version string of its user's",
       users("GPIB-USB\r\n", "AR488 GPIB controller, ver. 0.53.04, 13/04/2025\r\n", true), false, "++read eoi\n"},
  };
}

}  // namespace gpib_testing
