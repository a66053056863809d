// The termios serial line.
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace serial {
namespace {

// A write that cannot hand its bytes to the driver within this time fails.
constexpr int kWriteTimeoutMs = 2000;

// Only the three rates the line offers map to a termios speed; anything else gives B0, which
// Configure treats as a refusal, so 57600 makes Open return null.
speed_t SpeedOf(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 115200: return B115200;
    default: return B0;
  }
}

// Owns the descriptor that Open hands it and closes it on destruction, which is why copying is
// deleted.
class TermiosLine : public Line {
 public:
  TermiosLine(int fd, bool hang_up) : fd_(fd), hang_up_(hang_up) {}
  ~TermiosLine() override { ::close(fd_); }
  TermiosLine(const TermiosLine&) = delete;
  TermiosLine& operator=(const TermiosLine&) = delete;

  // With VMIN and VTIME at zero, a read returns at once with whatever is queued, which ReadAll's
  // loop relies on. tcsetattr comes last, so a refused rate leaves the port's earlier settings
  // untouched.
  bool Configure(int baud) {
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // HUPCL is only ever cleared here, never set, so OpenPort keeps whatever the driver already
    // had.
    if (!hang_up_) t.c_cflag &= ~tcflag_t(HUPCL);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = SpeedOf(baud);
    if (speed == B0 || ::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
      return false;
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
  }

  bool SetSpeed(int baud) override { return Configure(baud); }

  // The descriptor is non-blocking, so a full driver buffer gives EAGAIN (or a zero count). The
  // loop then waits for room and retries with the bytes not yet taken.
  bool Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd p{fd_, POLLOUT, 0};
      const int r = ::poll(&p, 1, kWriteTimeoutMs);
      // A timeout, a poll error or a hang-up all end the write, and bytes already accepted stay
      // queued.
      if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
  }

  int OutQueue() override {
    int n = 0;
    return ::ioctl(fd_, TIOCOUTQ, &n) == 0 ? n : -1;
  }
  int InQueue() override {
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
  }
  int WaitForInput(std::chrono::milliseconds wait) override {
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, int(wait.count()));
    // An interrupted wait counts as no input rather than a lost line.
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    // A hang-up with bytes still queued lets them be read first.
    if (p.revents & POLLIN) return 1;
    return -1;
  }
  // Drains until read returns 0 or fails with anything but EINTR; on this non-blocking line an
  // empty queue ends it with EAGAIN, so read errors are never reported, only the bytes gathered.
  std::string ReadAll() override {
    std::string all;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        all.append(buf, size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return all;
    }
  }

 private:
  int fd_;
  bool hang_up_;  // closing the line drops DTR, as the system's default has it
};

std::unique_ptr<Line> Open(const std::string& path, int baud, bool hang_up, bool* raised_dtr = nullptr) {
  if (path.empty()) return nullptr;
  // O_NOCTTY keeps the port from becoming the process's controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // HUPCL is sampled before Configure may clear it, so it reflects the state the port was found
  // in.
  if (raised_dtr) {
    termios found{};
    *raised_dtr = ::tcgetattr(fd, &found) == 0 && (found.c_cflag & HUPCL) != 0;
  }
  auto line = std::make_unique<TermiosLine>(fd, hang_up);
  // Returning here destroys `line`, which closes fd.
  if (!line->Configure(baud)) return nullptr;
  ::tcflush(fd, TCIFLUSH);
  return line;
}

}  // namespace

// Answers from InQueue without waiting: a negative count is -1, a positive one 1.
int Line::WaitForInput(std::chrono::milliseconds /*wait*/) {
  const int n = InQueue();
  return n < 0 ? -1 : n > 0 ? 1 : 0;
}

std::string ComPath(int port) {
  // For example, port 2 with WAVORIN_COM2 unset or empty gives /dev/ttyS1; port 5 gives "", which
  // Open rejects.
  if (port < 1 || port > 4) return {};
  const std::string variable = "WAVORIN_COM" + std::to_string(port);
  if (const char* value = std::getenv(variable.c_str()); value && *value) return value;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::unique_ptr<Line> OpenPort(const std::string& path) { return Open(path, 9600, true); }

std::unique_ptr<Line> OpenPortKeepingDtr(const std::string& path, int baud, bool* raised_dtr) {
  return Open(path, baud, false, raised_dtr);
}

std::unique_ptr<Line> OpenComPort(int port) { return OpenPort(ComPath(port)); }

}  // namespace serial
