// The client of the VXI-11 core channel: one TCP connection to a device server, the six
// procedures of a message-based session, and the portmapper's GETPORT that finds it.
// Every call is bounded by a deadline; a reply to an earlier, abandoned call is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/visa/vxi11/rpc.h"
#include "platform/visa/vxi11/tcp.h"

namespace vxi11 {

// How one remote call went. Ok means the server answered; the answer's device error
// code (0 for none) is in `error`.
struct CallResult {
  enum class Status { Ok, Timeout, ConnectionLost, NotFound, Failed };
  Status status = Status::Ok;
  std::string detail;  // why, when not Ok
  int32_t error = 0;
  bool ok() const { return status == Status::Ok; }
};

struct LinkInfo {
  int32_t lid = 0;
  uint16_t abort_port = 0;
  uint32_t max_recv_size = 0;
};

// How much longer than the device's own io_timeout a call waits for its answer, so that
// a device's timeout error arrives before the client gives up on the call.
inline constexpr int32_t kRpcMarginMs = 1000;

// How long a device clear waits for its answer after a call the server did not answer:
// the transfer it follows has already waited its whole time.
inline constexpr int32_t kUnansweredClearMs = 250;

class CoreClient {
 public:
  // Connects to host:port before the deadline; null with `result` saying why when it cannot.
  static std::unique_ptr<CoreClient> Connect(const std::string& host, uint16_t port, const Deadline& deadline,
                                             CallResult& result);
  explicit CoreClient(UniqueFd fd);

  CallResult CreateLink(int32_t client_id, bool lock_device, uint32_t lock_timeout, std::string_view device,
                        LinkInfo& link, const Deadline& deadline);
  CallResult DeviceWrite(int32_t lid, uint32_t io_timeout, uint32_t lock_timeout, int32_t flags,
                         std::string_view data, uint32_t& accepted, const Deadline& deadline);
  // The reply's data goes to `data` from `at` on, straight from the socket when it is
  // large; `data` grows when it is shorter and is never cut (bytes after the reply's stay
  // as they were, so storage kept from read to read is not filled again). `length` is
  // the data's length.
  CallResult DeviceRead(int32_t lid, uint32_t request_size, uint32_t io_timeout, uint32_t lock_timeout,
                        int32_t flags, uint8_t term_char, std::string& data, size_t at, size_t& length,
                        int32_t& reason, const Deadline& deadline);
  // The same with `data` replaced by the reply's data.
  CallResult DeviceRead(int32_t lid, uint32_t request_size, uint32_t io_timeout, uint32_t lock_timeout,
                        int32_t flags, uint8_t term_char, std::string& data, int32_t& reason,
                        const Deadline& deadline) {
    size_t length = 0;
    CallResult r = DeviceRead(lid, request_size, io_timeout, lock_timeout, flags, term_char, data, 0, length, reason,
                              deadline);
    data.resize(length);
    return r;
  }
  CallResult DeviceReadStb(int32_t lid, int32_t flags, uint32_t lock_timeout, uint32_t io_timeout, uint8_t& stb,
                           const Deadline& deadline);
  CallResult DeviceClear(int32_t lid, int32_t flags, uint32_t lock_timeout, uint32_t io_timeout,
                         const Deadline& deadline);
  CallResult DestroyLink(int32_t lid, const Deadline& deadline);

  // Whether the last call's reply did not come by its deadline and none has come since:
  // the server may be stopped, and calls sent now wait behind the one it did not answer.
  // A device clear then waits for its answer only kUnansweredClearMs.
  bool Unanswered() const { return unanswered_; }

 private:
  // Sends one call; `xid` is the one it carries.
  CallResult SendCall(uint32_t procedure, std::string_view args, uint32_t& xid, const Deadline& deadline);
  // What a failed receive means for the call: a timeout keeps the connection, which the
  // next call goes on reading; anything else ends it.
  CallResult ReceiveFailed(const rpc::Result& r, const Deadline& deadline);
  // Ends the connection: a failure part-way through a record leaves the stream unusable.
  CallResult Lose(CallResult::Status status, std::string why, std::string after);
  // Receives the reply to call `xid`, passing over late answers to calls given up on: `body`
  // is its result. A record longer than `least` may be read in pieces (`whole` false; see
  // RecordStream::ReceiveStart): `record` and `body` then show only its start.
  CallResult ReceiveReply(uint32_t xid, size_t least, std::string_view& record, bool& whole, std::string_view& body,
                          const Deadline& deadline);
  // `result`, once what is left of a record read in pieces is skipped (unless that fails).
  CallResult EndRecord(bool whole, CallResult result, const Deadline& deadline);
  // Sends one call and waits for its reply; `body` points into the received bytes and
  // stays valid until the next call.
  CallResult Exchange(uint32_t procedure, std::string_view args, std::string_view& body, const Deadline& deadline);
  template <class Args, class Res>
  CallResult Call(uint32_t procedure, rpc::XdrRoutine<Args> encode, const Args& args, rpc::Decoded<Res>& result,
                  const Deadline& deadline);

  UniqueFd fd_;
  rpc::RecordStream stream_;
  uint32_t xid_;
  std::string broken_;  // why the connection cannot carry calls any more; empty while it can
  bool unanswered_ = false;
};

// Asks the portmapper (program 100000 version 2) at host:pmap_port for the TCP port of
// program/version. A program it does not know gives NotFound.
CallResult GetPort(const std::string& host, uint16_t pmap_port, uint32_t program, uint32_t version,
                   const Deadline& deadline, uint16_t& port);

}  // namespace vxi11
