// The time seam: FakeClock's calendar and counters, ScopedClock's install/restore,
// TickCount's wrap, and a sanity check of the real clock (no test waits).
#include "platform/time/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform_time::FakeClock;
using platform_time::LocalTime;
using platform_time::ScopedClock;

// Each field is checked on its own, so a failure names the field that differs; weekday counts from
// Sunday as 0, as the first case below shows.
void ExpectTime(const LocalTime& t, int year, int month, int day, int hour, int minute,
                int second, int ms, int weekday) {
  EXPECT_EQ(t.year, year);
  EXPECT_EQ(t.month, month);
  EXPECT_EQ(t.day, day);
  EXPECT_EQ(t.hour, hour);
  EXPECT_EQ(t.minute, minute);
  EXPECT_EQ(t.second, second);
  EXPECT_EQ(t.millisecond, ms);
  EXPECT_EQ(t.dayOfWeek, weekday);
}

TEST(FakeClock, CalendarFollowsTheTimeAdvanced) {
  FakeClock clock(LocalTime{2026, 12, 13, 15, 57, 57, 250, 0});
  ExpectTime(clock.Now(), 2026, 12, 13, 15, 57, 57, 250, 0);  // a Sunday

  // 57.250 s plus 2.750 s is exactly 60 s, so the seconds carry into minute 58 and the millisecond
  // becomes 0.
  clock.Advance(2750ms);
  ExpectTime(clock.Now(), 2026, 12, 13, 15, 58, 0, 0, 0);

  // 18 days take Sunday 13 December 15:58 to Thursday 31 December 15:58. The 8 h 2 min more reach
  // midnight, which is Friday 1 January with weekday 5.
  clock.Advance(std::chrono::hours(24 * 18) + 8h + 2min);  // into the next year
  ExpectTime(clock.Now(), 2027, 1, 1, 0, 0, 0, 0, 5);
}

TEST(FakeClock, LeapDay) {
  FakeClock clock(LocalTime{2024, 2, 28, 23, 59, 59, 900, 3});
  // 23:59:59.900 plus 200 ms is 00:00:00.100. Because 2024 is a leap year, it lands on 29 February
  // rather than 1 March.
  clock.Advance(200ms);
  ExpectTime(clock.Now(), 2024, 2, 29, 0, 0, 0, 100, 4);
  clock.Advance(24h);
  ExpectTime(clock.Now(), 2024, 3, 1, 0, 0, 0, 100, 5);
}

TEST(FakeClock, SleepAdvancesAndCountsAdvanceOnlyAdvances) {
  FakeClock clock(LocalTime{2025, 1, 1, 0, 0, 0, 0, 3});
  const auto start = clock.Monotonic();
  clock.Sleep(1500ms);
  clock.Advance(500ms);
  // A negative Sleep is ignored and does not add to TotalSlept, and a negative Advance is ignored
  // too. So the monotonic time is 1500 + 500 = 2000 ms, while TotalSlept counts only the 1500 ms
  // slept.
  clock.Sleep(-5ms);    // nothing
  clock.Advance(-5ms);  // the monotonic clock never goes back
  EXPECT_EQ(clock.TotalSlept(), 1500ms);
  EXPECT_EQ(clock.Monotonic() - start, 2000ms);
  ExpectTime(clock.Now(), 2025, 1, 1, 0, 0, 2, 0, 3);
}

TEST(ScopedClock, InstallsAndRestoresNested) {
  FakeClock outer(LocalTime{2025, 6, 1, 12, 0, 0, 0, 0});
  FakeClock inner(LocalTime{2030, 1, 1, 0, 0, 0, 0, 2});
  platform_time::Clock* real = &platform_time::CurrentClock();
  EXPECT_EQ(real, &platform_time::RealClock());
  {
    // Scopes must nest: each ScopedClock puts back the clock that was current when it was made, so
    // leaving b gives outer and leaving a gives the real clock again.
    ScopedClock a(outer);
    EXPECT_EQ(&platform_time::CurrentClock(), &outer);
    {
      ScopedClock b(inner);
      EXPECT_EQ(&platform_time::CurrentClock(), &inner);
      platform_time::Sleep(250ms);  // goes to the installed clock: no real wait
      EXPECT_EQ(inner.TotalSlept(), 250ms);
      EXPECT_EQ(platform_time::Now().year, 2030);
    }
    EXPECT_EQ(&platform_time::CurrentClock(), &outer);
    EXPECT_EQ(outer.TotalSlept(), 0ms);
  }
  EXPECT_EQ(&platform_time::CurrentClock(), real);
}

TEST(TickCount, CountsMillisecondsAndWrapsAt32Bits) {
  FakeClock clock(LocalTime{2025, 1, 1, 0, 0, 0, 0, 3});
  ScopedClock scope(clock);
  const uint32_t t0 = platform_time::TickCount();
  clock.Advance(1234ms);
  EXPECT_EQ(uint32_t(platform_time::TickCount() - t0), 1234u);
  // 2^32 ms is a whole turn of the 32-bit tick count, so the difference from t0 is still 1234
  // modulo 2^32.
  clock.Advance(std::chrono::milliseconds(int64_t(1) << 32));
  EXPECT_EQ(uint32_t(platform_time::TickCount() - t0), 1234u);  // wrapped once
}

TEST(FakeClock, AdvancedFromAnotherThread) {
  FakeClock clock(LocalTime{2025, 1, 1, 0, 0, 0, 0, 3});
  ScopedClock scope(clock);
  // Sleep on this thread and Advance on the main thread move the same clock at once. The 2000 ms
  // total holds only if no update from either thread is lost.
  std::thread sleeper([] {
    for (int i = 0; i < 1000; ++i) platform_time::Sleep(1ms);
  });
  for (int i = 0; i < 1000; ++i) clock.Advance(1ms);
  sleeper.join();
  EXPECT_EQ(clock.TotalSlept(), 1000ms);
  // The clock was made here and moved only by these 2000 ms, so its monotonic time since its epoch
  // is exactly that.
  EXPECT_EQ(clock.Monotonic().time_since_epoch(), 2000ms);
}

TEST(RealClock, AgreesWithTheSystemLocalTime) {
  platform_time::Clock& real = platform_time::RealClock();
  const std::time_t before = std::time(nullptr);
  const LocalTime now = real.Now();
  std::tm t{};
  localtime_r(&before, &t);
  // Within the same minute unless the test straddles one.
  EXPECT_EQ(now.year, t.tm_year + 1900);
  EXPECT_EQ(now.dayOfWeek, t.tm_wday);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LT(now.millisecond, 1000);
  const int secondsA = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
  const int secondsB = now.hour * 3600 + now.minute * 60 + now.second;
  // Seconds of the day are compared with up to 2 s of slack, for the time between reading `before`
  // and calling Now.
  EXPECT_LE(std::abs(secondsB - secondsA) % (24 * 3600), 2);

  const auto m0 = real.Monotonic();
  // A zero sleep returns at once, and monotonic readings never decrease.
  real.Sleep(0ms);
  EXPECT_GE(real.Monotonic(), m0);
}

}  // namespace
