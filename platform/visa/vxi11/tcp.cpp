/*
 * Turns a deadline into poll's milliseconds, closes owned descriptors, and sets socket modes and
 * receive bounds. It also connects by trying each address the name lookup returns, in order.
 * ConnectTcp waits for a non-blocking connect in poll, using Deadline::PollMs. LimitReceive keeps
 * the last bound it set in the caller's `current`, so repeated calls can skip setsockopt.
 */
#include "platform/visa/vxi11/tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vxi11 {
namespace {

// Frees getaddrinfo's list on scope exit.
struct AddressList {
  addrinfo* head = nullptr;
  ~AddressList() {
    if (head) ::freeaddrinfo(head);
  }
};

}  // namespace

int Deadline::PollMs() const {
  if (unlimited()) return -1;
  // Rounding up keeps a remaining 0.3 ms as 1 ms, so poll does not return early before the
  // deadline has passed.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string ErrnoText(int e) { return std::strerror(e); }

void MakeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// [[gnu::hot]]: before every raw-socket receive.
[[gnu::hot]] bool LimitReceive(int fd, int ms, int& current) {
  // Example: current 950 with ms 1000 is kept, since 950 lies within [875, 1000]. Current 1000
  // with ms 990 is set again, since it is above ms.
  if (ms < 0 ? current == -1 : current > 0 && current <= ms && current >= ms - ms / 8) return true;
  timeval limit{};
  // For -1, the limit stays all zero, which SO_RCVTIMEO takes as no limit.
  if (ms > 0) limit = timeval{ms / 1000, static_cast<suseconds_t>(ms % 1000) * 1000};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return false;
  current = ms < 0 ? -1 : ms;
  return true;
}

ConnectStatus ConnectTcp(const std::string& host, uint16_t port, const Deadline& deadline, UniqueFd& out,
                         std::string& detail) {
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  AddressList addresses;
  int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses.head);
  if (rc != 0) {
    detail = "host \"" + host + "\" was not found (" + ::gai_strerror(rc) + ")";
    return ConnectStatus::NotFound;
  }
  ConnectStatus status = ConnectStatus::NotFound;
  detail = "no address of host \"" + host + "\" could be used";
  for (addrinfo* a = addresses.head; a; a = a->ai_next) {
    // Each address gets its own descriptor, which UniqueFd closes when the loop moves on with
    // continue.
    UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (fd.get() < 0) {
      status = ConnectStatus::Failed;
      detail = "socket() failed: " + ErrnoText(errno);
      continue;
    }
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        status = ConnectStatus::NotFound;
        detail = "cannot connect to " + where + " (" + ErrnoText(errno) + ")";
        continue;
      }
      pollfd p{fd.get(), POLLOUT, 0};
      int n;
      do {
        n = ::poll(&p, 1, deadline.PollMs());
      } while (n < 0 && errno == EINTR);
      // A timeout ends the whole search; later addresses are not tried.
      if (n == 0) {
        detail = "no connection to " + where + " within " + std::to_string(deadline.timeout_ms()) + " ms";
        return ConnectStatus::Timeout;
      }
      int error = 0;
      socklen_t len = sizeof error;
      // When poll fails or SO_ERROR cannot be read, errno stands in as the connect error.
      if (n < 0 || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
      if (error != 0) {
        status = ConnectStatus::NotFound;
        detail = "cannot connect to " + where + " (" + ErrnoText(error) + ")";
        continue;
      }
    }
    int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    detail.clear();
    out = std::move(fd);
    return ConnectStatus::Ok;
  }
  // The status and detail are those of the last address that failed.
  return status;
}

}  // namespace vxi11
