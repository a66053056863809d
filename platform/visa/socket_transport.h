// Raw-socket transport (TCPIP SOCKET resources): a TCP connection with Nagle's delay off,
// I/O bounded by deadlines, and no SIGPIPE on a write to a closed peer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/visa/transport.h"
#include "platform/visa/vxi11/tcp.h"

namespace visa {

class SocketTransport final : public Transport {
 public:
  // Connects to host:port within `open_timeout_ms` (-1: no limit; the name lookup itself
  // is not bounded). Returns null with `result` saying why when it cannot.
  static std::unique_ptr<SocketTransport> Connect(const std::string& host, uint16_t port, int32_t open_timeout_ms,
                                                  IoResult& result);
  // Takes over a connected socket. Reads wait in a blocking receive bounded by the
  // deadline, which wakes sooner on a reply than a poll followed by a receive; every other
  // call on the socket is non-blocking by its flags. Without the address it was connected
  // to (host empty), a clear cannot connect again and only drains.
  explicit SocketTransport(int fd, std::string host = {}, uint16_t port = 0);
  ~SocketTransport() override;
  SocketTransport(const SocketTransport&) = delete;
  SocketTransport& operator=(const SocketTransport&) = delete;

  // A raw socket has no END: `end` changes nothing on the wire.
  IoResult Write(std::string_view bytes, bool end, int32_t timeout_ms, size_t& written) override;
  // Ends at the count or the terminator, never at END. A read that looks for a
  // terminator finds the first NUL byte in the same pass.
  IoResult Read(size_t max, std::optional<uint8_t> terminator, int32_t timeout_ms, std::string& out,
                ReadEnd& ended) override;
  size_t LastReadFirstNul() const override { return first_nul_; }
  // After a read or write that timed out, a reply may still be on its way, in part or
  // whole, and may come after the next command: the clear closes the connection and
  // connects again to the same address within the timeout, so nothing the instrument
  // sent before it can be read after it. Otherwise it drops what is buffered here and
  // what the system has already received, until the timeout when the instrument keeps
  // sending. A connection that could not be made again is tried again by the next clear
  // or write; every other transfer before it fails as a lost connection.
  IoResult Clear(int32_t timeout_ms) override;
  // A read without a terminator that ended at its count left a rest whose end a raw
  // socket cannot tell: where bytes were left over, what has arrived is dropped.
  IoResult DropRestOfReply(std::optional<uint8_t> terminator, int32_t timeout_ms) override;
  // Nor can it tell where a reply cut at the terminator ends: a read that left bytes after
  // the terminator cut its reply (one read whole leaves none, and costs no look at the
  // system), and what has arrived by the next write is taken for the rest and dropped.
  bool RestMayFollowTerminator() const override { return Buffered() > 0; }
  IoResult DropRestAfterTerminator(int32_t timeout_ms) override { return DropArrived(timeout_ms); }
  // Drops what is buffered here and what the system has received, until the timeout when
  // the instrument keeps sending (as the clear's drain).
  IoResult DropArrived(int32_t timeout_ms) override;
  // DropArrived: with nothing there, one receive that does not wait. A connection that is
  // lost is left to the write to report.
  IoResult DropStray(int32_t timeout_ms) override;
  // A raw socket carries no status byte: Unsupported.
  IoResult ReadStatusByte(uint8_t& status, int32_t timeout_ms) override;

 private:
  // Receives what is available into the buffer's free space, making room for at least
  // `wanted` more bytes first; waits (until the deadline) only when nothing is there yet.
  // `fresh`: the deadline was made just now.
  IoResult Receive(size_t wanted, const vxi11::Deadline& deadline, bool fresh);
  void MakeRoom(size_t wanted);
  size_t Buffered() const { return end_ - start_; }
  void Take(size_t n, std::string& out);
  // Keeps `r` when it says the connection is lost, and returns it.
  IoResult Lost(IoResult r);
  // Keeps `r` when it is a timeout (a reply may still come), and returns it.
  IoResult Unsettled(IoResult r);
  // The clear after a timeout: a new connection in place of the old.
  IoResult Reconnect(int32_t timeout_ms);

  // Reads of at least this many bytes that take the whole buffer take its storage.
  static constexpr size_t kHandOverFrom = size_t{16} << 10;

  int fd_;  // -1 while a clear could not connect again
  const std::string host_;  // where a clear connects again; empty: nowhere
  const uint16_t port_;
  std::optional<IoResult> lost_;  // how a receive found the connection lost; every call after fails so
  bool unsettled_ = false;  // a transfer timed out since the connection was made
  int receive_timeout_ms_ = -1;  // the receive bound set now (-1: none, as a new socket has)
  // Received bytes not yet read are [start_, end_); its size is the room to receive into.
  // It keeps its size between reads and grows by doubling: a large reply costs one
  // allocation, not many, and only the growth itself is zero-filled.
  std::string buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  size_t first_nul_ = kNulUnknown;  // of the last read
};

}  // namespace visa
