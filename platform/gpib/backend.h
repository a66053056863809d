// The controllers behind the GPIB calls: one device session per handle, and the
// choice of controller from WAVORIN_GPIB.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace gpib {

// How one device call went: the status bits to add (0, or ERR with TIMO) and iberr.
struct Outcome {
  int status = 0;
  int error = 0;
  bool ok() const { return status == 0; }
  static Outcome Error(int error) { return {0x8000, error}; }
  static Outcome Timeout() { return {0x8000 | 0x4000, 6}; }
};

class Device {
 public:
  virtual ~Device() = default;
  // With END on the last byte when the session's END setting is on.
  virtual Outcome Write(std::string_view bytes) = 0;
  // Up to `count` bytes; `end` tells whether the message ended with them.
  virtual Outcome Read(size_t count, std::string& data, bool& end) = 0;
  virtual Outcome Listener(int pad, bool& present) = 0;
  // Fails only when the controller could not be told.
  virtual Outcome SetEnd(bool end) = 0;
};

class Controller {
 public:
  virtual ~Controller() = default;
  // A device session at pad; null with `why` when the controller cannot be reached.
  virtual std::unique_ptr<Device> Open(int pad, bool end, std::chrono::milliseconds timeout,
                                       Outcome& why) = 0;
};

// The controller WAVORIN_GPIB names: "vxi11:HOST[/IFACE]", "adapter:DEVICE",
// "adapter-tcp:HOST[:PORT]", "fake"; null when unset or unknown.
std::unique_ptr<Controller> ControllerFromEnvironment();
std::unique_ptr<Controller> MakeVxi11Controller(std::string_view value);
std::unique_ptr<Controller> MakeFakeController();
// A "++" adapter on a serial line (a USB one's tty) or on the LAN (port 1234 unless given).
std::unique_ptr<Controller> MakeAdapterController(std::string_view device);
std::unique_ptr<Controller> MakeAdapterTcpController(std::string_view value);
// A "++" adapter whose stream for each device session `connect` opens (tests hand it
// streams of their own); null from `connect` fails the open.
class ByteStream;
using AdapterConnect = std::function<std::unique_ptr<ByteStream>(std::chrono::milliseconds timeout)>;
std::unique_ptr<Controller> MakeStreamAdapterController(AdapterConnect connect);

}  // namespace gpib
