// The benchmarks' baseline client: a blocking TCP socket to the emulator with Nagle's
// delay off, sending a command and receiving its reply with nothing around the system
// calls.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace bench {

class BareSocket {
 public:
  // Connects to 127.0.0.1:port; ends the process when it cannot.
  explicit BareSocket(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::fprintf(stderr, "bare socket: cannot connect to the emulator\n");
      std::exit(1);
    }
  }
  ~BareSocket() { ::close(fd_); }
  BareSocket(const BareSocket&) = delete;
  BareSocket& operator=(const BareSocket&) = delete;

  // Sends `command` and receives into `buffer` (whose size is the most it takes) until
  // `size` bytes arrived, or, with `size` 0, until the last byte received is a line feed.
  // The number of bytes received; 0 when the send or a receive failed (said on stderr).
  size_t Exchange(std::string_view command, std::string& buffer, size_t size = 0) {
    if (::send(fd_, command.data(), command.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(command.size())) {
      std::fprintf(stderr, "bare socket: send failed\n");
      return 0;
    }
    size_t got = 0;
    while (size > 0 ? got < size : got == 0 || buffer[got - 1] != '\n') {
      ssize_t n = ::recv(fd_, buffer.data() + got, buffer.size() - got, 0);
      if (n <= 0) {
        std::fprintf(stderr, "bare socket: %s\n", n == 0 ? "the emulator closed the connection" : "recv failed");
        return 0;
      }
      got += static_cast<size_t>(n);
    }
    return got;
  }

 private:
  int fd_;
};

}  // namespace bench
