// The time seam: local wall-clock time, a monotonic tick count and sleeping, all
// replaceable by tests (`ScopedClock`) so that no test waits for real time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform_time {

struct LocalTime {
  int year, month, day;          // month 1..12
  int hour, minute, second, millisecond;
  int dayOfWeek;                 // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;                                  // local time
  virtual std::chrono::steady_clock::time_point Monotonic() = 0;
  virtual void Sleep(std::chrono::milliseconds d) = 0;
};

// The process's clock: the real one unless a test installed another. The current
// clock is one process-wide pointer, read atomically.
Clock& CurrentClock();
// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount's contract).
uint32_t TickCount();
void Sleep(std::chrono::milliseconds d);
LocalTime Now();

// The system's clock: local time from the time-zone settings, the steady clock, and
// real sleeping.
Clock& RealClock();

// A clock under a test's control: Sleep advances it instead of waiting. Its state is
// atomic, so a test thread may advance it while the code under test reads it.
// Now() is the start time plus the time advanced, on the plain calendar (no
// daylight-saving jumps); Monotonic() starts at the steady clock's epoch.
class FakeClock : public Clock {
 public:
  explicit FakeClock(LocalTime start);
  LocalTime Now() override;
  std::chrono::steady_clock::time_point Monotonic() override;
  void Sleep(std::chrono::milliseconds d) override;  // advances and counts the sleep
  void Advance(std::chrono::milliseconds d);         // advances without counting (d < 0: no-op)
  std::chrono::milliseconds TotalSlept() const {
    return std::chrono::milliseconds(slept_.load());
  }

 private:
  LocalTime start_;
  std::atomic<int64_t> elapsed_{0};  // milliseconds
  std::atomic<int64_t> slept_{0};    // milliseconds
};

// Installs a clock for the scope's lifetime (tests only). Swapping is atomic, but a
// reader that already holds the previous clock keeps using it; the installed clock
// must outlive every such use.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace platform_time
