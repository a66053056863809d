// A numeric query ("*ESR?", its reply parsed as a number) against the in-process
// emulator, through the driver's I/O manager and through the bare VISA-COM stand-in, so
// the driver's overhead on an instrument exchange shows as the ratio of the two medians.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "driver/core/driver_object.h"
#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/com/registry.h"
#include "platform/eventserver/component.h"
#include "platform/text/number.h"
#include "platform/visa/visacom.h"

namespace {

constexpr char kQuery[] = "*ESR?";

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

void DriverQuery(benchmark::State& state) {
  static const std::filesystem::path root = [] {
    auto dir = std::filesystem::temp_directory_path() / "vltq-bench-root";
    std::filesystem::create_directories(dir);
    ::setenv(com::registry::kPlatformRootVariable, dir.c_str(), 1);
    return dir;
  }();
  eventserver::RegisterComponent();
  com::ComPtr<IUnknown> unknown;
  if (FAILED(com::CreateAggregatable<BenchDriver>(nullptr, IUnknown::iid, unknown.put_void()))) {
    state.SkipWithError("cannot create the driver object");
    return;
  }
  auto* driver = static_cast<BenchDriver*>(
      static_cast<vltq::CObjectModelRootNode*>(static_cast<ISupportErrorInfo*>(unknown.get())));
  vltq::CDriverIOProvider& provider = *driver;
  vltq::CDriverIOManager& io = *driver;
  com::Bstr name = com::Bstr::FromUtf8(SharedEmulator().ResourceName());
  if (FAILED(provider.Initialize(driver, driver, name.get()))) {
    state.SkipWithError("cannot open the emulator");
    return;
  }
  io.SetTrailingForReads("\r\n");
  for (auto _ : state) {
    LONG value = -1;
    if (FAILED(io.InstrQuery(kQuery, &value, vltq::kKeepTimeout))) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
  provider.Close();
}

void StandInQuery(benchmark::State& state) {
  com::ComPtr<IResourceManager> rm;
  com::ComPtr<IVisaSession> session;
  com::ComPtr<IMessage> msg;
  com::Bstr name = com::Bstr::FromUtf8(SharedEmulator().ResourceName());
  if (FAILED(CoCreateInstance(visa::CLSID_ResourceManager, nullptr, CLSCTX_ALL, IResourceManager::iid,
                              rm.put_void())) ||
      FAILED(rm->Open(name.get(), visa::kNoLock, 2000, nullptr, session.put())) || FAILED(session.As(msg))) {
    state.SkipWithError("cannot open the emulator");
    return;
  }
  com::Bstr command = com::Bstr::FromLatin1(std::string(kQuery) + "\n");
  for (auto _ : state) {
    LONG written = 0;
    com::Bstr reply;
    if (FAILED(msg->WriteString(command.get(), &written)) || FAILED(msg->ReadString(100, reply.put()))) {
      state.SkipWithError("transfer failed");
      break;
    }
    benchmark::DoNotOptimize(text::ParseDouble(reply.ToLatin1()).value);
  }
}

BENCHMARK(DriverQuery)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(StandInQuery)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
