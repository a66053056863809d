// The byte transport under a message session: one connection to one instrument, with
// reads and writes bounded by a timeout. Each resource kind (raw socket, VXI-11) has one.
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
  // A failed write: bytes beyond those counted written may have reached the instrument
  // (a call that went unanswered, a bus write that timed out part-way).
  bool maybe_taken = false;
  // Why, for a person, where a library the controller loads says (it could not be loaded,
  // or a call of it failed): the driver shows it beside its own message for the open.
  std::string reason{};
  bool ok() const { return status == IoStatus::Ok; }
};

// Why a successful read ended.
enum class ReadEnd {
  None,        // it did not end well (see the result)
  Count,       // the bytes asked for arrived
  Terminator,  // the termination character arrived
  End,         // the message's END arrived with its last byte
};

// Timeouts in milliseconds: -1 waits without limit, 0 does only what needs no waiting.
class Transport {
 public:
  virtual ~Transport() = default;
  // Writes the bytes as one message; with `end` its last byte carries END where the
  // transport has END. `written` counts the bytes that went out, also on failure.
  virtual IoResult Write(std::string_view bytes, bool end, int32_t timeout_ms, size_t& written) = 0;
  // Reads up to `max` bytes into `out` (replacing it). It ends at the count, at END, and
  // with a terminator after the first such byte; `ended` says which. What follows stays
  // buffered for the next read. On a timeout or a lost connection `out` holds what
  // arrived.
  virtual IoResult Read(size_t max, std::optional<uint8_t> terminator, int32_t timeout_ms, std::string& out,
                        ReadEnd& ended) = 0;
  // Where the first NUL byte of the last successful read's bytes is: npos for none, and
  // kNulUnknown when the transport did not look (a reader that needs it then looks
  // itself).
  static constexpr size_t kNulUnknown = static_cast<size_t>(-2);
  virtual size_t LastReadFirstNul() const { return kNulUnknown; }
  // Device clear: drops every byte received and not yet read.
  virtual IoResult Clear(int32_t timeout_ms) = 0;
  // Reads the rest of a reply that a read ended at its count, to its END or, when that
  // read looked for one, its `terminator`, and drops it, within the timeout. This one
  // reads on in pieces; a transport without END overrides it for reads without a
  // terminator, whose rest has no end it could find.
  virtual IoResult DropRestOfReply(std::optional<uint8_t> terminator, int32_t timeout_ms);
  // Reads the rest of a reply that a read ended at the termination character before its
  // END to that END, whatever bytes it holds (a binary block holds line feeds), and drops
  // it, within the timeout. This one is DropRestOfReply without a terminator; a transport
  // without END overrides it.
  virtual IoResult DropRestAfterTerminator(int32_t timeout_ms) { return DropRestOfReply(std::nullopt, timeout_ms); }
  // Whether the last read, ended at the termination character (ReadEnd::Terminator), may
  // have left the rest of its reply to come. Where messages carry END it has: the read
  // would have ended at END otherwise. A transport without END overrides it.
  virtual bool RestMayFollowTerminator() const { return true; }
  // Drops what has arrived of replies nobody read, without waiting for more. This one
  // drops nothing: on a bus nothing comes before it is read.
  virtual IoResult DropArrived(int32_t /*timeout_ms*/) { return {}; }
  // DropArrived where it costs no wait and no exchange with the instrument, before each of
  // the in-process driver's writes; nothing elsewhere.
  virtual IoResult DropStray(int32_t /*timeout_ms*/) { return {}; }
  virtual IoResult ReadStatusByte(uint8_t& status, int32_t timeout_ms) = 0;
  // Whether messages carry END on this transport (a raw socket's do not).
  virtual bool HasEnd() const { return false; }
};

}  // namespace visa
