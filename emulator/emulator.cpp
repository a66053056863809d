#include "emulator/emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace tq482x {
namespace {

[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct Emulator::Connection {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> finished{false};
};

Emulator::Emulator(CommandTable table) : table_(std::move(table)) {}

Emulator::~Emulator() { Stop(); }

uint16_t Emulator::Start(uint16_t port) {
  if (listen_fd_ >= 0) throw std::logic_error("emulator already started");
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) ThrowErrno("pipe2");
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
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 8) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    int e = errno;
    Stop();
    throw std::system_error(e, std::generic_category(), "cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return port_;
}

void Emulator::Stop() {
  if (wake_[1] >= 0) {
    char b = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
  }
  if (acceptor_.joinable()) acceptor_.join();
  std::list<std::unique_ptr<Connection>> all;
  {
    std::lock_guard lock(connections_mutex_);
    all.swap(connections_);
  }
  for (auto& c : all) {
    if (c->thread.joinable()) c->thread.join();
  }
  CloseFd(listen_fd_);
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
}

std::string Emulator::ResourceName() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }

void Emulator::AddCommand(std::string_view pattern, Handler handler) {
  std::lock_guard lock(mutex_);
  table_.Add(pattern, std::move(handler));
}

void Emulator::AddFraming(std::string_view prefix, FrameLength length) {
  std::lock_guard lock(mutex_);
  table_.AddFraming(prefix, std::move(length));
}

InstrumentState Emulator::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void Emulator::SetModel(std::string_view model) {
  if (!IsKnownModel(model)) throw std::invalid_argument("not a TQ482X model: " + std::string(model));
  std::lock_guard lock(mutex_);
  state_.identity.model = std::string(model);
}

std::vector<std::string> Emulator::Transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

void Emulator::ClearTranscript() {
  std::lock_guard lock(mutex_);
  transcript_.clear();
}

bool Emulator::WaitForMessages(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return transcript_.size() >= count; });
}

size_t Emulator::RepliesSent() const {
  std::lock_guard lock(mutex_);
  return replies_sent_;
}

bool Emulator::WaitForReplies(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return replies_sent_ >= count; });
}

void Emulator::DropConnections() {
  std::lock_guard lock(connections_mutex_);
  for (auto& c : connections_) {
    if (!c->finished) ::shutdown(c->fd, SHUT_RDWR);
  }
}

size_t Emulator::ConnectionCount() const {
  std::lock_guard lock(connections_mutex_);
  return static_cast<size_t>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return !c->finished; }));
}

bool Emulator::WaitForConnections(size_t count, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (ConnectionCount() != count) {
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return ConnectionCount() == count;
  }
  return true;
}

void Emulator::ReapFinished() {
  std::lock_guard lock(connections_mutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->finished) {
      (*it)->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void Emulator::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ReapFinished();
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Connection& ref = *c;
    {
      std::lock_guard lock(connections_mutex_);
      connections_.push_back(std::move(c));
      ref.thread = std::thread([this, &ref] { Serve(ref); });
    }
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
}

void Emulator::Serve(Connection& c) {
  // Whatever a client sends ends at most its own connection: a handler that throws
  // (out of memory on a huge request, a bad capture) must not take the emulator, and
  // every other client, down with it.
  try {
    ServeMessages(c);
  } catch (const std::exception&) {
  }
  {
    std::lock_guard lock(connections_mutex_);
    ::shutdown(c.fd, SHUT_RDWR);
    CloseFd(c.fd);
    c.finished = true;
  }
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void Emulator::ServeMessages(Connection& c) {
  std::string pending;
  char chunk[4096];
  bool open = true;
  while (open) {
    pollfd fds[2] = {{c.fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    pending.append(chunk, static_cast<size_t>(n));
    for (;;) {
      std::optional<Frame> frame;
      {
        std::lock_guard lock(mutex_);
        frame = table_.NextMessage(pending);
      }
      if (!frame) break;
      open = Handle(c, std::string_view(pending).substr(0, frame->total), frame->body);
      pending.erase(0, frame->total);
      if (!open) break;
    }
  }
}

bool Emulator::Handle(Connection& c, std::string_view frame, size_t body) {
  std::string wire;
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    transcript_.emplace_back(frame);
    changed_.notify_all();
    Faults& f = state_.faults;
    if (f.drop_connection.Take()) return false;
    Reply reply;
    if (auto match = table_.Find(frame.substr(0, body))) {
      reply = (*match->handler)(state_, match->args);
    } else {
      state_.status.primary |= primary::kSyntaxError;
      state_.status.event |= event::kCommandError;
    }
    if (reply.kind == Reply::Kind::None || f.no_reply.Take()) return true;
    wire = reply.Wire();
    if (f.delay_reply.Take()) delay = f.reply_delay;
    if (f.short_reply.Take()) wire.resize(std::min(wire.size(), f.short_length));
  }
  if (delay.count() > 0 && !Pause(delay)) return false;
  if (!SendAll(c, wire)) return false;
  std::lock_guard lock(mutex_);
  ++replies_sent_;
  changed_.notify_all();
  return true;
}

bool Emulator::Pause(std::chrono::milliseconds d) {
  pollfd wake{wake_[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + d;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    int r = ::poll(&wake, 1, static_cast<int>(left.count()));
    if (r > 0) return false;
  }
}

bool Emulator::SendAll(Connection& c, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fds[2] = {{c.fd, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[1].revents != 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace tq482x
