// The serial front end over a pseudo-terminal pair.
#include "emulator/serial_front.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "emulator/listener.h"

namespace tq482x {
namespace {

using namespace std::chrono_literals;

// The split answer's two pieces lie this far apart, longer than the program's polls.
constexpr auto kSplitGap = 20ms;
// Stray bytes after the answer: line ends, flow-control characters and a NUL, none of
// which may stop or change the line.
constexpr std::string_view kStrayBytes{"\r\n\x11\x13\0", 5};
// How long an answer may wait for room on the line.
constexpr auto kWriteLimit = 2000ms;
// A wrong answer differs from the right one in letter case only.
constexpr std::string_view kWrongAnswer = "tq482xok";

struct SpeedRow {
  speed_t speed;
  int baud;
};
constexpr SpeedRow kSpeeds[] = {
    {B1200, 1200}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}, {B38400, 38400},
    {B57600, 57600}, {B115200, 115200},
};

LineEvent::Kind EventOf(SerialItem::Kind kind) {
  switch (kind) {
    case SerialItem::Kind::kHighSpeed: return LineEvent::Kind::kHighSpeed;
    case SerialItem::Kind::kNormalSpeed: return LineEvent::Kind::kNormalSpeed;
    case SerialItem::Kind::kEndSession: return LineEvent::Kind::kEndSession;
    default: return LineEvent::Kind::kGreeting;
  }
}

// A line event as the conversation log shows it.
std::string Describe(const LineEvent& e) {
  std::string what;
  switch (e.kind) {
    case LineEvent::Kind::kGreeting: what = "greeting"; break;
    case LineEvent::Kind::kHighSpeed: what = "high speed code"; break;
    case LineEvent::Kind::kNormalSpeed: what = "normal speed code"; break;
    case LineEvent::Kind::kEndSession: what = "end of session"; break;
    case LineEvent::Kind::kClosed: return "line closed";
  }
  if (e.line_speed > 0) what += " (line at " + std::to_string(e.line_speed) + " bps)";
  return what;
}

// The bytes that answer a greeting, by the fault switch.
std::string AnswerOf(Faults::Greeting how) {
  switch (how) {
    case Faults::Greeting::kWhole:
    case Faults::Greeting::kSplit: return std::string(kSerialAnswer);
    case Faults::Greeting::kExtraBytes: return std::string(kSerialAnswer) + std::string(kStrayBytes);
    case Faults::Greeting::kWrong: return std::string(kWrongAnswer);
    case Faults::Greeting::kNever: break;
  }
  return {};
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

SerialFront::SerialFront(Engine& engine) : engine_(engine) {}

SerialFront::~SerialFront() { Stop(); }

std::string SerialFront::Start() {
  if (thread_.joinable()) throw std::logic_error("serial front end already started");
  std::array<char, 256> name{};
  if (::openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0)
    throw std::system_error(errno, std::generic_category(), "openpty");
  // The line settings asked for on the master are the line's own: raw from the start, so
  // nothing echoes or eats a byte before the program's end sets its own.
  termios t{};
  if (::tcgetattr(master_, &t) == 0) {
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(master_, TCSANOW, &t);
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so that an answer nobody reads cannot hold up Stop.
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    const int error = errno;
    CloseFd(master_);
    CloseFd(slave_);
    throw std::system_error(error, std::generic_category(), "pipe2");
  }
  path_ = name.data();
  thread_ = std::thread([this] { Serve(); });
  return path_;
}

void SerialFront::Stop() {
  if (thread_.joinable()) {
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
  }
  CloseFd(master_);
  CloseFd(slave_);
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
}

int SerialFront::LineSpeed() const {
  termios t{};
  if (master_ < 0 || ::tcgetattr(master_, &t) != 0) return 0;
  const speed_t speed = ::cfgetospeed(&t);
  for (const SpeedRow& row : kSpeeds)
    if (row.speed == speed) return row.baud;
  return 0;
}

bool SerialFront::Pause(std::chrono::milliseconds d) const {
  pollfd wake{wake_[0], POLLIN, 0};
  return ::poll(&wake, 1, int(d.count())) == 0;
}

void SerialFront::WriteMaster(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The program's end reads nothing and its input is full: wait for room, or give
      // the answer up when stopping or after a while.
      pollfd fds[2] = {{master_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, int(kWriteLimit.count())) <= 0 || fds[1].revents != 0) return;
    } else if (n < 0 && errno != EINTR) {
      return;  // the line is gone: nobody is left to answer
    }
  }
}

void SerialFront::Answer(std::string_view answer, Faults::Greeting how) {
  if (how != Faults::Greeting::kSplit) {
    WriteMaster(answer);
    return;
  }
  WriteMaster(answer.substr(0, 4));
  if (Pause(kSplitGap)) WriteMaster(answer.substr(4));
}

// Closing the master hangs the slave up: the program's next write on it fails.
void SerialFront::CloseLine() {
  CloseFd(master_);
  CloseFd(slave_);
  closed_ = true;
  events_.push_back(LineEvent{LineEvent::Kind::kClosed, 0, engine_.messages_received});
  engine_.NoteLineEvent("serial", Describe(events_.back()));
  engine_.changed.notify_all();
}

bool SerialFront::Handle(const SerialItem& item) {
  using Kind = SerialItem::Kind;
  const int speed = LineSpeed();
  if (item.kind == Kind::kMessage) {
    Outcome out;
    {
      std::lock_guard lock(engine_.mutex);
      out = engine_.Process(item.message, item.message.size(), false, {}, "serial", speed);
      if (out.close) {
        CloseLine();
        return false;
      }
    }
    // The program asks nothing over this line, but an answer would go back on it.
    if (out.has_reply && !out.held && (out.delay.count() == 0 || Pause(out.delay))) WriteMaster(out.wire);
    return true;
  }
  Faults::Greeting how;
  std::string answer;
  {
    std::lock_guard lock(engine_.mutex);
    events_.push_back(LineEvent{EventOf(item.kind), speed, engine_.messages_received});
    engine_.NoteLineEvent("serial", Describe(events_.back()));
    how = engine_.state.faults.serial_greeting;
    if (item.kind == Kind::kGreeting) answer = AnswerOf(how);
    if (!answer.empty() && engine_.conversation) engine_.conversation("serial", Engine::Said::kReplied, answer);
    engine_.changed.notify_all();
  }
  if (item.kind == Kind::kGreeting) Answer(answer, how);
  return true;
}

void SerialFront::Serve() {
  SerialDecoder decoder;
  std::string pending;
  std::array<char, 4096> chunk;
  for (;;) {
    const size_t n = ReadOrWake(master_, wake_[0], chunk.data(), chunk.size(), false);
    if (n == 0) return;
    pending.append(chunk.data(), size_t(n));
    while (std::optional<SerialItem> item = decoder.Next(pending)) {
      if (!Handle(*item)) return;
    }
    std::lock_guard lock(engine_.mutex);
    taken_ += size_t(n);
    engine_.changed.notify_all();
  }
}

}  // namespace tq482x
