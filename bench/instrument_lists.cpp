// A whole frequency list ("LF ...", one text line) and a whole fast switching table
// ("ZTL", one binary block) of 10,000 values each, sent through the driver's members to
// the in-process emulator: what one call costs, building the message included.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/driver_session.h"
#include "bench/shared_emulator.h"
#include "platform/com/safearray.h"

namespace {

constexpr ULONG kValues = 10000;

com::SafeArrayPtr Frequencies() {
  com::SafeArrayPtr a(SafeArrayCreateVector(VT_R8, 0, kValues));
  com::SafeArrayAccess access(a.get());
  for (ULONG i = 0; i < kValues; ++i) access.data<double>()[i] = 1e9 + 1e5 * i;
  return a;
}

void SetListFrequencies(benchmark::State& state) {
  com::ComPtr<IUnknown> unknown = bench::OpenDriver(state, bench::SharedEmulator().ResourceName());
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
  com::ComPtr<IUnknown> unknown = bench::OpenDriver(state, bench::SharedEmulator().ResourceName());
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
