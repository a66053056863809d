// One registration and one unregistration of the driver library by the registration
// tool, in a fresh platform root, alternating, as a user would run them: prints the
// median wall time of each. A failed run ends the benchmark with an error.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

double RunSeconds(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_registration: %s failed\n", args.back().c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::string pattern = (std::filesystem::temp_directory_path() / "vltq-bench-reg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  ::setenv("VLTQ_PLATFORM_ROOT", pattern.c_str(), 1);
  std::vector<double> reg, unreg;
  for (int i = 0; i < rounds; ++i) {
    reg.push_back(RunSeconds({VLTQ_REGSVR, VLTQ_DRIVER_LIBRARY}));
    unreg.push_back(RunSeconds({VLTQ_REGSVR, "-u", VLTQ_DRIVER_LIBRARY}));
  }
  std::filesystem::remove_all(pattern);
  std::printf("registration    median %8.1f ms (%d runs)\n", Median(reg) * 1e3, rounds);
  std::printf("unregistration  median %8.1f ms (%d runs)\n", Median(unreg) * 1e3, rounds);
  return 0;
}
