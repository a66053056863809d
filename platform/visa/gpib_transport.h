// GPIB transport (GPIB INSTR resources): one device on a board whose controller the
// variable VLTQ_GPIB<board> names, shared by every session on that board.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/gpib/backend.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/transport.h"

namespace visa {

struct GpibBoard;

class GpibTransport final : public Transport {
 public:
  // Opens the device at the name's address through its board's controller and asks it
  // for its status byte, all within `open_timeout_ms`: a device that does not answer is
  // not there. Null with `result` saying why when it cannot; NotFound when no controller
  // is named or reachable, or no device answers.
  static std::unique_ptr<GpibTransport> Open(const ResourceName& name, int32_t open_timeout_ms, IoResult& result);
  GpibTransport(std::shared_ptr<GpibBoard> board, std::unique_ptr<gpib::Device> device, std::string where);
  ~GpibTransport() override;
  GpibTransport(const GpibTransport&) = delete;
  GpibTransport& operator=(const GpibTransport&) = delete;

  // With END (EOI) on the last byte when `end`; an empty write sends nothing.
  IoResult Write(std::string_view bytes, bool end, int32_t timeout_ms, size_t& written) override;
  // Ends at END, the terminator (the controller's end-of-string byte) or the count.
  IoResult Read(size_t max, std::optional<uint8_t> terminator, int32_t timeout_ms, std::string& out,
                ReadEnd& ended) override;
  // Through the device (gpib::Device::DropRestOfReply), with no end-of-string byte set.
  IoResult DropRestAfterTerminator(int32_t timeout_ms) override;
  // Selected device clear.
  IoResult Clear(int32_t timeout_ms) override;
  // By serial poll.
  IoResult ReadStatusByte(uint8_t& status, int32_t timeout_ms) override;
  bool HasEnd() const override { return true; }

 private:
  // Tells the device the call's timeout where it differs from the last one told.
  void UseTimeout(int32_t timeout_ms);
  IoResult Failed(const char* operation, const gpib::Outcome& o, int32_t timeout_ms) const;

  std::shared_ptr<GpibBoard> board_;
  std::unique_ptr<gpib::Device> device_;
  std::string where_;  // "GPIB0::5", as descriptions name the device
  std::optional<int32_t> timeout_ms_;  // what the device was last told
  bool end_ = true;
  std::optional<uint8_t> eos_;
};

}  // namespace visa
