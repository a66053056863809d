// A client of the emulator's network servers for the fuzz targets: one emulator for the
// whole run; each input is one connection that sends the input, reads what comes back
// until the server closes or stays quiet, and goes away. A connection that outlives its
// client (a thread and a socket kept for no one) is a finding.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "emulator/emulator.h"

namespace fuzz {

inline tq482x::Emulator& TheEmulator() {
  static tq482x::Emulator* emulator = [] {
    auto* e = new tq482x::Emulator();  // lives for the process: servers keep running between inputs
    e->Start();
    return e;
  }();
  return *emulator;
}

// Sends `data` to 127.0.0.1:port, half-closes, reads until the peer closes or nothing
// comes for `quiet`, and closes. Then waits for the emulator's connections to end.
inline void ExchangeOnce(uint16_t port, const uint8_t* data, size_t size,
                         std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  size_t sent = 0;
  char sink[4096];
  bool open = true;
  while (open) {
    pollfd p{fd, short(POLLIN | (sent < size ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, int(quiet.count())) <= 0) break;  // quiet: it waits for more
    if (p.revents & POLLIN) {
      const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
      if (n <= 0) open = false;
    }
    if (open && sent < size && (p.revents & POLLOUT)) {
      const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) open = false;
      if (n > 0) sent += size_t(n);
      if (sent == size) ::shutdown(fd, SHUT_WR);
    }
    if (p.revents & (POLLERR | POLLHUP)) open = false;
  }
  ::close(fd);
  if (!TheEmulator().WaitForConnections(0, std::chrono::seconds(3))) {
    std::fprintf(stderr, "a connection outlived its client\n");
    std::abort();
  }
}

}  // namespace fuzz
