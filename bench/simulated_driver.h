// A driver object for the benchmarks: initialized in simulation without I/O, with a
// platform root of its own, and a trace file it can start on request.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "driver/core/driver_object.h"
#include "platform/com/registry.h"
#include "platform/eventserver/component.h"

namespace bench {

class SimulatedDriver : public vltq::CObjectModelRootNode {
 public:
  explicit SimulatedDriver(IUnknown* outer) : CObjectModelRootNode(outer) {
    initialized_ = true;
    flags_.Simulate = true;
    instrumentModel_ = "TQ4821A";
  }
  // Starts a trace file in `folder`; saves only at the end (a long interval).
  void StartTrace(const std::filesystem::path& folder) {
    vltq::CTraceOwner& trace = TraceOwner();
    trace.SetTraceName((folder / "bench-trace").string());
    trace.SetTraceSaveInterval(1000000);
    trace.SetTraceSizeMax(0x7fffffff);
    trace.Enable(true);
    trace.StartTraceFile(*this, GetDriverIdentifier());
  }
};

// A temporary folder that is also the platform root of the benchmark process.
inline const std::filesystem::path& BenchFolder() {
  static const std::filesystem::path root = [] {
    auto dir = std::filesystem::temp_directory_path() / "vltq-bench-root";
    std::filesystem::create_directories(dir);
    ::setenv(com::registry::kPlatformRootVariable, dir.c_str(), 1);
    return dir;
  }();
  return root;
}

// A new simulated driver object; `driver` points into it while `unknown` holds it.
inline SimulatedDriver* MakeSimulatedDriver(com::ComPtr<IUnknown>& unknown) {
  BenchFolder();
  eventserver::RegisterComponent();
  com::CreateAggregatable<SimulatedDriver>(nullptr, IUnknown::iid, unknown.put_void());
  return static_cast<SimulatedDriver*>(
      static_cast<vltq::CObjectModelRootNode*>(static_cast<ISupportErrorInfo*>(unknown.get())));
}

}  // namespace bench
