// A simulated property put and get through the client's interface pointer: the whole
// wrapper frame (lock, call context, error interface, checks, cache), tracing off.
#include <benchmark/benchmark.h>

#include "bench/simulated_driver.h"

namespace {

com::ComPtr<IVelmoraTQ482XFrequencySweep> MakeSweep() {
  com::ComPtr<IUnknown> unknown;
  bench::MakeSimulatedDriver(unknown);
  com::ComPtr<IVelmoraTQ482XFrequencySweep> sweep;
  unknown.As(sweep);
  return sweep;
}

void BM_SimulatedPut(benchmark::State& state) {
  auto sweep = MakeSweep();
  double value = 0.25;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sweep->put_DwellTime(value));
    value += 1e-9;
  }
}
BENCHMARK(BM_SimulatedPut);

void BM_SimulatedGet(benchmark::State& state) {
  auto sweep = MakeSweep();
  sweep->put_DwellTime(0.25);
  double value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sweep->get_DwellTime(&value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_SimulatedGet);

}  // namespace

BENCHMARK_MAIN();
