// Comparisons measured fairly on a shared machine: the sides run in alternating rounds,
// in a fresh random order each round, in one process; the report gives each side's median
// time per call and its ratio to the first side. A side that fails ends the run.
#pragma once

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
  // One call; false when it failed or its result was wrong (it says why on stderr).
  std::function<bool()> call;
  std::vector<double> seconds;  // per call, one entry per round
};

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs `calls` calls of each side per round for `rounds` rounds, then prints the table.
inline void RunInterleaved(const char* title, std::vector<Side>& sides, int rounds, int calls) {
  std::vector<size_t> order(sides.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(12345);
  for (Side& s : sides) {
    if (!s.call()) std::exit(1);  // warm up, and fail early
  }
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i : order) {
      Side& s = sides[i];
      const auto start = std::chrono::steady_clock::now();
      for (int c = 0; c < calls; ++c) {
        if (!s.call()) {
          std::fprintf(stderr, "%s: %s failed\n", title, s.name.c_str());
          std::exit(1);
        }
      }
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      s.seconds.push_back(took.count() / calls);
    }
  }
  const double first = Median(sides.front().seconds);
  std::printf("%s (%d rounds of %d calls)\n", title, rounds, calls);
  for (const Side& s : sides) {
    const double m = Median(s.seconds);
    std::printf("  %-28s median %9.2f us  %6.2fx\n", s.name.c_str(), m * 1e6, m / first);
  }
}

}  // namespace bench
