// A whole frequency list ("LF ...", one text line) and a whole fast switching table
// ("ZTL", one binary block) of 10,000 values each, sent through the driver's members to
// the in-process emulator: what one call costs, building the message included.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "driver/core/driver_object.h"
#include "emulator/emulator.h"
#include "platform/com/registry.h"
#include "platform/com/safearray.h"
#include "platform/eventserver/component.h"

namespace {

constexpr ULONG kValues = 10000;

tq482x::Emulator& SharedEmulator() {
  static tq482x::Emulator* emulator = [] {
    static tq482x::Emulator e;
    e.Start();
    return &e;
  }();
  return *emulator;
}

class BenchDriver : public vltq::CObjectModelRootNode {
 public:
  explicit BenchDriver(IUnknown* outer) : CObjectModelRootNode(outer) {}
};

// A driver session on the emulator, or null after reporting why not.
com::ComPtr<IUnknown> OpenSession(benchmark::State& state) {
  static const std::filesystem::path root = [] {
    auto dir = std::filesystem::temp_directory_path() / "vltq-bench-root";
    std::filesystem::create_directories(dir);
    ::setenv(com::registry::kPlatformRootVariable, dir.c_str(), 1);
    return dir;
  }();
  eventserver::RegisterComponent();
  com::ComPtr<IUnknown> unknown;
  com::ComPtr<IIviDriver> session;
  com::Bstr name = com::Bstr::FromUtf8(SharedEmulator().ResourceName());
  com::Bstr options = com::Bstr::FromUtf8("");
  if (FAILED(com::CreateAggregatable<BenchDriver>(nullptr, IUnknown::iid, unknown.put_void())) ||
      FAILED(unknown.As(session)) ||
      FAILED(session->Initialize(name.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()))) {
    state.SkipWithError("cannot open a session on the emulator");
    return {};
  }
  return unknown;
}

com::SafeArrayPtr Frequencies() {
  com::SafeArrayPtr a(SafeArrayCreateVector(VT_R8, 0, kValues));
  com::SafeArrayAccess access(a.get());
  for (ULONG i = 0; i < kValues; ++i) access.data<double>()[i] = 1e9 + 1e5 * i;
  return a;
}

void SetListFrequencies(benchmark::State& state) {
  com::ComPtr<IUnknown> unknown = OpenSession(state);
  com::ComPtr<IVelmoraTQ482XListSweep> list;
  if (!unknown || FAILED(unknown.As(list))) return;
  com::SafeArrayPtr values = Frequencies();
  for (auto _ : state) {
    SAFEARRAY* p = values.get();
    if (FAILED(list->SetListFrequencies(&p))) {
      state.SkipWithError("SetListFrequencies failed");
      break;
    }
  }
}

void LoadFrequencyTable(benchmark::State& state) {
  com::ComPtr<IUnknown> unknown = OpenSession(state);
  com::ComPtr<IVelmoraTQ482XFastFrequencySwitch> fast;
  if (!unknown || FAILED(unknown.As(fast))) return;
  com::SafeArrayPtr values = Frequencies();
  for (auto _ : state) {
    SAFEARRAY* p = values.get();
    if (FAILED(fast->LoadFrequencyTable(0, &p))) {
      state.SkipWithError("LoadFrequencyTable failed");
      break;
    }
  }
}

BENCHMARK(SetListFrequencies)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFrequencyTable)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
