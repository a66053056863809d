// The instrument's largest byte blocks through the whole driver object against the
// in-process emulator on loopback: a full power offset table written over the raw socket,
// and all setups (64000 bytes) read back over VXI-11, where END alone ends the reply.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/core/driver_object.h"
#include "emulator/emulator.h"
#include "platform/com/bstr.h"
#include "platform/com/registry.h"
#include "platform/eventserver/component.h"

namespace {

class BenchDriver : public vltq::CObjectModelRootNode {
 public:
  explicit BenchDriver(IUnknown* outer) : CObjectModelRootNode(outer) {}
};

// A driver object initialized on `resource`, or null after a skip.
com::ComPtr<IUnknown> OpenDriver(benchmark::State& state, const std::string& resource) {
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
    state.SkipWithError("cannot open the emulator");
    return {};
  }
  return unknown;
}

void Close(const com::ComPtr<IUnknown>& unknown) {
  com::ComPtr<IIviDriver> session;
  if (SUCCEEDED(unknown.As(session))) session->Close();
}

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
  Close(driver);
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
  Close(driver);
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
}

BENCHMARK(LoadFullPowerOffsetTable)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ReceiveAllSetupsOverVxi11)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
