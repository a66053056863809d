// The adapter's byte streams over a socket and over platform/serial's line.
#include "platform/gpib/adapter_stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/serial/serial_port.h"
#include "platform/visa/vxi11/tcp.h"

namespace gpib {
namespace {

using vxi11::Deadline;

class TcpStream : public ByteStream {
 public:
  // Receives block, bounded by their time; sends do not, and wait in a poll.
  TcpStream(vxi11::UniqueFd fd, std::chrono::milliseconds timeout)
      : fd_(std::move(fd)), timeout_(timeout) {
    vxi11::MakeBlocking(fd_.get());
  }

  bool Send(std::string_view bytes) override {
    const Deadline deadline(timeout_.count());
    while (!bytes.empty()) {
      // A peer that went away is a lost link, not a signal that ends the program.
      const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        bytes.remove_prefix(size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd p{fd_.get(), POLLOUT, 0};
      const int r = ::poll(&p, 1, deadline.PollMs());
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
  }

  // A wait is the receive itself, bounded by what is left of the time: a reply wakes it
  // at once, with no poll before the receive.
  Got Receive(std::string& into, std::chrono::milliseconds wait) override {
    const Deadline deadline(wait.count());
    for (;;) {
      const int left = deadline.PollMs();
      if (left != 0 && !vxi11::LimitReceive(fd_.get(), left, receive_limit_ms_)) return Got::Lost;
      char buf[4096];
      const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, left == 0 ? MSG_DONTWAIT : 0);
      if (n > 0) {
        into.append(buf, size_t(n));
        return Got::Bytes;
      }
      if (n == 0) return Got::Lost;  // closed by the adapter
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Got::Lost;  // reset
      // Nothing came: the time is up, or the receive's limit, rounded to whole
      // milliseconds, ran out first and the loop waits out the rest.
      if (left == 0) return Got::Quiet;
    }
  }

 private:
  vxi11::UniqueFd fd_;
  std::chrono::milliseconds timeout_;
  int receive_limit_ms_ = -1;  // the receive bound set now (-1: none, as a new socket has)
};

class LineStream : public ByteStream {
 public:
  LineStream(std::unique_ptr<serial::Line> line, bool raised_dtr) : line_(std::move(line)), raised_dtr_(raised_dtr) {}

  bool Send(std::string_view bytes) override { return line_->Write(bytes); }

  Got Receive(std::string& into, std::chrono::milliseconds wait) override {
    const int w = line_->WaitForInput(wait);
    if (w < 0) return Got::Lost;
    if (w == 0) return Got::Quiet;
    std::string got = line_->ReadAll();
    if (got.empty()) return Got::Lost;  // readable yet nothing to read: the line is gone
    into += got;
    return Got::Bytes;
  }

  bool RaisedDtr() const override { return raised_dtr_; }

 private:
  std::unique_ptr<serial::Line> line_;
  bool raised_dtr_;
};

}  // namespace

std::unique_ptr<ByteStream> ConnectTcpStream(const std::string& host, uint16_t port,
                                             std::chrono::milliseconds timeout) {
  vxi11::UniqueFd fd;
  std::string detail;
  if (vxi11::ConnectTcp(host, port, Deadline(timeout.count()), fd, detail) != vxi11::ConnectStatus::Ok)
    return nullptr;
  return std::make_unique<TcpStream>(std::move(fd), timeout);
}

std::unique_ptr<ByteStream> OpenLineStream(const std::string& path) {
  // The open-source firmware's speed; the commercial adapter and boards with their own USB
  // take any. Boards with a USB-serial bridge reset when DTR rises: it is kept up after
  // the line closes, so that only the first open resets them.
  bool raised_dtr = false;
  std::unique_ptr<serial::Line> line = serial::OpenPortKeepingDtr(path, kAdapterBaud, &raised_dtr);
  if (!line) return nullptr;
  return std::make_unique<LineStream>(std::move(line), raised_dtr);
}

}  // namespace gpib
