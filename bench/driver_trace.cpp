// A simulated property put through the client's interface pointer with method tracing
// on (the record built and appended to the trace document) and off, side by side.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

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
  // Starts a trace file in a temporary folder; saves only at the end (a long interval).
  void StartTrace(const std::filesystem::path& folder) {
    vltq::CTraceOwner& trace = TraceOwner();
    trace.SetTraceName((folder / "bench-trace").string());
    trace.SetTraceSaveInterval(1000000);
    trace.SetTraceSizeMax(0x7fffffff);
    trace.Enable(true);
    trace.StartTraceFile(*this, GetDriverIdentifier());
  }
};

const std::filesystem::path& BenchFolder() {
  static const std::filesystem::path root = [] {
    auto dir = std::filesystem::temp_directory_path() / "vltq-bench-trace";
    std::filesystem::create_directories(dir);
    ::setenv(com::registry::kPlatformRootVariable, dir.c_str(), 1);
    return dir;
  }();
  return root;
}

void PutDwellTime(benchmark::State& state, bool traced) {
  const auto& folder = BenchFolder();
  std::filesystem::remove(folder / "bench-trace.xml");
  eventserver::RegisterComponent();
  com::ComPtr<IUnknown> unknown;
  com::CreateAggregatable<SimulatedDriver>(nullptr, IUnknown::iid, unknown.put_void());
  auto* driver = static_cast<SimulatedDriver*>(
      static_cast<vltq::VelmoraTQ482X*>(static_cast<ISupportErrorInfo*>(unknown.get())));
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
