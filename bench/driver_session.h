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
#include "bench/simulated_driver.h"

namespace bench {

class BenchDriver : public vltq::CObjectModelRootNode {
 public:
  explicit BenchDriver(IUnknown* outer) : CObjectModelRootNode(outer) {}
};

// A driver object initialized on `resource`, or null after the benchmark was skipped.
inline com::ComPtr<IUnknown> OpenDriver(benchmark::State& state, const std::string& resource) {
  BenchFolder();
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

// A driver object whose I/O provider (and nothing else of Initialize) is opened on
// `resource`, for benchmarks of the driver's I/O layer; `unknown` holds it. Null when it
// cannot be made or opened.
inline BenchDriver* OpenIOProvider(com::ComPtr<IUnknown>& unknown, const std::string& resource) {
  BenchFolder();
  eventserver::RegisterComponent();
  if (FAILED(com::CreateAggregatable<BenchDriver>(nullptr, IUnknown::iid, unknown.put_void()))) return nullptr;
  auto* driver = static_cast<BenchDriver*>(
      static_cast<vltq::CObjectModelRootNode*>(static_cast<ISupportErrorInfo*>(unknown.get())));
  vltq::CDriverIOProvider& provider = *driver;
  com::Bstr name = com::Bstr::FromUtf8(resource);
  if (FAILED(provider.Initialize(driver, driver, name.get()))) return nullptr;
  return driver;
}

inline void CloseDriver(const com::ComPtr<IUnknown>& unknown) {
  com::ComPtr<IIviDriver> session;
  if (SUCCEEDED(unknown.As(session))) session->Close();
}

}  // namespace bench
