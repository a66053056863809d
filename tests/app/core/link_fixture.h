// Test fixture: the core with both real links over fakes: the GPIB calls over the
// in-memory bus, the serial link over a scripted line, a fake clock and pacer. The
// pacer's pauses and the codes written form one log ("W626 P100 ...").
#pragma once

#include <stdlib.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/core/gpib_link.h"
#include "app/core/serial_link.h"
#include "platform/gpib/fake_bus.h"
#include "platform/serial/serial_port.h"
#include "tests/app/core/started_core.h"

namespace wavorin_test {

// What the scripted line saw and how it behaves; it outlives the lines it hands out.
struct LineScript {
  std::string answer = wavorin::kAnswer;  // arrives once the greeting is written
  std::vector<std::string> answerPieces;  // if set, one piece per InQueue poll instead
  std::vector<std::string> writes;
  std::vector<int> speeds;
  std::string* log = nullptr;
  int failWrite = 0;        // the n-th write (from 1, the greeting counted) fails
  bool neverDrains = false;
  bool speedFails = false;
  int opened = 0;
  int closed = 0;
};

class ScriptedLine : public serial::Line {
 public:
  explicit ScriptedLine(LineScript& s) : s_(s) {}
  ~ScriptedLine() override { ++s_.closed; }
  bool SetSpeed(int baud) override {
    if (s_.speedFails) return false;
    s_.speeds.push_back(baud);
    if (s_.log) *s_.log += " S" + std::to_string(baud);
    return true;
  }
  bool Write(std::string_view bytes) override {
    if (int(s_.writes.size()) + 1 == s_.failWrite) return false;
    s_.writes.emplace_back(bytes);
    if (!greeted_) {  // each line's first write is the greeting
      greeted_ = true;
      input_ = s_.answer;
      pieces_.assign(s_.answerPieces.begin(), s_.answerPieces.end());
      if (!pieces_.empty()) input_.clear();
    } else if (s_.log && bytes.size() == 4) {
      *s_.log += " W" + std::to_string(uint8_t(bytes[2]) * 256 + uint8_t(bytes[3]));
    }
    return true;
  }
  int OutQueue() override { return s_.neverDrains ? 4 : 0; }
  int InQueue() override {
    if (!pieces_.empty()) {
      input_ += pieces_.front();
      pieces_.pop_front();
    }
    return int(input_.size());
  }
  std::string ReadAll() override { return std::exchange(input_, {}); }

 private:
  LineScript& s_;
  std::string input_;
  std::deque<std::string> pieces_;
  bool greeted_ = false;
};

// Records pauses of 100 ms and more into the shared log (polls and drains use shorter
// ones).
class LoggingPacer : public FakePacer {
 public:
  std::string* log = nullptr;
  void Pause(std::chrono::milliseconds d) override {
    FakePacer::Pause(d);
    if (log && d.count() >= 100) *log += " P" + std::to_string(d.count());
  }
};

struct LinkFixture : StartedCore {
  platform_time::FakeClock clock{platform_time::LocalTime{2026, 12, 14, 9, 0, 0, 0, 1}};
  platform_time::ScopedClock useClock{clock};
  LoggingPacer pacer;
  LineScript line;
  std::string log;
  bool portOpens = true;
  int openedPort = -1;
  gpib::FakeBus& bus = gpib::TheFakeBus();
  wavorin::GpibLink gpibLink{state, ui, pacer, core.setup};
  wavorin::SerialLink serialLink{state, ui, pacer, core.setup,
                                 [this](int port) -> std::unique_ptr<serial::Line> {
                                   openedPort = port;
                                   if (!portOpens || port == 0) return nullptr;
                                   ++line.opened;
                                   return std::make_unique<ScriptedLine>(line);
                                 }};

  LinkFixture() {
    setenv("WAVORIN_GPIB", "fake", 1);
    bus = gpib::FakeBus{};
    core.setup.ChosenLink();  // loads the setup window's choices
    pacer.log = &log;
    line.log = &log;
  }

  // The GPIB writes as "text|" items, END marked by '$' before the bar.
  std::string GpibWrites() const {
    std::string all;
    for (const gpib::FakeWrite& w : bus.writes) all += w.bytes + (w.end ? "$|" : "|");
    return all;
  }
  // The serial writes after the first greeting, joined.
  std::string SerialBytes() const {
    std::string all;
    for (size_t i = 1; i < line.writes.size(); ++i) all += line.writes[i];
    return all;
  }
};

}  // namespace wavorin_test
