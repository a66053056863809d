// The instrument's largest byte blocks through the whole driver object against the
// in-process emulator on loopback: a full power offset table written over the raw socket,
// and all setups (64000 bytes) read back over VXI-11, where END alone ends the reply.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/driver_session.h"
#include "emulator/emulator.h"
#include "platform/com/bstr.h"

namespace {

using bench::CloseDriver;
using bench::OpenDriver;

void LoadFullPowerOffsetTable(benchmark::State& state) {
  tq482x::Emulator emulator;
  emulator.Start();
  com::ComPtr<IUnknown> driver = OpenDriver(state, emulator.ResourceName());
  if (!driver) return;
  com::ComPtr<IVelmoraTQ482XPowerOffsetTable> table;
  driver.As(table);
  com::SafeArrayPtr values(SafeArrayCreateVector(VT_I2, 0, 32767));
  SAFEARRAY* arg = values.get();
  for (auto _ : state) {
    if (FAILED(table->LoadPowerOffsetTable(&arg))) {
      state.SkipWithError("LoadPowerOffsetTable failed");
      break;
    }
  }
  CloseDriver(driver);
}

void ReceiveAllSetupsOverVxi11(benchmark::State& state) {
  tq482x::Emulator emulator;
  emulator.Start();
  const uint16_t port = emulator.StartVxi11();
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(port).c_str(), 1);
  emulator.With([](tq482x::InstrumentState& s) { s.settings.all_setups = tq482x::PatternBlob(64000, 7); });
  com::ComPtr<IUnknown> driver = OpenDriver(state, "TCPIP::127.0.0.1::inst0::INSTR");
  if (!driver) return;
  com::ComPtr<IVelmoraTQ482XStoredSetup> setups;
  driver.As(setups);
  for (auto _ : state) {
    com::SafeArrayPtr reply;
    if (FAILED(setups->ReceiveAllSetups(reply.put()))) {
      state.SkipWithError("ReceiveAllSetups failed");
      break;
    }
  }
  CloseDriver(driver);
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
}

BENCHMARK(LoadFullPowerOffsetTable)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ReceiveAllSetupsOverVxi11)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
