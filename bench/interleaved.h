// Comparisons measured fairly on a shared machine: the sides run in alternating rounds,
// in a fresh random order each round, in one process; the report gives each side's median
// time per call and its ratio to the first side, and, with the thread's processor time
// also measured, each side's median processor time per call. A side that fails ends the
// run.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace bench {

struct Side {
  std::string name;
  // One call, timed; false when it failed (it says why on stderr).
  std::function<bool()> call;
  // Whether the call's result is right, checked after each call outside the timed part
  // (the call holds its result until then); none checks nothing more.
  std::function<bool()> check = {};
  std::vector<double> seconds = {};      // per call, one entry per round
  std::vector<double> cpu_seconds = {};  // the calling thread's processor time, likewise
};

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The calling thread's processor time, user and system, in seconds.
inline double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs `calls` calls of each side per round for `rounds` rounds, then prints the table.
// Times of an earlier run are dropped first.
inline void RunInterleaved(const char* title, std::vector<Side>& sides, int rounds, int calls) {
  using Clock = std::chrono::steady_clock;
  std::vector<size_t> order(sides.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(12345);
  for (Side& s : sides) {
    s.seconds.clear();
    s.cpu_seconds.clear();
    if (!s.call() || (s.check && !s.check())) std::exit(1);  // warm up, and fail early
  }
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i : order) {
      Side& s = sides[i];
      Clock::duration took{};
      double cpu = 0;
      for (int c = 0; c < calls; ++c) {
        const double cpu_start = ThreadCpuSeconds();
        const auto start = Clock::now();
        const bool ok = s.call();
        took += Clock::now() - start;
        cpu += ThreadCpuSeconds() - cpu_start;
        if (!ok || (s.check && !s.check())) {
          std::fprintf(stderr, "%s: %s failed\n", title, s.name.c_str());
          std::exit(1);
        }
      }
      s.seconds.push_back(std::chrono::duration<double>(took).count() / calls);
      s.cpu_seconds.push_back(cpu / calls);
    }
  }
  const double first = Median(sides.front().seconds);
  const double first_cpu = Median(sides.front().cpu_seconds);
  std::printf("%s (%d rounds of %d calls)\n", title, rounds, calls);
  for (const Side& s : sides) {
    const double m = Median(s.seconds), c = Median(s.cpu_seconds);
    std::printf("  %-32s median %9.2f us %6.2fx   client CPU %9.2f us %6.2fx\n", s.name.c_str(), m * 1e6, m / first,
                c * 1e6, c / first_cpu);
  }
}

}  // namespace bench
