// The cost of one traced call that saves the trace file after every call
// (TraceSaveInterval=0) with a short trace and with a long one: two simulated drivers,
// one whose trace holds 1,000 records and one whose trace holds 100,000 (recorded
// before, without saving), called in alternating rounds (random order) so that drift on
// a shared machine falls on both; prints each median per call and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "bench/interleaved.h"
#include "bench/simulated_driver.h"

namespace {

struct Traced {
  com::ComPtr<IUnknown> unknown;
  bench::SimulatedDriver* driver = nullptr;
  com::ComPtr<IVelmoraTQ482XFrequencySweep> sweep;
  double value = 0.25;
  std::vector<double> per_call;

  Traced(const char* name, long records) {
    driver = bench::MakeSimulatedDriver(unknown);
    const auto folder = bench::BenchFolder() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    driver->StartTrace(folder);
    unknown.As(sweep);
    Calls(records);
    driver->TraceOwner().SetTraceSaveInterval(0);
  }
  bool Calls(long n) {
    for (long i = 0; i < n; ++i) {
      if (FAILED(sweep->put_DwellTime(value))) return false;
      value += 1e-9;
    }
    return true;
  }
};

}  // namespace

int main() {
  constexpr long kCallsPerRound = 20;
  constexpr int kRounds = 15;
  std::vector<Traced*> sides;
  Traced short_trace("short", 1000), long_trace("long", 100000);
  sides = {&short_trace, &long_trace};
  std::mt19937 random(12345);
  for (int round = 0; round < kRounds; ++round) {
    std::shuffle(sides.begin(), sides.end(), random);
    for (Traced* t : sides) {
      const auto start = std::chrono::steady_clock::now();
      if (!t->Calls(kCallsPerRound)) {
        std::fprintf(stderr, "bench_trace_length: a traced call failed\n");
        return 1;
      }
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      t->per_call.push_back(took.count() / kCallsPerRound);
    }
  }
  const double a = bench::Median(short_trace.per_call), b = bench::Median(long_trace.per_call);
  std::printf("traced call saving every time, 1,000 records    median %9.2f us\n", a * 1e6);
  std::printf("traced call saving every time, 100,000 records  median %9.2f us  (%.2fx)\n", b * 1e6, b / a);
  return 0;
}
