// The real clock, the process-wide clock pointer, and the fake clock for tests.
#include "platform/time/clock.h"

#include <ctime>
#include <thread>

namespace platform_time {
namespace {

using std::chrono::milliseconds;

// Serves as RealClock's one static instance. Now reads the realtime clock once, so the local
// fields and the millisecond describe the same instant.
class SystemClock final : public Clock {
 public:
  LocalTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets that give LocalTime's 1..12
    // months.
    return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                     t.tm_sec,         int(ts.tv_nsec / 1000000), t.tm_wday};
  }
  std::chrono::steady_clock::time_point Monotonic() override {
    return std::chrono::steady_clock::now();
  }
  void Sleep(milliseconds d) override {
    if (d.count() > 0) std::this_thread::sleep_for(d);
  }
};

// Null means the real clock; a pointer avoids any order-of-initialisation question.
std::atomic<Clock*> g_installed{nullptr};

}  // namespace

Clock& RealClock() {
  // A function-local static is built on first use, so CurrentClock may reach it from any static
  // initialiser.
  static SystemClock clock;
  return clock;
}

Clock& CurrentClock() {
  Clock* c = g_installed.load(std::memory_order_acquire);
  // Acquire pairs with ScopedClock's exchange and store, so an installed clock is fully built
  // before it is used here.
  return c ? *c : RealClock();
}

uint32_t TickCount() {
  const auto since = CurrentClock().Monotonic().time_since_epoch();
  // The conversion to 32 bits wraps: 2^32 + 5 milliseconds gives 5.
  return uint32_t(uint64_t(std::chrono::duration_cast<milliseconds>(since).count()));
}

void Sleep(milliseconds d) { CurrentClock().Sleep(d); }

LocalTime Now() { return CurrentClock().Now(); }

FakeClock::FakeClock(LocalTime start) : start_(start) {}

LocalTime FakeClock::Now() {
  using namespace std::chrono;
  const sys_days startDay =
      year{start_.year} / month{unsigned(start_.month)} / day{unsigned(start_.day)};
  const sys_time<milliseconds> t = startDay + hours{start_.hour} + minutes{start_.minute} +
                                   seconds{start_.second} + milliseconds{start_.millisecond} +
                                   milliseconds{elapsed_.load()};
  // Flooring to days carries the elapsed time across midnight and month ends: a start of
  // 23:59:59.500 plus 1000 ms gives 00:00:00.500 on the next day, with the weekday taken from that
  // day.
  const sys_days d = floor<days>(t);
  const year_month_day ymd{d};
  const hh_mm_ss<milliseconds> tod{t - d};
  return LocalTime{int(ymd.year()),
                   int(unsigned(ymd.month())),
                   int(unsigned(ymd.day())),
                   int(tod.hours().count()),
                   int(tod.minutes().count()),
                   int(tod.seconds().count()),
                   int(tod.subseconds().count()),
                   int(weekday{d}.c_encoding())};
}

std::chrono::steady_clock::time_point FakeClock::Monotonic() {
  // Only Sleep and Advance move this value.
  return std::chrono::steady_clock::time_point(milliseconds(elapsed_.load()));
}

void FakeClock::Sleep(milliseconds d) {
  if (d.count() <= 0) return;
  slept_ += d.count();
  elapsed_ += d.count();
}

void FakeClock::Advance(milliseconds d) {
  if (d.count() > 0) elapsed_ += d.count();  // the monotonic clock never goes back
}

// The previous pointer (null for the real clock) comes back in the destructor, so nested scopes
// must end in reverse order.
ScopedClock::ScopedClock(Clock& c) : previous_(g_installed.exchange(&c, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { g_installed.store(previous_, std::memory_order_release); }

}  // namespace platform_time
