#include "platform/visa/socket_transport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace visa {
namespace {

using Clock = std::chrono::steady_clock;

// Owns a file descriptor until it is released to its next owner.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Frees getaddrinfo's list on scope exit.
struct AddressList {
  addrinfo* head = nullptr;
  ~AddressList() {
    if (head) ::freeaddrinfo(head);
  }
};

std::string ErrnoText(int e) { return std::strerror(e); }

IoResult Result(IoStatus status, std::string detail) { return IoResult{status, std::move(detail)}; }

// A failed send or receive, sorted into lost connections and other failures.
IoResult SocketError(const char* operation, int e) {
  if (e == EPIPE || e == ECONNRESET || e == ENOTCONN || e == ECONNABORTED) {
    return Result(IoStatus::ConnectionLost, std::string("the connection was lost (") + ErrnoText(e) + ")");
  }
  return Result(IoStatus::Failed, std::string(operation) + " failed: " + ErrnoText(e));
}

}  // namespace

// The end of one operation's time: none for -1, "now" for 0.
class SocketTransport::Deadline {
 public:
  explicit Deadline(int32_t timeout_ms) : timeout_ms_(timeout_ms), end_(Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0))) {}
  // Milliseconds left as poll() takes them: -1 without limit, 0 when passed.
  int PollMs() const {
    if (timeout_ms_ < 0) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }
  int32_t timeout_ms() const { return timeout_ms_; }

 private:
  int32_t timeout_ms_;
  Clock::time_point end_;
};

std::unique_ptr<SocketTransport> SocketTransport::Connect(const std::string& host, uint16_t port,
                                                          int32_t open_timeout_ms, IoResult& result) {
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  AddressList addresses;
  int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses.head);
  if (rc != 0) {
    result = Result(IoStatus::NotFound, "host \"" + host + "\" was not found (" + ::gai_strerror(rc) + ")");
    return nullptr;
  }

  Deadline deadline(open_timeout_ms);
  result = Result(IoStatus::NotFound, "no address of host \"" + host + "\" could be used");
  for (addrinfo* a = addresses.head; a; a = a->ai_next) {
    UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (fd.get() < 0) {
      result = Result(IoStatus::Failed, "socket() failed: " + ErrnoText(errno));
      continue;
    }
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        result = Result(IoStatus::NotFound, "cannot connect to " + where + " (" + ErrnoText(errno) + ")");
        continue;
      }
      pollfd p{fd.get(), POLLOUT, 0};
      int n;
      do {
        n = ::poll(&p, 1, deadline.PollMs());
      } while (n < 0 && errno == EINTR);
      if (n == 0) {
        result = Result(IoStatus::Timeout, "no connection to " + where + " within " + std::to_string(open_timeout_ms) + " ms");
        return nullptr;
      }
      int error = 0;
      socklen_t len = sizeof error;
      if (n < 0 || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
      if (error != 0) {
        result = Result(IoStatus::NotFound, "cannot connect to " + where + " (" + ErrnoText(error) + ")");
        continue;
      }
    }
    int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    result = {};
    return std::make_unique<SocketTransport>(fd.Release());
  }
  return nullptr;
}

SocketTransport::~SocketTransport() { ::close(fd_); }

IoResult SocketTransport::Write(std::string_view bytes, int32_t timeout_ms, size_t& written) {
  written = 0;
  Deadline deadline(timeout_ms);
  while (written < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return SocketError("send", errno);
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, deadline.PollMs());
    if (r < 0 && errno != EINTR) return SocketError("poll", errno);
    if (r == 0) {
      return Result(IoStatus::Timeout, "timed out after " + std::to_string(timeout_ms) + " ms, " +
                                           std::to_string(written) + " of " + std::to_string(bytes.size()) +
                                           " bytes sent");
    }
  }
  return {};
}

IoResult SocketTransport::Receive(const Deadline& deadline) {
  constexpr size_t kChunk = 16384;
  for (;;) {
    if (start_ > 0 && start_ == buffer_.size()) {
      buffer_.clear();
      start_ = 0;
    } else if (start_ > kChunk && start_ * 2 > buffer_.size()) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    // Wait first: a read usually follows the query it answers, so nothing is there yet.
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, deadline.PollMs());
    if (r < 0 && errno != EINTR) return SocketError("poll", errno);
    if (r == 0) return Result(IoStatus::Timeout, "timed out after " + std::to_string(deadline.timeout_ms()) + " ms");
    if (r < 0) continue;
    size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    ssize_t n = ::recv(fd_, buffer_.data() + old, kChunk, 0);
    int e = errno;
    buffer_.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) return {};
    if (n == 0) return Result(IoStatus::ConnectionLost, "the instrument closed the connection");
    if (e != EINTR && e != EAGAIN && e != EWOULDBLOCK) return SocketError("recv", e);
  }
}

void SocketTransport::Take(size_t n, std::string& out) {
  out.assign(buffer_, start_, n);
  start_ += n;
}

IoResult SocketTransport::Read(size_t max, std::optional<uint8_t> terminator, int32_t timeout_ms, std::string& out) {
  out.clear();
  Deadline deadline(timeout_ms);
  size_t searched = 0;  // buffered bytes already known to hold no terminator
  for (;;) {
    size_t window = std::min(Buffered(), max);
    if (terminator && window > searched) {
      const char* begin = buffer_.data() + start_;
      const void* hit = std::memchr(begin + searched, *terminator, window - searched);
      if (hit) {
        Take(static_cast<size_t>(static_cast<const char*>(hit) - begin) + 1, out);
        return {};
      }
      searched = window;
    }
    if (window == max) {
      Take(max, out);
      return {};
    }
    IoResult r = Receive(deadline);
    if (!r.ok()) {
      Take(window, out);
      return r;
    }
  }
}

IoResult SocketTransport::Clear() {
  buffer_.clear();
  start_ = 0;
  char sink[4096];
  for (;;) {
    ssize_t n = ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return Result(IoStatus::ConnectionLost, "the instrument closed the connection");
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return SocketError("recv", errno);
  }
}

IoResult SocketTransport::ReadStatusByte(uint8_t&, int32_t) {
  return Result(IoStatus::Unsupported, "a raw socket carries no status byte");
}

}  // namespace visa
