// The "++" adapter's controller end (the program's GPIB calls over a LAN adapter): the
// adapter answers a device session (open, write, reads, a listener check) with the input
// and then goes away. Any answer is taken or fails with a status, within the timeout.
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/gpib/gpib.h"

namespace {

// The adapter's listening socket on the loopback, made once; WAVORIN_GPIB points at it.
int Listening() {
  static const int fd = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::abort();
    }
    ::setenv("WAVORIN_GPIB", ("adapter-tcp:127.0.0.1:" + std::to_string(ntohs(addr.sin_port))).c_str(), 1);
    gpib::SetTimeoutOverride(std::chrono::milliseconds(20));
    return s;
  }();
  return fd;
}

// The adapter: takes the controller's connection, sends the input, and closes.
void Adapter(const uint8_t* data, size_t size) {
  pollfd p{Listening(), POLLIN, 0};
  if (::poll(&p, 1, 1000) <= 0) return;  // the controller did not connect
  const int fd = ::accept4(Listening(), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::shutdown(fd, SHUT_WR);
  char sink[512];
  while (::recv(fd, sink, sizeof sink, 0) > 0) {
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Listening();
  std::thread adapter(Adapter, data, size);
  const int ud = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
  if (ud >= 0) {
    gpib::ibwrt(ud, "*IDN?", 5);
    char buf[64];
    for (int i = 0; i < 3; ++i) {
      gpib::ibrd(ud, buf, sizeof buf);
      if (gpib::ThreadIbcnt() < 0 || gpib::ThreadIbcnt() > long(sizeof buf)) std::abort();
    }
    short listen = 0;
    gpib::ibln(ud, 5, 0, &listen);
    gpib::ibonl(ud, 0);
  }
  adapter.join();
  return 0;
}
