// A simulated property put and get through the client's interface pointer: the whole
// wrapper frame (lock, call context, error interface, checks, cache), tracing off.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "driver/core/driver_object.h"
#include "platform/com/registry.h"
#include "platform/eventserver/component.h"

namespace {

class SimulatedDriver : public vltq::CObjectModelRootNode {
 public:
  explicit SimulatedDriver(IUnknown* outer) : CObjectModelRootNode(outer) {
    initialized_ = true;
    flags_.Simulate = true;
    instrumentModel_ = "TQ4821A";
  }
};

com::ComPtr<IVelmoraTQ482XFrequencySweep> MakeSweep() {
  static const std::filesystem::path root = [] {
    auto dir = std::filesystem::temp_directory_path() / "vltq-bench-root";
    std::filesystem::create_directories(dir);
    ::setenv(com::registry::kPlatformRootVariable, dir.c_str(), 1);
    return dir;
  }();
  eventserver::RegisterComponent();
  com::ComPtr<IVelmoraTQ482XFrequencySweep> sweep;
  com::CreateAggregatable<SimulatedDriver>(nullptr, IVelmoraTQ482XFrequencySweep::iid, sweep.put_void());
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
