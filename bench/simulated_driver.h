// A driver object for the benchmarks: initialized in simulation without I/O, with a
// platform root of its own, and a trace file it can start on request.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

// A temporary folder of the benchmark process's own that is also its platform root,
// removed with what it holds when the process ends.
inline const std::filesystem::path& BenchFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "vltq-bench-root-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) std::abort();
      path = pattern;
      ::setenv(com::registry::kPlatformRootVariable, path.c_str(), 1);
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder root;
  return root.path;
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
