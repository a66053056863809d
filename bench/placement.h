// Where the in-process emulator and the measured clients run. Left to the scheduler, each
// emulator connection's thread settles on a processor of its own, and a client whose
// server thread happens to share its processor answers in about half the time of one
// whose server sits elsewhere (the wake-up across processors dominates a small exchange,
// most of all in a virtual machine). A ratio between two clients then measures where
// their server threads landed. So every measurement runs in two placements, one after
// the other:
//   same   the emulator's threads and the clients share one processor: an exchange
//          costs only the work of both sides, so the ratios measure our own code;
//   split  the emulator's threads share one processor and the clients run on another:
//          every exchange pays the same wake-up across processors, as a client talking
//          to a separate instrument process would.
#pragma once

#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
  // it starts stay, and the calling thread, which runs the clients, on theirs. Call it
  // before the clients connect.
  template <class Start>
  void StartServer(Start&& start) const {
    RunOn(0, server_);
    start();
    RunOn(0, client_);
  }

  // Runs `measure` once in each placement, the one-processor placement first, each
  // under a line that says where the threads run. Threads started meanwhile (a new
  // connection's) inherit the processor of the thread that starts them.
  template <class Measure>
  void ForEach(Measure&& measure) const {
    if (server_ < 0) {
      std::printf("== processors: as the scheduler places them\n");
      measure();
      return;
    }
    std::printf("== same: emulator and clients on processor %d\n", server_);
    MoveOthers(server_);
    RunOn(0, server_);
    measure();
    std::printf("== split: emulator on processor %d, clients on %d\n", server_, client_);
    RunOn(0, client_);
    measure();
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

  // `thread` 0 is the calling one.
  static void RunOn(pid_t thread, int cpu) {
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (::sched_setaffinity(thread, sizeof one, &one) != 0) std::perror("sched_setaffinity");
  }

  // Every thread of the process but the calling one (the emulator's) to `cpu`.
  static void MoveOthers(int cpu) {
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return;
    for (;;) {
      errno = 0;  // readdir's null is the end, or a failure where errno says so
      const dirent* e = ::readdir(tasks);
      if (!e) {
        if (errno != 0) std::perror("readdir /proc/self/task");
        break;
      }
      const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
      if (tid > 0 && tid != self) RunOn(tid, cpu);
    }
    ::closedir(tasks);
  }

  int server_ = -1;
  int client_ = -1;
};

}  // namespace bench
