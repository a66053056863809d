// TCP plumbing shared by the VXI-11 client, the emulator's RPC server and the raw-socket
// transport: deadlines in milliseconds, a bounded connect, and an owned descriptor.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace vxi11 {

// The end of one operation's time: none for a negative timeout, "now" for 0.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Deadline(int64_t timeout_ms)
      : timeout_ms_(timeout_ms), end_(Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0)) {}
  static Deadline Never() { return Deadline(-1); }
  bool unlimited() const { return timeout_ms_ < 0; }
  int64_t timeout_ms() const { return timeout_ms_; }
  // Milliseconds left as poll() takes them: -1 without limit, 0 when passed.
  int PollMs() const;
  // Milliseconds left, -1 without limit.
  int64_t LeftMs() const { return unlimited() ? -1 : PollMs(); }
  bool Passed() const { return !unlimited() && Clock::now() >= end_; }

 private:
  int64_t timeout_ms_;
  Clock::time_point end_;
};

// Owns a file descriptor until it is released to its next owner.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset();

 private:
  int fd_;
};

enum class ConnectStatus { Ok, NotFound, Timeout, Failed };

// Connects a non-blocking TCP socket with Nagle's delay off to host:port before the
// deadline (the name lookup itself is not bounded). On failure `detail` says why.
ConnectStatus ConnectTcp(const std::string& host, uint16_t port, const Deadline& deadline, UniqueFd& fd,
                         std::string& detail);

// Makes `fd` a blocking socket whose receives wait at most what a deadline leaves, so a
// receive does the waiting itself (no poll before it). Sends on it should pass
// MSG_DONTWAIT and wait in poll, as they did before.
void MakeBlocking(int fd);

// Bounds the socket's blocking receives by `ms` (poll's form: -1 without limit, more than
// 0 a limit; a deadline already passed is the caller's time-out, never passed here). `current` is the bound last set (-2 for none yet); a bound already set that
// is at most `ms` and not far below it is kept, since deadlines left shrink by a
// millisecond between calls. False with errno set when the socket refuses it.
bool LimitReceive(int fd, int ms, int& current);

// strerror's text for an errno value.
std::string ErrnoText(int e);

}  // namespace vxi11
