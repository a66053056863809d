#include "emulator/gpib_adapter.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "emulator/emulator.h"

namespace tq482x {
namespace {

constexpr char kEsc = 0x1B;
// The adapter's address when it names one no device has (a secondary address).
constexpr int kNoDevice = -1;
// The adapter's read time-out ("++read_tmo_ms"), in milliseconds: how long "++read" waits
// for the reply the instrument holds back, and for each part after the first of one it
// stalls in; a reply it has no message for is not waited for. Any byte from the host ends
// the wait sooner, as it does on such adapters.
constexpr int kShortestReadTimeout = 1;
constexpr int kLongestReadTimeout = 3000;
// How often a "++read" waiting for a held reply looks whether it was released.
constexpr std::chrono::milliseconds kHeldLook{10};
// What "++ver" answers.
constexpr std::string_view kVersion = "tq482x-emulator GPIB adapter version 1.0\r\n";
// What "++eos" 0 to 3 appends to each data line.
constexpr const char* kEos[] = {"\r\n", "\r", "\n", ""};
// The open-source firmware reads a line into a buffer of this many bytes; a data line that
// fills it goes to the bus as it is, with what "++eos" appends and END under "++eoi 1",
// and the rest of the line as the next part.
constexpr size_t kOpenSourceParseBuffer = 128;
constexpr std::string_view kOpenSourceVersion = "AR488 GPIB controller, ver. ";

// Sends all of `bytes` unless the front end stops first. A socket never raises SIGPIPE.
bool SendAll(int fd, int wake_fd, bool socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                             : ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents != 0) return false;
  }
  return true;
}

