// Where the in-process emulator and the measured clients run. Left to the scheduler, each
// emulator connection's thread settles on a processor of its own, and a client whose
// server thread happens to share its processor answers in about half the time of one
// whose server sits elsewhere (the wake-up across processors dominates a small exchange,
// most of all in a virtual machine). A ratio between two clients then measures where
// their server threads landed. Placed, the emulator's threads share one processor and the
// clients run on another, so every exchange crosses between the same two processors.
#pragma once

#include <sched.h>

#include <cstdio>
#include <cstring>

namespace bench {

class Placement {
 public:
  // Places nothing when the arguments hold "--unplaced" (which is then taken out of them)
  // or fewer than two processors are allowed.
  Placement(int& argc, char** argv) {
    if (TakeUnplaced(argc, argv)) return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE && client_ < 0; ++cpu) {
      if (!CPU_ISSET(cpu, &allowed)) continue;
      if (server_ < 0) {
        server_ = cpu;
      } else {
        client_ = cpu;
      }
    }
    if (client_ < 0) server_ = -1;
  }

  // Runs `start` (which starts the emulator) on the server's processor, where the threads
  // it starts stay; then moves the calling thread, which runs the clients, to theirs and
  // says where each runs. Call it before the clients connect.
  template <class Start>
  void StartServer(Start&& start) const {
    RunOn(server_);
    start();
    RunOn(client_);
    if (server_ < 0) {
      std::printf("processors: as the scheduler places them\n");
    } else {
      std::printf("processors: emulator on %d, clients on %d\n", server_, client_);
    }
  }

 private:
  static bool TakeUnplaced(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--unplaced") != 0) continue;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      return true;
    }
    return false;
  }

  static void RunOn(int cpu) {
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
  }

  int server_ = -1;
  int client_ = -1;
};

}  // namespace bench
