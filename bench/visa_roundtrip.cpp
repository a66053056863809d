// One "*IDN?" round trip against the in-process emulator, through the VISA-COM stand-in's
// message interface and through a bare socket, so the stand-in's overhead shows as the
// ratio of the two medians.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/visa/visacom.h"

namespace {

constexpr char kQuery[] = "*IDN?\n";

tq482x::Emulator& SharedEmulator() {
  static tq482x::Emulator* emulator = [] {
    static tq482x::Emulator e;
    e.Start();
    return &e;
  }();
  return *emulator;
}

void StandInQuery(benchmark::State& state) {
  tq482x::Emulator& emu = SharedEmulator();
  com::ComPtr<IResourceManager> rm;
  com::ComPtr<IVisaSession> session;
  com::ComPtr<IMessage> msg;
  com::Bstr name = com::Bstr::FromUtf8(emu.ResourceName());
  if (FAILED(CoCreateInstance(visa::CLSID_ResourceManager, nullptr, CLSCTX_ALL, IResourceManager::iid, rm.put_void())) ||
      FAILED(rm->Open(name.get(), visa::kNoLock, 2000, nullptr, session.put())) || FAILED(session.As(msg))) {
    state.SkipWithError("cannot open the emulator");
    return;
  }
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

void BareSocketQuery(benchmark::State& state) {
  tq482x::Emulator& emu = SharedEmulator();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(emu.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    state.SkipWithError("cannot connect to the emulator");
    ::close(fd);
    return;
  }
  char buffer[1024];
  for (auto _ : state) {
    if (::send(fd, kQuery, sizeof kQuery - 1, MSG_NOSIGNAL) != sizeof kQuery - 1) {
      state.SkipWithError("send failed");
      break;
    }
    size_t got = 0;
    while (got == 0 || buffer[got - 1] != '\n') {
      ssize_t n = ::recv(fd, buffer + got, sizeof buffer - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    benchmark::DoNotOptimize(buffer);
  }
  ::close(fd);
}

BENCHMARK(StandInQuery)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BareSocketQuery)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