// A whole decimal number from `min` to `max`, else -1.
int NumberIn(std::string_view text, int min, int max) {
  int value = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return -1;
  return value;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

GpibAdapter::GpibAdapter(Engine& engine)
    : ListeningFrontEnd(engine, [this](int fd, int wake_fd) { Serve(fd, wake_fd, true); }), version_(kVersion) {}

void GpibAdapter::SetVersion(std::string version) {
  std::lock_guard lock(engine_.mutex);
  version_ = std::move(version) + "\r\n";
}

GpibAdapter::~GpibAdapter() { Stop(); }

std::string GpibAdapter::StartPty() {
  if (pty_master_ >= 0) throw std::logic_error("the adapter's pty is already served");
  char name[128] = {};
  if (::openpty(&pty_master_, &pty_slave_, name, nullptr, nullptr) != 0 ||
      ::pipe2(pty_wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int e = errno;
    CloseFd(pty_master_);
    CloseFd(pty_slave_);
    CloseFd(pty_wake_[0]);
    CloseFd(pty_wake_[1]);
    throw std::system_error(e, std::generic_category(), "cannot open a pty for the GPIB adapter");
  }
  ::fcntl(pty_master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(pty_slave_, F_SETFD, FD_CLOEXEC);
  ::fcntl(pty_master_, F_SETFL, ::fcntl(pty_master_, F_GETFL) | O_NONBLOCK);
  // Raw until a client sets the line up, so that nothing is echoed or translated.
  termios t{};
  if (::tcgetattr(pty_slave_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(pty_slave_, TCSANOW, &t);
  }
  pty_thread_ = std::thread([this] { Serve(pty_master_, pty_wake_[0], false); });
  return name;
}

void GpibAdapter::Stop() {
  StopListening();
  if (pty_wake_[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(pty_wake_[1], &b, 1);
  }
  if (pty_thread_.joinable()) pty_thread_.join();
  CloseFd(pty_master_);
  CloseFd(pty_slave_);
  CloseFd(pty_wake_[0]);
  CloseFd(pty_wake_[1]);
}

void GpibAdapter::ReleaseHeld() {
  for (Session* s : sessions_) {
    for (PendingReply& r : s->replies) r.held = false;
  }
}

void GpibAdapter::Serve(int fd, int wake_fd, bool socket) {
  Session session;
  bool parse_buffer = false;  // the open-source firmware's
  {
    std::lock_guard lock(engine_.mutex);
    sessions_.insert(&session);
    parse_buffer = version_.starts_with(kOpenSourceVersion);
  }
  session.reads_through = parse_buffer;
  // The line being read: its unescaped bytes, whether the last byte was ESC, and how
  // many bytes at its start were unescaped '+' ("++" there makes it a command).
  std::string line;
  bool escape = false;
  size_t plus = 0;
  char chunk[4096];
  bool open = true;
  while (open) {
    const size_t n = ReadOrWake(fd, wake_fd, chunk, sizeof chunk, socket);
    if (n == 0) break;
    for (size_t i = 0; i < n && open; ++i) {
      const char c = chunk[i];
      if (escape) {
        line += c;
        escape = false;
      } else if (c == kEsc) {
        escape = true;
      } else if (c == '\r' || c == '\n') {
        // Whether the host sent more than the line's end already (it ends a "++read").
        const bool more =
            std::any_of(chunk + i + 1, chunk + n, [](char b) { return b != '\r' && b != '\n'; });
        if (!line.empty()) open = Answering() && Line(fd, wake_fd, socket, session, line, plus >= 2, more);
        line.clear();
        plus = 0;
      } else {
        if (c == '+' && plus == line.size()) ++plus;
        line += c;
      }
      if (parse_buffer && line.size() == kOpenSourceParseBuffer && plus < 2) {
        open = Answering() && Data(session, line);
        line.clear();
        plus = 0;
      }
    }
    if (line.size() > kMaxMessageBytes) {
      std::fprintf(stderr, "tq482x-emulator: GPIB adapter connection closed: a line of over %zu bytes\n",
                   kMaxMessageBytes);
      break;
    }
  }
  std::lock_guard lock(engine_.mutex);
  sessions_.erase(&session);
  engine_.changed.notify_all();
}

bool GpibAdapter::Answering() {
  // A stopped adapter (the stop_answering fault) takes nothing until it goes on again.
  std::unique_lock lock(engine_.mutex);
  engine_.changed.wait(lock, [&] { return stopping_ || !engine_.state.faults.stop_answering; });
  return !stopping_;
}

bool GpibAdapter::Line(int fd, int wake_fd, bool socket, Session& session, const std::string& line,
                       bool command, bool more) {
  return command ? Command(fd, wake_fd, socket, session, line, more) : Data(session, line);
}

// The data goes to the device at the adapter's address; the instrument is the only one
// on the bus, so at another address nothing takes it.
bool GpibAdapter::Data(Session& session, const std::string& line) {
  std::lock_guard lock(engine_.mutex);
  if (session.address != engine_.gpib_address) return true;
  const std::string device = "gpib0," + std::to_string(session.address);
  const bool ok = engine_.Take(session.partial, session.scan, line + kEos[session.eos], session.eoi, device, "adapter",
                               [&](Outcome& out) {
                                 if (out.close) return false;
                                 if (!out.has_reply) return true;
                                 const Clock::time_point now = Clock::now();
                                 if (out.at_once > 0 && out.at_once < out.wire.size()) {
                                   // Stalled part-way: the first bytes now, the rest late.
                                   session.replies.push_back({out.wire.substr(0, out.at_once), now, out.held, true});
                                   out.wire.erase(0, out.at_once);
                                   out.held = false;
                                 }
                                 session.replies.push_back({std::move(out.wire), now + out.delay, out.held});
                                 return true;
                               });
  engine_.changed.notify_all();
  if (ok && session.partial.size() > kMaxMessageBytes) {
    std::fprintf(stderr, "tq482x-emulator: GPIB adapter connection closed: a message of over %zu bytes\n",
                 kMaxMessageBytes);
    return false;
  }
  return ok;
}

bool GpibAdapter::Command(int fd, int wake_fd, bool socket, Session& session, const std::string& line,
                          bool more) {
  const std::string_view text = Trimmed(std::string_view(line).substr(2));
  const size_t blank = text.find_first_of(" \t");
  const std::string_view name = text.substr(0, blank);
  const std::string_view arg = blank == std::string_view::npos ? std::string_view() : Trimmed(text.substr(blank));
  if (name == "addr") {
    // "PAD" or "PAD SAD": the instrument has no secondary address, so with one nothing
    // listens there. Without an argument it answers the address set.
    if (arg.empty()) return SendAll(fd, wake_fd, socket, session.address_set + "\r\n");
    const size_t space = arg.find_first_of(" \t");
    const int a = NumberIn(arg.substr(0, space), 0, 30);
    const int sad = space == std::string_view::npos ? 0 : NumberIn(Trimmed(arg.substr(space)), 96, 126);
    if (a >= 0 && sad >= 0) {
      session.address = sad == 0 ? a : kNoDevice;
      session.address_set = std::to_string(a) + (sad == 0 ? "" : " " + std::to_string(sad));
    }
  } else if (name == "clr") {
    // Selected device clear: the instrument drops the message it was taking and the
    // replies not read yet.
    std::lock_guard lock(engine_.mutex);
    if (session.address == engine_.gpib_address) {
      session.partial.clear();
      session.scan = {};
      session.replies.clear();
      ++engine_.state.events.device_clears;
      engine_.changed.notify_all();
    }
  } else if (name == "eoi") {
    if (const int v = NumberIn(arg, 0, 1); v >= 0) session.eoi = v == 1;
  } else if (name == "eos") {
    if (const int v = NumberIn(arg, 0, 3); v >= 0) session.eos = v;
  } else if (name == "eot_enable") {
    // Without an argument each of these answers its setting.
    if (arg.empty()) return SendAll(fd, wake_fd, socket, std::to_string(int(session.eot)) + "\r\n");
    if (const int v = NumberIn(arg, 0, 1); v >= 0) session.eot = v == 1;
  } else if (name == "eot_char") {
    if (arg.empty()) return SendAll(fd, wake_fd, socket, std::to_string(uint8_t(session.eot_char)) + "\r\n");
    if (const int v = NumberIn(arg, 0, 255); v >= 0) session.eot_char = char(v);
  } else if (name == "read_tmo_ms") {
    if (arg.empty()) return SendAll(fd, wake_fd, socket, std::to_string(session.read_timeout.count()) + "\r\n");
    if (const int v = NumberIn(arg, kShortestReadTimeout, kLongestReadTimeout); v >= 0)
      session.read_timeout = std::chrono::milliseconds(v);
  } else if (name == "read") {
    // "++read CHAR" (a decimal byte) stops after that byte; "++read eoi" and "++read" at END.
    const int stop = arg.empty() || arg == "eoi" ? -1 : NumberIn(arg, 0, 255);
    return Read(fd, wake_fd, socket, session, stop, more);
  } else if (name == "ver") {
    // "++ver real" too: a firmware's own version, which this adapter has one of.
    std::string version;
    {
      std::lock_guard lock(engine_.mutex);
      version = version_;
    }
    return SendAll(fd, wake_fd, socket, version);
  } else if (name == "spoll") {
    // Only a device that is there answers a serial poll; elsewhere the adapter times out.
    const int target = arg.empty() ? session.address : NumberIn(arg, 0, 30);
    std::string answer;
    {
      std::lock_guard lock(engine_.mutex);
      if (target != engine_.gpib_address) return true;
      answer = std::to_string(int(engine_.state.status.primary)) + "\r\n";
    }
    return SendAll(fd, wake_fd, socket, answer);
  }
  // "++mode", "++auto", "++savecfg" and the rest: this adapter is always the controller,
  // reads only when told and keeps its settings for its connection only.
  return true;
}

bool GpibAdapter::Read(int fd, int wake_fd, bool socket, Session& session, int stop, bool more) {
  Clock::time_point give_up = Clock::now() + session.read_timeout;
  // Each part of the reply as it becomes ready, until the part that carries END.
  for (;;) {
    std::string bytes;
    bool last = true;      // these bytes end the reply: END comes with the last of them
    bool stopped = false;  // they end at the byte the read stops at
    for (;;) {
      Clock::time_point until;
      {
        std::lock_guard lock(engine_.mutex);
        if (stopping_ || session.replies.empty()) return !stopping_;
        PendingReply& front = session.replies.front();
        const Clock::time_point now = Clock::now();
        if (!front.held && front.ready <= now) {
          // Up to the byte asked for, where it comes: the read ends there, and what follows
          // waits for the next one.
          const size_t at = stop < 0 ? std::string::npos : front.bytes.find(char(stop));
          stopped = at != std::string::npos;
          bytes = front.bytes.substr(0, stopped ? at + 1 : front.bytes.size());
          front.bytes.erase(0, bytes.size());
          last = front.bytes.empty() && !front.continued;
          if (front.bytes.empty()) session.replies.pop_front();
          break;
        }
        if (now >= give_up) return true;
        until = front.held ? std::min(now + kHeldLook, give_up) : std::min(front.ready, give_up);
      }
      // Any byte from the host ends the wait; the instrument keeps its reply, or its rest.
      // The open-source firmware looks at none meanwhile.
      if (more && !session.reads_through) return true;
      pollfd fds[2] = {{session.reads_through ? -1 : fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (::poll(fds, 2, int(std::max<int64_t>(0, wait.count()))) < 0 && errno != EINTR) return false;
      if (fds[1].revents != 0) return false;
      if (fds[0].revents != 0) return true;
    }
    // The instrument's last byte carries END; the adapter's mark follows it when asked for.
    if (last && session.eot) bytes += session.eot_char;
    if (!SendAll(fd, wake_fd, socket, bytes)) return false;
    if (!last) {
      if (stopped) return true;
      give_up = Clock::now() + session.read_timeout;  // the time-out runs from the last byte
      continue;
    }
    std::lock_guard lock(engine_.mutex);
    ++engine_.replies_sent;
    engine_.changed.notify_all();
    return true;
  }
}

}  // namespace tq482x
