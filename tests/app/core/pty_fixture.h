// Test fixture: the core with the real serial link on the emulator's pseudo-terminal as
// COM1, in step with the instrument, and a pacer whose clock is fake but whose polls give
// the instrument real time to answer.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/core/serial_link.h"
#include "emulator/emulator.h"
#include "platform/serial/serial_port.h"
#include "platform/time/clock.h"
#include "tests/app/core/started_core.h"

namespace wavorin_test {

// Pauses advance the process clock (a FakeClock here) by their length and really last
// a millisecond at most, so the handshake's limit is the fake clock's while the
// instrument's thread gets the time it needs. With a real share set, they really last
// that share of their length instead, and the clock stands still.
class LinePacer : public wavorin::Pacer {
 public:
  int realShareDivisor = 0;  // 0: fake pauses; n: each pause really lasts 1/n of itself
  void Pause(std::chrono::milliseconds d) override {
    if (realShareDivisor > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(d) / realShareDivisor);
      return;
    }
    platform_time::Sleep(d);
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(d, std::chrono::milliseconds(1)));
  }
  void Pump() override {}
};

// A serial line that returns from each write only once the instrument has taken every
// byte written so far (or closed the line), as a line that drains at once would: a pty
// reports an empty output queue whatever the other end has read.
class LockstepLine : public serial::Line {
 public:
  LockstepLine(std::unique_ptr<serial::Line> line, const tq482x::Emulator& emulator, size_t& written)
      : line_(std::move(line)), emulator_(emulator), written_(written) {}
  bool SetSpeed(int baud) override { return line_->SetSpeed(baud); }
  bool Write(std::string_view bytes) override {
    if (!line_->Write(bytes)) return false;
    written_ += bytes.size();
    return emulator_.WaitForSerialBytes(written_, std::chrono::seconds(5));
  }
  int OutQueue() override { return line_->OutQueue(); }
  int InQueue() override { return line_->InQueue(); }
  std::string ReadAll() override { return line_->ReadAll(); }

 private:
  std::unique_ptr<serial::Line> line_;
  const tq482x::Emulator& emulator_;
  size_t& written_;
};

struct PtyFixture : StartedCore {
  platform_time::FakeClock clock{platform_time::LocalTime{2026, 12, 14, 9, 0, 0, 0, 1}};
  platform_time::ScopedClock useClock{clock};
  LinePacer pacer;
  tq482x::Emulator emulator;
  size_t written = 0;  // bytes every line has written, as the instrument counts what it took
  wavorin::SerialLink serialLink{state, ui, pacer, core.setup, [this](int port) -> std::unique_ptr<serial::Line> {
                                   std::unique_ptr<serial::Line> line = serial::OpenComPort(port);
                                   if (!line) return nullptr;
                                   return std::make_unique<LockstepLine>(std::move(line), emulator, written);
                                 }};

  PtyFixture() {
    setenv("WAVORIN_COM1", emulator.StartSerial().c_str(), 1);
    core.setup.ChosenLink();  // loads the setup window's choices
    core.setup.ChooseCommPort(1);
  }
  ~PtyFixture() {
    emulator.Stop();
    unsetenv("WAVORIN_COM1");
  }

  // The instrument's messages in order.
  std::vector<std::string> Messages() const { return emulator.Transcript(); }
  std::vector<tq482x::LineEvent::Kind> EventKinds() const {
    std::vector<tq482x::LineEvent::Kind> kinds;
    for (const tq482x::LineEvent& e : emulator.SerialEvents()) kinds.push_back(e.kind);
    return kinds;
  }
  void UserWave(int slot, std::vector<int32_t> points) {
    wavorin::WaveformSlot& w = state.slot(slot);
    std::copy(points.begin(), points.end(), w.points.begin());
    w.lastIndex = int32_t(points.size()) - 1;
    w.changed = true;
  }
};

}  // namespace wavorin_test
