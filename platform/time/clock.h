// The time seam: local wall-clock time, a monotonic tick count and sleeping, all
// replaceable by tests (`ScopedClock`) so that no test waits for real time.
#pragma once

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

// The process's clock: the real one unless a test installed another.
Clock& CurrentClock();
// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount's contract).
uint32_t TickCount();
void Sleep(std::chrono::milliseconds d);
LocalTime Now();

// A clock under a test's control: Sleep advances it instead of waiting.
class FakeClock : public Clock {
 public:
  explicit FakeClock(LocalTime start);
  LocalTime Now() override;
  std::chrono::steady_clock::time_point Monotonic() override;
  void Sleep(std::chrono::milliseconds d) override { Advance(d); }
  void Advance(std::chrono::milliseconds d);
  std::chrono::milliseconds TotalSlept() const { return slept_; }

 private:
  LocalTime start_;
  std::chrono::milliseconds elapsed_{0};
  std::chrono::milliseconds slept_{0};
};

// Installs a clock for the scope's lifetime (tests only; not thread-safe to swap
// while other threads read the clock).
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
