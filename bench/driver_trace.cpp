// A simulated property put through the client's interface pointer with method tracing
// on (the record built and appended to the trace document) and off, side by side.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/simulated_driver.h"

namespace {

void PutDwellTime(benchmark::State& state, bool traced) {
  const auto& folder = bench::BenchFolder();
  std::filesystem::remove(folder / "bench-trace.xml");
  com::ComPtr<IUnknown> unknown;
  bench::SimulatedDriver* driver = bench::MakeSimulatedDriver(unknown);
  if (traced) driver->StartTrace(folder);
  com::ComPtr<IVelmoraTQ482XFrequencySweep> sweep;
  unknown.As(sweep);
  double value = 0.25;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sweep->put_DwellTime(value));
    value += 1e-9;
  }
}

void BM_SimulatedPutTraced(benchmark::State& state) { PutDwellTime(state, true); }
void BM_SimulatedPutUntraced(benchmark::State& state) { PutDwellTime(state, false); }

// A fixed count keeps the trace document (which grows with every call) to a bounded size.
BENCHMARK(BM_SimulatedPutTraced)->Iterations(100000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SimulatedPutUntraced)->Iterations(1000000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
