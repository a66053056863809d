// What the emulator's listening front ends (the "++" GPIB adapter and the VXI-11 server)
// share: the engine they serve, a listener that gives each connection a thread of its
// own, and a stop that wakes every connection waiting on the engine for a reply.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

#include "emulator/engine.h"
#include "emulator/listener.h"

namespace tq482x {

class ListeningFrontEnd {
 public:
  ListeningFrontEnd(const ListeningFrontEnd&) = delete;
  ListeningFrontEnd& operator=(const ListeningFrontEnd&) = delete;

  // Serves on 127.0.0.1:port (0: ephemeral); returns the port.
  uint16_t Start(uint16_t port) { return listener_.Start(port); }
  uint16_t port() const { return listener_.port(); }
  void DropConnections() { listener_.DropConnections(); }
  size_t ConnectionCount() const { return listener_.ConnectionCount(); }

 protected:
  using Clock = std::chrono::steady_clock;

  ListeningFrontEnd(Engine& engine, Listener::Serve serve)
      : engine_(engine), listener_(std::move(serve), [this] { engine_.Notify(); }) {}
  ~ListeningFrontEnd() = default;

  // Marks the front end stopping, wakes every connection waiting on the engine, and
  // joins them.
  void StopListening() {
    {
      std::lock_guard lock(engine_.mutex);
      stopping_ = true;
      engine_.changed.notify_all();
    }
    listener_.Stop();
  }

  Engine& engine_;
  Listener listener_;
  bool stopping_ = false;  // guarded by the engine's lock
};

}  // namespace tq482x
