#include "platform/visa/socket_transport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/time/clock.h"
#include "platform/visa/scan.h"
#include "platform/visa/vxi11/tcp.h"

namespace visa {
namespace {

using vxi11::Deadline;
using vxi11::ErrnoText;

IoResult Result(IoStatus status, std::string detail) { return IoResult{status, std::move(detail)}; }

// A failed send or receive, sorted into lost connections and other failures.
IoResult SocketError(const char* operation, int e) {
  if (e == EPIPE || e == ECONNRESET || e == ENOTCONN || e == ECONNABORTED) {
    return Result(IoStatus::ConnectionLost, std::string("the connection was lost (") + ErrnoText(e) + ")");
  }
  return Result(IoStatus::Failed, std::string(operation) + " failed: " + ErrnoText(e));
}

}  // namespace

std::unique_ptr<SocketTransport> SocketTransport::Connect(const std::string& host, uint16_t port,
                                                          int32_t open_timeout_ms, IoResult& result) {
  vxi11::UniqueFd fd;
  std::string detail;
  switch (vxi11::ConnectTcp(host, port, Deadline(open_timeout_ms), fd, detail)) {
    case vxi11::ConnectStatus::Ok:
      result = {};
      return std::make_unique<SocketTransport>(fd.Release(), host, port);
    case vxi11::ConnectStatus::NotFound: result = Result(IoStatus::NotFound, detail); break;
    case vxi11::ConnectStatus::Timeout: result = Result(IoStatus::Timeout, detail); break;
    case vxi11::ConnectStatus::Failed: result = Result(IoStatus::Failed, detail); break;
  }
  return nullptr;
}

SocketTransport::SocketTransport(int fd, std::string host, uint16_t port)
    : fd_(fd), host_(std::move(host)), port_(port) {
  vxi11::MakeBlocking(fd_);
}

SocketTransport::~SocketTransport() {
  if (fd_ >= 0) ::close(fd_);
}

// [[gnu::hot]]: every read and write runs through these (see message_session.cpp).
[[gnu::hot]] IoResult SocketTransport::Write(std::string_view bytes, bool, int32_t timeout_ms, size_t& written) {
  written = 0;
  // The clock is read only when a send has to wait, which a command seldom does.
  std::optional<Deadline> deadline;
  // The system would take the first bytes after the peer has gone; once a receive has
  // seen it go, nothing is sent. A connection a clear could not make again is tried
  // again first.
  if (lost_) [[unlikely]] {
    if (fd_ >= 0 || host_.empty()) return *lost_;
    deadline.emplace(timeout_ms);  // the connect and the send share the timeout
    if (IoResult r = Reconnect(timeout_ms); !r.ok()) return r;
  }
  while (written < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return SocketError("send", errno);
    if (!deadline) deadline.emplace(timeout_ms);
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, deadline->PollMs());
    if (r < 0 && errno != EINTR) return SocketError("poll", errno);
    if (r == 0) {
      return Unsettled(Result(IoStatus::Timeout, "timed out after " + std::to_string(timeout_ms) + " ms, " +
                                                     std::to_string(written) + " of " +
                                                     std::to_string(bytes.size()) + " bytes sent"));
    }
  }
  return {};
}

[[gnu::hot]] void SocketTransport::MakeRoom(size_t wanted) {
  // A read asking for more than this grows the buffer as the bytes come, not up front.
  constexpr size_t kLargestRoomAhead = size_t{1} << 20;
  constexpr size_t kSmallestRoom = size_t{64} << 10;
  if (start_ == end_) start_ = end_ = 0;
  // Room for the whole of what is wanted is enough, however small; made room is larger.
  const size_t needed = std::min(wanted, kLargestRoomAhead);
  if (buffer_.size() - end_ >= needed) return;
  const size_t room = std::max(kSmallestRoom, needed);
  const size_t held = Buffered();
  if (start_ > 0 && buffer_.size() - held >= room) {
    std::memmove(buffer_.data(), buffer_.data() + start_, held);
    start_ = 0;
    end_ = held;
    return;
  }
  if (start_ == 0 && buffer_.capacity() - end_ >= room) {
    // Storage handed over by a read (see Take) may be shorter than it is large.
    buffer_.resize(buffer_.capacity());
    return;
  }
  std::string bigger;
  bigger.reserve(std::max(buffer_.size() * 2, held + room));
  bigger.append(buffer_, start_, held);
  bigger.resize(bigger.capacity());
  buffer_.swap(bigger);
  start_ = 0;
  end_ = held;
}

