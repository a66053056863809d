// tq482x-emulator: serves one emulated TQ482X instrument on the loopback interface until
// interrupted. Prints the port it listens on, alone on a line, once it is ready.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "emulator/emulator.h"

namespace {

int Usage(const char* self) {
  std::fprintf(stderr, "usage: %s [--port N] [--model MODEL]\n  N: 0 (default) picks a free port\n  MODEL: one of", self);
  for (std::string_view m : tq482x::kModels) std::fprintf(stderr, " %.*s", static_cast<int>(m.size()), m.data());
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  std::string model;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return Usage(argv[0]);
    } else if (a == "--model" && i + 1 < argc) {
      model = argv[++i];
      if (!tq482x::IsKnownModel(model)) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }

  // Wait for the end signal synchronously instead of in a handler.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts, so all inherit it

  tq482x::Emulator emulator;
  if (!model.empty()) emulator.SetModel(model);
  try {
    std::printf("%u\n", static_cast<unsigned>(emulator.Start(static_cast<uint16_t>(port))));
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
