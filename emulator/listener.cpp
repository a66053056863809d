/*
 * Accepts TCP connections on the loopback interface on a background thread and hands each one to
 * `serve_` on a thread of its own. A non-blocking pipe is the stop signal: Stop writes one byte to
 * its write end, and the accept loop and every ReadOrWake wait poll its read end beside their own
 * descriptor, so all of them return once it is readable. Each connection stays in `connections_`
 * under `mutex_` until its thread marks it finished. Finished entries are joined and removed when
 * the next connection is accepted, and Stop joins the rest. A second Start throws until Stop has
 * closed the listening socket.
 */
#include "emulator/listener.h"

#include <cstdio>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace tq482x {
namespace {

// Leaves the field at -1, so closing the same field again does nothing; this lets Stop run twice.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Listener::Listener(Serve serve, std::function<void()> changed) : serve_(std::move(serve)), changed_(std::move(changed)) {}

Listener::~Listener() { Stop(); }

uint16_t Listener::Start(uint16_t port) {
  if (listen_fd_ >= 0) throw std::logic_error("listener already started");
  // The pipe is made first, so any failure below can call Stop, which closes whatever was opened
  // and leaves the object ready for another Start.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    int e = errno;
    Stop();
    throw std::system_error(e, std::generic_category(), "socket");
  }
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never a real network
  // getsockname reads back the bound address, so Start(0) returns the port the kernel chose rather
  // than 0.
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 8) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    int e = errno;
    Stop();
    throw std::system_error(e, std::generic_category(), "cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  port_ = ntohs(addr.sin_port);
  // The acceptor starts only after `port_` is set, so port() is valid as soon as Start returns.
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return port_;
}

void Listener::Stop() {
  // Nothing ever reads the pipe, so this one byte keeps its read end readable for every poller at
  // once. The write result is ignored.
  if (wake_[1] >= 0) {
    char b = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
  }
  if (acceptor_.joinable()) acceptor_.join();
  // Connections are moved out under the lock but joined outside it, because each connection thread
  // takes `mutex_` before it ends.
  std::list<std::unique_ptr<Connection>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(connections_);
  }
  for (auto& c : all) {
    if (c->thread.joinable()) c->thread.join();
  }
  // Descriptors close only after every thread is joined, so no thread polls a closed or reused
  // descriptor number.
  CloseFd(listen_fd_);
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
}

void Listener::DropConnections() {
  std::lock_guard lock(mutex_);
  for (auto& c : connections_) {
    // shutdown rather than close: the handler's next read sees end of stream and returns, while
    // the thread itself still owns the descriptor and closes it. Finished entries are skipped
    // because their fd is already -1.
    if (!c->finished) ::shutdown(c->fd, SHUT_RDWR);
  }
}

size_t Listener::ConnectionCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return !c->finished; }));
}

void Listener::ReapFinished() {
  std::lock_guard lock(mutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->finished) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t ReadOrWake(int fd, int wake_fd, char* buffer, size_t size, bool socket) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    // The wake-up takes priority: once Stop has written, this returns 0 even when the socket still
    // has data waiting.
    if (fds[1].revents != 0) return 0;
    const ssize_t n = socket ? ::recv(fd, buffer, size, 0) : ::read(fd, buffer, size);
    // Accepted sockets are non-blocking, so a readiness that yields no data loops back to poll
    // instead of returning 0, which callers read as a close.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
}

void Listener::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    // A descriptor that reports, say, POLLERR without POLLIN is polled again rather than accepted.
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Reaping on each accept bounds the list to open connections plus those that ended since the
    // last accept.
    ReapFinished();
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    // The list holds a unique_ptr, so this reference stays valid after the move.
    Connection& ref = *c;
    {
      std::lock_guard lock(mutex_);
      connections_.push_back(std::move(c));
      // The thread starts under the lock, so its own lock below waits until `ref.thread` is
      // assigned. Reaping can therefore never join an unassigned thread.
      ref.thread = std::thread([this, &ref] {
        // Whatever a client sends ends at most its own connection: a handler that throws
        // (out of memory on a huge request, a bad capture) must not take the emulator,
        // and every other client, down with it.
        try {
          serve_(ref.fd, wake_[0]);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "tq482x-emulator: connection closed: %s\n", e.what());
        }
        {
          std::lock_guard lock(mutex_);
          ::shutdown(ref.fd, SHUT_RDWR);
          // Closing under the lock means DropConnections never shuts down a descriptor number that
          // was already closed and reused.
          CloseFd(ref.fd);
          ref.finished = true;
        }
        changed_();
      });
    }
    // `changed_` runs once here for the accept and once in the thread when the connection ends.
    changed_();
  }
}

}  // namespace tq482x
