// A TCP listener on the loopback interface that serves each accepted connection on a
// thread of its own: the socket server, the VXI-11 server and the portmapper use one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tq482x {

class Listener {
 public:
  // Serves one connection until it returns; `wake_fd` becomes readable when the listener
  // stops, and every wait of the connection watches it. The listener closes `fd`.
  using Serve = std::function<void(int fd, int wake_fd)>;

  // `changed` runs after a connection is accepted and after one ends.
  Listener(Serve serve, std::function<void()> changed);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Listens on 127.0.0.1:port (0 picks an ephemeral port); returns the port. Throws
  // std::system_error when the socket cannot be set up.
  uint16_t Start(uint16_t port);
  // Wakes every connection, joins every thread and closes the socket. Safe to call twice.
  void Stop();
  bool running() const { return listen_fd_ >= 0; }
  uint16_t port() const { return port_; }
  int wake_fd() const { return wake_[0]; }

  // Shuts every open connection down now, as a device that drops off the network.
  void DropConnections();
  size_t ConnectionCount() const;

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> finished{false};
  };
  void AcceptLoop();
  void ReapFinished();

  Serve serve_;
  std::function<void()> changed_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};  // written once by Stop; every poll watches the read end
  uint16_t port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::list<std::unique_ptr<Connection>> connections_;
};

// Waits for bytes on `fd` (a socket, or a terminal when `socket` is false) or for the
// wake-up on `wake_fd`, and reads what is there into `buffer`. Returns the count read, or
// 0 once the peer has closed, the wake-up came, or the descriptor failed.
size_t ReadOrWake(int fd, int wake_fd, char* buffer, size_t size, bool socket = true);

}  // namespace tq482x
