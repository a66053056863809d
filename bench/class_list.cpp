// Named lists of 10,000 points created through the class list interface on the in-process
// emulator: a frequency list, and a frequency-power list going out as one combined line.
// Each creation follows ClearAll, so it always downloads to the first instrument list;
// the time is the whole create: its checks, the nested instrument members and the lines.
#include <benchmark/benchmark.h>

#include "bench/driver_session.h"
#include "bench/shared_emulator.h"
#include "platform/com/safearray.h"

namespace {

constexpr ULONG kPoints = 10000;

com::SafeArrayPtr Values(double first, double step) {
  com::SafeArrayPtr a(SafeArrayCreateVector(VT_R8, 0, kPoints));
  com::SafeArrayAccess access(a.get());
  for (ULONG i = 0; i < kPoints; ++i) access.data<double>()[i] = first + step * i;
  return a;
}

// Runs `create` after ClearAll in every iteration, on a fresh session.
template <class Create>
void CreateAfterClearAll(benchmark::State& state, Create create) {
  com::ComPtr<IUnknown> unknown = bench::OpenDriver(state, bench::SharedEmulator().ResourceName());
  com::ComPtr<IIviRFSigGenList> list;
  if (!unknown || FAILED(unknown.As(list))) return;
  const com::Bstr name = com::Bstr::FromUtf8("Sweep");
  for (auto _ : state) {
    if (FAILED(list->ClearAll()) || FAILED(create(*list, name.get()))) {
      state.SkipWithError("the list was not created");
      break;
    }
  }
  bench::CloseDriver(unknown);
}

void CreateFrequency(benchmark::State& state) {
  com::SafeArrayPtr frequencies = Values(1e9, 1e5);
  CreateAfterClearAll(state, [&](IIviRFSigGenList& list, BSTR name) {
    SAFEARRAY* f = frequencies.get();
    return list.CreateFrequency(name, &f);
  });
}

void CreateFrequencyPower(benchmark::State& state) {
  com::SafeArrayPtr frequencies = Values(1e9, 1e5);
  com::SafeArrayPtr levels = Values(-20, 0.001);
  CreateAfterClearAll(state, [&](IIviRFSigGenList& list, BSTR name) {
    SAFEARRAY* f = frequencies.get();
    SAFEARRAY* l = levels.get();
    return list.CreateFrequencyPower(name, &f, &l);
  });
}

BENCHMARK(CreateFrequency)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CreateFrequencyPower)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
