/*
 * Runs the emulator's front ends around one shared Engine: the raw-socket listener runs Serve for
 * each accepted connection, Serve cuts the bytes into frames with the command table, and Handle
 * passes each frame to Engine::Process under the engine's lock and writes the reply outside it.
 * The VXI-11 server, portmapper, GPIB adapter and serial front end are built on request, share the
 * same engine, and are stopped together by Stop. The accessors and setters take engine_.mutex, and
 * the waits sleep on engine_.changed, which Process, Handle, ReleaseHeldReplies, StopAnswering and
 * the listener's second callback signal.
 */
#include "emulator/emulator.h"

#include <cstdio>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "emulator/gpib_adapter.h"
#include "emulator/portmapper.h"
#include "emulator/vxi11_server.h"

namespace tq482x {
namespace {

// Waits `d`; false when the server stops first.
bool Pause(int wake_fd, std::chrono::milliseconds d) {
  // Polls only the wake descriptor: any readiness on it means stop; a failed or interrupted poll
  // just loops again.
  pollfd wake{wake_fd, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + d;
  for (;;) {
    // The time left is worked out again on each pass, so an interrupted poll does not restart the
    // full wait; e.g. 100 ms with an interruption at 40 ms polls 60 ms more.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    int r = ::poll(&wake, 1, static_cast<int>(left.count()));
    if (r > 0) return false;
  }
}

// Writes until every byte is out, trimming what each partial send took; MSG_NOSIGNAL turns a
// closed peer into an error return here rather than SIGPIPE.
bool SendAll(int fd, int wake_fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // With a full send buffer it waits for the socket to become writable or for the wake
    // descriptor; the wake aborts the send.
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

// The listener gets Serve as its per-connection handler and Notify as its second callback; engine_
// is declared before socket_, so it is built before the listener can call either.
Emulator::Emulator(CommandTable table)
    : engine_(std::move(table)),
      socket_([this](int fd, int wake_fd) { Serve(fd, wake_fd); }, [this] { engine_.Notify(); }) {}

Emulator::~Emulator() { Stop(); }

uint16_t Emulator::Start(uint16_t port) {
  if (socket_.running()) throw std::logic_error("emulator already started");
  return socket_.Start(port);
}

// The front ends stop first and the raw socket last; the objects are kept afterwards, so their
// Start methods still see them as started.
void Emulator::Stop() {
  if (vxi11_) vxi11_->Stop();
  if (portmapper_) portmapper_->Stop();
  if (gpib_adapter_) gpib_adapter_->Stop();
  if (serial_) serial_->Stop();
  socket_.Stop();
}

std::string Emulator::ResourceName() const { return "TCPIP0::127.0.0.1::" + std::to_string(port()) + "::SOCKET"; }

uint16_t Emulator::StartVxi11(uint16_t port) {
  if (vxi11_) throw std::logic_error("VXI-11 server already started");
  vxi11_ = std::make_unique<Vxi11Server>(engine_);
  return vxi11_->Start(port);
}

uint16_t Emulator::vxi11_port() const { return vxi11_ ? vxi11_->port() : 0; }

std::string Emulator::Vxi11ResourceName(std::string_view device) const {
  return "TCPIP0::127.0.0.1::" + std::string(device) + "::INSTR";
}

// The portmapper is given the VXI-11 port as it is now, so the VXI-11 server must already be
// listening.
uint16_t Emulator::StartPortmapper(uint16_t port) {
  if (!vxi11_) throw std::logic_error("start the VXI-11 server before the portmapper");
  if (portmapper_) throw std::logic_error("portmapper already started");
  portmapper_ = std::make_unique<Portmapper>(vxi11_->port());
  return portmapper_->Start(port);
}

uint16_t Emulator::portmapper_port() const { return portmapper_ ? portmapper_->port() : 0; }

// The adapter may already exist from StartGpibAdapterPty or SetGpibAdapterVersion; only a nonzero
// port counts as started, so the TCP side can still start after those.
uint16_t Emulator::StartGpibAdapter(uint16_t port) {
  if (gpib_adapter_ && gpib_adapter_->port() != 0) throw std::logic_error("GPIB adapter already started");
  if (!gpib_adapter_) gpib_adapter_ = std::make_unique<GpibAdapter>(engine_);
  return gpib_adapter_->Start(port);
}

uint16_t Emulator::gpib_adapter_port() const { return gpib_adapter_ ? gpib_adapter_->port() : 0; }

std::string Emulator::StartGpibAdapterPty() {
  if (!gpib_adapter_) gpib_adapter_ = std::make_unique<GpibAdapter>(engine_);
  return gpib_adapter_->StartPty();
}

void Emulator::SetGpibAdapterVersion(std::string version) {
  if (!gpib_adapter_) gpib_adapter_ = std::make_unique<GpibAdapter>(engine_);
  gpib_adapter_->SetVersion(std::move(version));
}

std::string Emulator::StartSerial() {
  if (serial_) throw std::logic_error("serial front end already started");
  serial_ = std::make_unique<SerialFront>(engine_);
  return serial_->Start();
}

std::string Emulator::SerialPath() const { return serial_ ? serial_->path() : std::string(); }

std::vector<LineEvent> Emulator::SerialEvents() const {
  std::lock_guard lock(engine_.mutex);
  return serial_ ? serial_->events() : std::vector<LineEvent>{};
}

bool Emulator::WaitForSerialBytes(size_t count, std::chrono::milliseconds timeout) const {
  if (!serial_) return false;
  std::unique_lock lock(engine_.mutex);
  // The predicate is checked again on every notify of changed; a closed line ends the wait with
  // true even if fewer bytes arrived.
  return engine_.changed.wait_for(lock, timeout, [&] { return serial_->closed() || serial_->bytes_taken() >= count; });
}

void Emulator::SetVxi11MaxRecvSize(uint32_t size) {
  std::lock_guard lock(engine_.mutex);
  engine_.vxi11_max_recv_size = size;
}

void Emulator::SetVxi11ReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(engine_.mutex);
  engine_.vxi11_reply_delay = delay;
}

void Emulator::SetGpibAddress(int32_t address) {
  std::lock_guard lock(engine_.mutex);
  engine_.gpib_address = address;
}

void Emulator::AddCommand(std::string_view pattern, Handler handler) {
  std::lock_guard lock(engine_.mutex);
  engine_.table.Add(pattern, std::move(handler));
}

void Emulator::AddFraming(std::string_view prefix, FrameLength length) {
  std::lock_guard lock(engine_.mutex);
  engine_.table.AddFraming(prefix, std::move(length));
}

InstrumentState Emulator::State() const {
  std::lock_guard lock(engine_.mutex);
  return engine_.state;
}

void Emulator::SetConversationLog(Engine::ConversationLog log) {
  std::lock_guard lock(engine_.mutex);
  engine_.conversation = std::move(log);
}

void Emulator::SetModel(std::string_view model) {
  if (!IsKnownModel(model)) throw std::invalid_argument("not a TQ482X model: " + std::string(model));
  std::lock_guard lock(engine_.mutex);
  engine_.state.identity.model = std::string(model);
}

// Copies only the raw bytes of each entry; Entries returns the full records.
std::vector<std::string> Emulator::Transcript() const {
  std::lock_guard lock(engine_.mutex);
  std::vector<std::string> out;
  out.reserve(engine_.transcript.size());
  for (const TranscriptEntry& e : engine_.transcript) out.push_back(e.bytes);
  return out;
}

std::vector<TranscriptEntry> Emulator::Entries() const {
  std::lock_guard lock(engine_.mutex);
  return {engine_.transcript.begin(), engine_.transcript.end()};
}

// Resets messages_received and the serial events but leaves replies_sent as it was.
void Emulator::ClearTranscript() {
  std::lock_guard lock(engine_.mutex);
  engine_.transcript.clear();
  engine_.messages_received = 0;
  if (serial_) serial_->ClearEvents();
}

size_t Emulator::MessagesReceived() const {
  std::lock_guard lock(engine_.mutex);
  return engine_.messages_received;
}

// Trims the oldest entries at once; with 0 the transcript empties and Process records nothing
// more, while the count still goes on.
void Emulator::SetTranscriptLimit(size_t messages) {
  std::lock_guard lock(engine_.mutex);
  engine_.transcript_limit = messages;
  while (engine_.transcript.size() > messages) engine_.transcript.pop_front();
}

bool Emulator::WaitForMessages(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(engine_.mutex);
  return engine_.changed.wait_for(lock, timeout, [&] { return engine_.messages_received >= count; });
}

size_t Emulator::RepliesSent() const {
  std::lock_guard lock(engine_.mutex);
  return engine_.replies_sent;
}

bool Emulator::WaitForReplies(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(engine_.mutex);
  return engine_.changed.wait_for(lock, timeout, [&] { return engine_.replies_sent >= count; });
}

// Releases under the engine lock, then wakes every waiter so the held calls see the change.
void Emulator::ReleaseHeldReplies() {
  std::lock_guard lock(engine_.mutex);
  if (vxi11_) vxi11_->ReleaseHeld();
  if (gpib_adapter_) gpib_adapter_->ReleaseHeld();
  engine_.changed.notify_all();
}

void Emulator::StopAnswering(bool stopped) {
  std::lock_guard lock(engine_.mutex);
  engine_.state.faults.stop_answering = stopped;
  engine_.changed.notify_all();
}

void Emulator::DropConnections() {
  socket_.DropConnections();
  if (vxi11_) vxi11_->DropConnections();
  if (gpib_adapter_) gpib_adapter_->DropConnections();
}

size_t Emulator::ConnectionCount() const {
  return socket_.ConnectionCount() + (vxi11_ ? vxi11_->ConnectionCount() : 0) +
         (gpib_adapter_ ? gpib_adapter_->ConnectionCount() : 0);
}

// Waits against one fixed deadline, so spurious wakes do not stretch the timeout, and rechecks the
// count once on timeout; it waits for the exact count, e.g. 0 after DropConnections.
bool Emulator::WaitForConnections(size_t count, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(engine_.mutex);
  while (ConnectionCount() != count) {
    if (engine_.changed.wait_until(lock, deadline) == std::cv_status::timeout) return ConnectionCount() == count;
  }
  return true;
}

// Counts the connection under the lock, then reads until the peer closes, the listener wakes it, a
// handler asks to close or the message limit is passed.
void Emulator::Serve(int fd, int wake_fd) {
  {
    std::lock_guard lock(engine_.mutex);
    ++engine_.state.events.socket_connections;
  }
  std::string pending;
  MessageScan scan;
  char chunk[4096];
  bool open = true;
  while (open) {
    const size_t n = ReadOrWake(fd, wake_fd, chunk, sizeof chunk);
    if (n == 0) break;
    pending.append(chunk, static_cast<size_t>(n));
    // Drains every complete message in pending before reading again; scan is kept across reads and
    // passed to each NextMessage call.
    for (;;) {
      std::optional<Frame> frame;
      {
        std::lock_guard lock(engine_.mutex);
        // The table is searched under the lock because AddCommand and AddFraming can change it
        // from another thread.
        frame = engine_.table.NextMessage(pending, scan);
      }
      if (!frame) break;
      open = Handle(fd, wake_fd, std::string_view(pending).substr(0, frame->total), frame->body);
      // Erased only after Handle, since the frame view points into pending.
      pending.erase(0, frame->total);
      if (!open) break;
    }
    // Checked after draining, so pending holds only an unfinished message; e.g. with a limit of
    // 16, 20 bytes with no terminator close the connection.
    if (const size_t limit = message_limit_; pending.size() > limit) {
      // What is left is one unfinished message. No instrument takes one this long: a
      // client that sends it without its terminator is broken or hostile, and holding it
      // would only grow without end.
      std::fprintf(stderr, "tq482x-emulator: connection closed: a message of over %zu bytes\n", limit);
      break;
    }
  }
}

bool Emulator::Handle(int fd, int wake_fd, std::string_view frame, size_t body) {
  Outcome out;
  {
    std::lock_guard lock(engine_.mutex);
    // A raw-socket message carries no END flag and no device name; its front end is "socket".
    out = engine_.Process(frame, body, false, {}, "socket");
  }
  if (out.close) return false;
  // A raw socket has no clear that could drop a held reply: it is never sent.
  if (!out.has_reply || out.held) return true;
  std::string_view wire = out.wire;
  // A split reply sends its first at_once bytes now and the rest after the delay; e.g. 10 bytes
  // with at_once 3 send 3, pause, then 7.
  if (out.at_once > 0 && !SendAll(fd, wake_fd, wire.substr(0, out.at_once))) return false;
  wire.remove_prefix(out.at_once);
  if (out.delay.count() > 0 && !Pause(wake_fd, out.delay)) return false;
  if (!SendAll(fd, wake_fd, wire)) return false;
  // A reply is counted only once all of it is written, and waiters in WaitForReplies are woken.
  std::lock_guard lock(engine_.mutex);
  ++engine_.replies_sent;
  engine_.changed.notify_all();
  return true;
}

}  // namespace tq482x
