// tq482x-emulator: serves one emulated TQ482X instrument on the loopback interface until
// interrupted. Prints the raw socket's port alone on the first line once it is ready,
// then "vxi11 PORT" and "portmapper PORT" for the listeners asked for.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "emulator/emulator.h"

namespace {

int Usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [--port N] [--vxi11-port N] [--portmapper-port N] [--model MODEL]\n"
               "       [--transcript-limit N]\n"
               "  N: 0 picks a free port (the raw socket's default); VXI-11 and the portmapper\n"
               "     serve only when asked for; the portmapper needs --vxi11-port\n"
               "  --transcript-limit: how many of the newest messages are kept (default 10000)\n"
               "  MODEL: one of",
               self);
  for (std::string_view m : tq482x::kModels) std::fprintf(stderr, " %.*s", static_cast<int>(m.size()), m.data());
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

// A port number argument: 0 to 65535.
bool ParsePort(const char* text, long& port) {
  char* end = nullptr;
  port = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && port >= 0 && port <= 65535;
}

int main(int argc, char** argv) {
  long port = 0;
  long vxi11_port = -1;       // -1: not served
  long portmapper_port = -1;
  std::string model;
  long transcript_limit = -1;  // -1: the default
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], port)) return Usage(argv[0]);
    } else if (a == "--vxi11-port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], vxi11_port)) return Usage(argv[0]);
    } else if (a == "--portmapper-port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], portmapper_port)) return Usage(argv[0]);
    } else if (a == "--transcript-limit" && i + 1 < argc) {
      char* end = nullptr;
      transcript_limit = std::strtol(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || transcript_limit < 0) return Usage(argv[0]);
    } else if (a == "--model" && i + 1 < argc) {
      model = argv[++i];
      if (!tq482x::IsKnownModel(model)) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }
  if (portmapper_port >= 0 && vxi11_port < 0) return Usage(argv[0]);

  // Wait for the end signal synchronously instead of in a handler.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts, so all inherit it

  tq482x::Emulator emulator;
  if (!model.empty()) emulator.SetModel(model);
  if (transcript_limit >= 0) emulator.SetTranscriptLimit(static_cast<size_t>(transcript_limit));
  try {
    // Every listener is up before the first line, which tells a script the emulator is ready.
    const unsigned socket_port = emulator.Start(static_cast<uint16_t>(port));
    if (vxi11_port >= 0) emulator.StartVxi11(static_cast<uint16_t>(vxi11_port));
    if (portmapper_port >= 0) emulator.StartPortmapper(static_cast<uint16_t>(portmapper_port));
    std::printf("%u\n", socket_port);
    if (vxi11_port >= 0) std::printf("vxi11 %u\n", static_cast<unsigned>(emulator.vxi11_port()));
    if (portmapper_port >= 0) std::printf("portmapper %u\n", static_cast<unsigned>(emulator.portmapper_port()));
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tq482x-emulator: %s\n", e.what());
    return 1;
  }
  int signal_number = 0;
  sigwait(&stop, &signal_number);
  emulator.Stop();
  return 0;
}
