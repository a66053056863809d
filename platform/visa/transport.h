// The byte transport under a message session: one connection to one instrument, with
// reads and writes bounded by a timeout. Each resource kind (raw socket, ...) has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace visa {

enum class IoStatus {
  Ok,
  Timeout,         // the time ran out first
  ConnectionLost,  // the instrument closed or reset the connection
  NotFound,        // opening: the host is unknown or refused the connection
  Unsupported,     // the transport has no such operation
  Failed,          // any other failure of the system call
};

struct IoResult {
  IoStatus status = IoStatus::Ok;
  std::string detail;  // what happened, for the error description; empty when Ok
  bool ok() const { return status == IoStatus::Ok; }
};

// Timeouts in milliseconds: -1 waits without limit, 0 does only what needs no waiting.
class Transport {
 public:
  virtual ~Transport() = default;
  // Writes the bytes; `written` counts those that went out, also on failure.
  virtual IoResult Write(std::string_view bytes, int32_t timeout_ms, size_t& written) = 0;
  // Reads up to `max` bytes into `out` (replacing it). With a terminator the read also
  // ends after the first such byte. What follows stays buffered for the next read. On a
  // timeout or a lost connection `out` holds what arrived.
  virtual IoResult Read(size_t max, std::optional<uint8_t> terminator, int32_t timeout_ms, std::string& out) = 0;
  // Device clear: drops every byte received and not yet read.
  virtual IoResult Clear() = 0;
  virtual IoResult ReadStatusByte(uint8_t& status, int32_t timeout_ms) = 0;
};

}  // namespace visa
