#include "emulator/emulator.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "emulator/portmapper.h"
#include "emulator/vxi11_server.h"

namespace tq482x {
namespace {

// Waits `d`; false when the server stops first.
bool Pause(int wake_fd, std::chrono::milliseconds d) {
  pollfd wake{wake_fd, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + d;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    int r = ::poll(&wake, 1, static_cast<int>(left.count()));
    if (r > 0) return false;
  }
}

bool SendAll(int fd, int wake_fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[1].revents != 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

Emulator::Emulator(CommandTable table)
    : table_(std::move(table)),
      socket_([this](int fd, int wake_fd) { Serve(fd, wake_fd); }, [this] { Notify(); }) {}

Emulator::~Emulator() { Stop(); }

uint16_t Emulator::Start(uint16_t port) {
  if (socket_.running()) throw std::logic_error("emulator already started");
  return socket_.Start(port);
}

void Emulator::Stop() {
  if (vxi11_) vxi11_->Stop();
  if (portmapper_) portmapper_->Stop();
  socket_.Stop();
}

std::string Emulator::ResourceName() const { return "TCPIP0::127.0.0.1::" + std::to_string(port()) + "::SOCKET"; }

uint16_t Emulator::StartVxi11(uint16_t port) {
  if (vxi11_) throw std::logic_error("VXI-11 server already started");
  vxi11_ = std::make_unique<Vxi11Server>(*this);
  return vxi11_->Start(port);
}

uint16_t Emulator::vxi11_port() const { return vxi11_ ? vxi11_->port() : 0; }

std::string Emulator::Vxi11ResourceName(std::string_view device) const {
  return "TCPIP0::127.0.0.1::" + std::string(device) + "::INSTR";
}

uint16_t Emulator::StartPortmapper(uint16_t port) {
  if (!vxi11_) throw std::logic_error("start the VXI-11 server before the portmapper");
  if (portmapper_) throw std::logic_error("portmapper already started");
  portmapper_ = std::make_unique<Portmapper>(vxi11_->port());
  return portmapper_->Start(port);
}

uint16_t Emulator::portmapper_port() const { return portmapper_ ? portmapper_->port() : 0; }

void Emulator::SetVxi11MaxRecvSize(uint32_t size) {
  std::lock_guard lock(mutex_);
  vxi11_max_recv_size_ = size;
}

void Emulator::SetGpibAddress(int32_t address) {
  std::lock_guard lock(mutex_);
  gpib_address_ = address;
}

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
  std::vector<std::string> out;
  out.reserve(transcript_.size());
  for (const TranscriptEntry& e : transcript_) out.push_back(e.bytes);
  return out;
}

std::vector<TranscriptEntry> Emulator::Entries() const {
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

void Emulator::ReleaseHeldReplies() {
  std::lock_guard lock(mutex_);
  if (vxi11_) vxi11_->ReleaseHeld();
  changed_.notify_all();
}

void Emulator::DropConnections() {
  socket_.DropConnections();
  if (vxi11_) vxi11_->DropConnections();
}

size_t Emulator::ConnectionCount() const { return socket_.ConnectionCount() + (vxi11_ ? vxi11_->ConnectionCount() : 0); }

bool Emulator::WaitForConnections(size_t count, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (ConnectionCount() != count) {
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return ConnectionCount() == count;
  }
  return true;
}

void Emulator::Notify() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void Emulator::Serve(int fd, int wake_fd) {
  std::string pending;
  char chunk[4096];
  bool open = true;
  while (open) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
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
      open = Handle(fd, wake_fd, std::string_view(pending).substr(0, frame->total), frame->body);
      pending.erase(0, frame->total);
      if (!open) break;
    }
  }
}

Outcome Emulator::Process(std::string_view frame, size_t body, bool end, std::string_view device) {
  transcript_.push_back(TranscriptEntry{std::string(frame), end, std::string(device)});
  changed_.notify_all();
  Faults& f = state_.faults;
  Outcome out;
  if (f.drop_connection.Take()) {
    out.close = true;
    return out;
  }
  Reply reply;
  if (auto match = table_.Find(frame.substr(0, body))) {
    reply = (*match->handler)(state_, match->args);
  } else {
    state_.status.primary |= primary::kSyntaxError;
    state_.status.event |= event::kCommandError;
  }
  if (reply.kind == Reply::Kind::None || f.no_reply.Take()) return out;
  out.has_reply = true;
  out.wire = reply.Wire();
  if (f.delay_reply.Take()) out.delay = f.reply_delay;
  if (f.short_reply.Take()) out.wire.resize(std::min(out.wire.size(), f.short_length));
  out.held = f.hold_reply.Take();
  return out;
}

bool Emulator::Handle(int fd, int wake_fd, std::string_view frame, size_t body) {
  Outcome out;
  {
    std::lock_guard lock(mutex_);
    out = Process(frame, body, false, {});
  }
  if (out.close) return false;
  // A raw socket has no clear that could drop a held reply: it is never sent.
  if (!out.has_reply || out.held) return true;
  if (out.delay.count() > 0 && !Pause(wake_fd, out.delay)) return false;
  if (!SendAll(fd, wake_fd, out.wire)) return false;
  std::lock_guard lock(mutex_);
  ++replies_sent_;
  changed_.notify_all();
  return true;
}

}  // namespace tq482x
