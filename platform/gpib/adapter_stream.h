// The byte streams a "++" GPIB adapter is reached over: a TCP connection to a LAN
// adapter, or the serial line of a USB or serial one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace gpib {

class ByteStream {
 public:
  enum class Got { Bytes, Quiet, Lost };
  virtual ~ByteStream() = default;
  // All of `bytes`, within the stream's time; false when the link is lost or stuck.
  virtual bool Send(std::string_view bytes) = 0;
  // Appends what arrives within `wait` (0: only what is there now).
  virtual Got Receive(std::string& into, std::chrono::milliseconds wait) = 0;
  // Whether opening the stream raised DTR on a serial line where it was down: a board with
  // a USB-serial bridge is then starting afresh, through its boot loader.
  virtual bool RaisedDtr() const { return false; }
};

// A TCP connection to host:port made within `timeout`, whose sends are bounded by it too;
// null when it cannot be made.
std::unique_ptr<ByteStream> ConnectTcpStream(const std::string& host, uint16_t port,
                                             std::chrono::milliseconds timeout);
// The serial line at `path`, at kAdapterBaud, its hang-up on close off where the system
// allows it (RaisedDtr tells whether it was on); null when it cannot be opened.
constexpr int kAdapterBaud = 115200;
std::unique_ptr<ByteStream> OpenLineStream(const std::string& path);

}  // namespace gpib