[[gnu::hot]] IoResult SocketTransport::Receive(size_t wanted, const Deadline& deadline, bool fresh) {
  if (fd_ < 0) return *lost_;
  MakeRoom(wanted);
  for (;;) {
    // One blocking receive, bounded by what is left of the deadline, both waits and reads:
    // it returns at once with what is there. With no time left, one receive that does not
    // wait takes what has arrived before the time-out is reported. A deadline made just
    // now has its whole time left without a look at the clock.
    const int ms = fresh ? static_cast<int>(std::max<int64_t>(deadline.timeout_ms(), -1)) : deadline.PollMs();
    fresh = false;
    if (ms != 0 && !vxi11::LimitReceive(fd_, ms, receive_timeout_ms_)) return SocketError("setsockopt", errno);
    ssize_t n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, ms == 0 ? MSG_DONTWAIT : 0);
    if (n > 0) {
      end_ += static_cast<size_t>(n);
      return {};
    }
    if (n == 0) return Lost(Result(IoStatus::ConnectionLost, "the instrument closed the connection"));
    const int e = errno;
    if (e == EINTR) continue;
    if (e != EAGAIN && e != EWOULDBLOCK) return Lost(SocketError("recv", e));
    if (ms == 0) return Result(IoStatus::Timeout, "timed out after " + std::to_string(deadline.timeout_ms()) + " ms");
    // The receive's limit ran out: the loop checks the deadline, which a limit rounded up
    // to whole milliseconds may have passed.
  }
}

[[gnu::hot]] void SocketTransport::Take(size_t n, std::string& out) {
  if (start_ == 0 && n == end_ && n >= kHandOverFrom) {
    // The read is all that is buffered: hand the storage over instead of copying it, and
    // take the reader's earlier storage in its place (a reader that keeps its string
    // between reads keeps both at their size).
    buffer_.swap(out);
    out.resize(n);
    buffer_.resize(buffer_.capacity());
    start_ = end_ = 0;
    return;
  }
  out.assign(buffer_.data() + start_, n);
  start_ += n;
}

[[gnu::hot]] IoResult SocketTransport::Read(size_t max, std::optional<uint8_t> terminator, int32_t timeout_ms,
                                            std::string& out, ReadEnd& ended) {
  // `out` is replaced by Take on every way out. It is not emptied first: a large read
  // hands the reader's storage to the buffer, and storage that keeps its length needs no
  // zero-fill to be read into again.
  ended = ReadEnd::None;
  first_nul_ = kNulUnknown;
  // Made at the first receive: a read served from what is buffered needs no clock.
  std::optional<Deadline> deadline;
  size_t searched = 0;  // buffered bytes already known to hold no terminator
  size_t nul = std::string::npos;  // the first NUL among them
  auto take = [&](size_t n) {
    // What was searched is all that is taken, or the read did not look.
    if (terminator) first_nul_ = nul < n ? nul : searched >= n ? std::string::npos : kNulUnknown;
    Take(n, out);
  };
  for (;;) {
    size_t window = std::min(Buffered(), max);
    if (terminator && window > searched) {
      const size_t at = FindTerminator(buffer_.data() + start_, searched, window, static_cast<char>(*terminator), nul);
      if (at < window) {
        searched = at + 1;
        take(at + 1);
        ended = ReadEnd::Terminator;
        return {};
      }
      searched = window;
    }
    if (window == max) {
      take(max);
      ended = ReadEnd::Count;
      return {};
    }
    const bool fresh = !deadline;
    if (fresh) deadline.emplace(timeout_ms);
    IoResult r = Receive(max - window, *deadline, fresh);
    if (!r.ok()) {
      take(window);
      return Unsettled(std::move(r));
    }
  }
}

