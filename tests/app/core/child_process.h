// Test helpers that run part of a test in a forked child: under limits the test program
// itself must not take (a file size or address space limit), or as an unprivileged user
// when the tests run as root.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace wavorin_test {

// Runs `body` in a forked child and returns what it returned. A child that does not get
// that far (an exception, a signal, an exit of its own) adds how it ended, so the text
// never equals what a test expects of a good run.
inline std::string InChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "[no pipe]";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return "[no fork]";
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string out;
    try {
      out = body();
    } catch (const std::exception& e) {
      out = std::string("[exception: ") + e.what() + "]";
    }
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(pipeFds[1], out.data() + done, out.size() - done);
      if (n <= 0) ::_exit(3);
      done += size_t(n);
    }
    ::_exit(0);  // no test program's exit handlers in the child
  }
  ::close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) out.append(buffer, size_t(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    out += "[child killed by signal " + std::to_string(WTERMSIG(status)) + "]";
  else if (WEXITSTATUS(status) != 0)
    out += "[child exit " + std::to_string(WEXITSTATUS(status)) + "]";
  return out;
}

// InChild with a bound on the time `body` may take: past `seconds` the child is ended
// by SIGALRM (the text then says "[child killed by signal 14]"), so a call that blocks
// for good fails the test instead of hanging it.
inline std::string InChildWithin(unsigned seconds, const std::function<std::string()>& body) {
  return InChild([&body, seconds] {
    ::alarm(seconds);
    return body();
  });
}

// The user an unprivileged child becomes: none when the tests do not run as root (they
// are unprivileged already), "nobody" when they do.
struct Unprivileged {
  bool available = true;
  std::optional<uid_t> uid;
  gid_t gid = 0;
};

inline Unprivileged FindUnprivileged() {
  Unprivileged u;
  if (::geteuid() != 0) return u;
  const passwd* pw = ::getpwnam("nobody");
  if (!pw || pw->pw_uid == 0) {
    u.available = false;
    return u;
  }
  u.uid = pw->pw_uid;
  u.gid = pw->pw_gid;
  return u;
}

// In the child: drops root for good. False when that failed.
inline bool BecomeUnprivileged(const Unprivileged& u) {
  if (!u.uid) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(u.gid) == 0 && ::setuid(*u.uid) == 0 &&
         ::geteuid() == *u.uid;
}

}  // namespace wavorin_test
