// The C functions beside the COM members they reach, on one driver object each: an
// attribute read in simulation beside IIviRFSigGenRF::get_Frequency, and a named list of
// 10,000 frequencies created on the in-process emulator beside
// IIviRFSigGenList::CreateFrequency (each after ClearAll, so every creation downloads
// to the first instrument list). What the C side adds is the session look-up, the
// interface query, the array conversion and the status translation.
// Run it on one processor (taskset -c 2), so the emulator's threads and the client share
// it and a list's time is the work of both sides, not wake-ups across processors.
// A list creation's "faults" counter is the page faults per creation on the client's
// thread: memory the heap gave back to the system and takes again, which on a virtual
// machine can cost more than the download's own work.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/shared_emulator.h"
#include "bench/simulated_driver.h"
#include "driver/cinterface/vltq482x.h"
#include "idl/IviRfSigGenTypeLib.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/eventserver/component.h"

namespace {

constexpr ViInt32 kPoints = 10000;

// A C session for one benchmark, closed at its end; 0 after the benchmark was skipped.
class CSession {
 public:
  CSession(benchmark::State& state, const std::string& resource, const char* options) {
    bench::BenchFolder();
    eventserver::RegisterComponent();
    if (vltq482x_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, options, &vi_) != VI_SUCCESS) {
      state.SkipWithError(("cannot open a C session on " + resource).c_str());
      vi_ = VI_NULL;
    }
  }
  ~CSession() {
    if (vi_ != VI_NULL) vltq482x_close(vi_);
  }
  CSession(const CSession&) = delete;
  CSession& operator=(const CSession&) = delete;
  ViSession vi() const { return vi_; }

  // The session's driver object as a COM interface, for the members the C functions call.
  template <class I>
  com::ComPtr<I> Com() const {
    IUnknown* native = nullptr;
    com::ComPtr<I> out;
    if (vi_ != VI_NULL && vltq482x_GetNativeIUnknownPtr(vi_, &native) == VI_SUCCESS) {
      com::ComPtr<IUnknown>::Adopt(native).As(out);
    }
    return out;
  }

 private:
  ViSession vi_ = VI_NULL;
};

CSession Simulated(benchmark::State& state) {
  return CSession(state, "GPIB0::9::INSTR", "Simulate=true,DriverSetup=Model=TQ4821A");
}

CSession OnEmulator(benchmark::State& state) {
  return CSession(state, bench::SharedEmulator().ResourceName(), "");
}

void AttributeReadC(benchmark::State& state) {
  CSession session = Simulated(state);
  if (session.vi() == VI_NULL) return;
  ViReal64 frequency = 0;
  for (auto _ : state) {
    if (vltq482x_GetAttributeViReal64(session.vi(), "", VLTQ482X_ATTR_RF_FREQUENCY, &frequency) != VI_SUCCESS) {
      state.SkipWithError("the attribute read failed");
      break;
    }
    benchmark::DoNotOptimize(frequency);
  }
}

void GetFrequencyCom(benchmark::State& state) {
  CSession session = Simulated(state);
  com::ComPtr<IIviRFSigGenRF> rf = session.Com<IIviRFSigGenRF>();
  if (!rf) return;
  double frequency = 0;
  for (auto _ : state) {
    if (FAILED(rf->get_Frequency(&frequency))) {
      state.SkipWithError("get_Frequency failed");
      break;
    }
    benchmark::DoNotOptimize(frequency);
  }
}

std::vector<ViReal64> Frequencies() {
  std::vector<ViReal64> f(kPoints);
  for (ViInt32 i = 0; i < kPoints; ++i) f[i] = 1e9 + 1e5 * i;
  return f;
}

// Page faults of the calling thread so far.
long MinorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Runs `create` after ClearAll in every iteration; the page faults per creation go to
// the "faults" counter.
template <class Create>
void CreateAfterClearAll(benchmark::State& state, ViSession vi, Create create) {
  const long before = MinorFaults();
  for (auto _ : state) {
    if (vltq482x_ClearAllLists(vi) != VI_SUCCESS || !create()) {
      state.SkipWithError("the list was not created");
      break;
    }
  }
  if (state.iterations() > 0) {
    state.counters["faults"] = static_cast<double>(MinorFaults() - before) / static_cast<double>(state.iterations());
  }
}

void CreateFrequencyListC(benchmark::State& state) {
  CSession session = OnEmulator(state);
  if (session.vi() == VI_NULL) return;
  std::vector<ViReal64> frequencies = Frequencies();
  CreateAfterClearAll(state, session.vi(), [&] {
    return vltq482x_CreateFrequencyList(session.vi(), "Sweep", kPoints, frequencies.data()) == VI_SUCCESS;
  });
}

com::SafeArrayPtr FrequencyArray() {
  com::SafeArrayPtr array(SafeArrayCreateVector(VT_R8, 0, kPoints));
  const std::vector<ViReal64> values = Frequencies();
  com::SafeArrayAccess access(array.get());
  std::copy(values.begin(), values.end(), access.data<double>());
  return array;
}

void CreateFrequencyCom(benchmark::State& state) {
  CSession session = OnEmulator(state);
  com::ComPtr<IIviRFSigGenList> list = session.Com<IIviRFSigGenList>();
  if (!list) return;
  com::SafeArrayPtr frequencies = FrequencyArray();
  const com::Bstr name = com::Bstr::FromUtf8("Sweep");
  CreateAfterClearAll(state, session.vi(), [&] {
    SAFEARRAY* f = frequencies.get();
    return SUCCEEDED(list->CreateFrequency(name.get(), &f));
  });
}

BENCHMARK(AttributeReadC)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
BENCHMARK(GetFrequencyCom)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
BENCHMARK(CreateFrequencyListC)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CreateFrequencyCom)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
