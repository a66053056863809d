// "*IDN?" through the VISA-COM stand-in over VXI-11 and over the raw socket, against one
// in-process emulator in one run, so the core channel's cost shows as the ratio of the
// medians; and a 1 MiB block written over VXI-11 in chunks of the device's 64 KiB.
#include <benchmark/benchmark.h>

#include <string>

#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/visa/visacom.h"

namespace {

constexpr char kQuery[] = "*IDN?\n";
constexpr size_t kBlockBytes = 1u << 20;
constexpr uint32_t kMaxRecvSize = 64u << 10;

tq482x::Emulator& SharedEmulator() {
  static tq482x::Emulator* emulator = [] {
    static tq482x::Emulator e;
    e.Start();
    e.StartVxi11();
    e.SetVxi11MaxRecvSize(kMaxRecvSize);
    return &e;
  }();
  return *emulator;
}

com::ComPtr<IMessage> OpenSession(const std::string& resource, const std::string& options) {
  com::ComPtr<IResourceManager> rm;
  com::ComPtr<IVisaSession> session;
  com::ComPtr<IMessage> msg;
  com::Bstr name = com::Bstr::FromUtf8(resource);
  com::Bstr opts = com::Bstr::FromUtf8(options);
  if (FAILED(CoCreateInstance(visa::CLSID_ResourceManager, nullptr, CLSCTX_ALL, IResourceManager::iid, rm.put_void())) ||
      FAILED(rm->Open(name.get(), visa::kNoLock, 2000, opts.get(), session.put())) || FAILED(session.As(msg))) {
    return {};
  }
  return msg;
}

std::string CorePortOption() { return "VXI11CorePort=" + std::to_string(SharedEmulator().vxi11_port()); }

void Query(benchmark::State& state, IMessage* msg) {
  com::Bstr command = com::Bstr::FromLatin1(kQuery);
  for (auto _ : state) {
    LONG written = 0;
    com::Bstr reply;
    if (FAILED(msg->WriteString(command.get(), &written)) || FAILED(msg->ReadString(1024, reply.put()))) {
      state.SkipWithError("transfer failed");
      break;
    }
    benchmark::DoNotOptimize(reply.get());
  }
}

void Vxi11Query(benchmark::State& state) {
  com::ComPtr<IMessage> msg = OpenSession(SharedEmulator().Vxi11ResourceName(), CorePortOption());
  if (!msg) return state.SkipWithError("cannot open the emulator over VXI-11");
  Query(state, msg.get());
}

void SocketQuery(benchmark::State& state) {
  com::ComPtr<IMessage> msg = OpenSession(SharedEmulator().ResourceName(), "");
  if (!msg) return state.SkipWithError("cannot open the emulator's socket");
  Query(state, msg.get());
}

void Vxi11BlockWrite(benchmark::State& state) {
  tq482x::Emulator& emu = SharedEmulator();
  com::ComPtr<IMessage> msg = OpenSession(emu.Vxi11ResourceName(), CorePortOption());
  if (!msg) return state.SkipWithError("cannot open the emulator over VXI-11");
  // "DATA <block>": a command the instrument stores, so the message is handled whole.
  const std::string length = std::to_string(kBlockBytes);
  std::string message = "DATA #" + std::to_string(length.size()) + length + std::string(kBlockBytes, '\x5A') + "\n";
  com::SafeArrayPtr array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(message.size())));
  {
    com::SafeArrayAccess access(array.get());
    std::copy(message.begin(), message.end(), access.data<char>());
  }
  for (auto _ : state) {
    LONG written = 0;
    if (FAILED(msg->Write(array.get(), static_cast<LONG>(message.size()), &written))) {
      state.SkipWithError("write failed");
      break;
    }
    state.PauseTiming();
    emu.ClearTranscript();  // the transcript would keep every megabyte
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(message.size()));
}

BENCHMARK(Vxi11Query)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(SocketQuery)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(Vxi11BlockWrite)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
