// One registration and one unregistration of the driver library by the registration
// tool, in a fresh platform root, alternating, as a user would run them: prints the
// median wall time of each. A failed run ends the benchmark with an error.
//
// Two baselines run in the same rounds, to show what of that time is the machine's:
// starting the tool for its usage text only (process start and its libraries), and a
// bare write of a file the size of the registry with one fsync, one rename and the
// directory's fsync, which is the least a durable registry write costs on this disk.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The durable replacement of a file of `bytes` bytes, as the registry does it.
double BareWriteSeconds(const std::filesystem::path& dir, size_t bytes) {
  const std::string text(bytes, 'x');
  const auto temp = dir / "bare.tmp", target = dir / "bare.xml";
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || dir_fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0 || ::fsync(dir_fd) != 0) {
    std::fprintf(stderr, "bench_registration: the bare write failed\n");
    std::exit(1);
  }
  ::close(dir_fd);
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
  const std::filesystem::path root = pattern;
  std::vector<double> reg, unreg, start_only, bare;
  size_t registry_bytes = 0;
  for (int i = 0; i < rounds; ++i) {
    reg.push_back(RunSeconds({VLTQ_REGSVR, VLTQ_DRIVER_LIBRARY}));
    registry_bytes = std::filesystem::file_size(root / "registry.xml");
    start_only.push_back(RunSeconds({VLTQ_REGSVR, "--help"}));
    bare.push_back(BareWriteSeconds(root, registry_bytes));
    unreg.push_back(RunSeconds({VLTQ_REGSVR, "-u", VLTQ_DRIVER_LIBRARY}));
  }
  std::filesystem::remove_all(pattern);
  std::printf("registration                      median %8.1f ms (%d runs)\n", Median(reg) * 1e3, rounds);
  std::printf("unregistration                    median %8.1f ms\n", Median(unreg) * 1e3);
  std::printf("baseline: tool start, usage only  median %8.1f ms\n", Median(start_only) * 1e3);
  std::printf("baseline: durable write of %zu B median %8.1f ms\n", registry_bytes, Median(bare) * 1e3);
  return 0;
}
