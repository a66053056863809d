// A minimal portmapper (program 100000 version 2) for the emulator's VXI-11 server: NULL
// and GETPORT, answering the core channel's TCP port. It serves TCP, and UDP on the same
// port number when that is free, because libtirpc's clients ask over UDP.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "emulator/listener.h"

namespace tq482x {

class Portmapper {
 public:
  explicit Portmapper(uint16_t core_port);
  ~Portmapper();
  Portmapper(const Portmapper&) = delete;
  Portmapper& operator=(const Portmapper&) = delete;

  // Listens on 127.0.0.1:port (0: ephemeral); returns the port. Throws
  // std::system_error when the TCP socket cannot be set up.
  uint16_t Start(uint16_t port);
  void Stop();
  uint16_t port() const { return tcp_.port(); }

  // The reply to one call record, or nullopt for a record that is not a call.
  std::optional<std::string> Answer(std::string_view record) const;

 private:
  void ServeTcp(int fd, int wake_fd);
  void ServeUdp();

  uint16_t core_port_;
  Listener tcp_;
  int udp_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread udp_thread_;
};

}  // namespace tq482x
