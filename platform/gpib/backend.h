// The controllers behind the GPIB calls: one device session per handle, and the
// choice of controller from WAVORIN_GPIB.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace gpib {

// How one device call went: the status bits to add (0, or ERR with TIMO) and iberr, and,
// from a controller over a library of the system's, why it failed in words for a person
// ("The GPIB library libgpib.so.0 (linux-gpib) could not be loaded."); empty elsewhere.
struct Outcome {
  int status = 0;
  int error = 0;
  std::string reason{};
  bool ok() const { return status == 0; }
  static Outcome Error(int error, std::string reason = {}) { return {0x8000, error, std::move(reason)}; }
  static Outcome Timeout(std::string reason = {}) { return {0x8000 | 0x4000, 6, std::move(reason)}; }
};

class Device {
 public:
  virtual ~Device() = default;
  // With END on the last byte when the session's END setting is on.
  virtual Outcome Write(std::string_view bytes) = 0;
  // Up to `count` bytes; `end` tells whether the message ended with them (END came with
  // the last one). A read that ends at the end-of-string byte without `end` leaves the
  // rest of its message to come.
  virtual Outcome Read(size_t count, std::string& data, bool& end) = 0;
  // Reads the rest of the message the last read ended without `end` to its END, and drops
  // it; called with no end-of-string byte set, so a line feed in the rest ends nothing.
  // The device's timeout bounds it (ERR|TIMO when END does not come). This one reads on
  // until a read ends with `end`; a controller that drops the rest its own way overrides
  // it.
  virtual Outcome DropRestOfReply();
  virtual Outcome Listener(int pad, bool& present) = 0;
  // Fails only when the controller could not be told.
  virtual Outcome SetEnd(bool end) = 0;
  // Reads end after this byte too (nullopt: at END or the count only).
  virtual Outcome SetEos(std::optional<uint8_t> eos) = 0;
  // The time each later call may take.
  virtual void SetTimeout(std::chrono::milliseconds timeout) = 0;
  // Selected device clear: the device drops its input and its unread output.
  virtual Outcome Clear() = 0;
  // The device's status byte by serial poll; ERR|TIMO when the device does not answer.
  virtual Outcome SerialPoll(uint8_t& status) = 0;
};

class Controller {
 public:
  virtual ~Controller() = default;
  // A device session at pad (sad: 0 for none, else 96 to 126 as the bus has it); null
  // with `why` when the controller cannot be reached. The devices of one controller share
  // it: callers make one call at a time on all of them.
  virtual std::unique_ptr<Device> Open(int pad, int sad, bool end, std::chrono::milliseconds timeout,
                                       Outcome& why) = 0;
};

// The controller WAVORIN_GPIB names: "vxi11:HOST[/IFACE]", "adapter:DEVICE",
// "adapter-tcp:HOST[:PORT]", "linux-gpib[:INDEX]", "visa[:PATH]", "fake", "fake-adapter"
// (see fake_bus.h); null when unknown. Unset, linux-gpib's board 0 where its library
// loads, else null.
std::unique_ptr<Controller> ControllerFromEnvironment();
// The controller a setting names: "vxi11:", "adapter:", "adapter-tcp:", "linux-gpib" or
// "visa[:PATH]" as above, for GPIB board `board` (linux-gpib's board unless the setting
// gives its index); null for anything else.
std::unique_ptr<Controller> ControllerFromSetting(std::string_view value, int board = 0);
std::unique_ptr<Controller> MakeVxi11Controller(std::string_view value);
std::unique_ptr<Controller> MakeFakeController();
// linux-gpib's user library (libgpib.so.0, or the file VLTQ_LIBGPIB names), loaded at the
// first open: its board `index` ("" for `board`), 0 to 15. Null for another index.
std::unique_ptr<Controller> MakeLinuxGpibController(std::string_view index, int board);
// Whether that library loads with every call the controller makes (kept once loaded).
bool LinuxGpibAvailable();
// The library's time-out code for `t`: the smallest not shorter than it (TNONE beyond
// 1000 s).
int LinuxGpibTimeoutCode(std::chrono::milliseconds t);
// A "++" adapter on a serial line (a USB one's tty) or on the LAN (port 1234 unless given).
std::unique_ptr<Controller> MakeAdapterController(std::string_view device);
std::unique_ptr<Controller> MakeAdapterTcpController(std::string_view value);
// An installed VISA library's sessions on "GPIB<board>::...::INSTR": the library at
// `library`, else the one VLTQ_VISA_LIBRARY names, else the system's libvisa.so.0, loaded
// at the first open.
std::unique_ptr<Controller> MakeVisaLibraryController(std::string_view library, int board);
// A "++" adapter whose stream for each device session `connect` opens (tests hand it
// streams of their own); null from `connect` fails the open.
class ByteStream;
using AdapterConnect = std::function<std::unique_ptr<ByteStream>(std::chrono::milliseconds timeout)>;
std::unique_ptr<Controller> MakeStreamAdapterController(AdapterConnect connect);

}  // namespace gpib
