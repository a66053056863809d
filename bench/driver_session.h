// The driver object as benchmarks make it: the plain class (no test overrides), and a
// session initialized on a resource in a scratch platform root, closed again at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/core/driver_object.h"
#include "platform/com/bstr.h"
#include "platform/com/registry.h"
#include "platform/eventserver/component.h"

namespace bench {

class BenchDriver : public vltq::CObjectModelRootNode {
 public:
  explicit BenchDriver(IUnknown* outer) : CObjectModelRootNode(outer) {}
};

// A driver object initialized on `resource`, or null after the benchmark was skipped.
inline com::ComPtr<IUnknown> OpenDriver(benchmark::State& state, const std::string& resource) {
  static const std::filesystem::path root = [] {
    auto dir = std::filesystem::temp_directory_path() / "vltq-bench-root";
    std::filesystem::create_directories(dir);
    ::setenv(com::registry::kPlatformRootVariable, dir.c_str(), 1);
    return dir;
  }();
  eventserver::RegisterComponent();
  com::ComPtr<IUnknown> unknown;
  com::ComPtr<IIviDriver> session;
  com::Bstr name = com::Bstr::FromUtf8(resource);
  com::Bstr options = com::Bstr::FromUtf8("");
  if (FAILED(com::CreateAggregatable<BenchDriver>(nullptr, IUnknown::iid, unknown.put_void())) ||
      FAILED(unknown.As(session)) ||
      FAILED(session->Initialize(name.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()))) {
    state.SkipWithError(("cannot open the driver on " + resource).c_str());
    return {};
  }
  return unknown;
}

inline void CloseDriver(const com::ComPtr<IUnknown>& unknown) {
  com::ComPtr<IIviDriver> session;
  if (SUCCEEDED(unknown.As(session))) session->Close();
}

}  // namespace bench
