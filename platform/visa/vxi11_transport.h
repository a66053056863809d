// VXI-11 transport (TCPIP INSTR resources): one link to one device of a VXI-11 server
// over its core channel, with END on writes, reads that end at END, and the status byte.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/visa/transport.h"
#include "platform/visa/vxi11/core_client.h"

namespace visa {

// The RPC waits this much longer than the device's own io_timeout, so that a device's
// timeout error arrives before the client gives up on the call.
inline constexpr int32_t kVxi11RpcMarginMs = vxi11::kRpcMarginMs;
// How long a device clear waits for its answer after a call the server did not answer.
inline constexpr int32_t kVxi11UnansweredClearMs = vxi11::kUnansweredClearMs;

class Vxi11Transport final : public Transport {
 public:
  // Finds the core channel's port (the option "VXI11CorePort=<n>" in `options`, else the
  // variable VLTQ_VXI11_CORE_PORT, else the host's portmapper on port 111 or the
  // variable VLTQ_VXI11_PORTMAPPER_PORT), connects and creates a link to `device`
  // without a lock, all within `open_timeout_ms`. Null with `result` saying why when
  // it cannot; a device that refuses the link gives NotFound.
  static std::unique_ptr<Vxi11Transport> Open(const std::string& host, const std::string& device,
                                              std::string_view options, int32_t open_timeout_ms, IoResult& result);
  Vxi11Transport(std::unique_ptr<vxi11::CoreClient> client, vxi11::LinkInfo link);
  // Destroys the link, if the server still answers.
  ~Vxi11Transport() override;
  Vxi11Transport(const Vxi11Transport&) = delete;
  Vxi11Transport& operator=(const Vxi11Transport&) = delete;

  // device_write in chunks of at most the device's maxRecvSize; END with the last one.
  // Each chunk has what is left of the timeout, and none goes out once it is spent: the
  // write then fails with a timeout and the bytes sent so far in `written`.
  IoResult Write(std::string_view bytes, bool end, int32_t timeout_ms, size_t& written) override;
  // device_read until END, the terminator (asked of the device) or the count. The data
  // goes straight into `out`; a read that looks for a terminator finds the first NUL byte
  // in the same pass.
  IoResult Read(size_t max, std::optional<uint8_t> terminator, int32_t timeout_ms, std::string& out,
                ReadEnd& ended) override;
  size_t LastReadFirstNul() const override { return first_nul_; }
  // device_clear; bytes held here are dropped too. After a call the server did not
  // answer, the clear still goes out (a server that resumes does it in its turn, after
  // that call) but its answer is waited for only kVxi11UnansweredClearMs: the transfer it
  // follows has already waited its whole time. The late answers to both are dropped by
  // their transaction ids when the next call's answer is read.
  IoResult Clear(int32_t timeout_ms) override;
  // Bytes held here, and the replies the device has ready: device_read with no time to
  // wait, until the device has none.
  IoResult DropArrived(int32_t timeout_ms) override;
  // device_readstb.
  IoResult ReadStatusByte(uint8_t& status, int32_t timeout_ms) override;
  bool HasEnd() const override { return true; }

 private:
  // Serves a read from bytes a device sent past the terminator; true when that ended it.
  bool TakeHeld(size_t max, std::optional<uint8_t> terminator, std::string& out, ReadEnd& ended);

  std::unique_ptr<vxi11::CoreClient> client_;
  vxi11::LinkInfo link_;
  std::string held_;        // bytes a device sent after the termination character
  bool held_end_ = false;   // ... whose last one carried END
  size_t first_nul_ = kNulUnknown;  // of the last read
};

}  // namespace visa