IoResult SocketTransport::Clear(int32_t timeout_ms) {
  start_ = end_ = 0;
  // A connection the instrument closed stays lost; one a clear could not make again is
  // tried again.
  if (fd_ < 0 || (unsettled_ && !lost_ && !host_.empty())) return Reconnect(timeout_ms);
  return DropArrived(timeout_ms);
}

IoResult SocketTransport::DropRestOfReply(std::optional<uint8_t> terminator, int32_t timeout_ms) {
  // The connection a clear closed took every reply with it; the next write connects anew.
  if (fd_ < 0) return {};
  if (terminator) return Transport::DropRestOfReply(terminator, timeout_ms);
  // A read that took all there was may well have taken the whole reply (a status read of
  // its exact size does): only bytes left over show that it was cut.
  if (Buffered() == 0) return {};
  return DropArrived(timeout_ms);
}

IoResult SocketTransport::DropArrived(int32_t timeout_ms) {
  start_ = end_ = 0;
  if (fd_ < 0) return {};  // as in DropRestOfReply
  if (lost_) return *lost_;
  // An instrument that keeps sending would keep the drain going: it ends at the timeout
  // (looked at while receives still fill the sink, so a short stale reply is dropped
  // whatever the timeout). Measured on the process's clock, which tests replace.
  const auto start = platform_time::CurrentClock().Monotonic();
  char sink[4096];
  for (;;) {
    ssize_t n = ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(sizeof sink) && timeout_ms >= 0 &&
        platform_time::CurrentClock().Monotonic() - start >= std::chrono::milliseconds(timeout_ms)) {
      return Result(IoStatus::Timeout, "timed out after " + std::to_string(timeout_ms) +
                                           " ms: the instrument kept sending while its output was dropped");
    }
    if (n > 0) continue;
    if (n == 0) return Lost(Result(IoStatus::ConnectionLost, "the instrument closed the connection"));
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return Lost(SocketError("recv", errno));
  }
}

[[gnu::hot]] IoResult SocketTransport::DropStray(int32_t timeout_ms) {
  if (lost_ || fd_ < 0) return {};
  return DropArrived(timeout_ms);
}

IoResult SocketTransport::Lost(IoResult r) {
  if (r.status == IoStatus::ConnectionLost) lost_ = r;
  return r;
}

IoResult SocketTransport::Unsettled(IoResult r) {
  if (r.status == IoStatus::Timeout) unsettled_ = true;
  return r;
}

IoResult SocketTransport::Reconnect(int32_t timeout_ms) {
  // The old connection goes first: an instrument that serves one connection at a time
  // takes the new one once it is done with the old, in order.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  receive_timeout_ms_ = -1;
  vxi11::UniqueFd fd;
  std::string detail;
  if (vxi11::ConnectTcp(host_, port_, Deadline(timeout_ms), fd, detail) != vxi11::ConnectStatus::Ok) {
    lost_ = Result(IoStatus::ConnectionLost,
                   "the connection was closed to drop a late reply and could not be made again: " + detail);
    return *lost_;
  }
  fd_ = fd.Release();
  vxi11::MakeBlocking(fd_);
  lost_.reset();
  unsettled_ = false;
  return {};
}

IoResult SocketTransport::ReadStatusByte(uint8_t&, int32_t) {
  return Result(IoStatus::Unsupported, "a raw socket carries no status byte");
}

}  // namespace visa
