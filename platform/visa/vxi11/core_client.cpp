/*
 * Implements the client side of the VXI-11 core channel: one TCP connection that carries ONC RPC
 * records, with one method for each procedure. Most procedures go through Call, which encodes the
 * arguments, runs Exchange (SendCall then ReceiveReply) and decodes the body; DeviceRead calls
 * SendCall and ReceiveReply itself so it can stream large data. The counter xid_ gives each call a
 * new transaction id, and replies are matched to calls by it. Two fields carry state from call to
 * call: broken_, which makes every later call fail without sending once the stream can no longer
 * be trusted, and unanswered_, which is set by a receive timeout and cleared by any reply. GetPort
 * does not use a CoreClient: it opens its own short connection to the portmapper.
 */
#include "platform/visa/vxi11/core_client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <utility>

#include "platform/visa/vxi11/protocol.h"

namespace vxi11 {
namespace {

using Status = CallResult::Status;

// The device error stays 0 because no answer carried one.
CallResult Fail(Status status, std::string detail) { return CallResult{status, std::move(detail), 0}; }

// Names the deadline's timeout so the caller sees how long the client waited.
std::string NoAnswer(const Deadline& deadline) {
  return "the server did not answer within " + std::to_string(deadline.timeout_ms()) + " ms";
}

// The first transaction id: different for each connection of a process, so that a
// server's trace of several clients stays readable.
uint32_t FirstXid() {
  // The low 32 bits of the steady clock's count are mixed with the process id in the upper half,
  // so two processes that connect on the same tick still start apart. The value is only a starting
  // point, which SendCall increments before each call.
  return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         (static_cast<uint32_t>(::getpid()) << 16);
}

// Ok gives a default, Ok result. Failed, and any value the switch does not list, falls through to
// Status::Failed with the connect detail.
CallResult FromConnect(ConnectStatus status, std::string detail) {
  switch (status) {
    case ConnectStatus::Ok: return {};
    case ConnectStatus::NotFound: return Fail(Status::NotFound, std::move(detail));
    case ConnectStatus::Timeout: return Fail(Status::Timeout, std::move(detail));
    case ConnectStatus::Failed: break;
  }
  return Fail(Status::Failed, std::move(detail));
}

}  // namespace

// `result` is assigned on every path, so the caller can read it whether or not a client comes
// back. The descriptor moves into the client only on success.
std::unique_ptr<CoreClient> CoreClient::Connect(const std::string& host, uint16_t port, const Deadline& deadline,
                                                CallResult& result) {
  UniqueFd fd;
  std::string detail;
  result = FromConnect(ConnectTcp(host, port, deadline, fd, detail), detail);
  if (!result.ok()) return nullptr;
  return std::make_unique<CoreClient>(std::move(fd));
}

// stream_ is built from fd_.get(), so fd_ must stay declared before stream_ in the class; it then
// holds the descriptor before stream_ is constructed.
CoreClient::CoreClient(UniqueFd fd) : fd_(std::move(fd)), stream_(fd_.get()), xid_(FirstXid()) {}

// `after` is kept as the reason every later call reports, while `why` goes back to this call only.
// Shutting the socket down in both directions means nothing more is read from a stream that was
// left part-way through a record.
CallResult CoreClient::Lose(Status status, std::string why, std::string after) {
  broken_ = std::move(after);
  ::shutdown(fd_.get(), SHUT_RDWR);
  return Fail(status, std::move(why));
}

CallResult CoreClient::SendCall(uint32_t procedure, std::string_view args, uint32_t& xid, const Deadline& deadline) {
  if (!broken_.empty()) return Fail(Status::ConnectionLost, broken_);
  // The counter is incremented before use, so the first call carries FirstXid() + 1. Unsigned
  // wraparound does no harm because replies are matched only by equality.
  xid = ++xid_;
  std::string call = rpc::CallHeader(xid, kCoreProgram, kCoreVersion, procedure);
  call.append(args);
  // Any failed send ends the connection, and that includes a timeout, because part of the record
  // may already be on the wire. A receive timeout, by contrast, keeps the connection.
  if (rpc::Result r = stream_.Send(call, deadline); !r.ok()) {
    if (r.status == rpc::Status::Timeout) {
      return Lose(Status::Timeout, "the server did not take the call within " + std::to_string(deadline.timeout_ms()) +
                                       " ms", "the connection was closed after a call that could not be sent");
    }
    return Lose(Status::ConnectionLost, r.detail, r.detail);
  }
  return {};
}

// An Ok status falls out of the switch and gives an Ok result. For TooLarge, later calls get the
// detail with a prefix saying the connection was closed.
CallResult CoreClient::ReceiveFailed(const rpc::Result& r, const Deadline& deadline) {
  switch (r.status) {
    case rpc::Status::Ok: break;
    case rpc::Status::Timeout:
      unanswered_ = true;
      return Fail(Status::Timeout, NoAnswer(deadline));
    case rpc::Status::TooLarge: return Lose(Status::Failed, r.detail, "the connection was closed after " + r.detail);
    case rpc::Status::Closed:
    case rpc::Status::Stopped: return Lose(Status::ConnectionLost, r.detail, r.detail);
    case rpc::Status::Failed: return Lose(Status::Failed, r.detail, r.detail);
  }
  return {};
}

// When `whole` is false, the rest of the record is skipped so that the next reply starts on a
// record boundary. A failure while skipping replaces `result`.
CallResult CoreClient::EndRecord(bool whole, CallResult result, const Deadline& deadline) {
  if (whole) return result;
  rpc::Result r = stream_.EndRecord(deadline);
  return r.ok() ? result : ReceiveFailed(r, deadline);
}

CallResult CoreClient::ReceiveReply(uint32_t xid, size_t least, std::string_view& record, bool& whole,
                                    std::string_view& body, const Deadline& deadline) {
  // Reads until the reply carrying this call's xid arrives. Example: a call with xid 41 timed out
  // and the next call has xid 42. If the reply to 41 comes first, it is finished, dropped, and the
  // loop reads again.
  for (;;) {
    if (rpc::Result r = stream_.ReceiveStart(record, whole, least, deadline); !r.ok()) {
      return ReceiveFailed(r, deadline);
    }
    // Any reply, even a stale one, shows the server is answering again.
    unanswered_ = false;
    rpc::Reply reply;
    // Once a record cannot be parsed as a reply, later replies cannot be trusted to line up, so
    // the connection ends.
    if (!rpc::ParseReply(record, reply)) {
      return Lose(Status::Failed, "a malformed RPC reply arrived", "the connection was closed after a malformed reply");
    }
    if (reply.xid != xid) {  // the late answer to a call given up on earlier
      if (CallResult r = EndRecord(whole, {}, deadline); !r.ok()) return r;
      continue;
    }
    // The refused record is finished first, so the connection can still carry the next call.
    if (!reply.accepted || reply.accept != rpc::AcceptStat::Success) {
      return EndRecord(whole, Fail(Status::Failed, "the server refused the call: " + rpc::Refusal(reply)), deadline);
    }
    body = reply.body;
    return {};
  }
}

// Because `least` is kMaxRecordSize, a record no longer than that is never handed back in pieces.
// `body` then covers the whole result.
CallResult CoreClient::Exchange(uint32_t procedure, std::string_view args, std::string_view& body,
                                const Deadline& deadline) {
  uint32_t xid = 0;
  if (CallResult r = SendCall(procedure, args, xid, deadline); !r.ok()) return r;
  std::string_view record;
  bool whole = true;
  return ReceiveReply(xid, rpc::kMaxRecordSize, record, whole, body, deadline);
}

// After decoding, the device error in the reply is copied into the CallResult. A call can
// therefore be Ok and still carry a nonzero `error`. Res must have an `error` member.
template <class Args, class Res>
CallResult CoreClient::Call(uint32_t procedure, rpc::XdrRoutine<Args> encode, const Args& args,
                            rpc::Decoded<Res>& result, const Deadline& deadline) {
  std::string encoded;
  if (!rpc::AppendXdr(encoded, encode, args)) return Fail(Status::Failed, "the call's arguments cannot be encoded");
  std::string_view body;
  CallResult r = Exchange(procedure, encoded, body, deadline);
  if (!r.ok()) return r;
  if (!result.From(body)) return Fail(Status::Failed, "the server's reply cannot be decoded");
  r.error = result.value.error;
  return r;
}

CallResult CoreClient::CreateLink(int32_t client_id, bool lock_device, uint32_t lock_timeout,
                                  std::string_view device, LinkInfo& link, const Deadline& deadline) {
  // The device name is copied because the argument struct needs a mutable, null-terminated char*,
  // which a string_view cannot supply.
  std::string name(device);
  vxi11_create_link_parms args{client_id, lock_device ? 1 : 0, lock_timeout, name.data()};
  rpc::Decoded<vxi11_create_link_resp> resp(xdr_vxi11_create_link_resp);
  CallResult r = Call(kCreateLink, xdr_vxi11_create_link_parms, args, resp, deadline);
  if (r.ok()) {
    link.lid = resp.value.lid;
    // The cast keeps only the low 16 bits of the abort port the server sent.
    link.abort_port = static_cast<uint16_t>(resp.value.abort_port);
    link.max_recv_size = resp.value.max_recv_size;
  }
  return r;
}

CallResult CoreClient::DeviceWrite(int32_t lid, uint32_t io_timeout, uint32_t lock_timeout, int32_t flags,
                                   std::string_view data, uint32_t& accepted, const Deadline& deadline) {
  // The opaque field of the argument struct takes a non-const pointer, hence the const_cast. The
  // length is narrowed to u_int.
  vxi11_write_parms args{lid, io_timeout, lock_timeout, flags, {static_cast<u_int>(data.size()), const_cast<char*>(data.data())}};
  rpc::Decoded<vxi11_write_resp> resp(xdr_vxi11_write_resp);
  CallResult r = Call(kDeviceWrite, xdr_vxi11_write_parms, args, resp, deadline);
  // `accepted` is 0 on any failure, so the caller never sees a count left over from an earlier
  // call.
  accepted = r.ok() ? resp.value.size : 0;
  return r;
}

CallResult CoreClient::DeviceRead(int32_t lid, uint32_t request_size, uint32_t io_timeout, uint32_t lock_timeout,
                                  int32_t flags, uint8_t term_char, std::string& data, size_t at, size_t& length,
                                  int32_t& reason, const Deadline& deadline) {
  // Replies longer than this are not waited for whole: their data goes from the socket
  // to `data` as it arrives. Their start holds any reply header (an RPC header with the
  // largest verifier, and the three words before the data).
  constexpr size_t kStreamFrom = 512;
  vxi11_read_parms args{lid, request_size, io_timeout, lock_timeout, flags, term_char};
  // The outputs are cleared first, so every early return reports no data.
  length = 0;
  reason = 0;
  std::string encoded;
  if (!rpc::AppendXdr(encoded, xdr_vxi11_read_parms, args)) {
    return Fail(Status::Failed, "the call's arguments cannot be encoded");
  }
  uint32_t xid = 0;
  if (CallResult r = SendCall(kDeviceRead, encoded, xid, deadline); !r.ok()) return r;
  std::string_view record, body;
  bool whole = true;
  // A reply longer than kStreamFrom whose end has not yet arrived, but with at least kStreamFrom
  // bytes buffered, comes back with `whole` false. `record` and `body` then show only what has
  // arrived so far.
  if (CallResult r = ReceiveReply(xid, kStreamFrom, record, whole, body, deadline); !r.ok()) return r;
  // Every way out of a record read in pieces skips what is left of it first.
  auto end = [&](CallResult result) { return EndRecord(whole, std::move(result), deadline); };
  auto undecodable = [] { return Fail(Status::Failed, "the server's reply cannot be decoded"); };
  // The reply (error, reason, then the data as opaque<>: a length, the bytes, padding to
  // four) is read where it was received rather than by the XDR routine, so the data is
  // copied once, into `data`.
  size_t pos = 0;
  uint32_t error = 0, why = 0, size = 0;
  if (!rpc::GetWord(body, pos, error) || !rpc::GetWord(body, pos, why) || !rpc::GetWord(body, pos, size)) {
    return end(undecodable());
  }
  // Rounds up to a multiple of four. Example: size 5 gives 8, and size 8 stays 8.
  const size_t padded = (static_cast<size_t>(size) + 3) / 4 * 4;
  CallResult r;
  r.error = static_cast<int32_t>(error);
  if (whole) {
    // The whole record is already held, so there is nothing to skip. The declared data and its
    // padding must fit in what follows the three words.
    if (padded > body.size() - pos) return undecodable();
    // `data` only ever grows. Example: with at 10 and size 5, a 12-byte string grows to 15 bytes,
    // and any bytes past 15 on a longer string are left as they were.
    if (data.size() < at + size) data.resize(at + size);
    std::memcpy(data.data() + at, body.data() + pos, size);
    reason = static_cast<int32_t>(why);
    length = size;
    return r;
  }
  // The bytes before the data are passed over; the data follows.
  const size_t before = static_cast<size_t>(body.data() + pos - record.data());
  size_t got = 0;
  rpc::Result received = stream_.ReadRecord(nullptr, before, got, deadline);
  // A length the record cannot hold is refused before any storage is made for it.
  if (received.ok() && padded > stream_.RecordLeftAtMost()) return end(undecodable());
  if (received.ok()) {
    if (data.size() < at + size) data.resize(at + size);
    // Bytes already buffered are copied first. The rest of a large piece goes straight from the
    // socket into `data`.
    received = stream_.ReadRecord(data.data() + at, size, got, deadline);
  }
  size_t padding = 0;
  // The padding, 0 to 3 bytes, is read only once all of the data has arrived.
  if (received.ok() && got == size) received = stream_.ReadRecord(nullptr, padded - size, padding, deadline);
  // On a timeout the connection is kept with the record unfinished. The next receive skips what is
  // left of it before reading anything new.
  if (!received.ok()) return ReceiveFailed(received, deadline);
  // ReadRecord stops at the end of the record, so a short count means the declared size was more
  // than the record held.
  if (got < size || padding < padded - size) return end(undecodable());
  // `reason` and `length` are set only once the data has been fully read.
  reason = static_cast<int32_t>(why);
  length = size;
  return end(r);
}

CallResult CoreClient::DeviceReadStb(int32_t lid, int32_t flags, uint32_t lock_timeout, uint32_t io_timeout,
                                     uint8_t& stb, const Deadline& deadline) {
  vxi11_generic_parms args{lid, flags, lock_timeout, io_timeout};
  rpc::Decoded<vxi11_readstb_resp> resp(xdr_vxi11_readstb_resp);
  CallResult r = Call(kDeviceReadStb, xdr_vxi11_generic_parms, args, resp, deadline);
  // Only the low 8 bits are kept as the status byte, and it is 0 on failure.
  stb = r.ok() ? static_cast<uint8_t>(resp.value.stb) : 0;
  return r;
}

CallResult CoreClient::DeviceClear(int32_t lid, int32_t flags, uint32_t lock_timeout, uint32_t io_timeout,
                                   const Deadline& deadline) {
  vxi11_generic_parms args{lid, flags, lock_timeout, io_timeout};
  rpc::Decoded<vxi11_device_error> resp(xdr_vxi11_device_error);
  return Call(kDeviceClear, xdr_vxi11_generic_parms, args, resp, deadline);
}

CallResult CoreClient::DestroyLink(int32_t lid, const Deadline& deadline) {
  rpc::Decoded<vxi11_device_error> resp(xdr_vxi11_device_error);
  // The cast fixes the routine's type so that Args is deduced as int, which matches `lid`.
  return Call(kDestroyLink, static_cast<rpc::XdrRoutine<int>>(xdr_int), lid, resp, deadline);
}

// The portmapper connection is a local UniqueFd, so it closes on return. No broken state is kept
// here; each failure simply returns.
CallResult GetPort(const std::string& host, uint16_t pmap_port, uint32_t program, uint32_t version,
                   const Deadline& deadline, uint16_t& port) {
  port = 0;
  UniqueFd fd;
  std::string detail;
  const std::string where = "the portmapper at " + host + ":" + std::to_string(pmap_port);
  if (CallResult r = FromConnect(ConnectTcp(host, pmap_port, deadline, fd, detail), detail); !r.ok()) {
    r.detail = where + ": " + r.detail;
    return r;
  }
  rpc::RecordStream stream(fd.get());
  const uint32_t xid = FirstXid();
  std::string call = rpc::CallHeader(xid, kPortmapperProgram, kPortmapperVersion, kPortmapperGetPort);
  // The GETPORT arguments are program, version, TCP as the protocol, and a port field of 0.
  for (uint32_t w : {program, version, kIpProtoTcp, 0u}) rpc::PutWord(call, w);
  if (rpc::Result r = stream.Send(call, deadline); !r.ok()) {
    return Fail(r.status == rpc::Status::Timeout ? Status::Timeout : Status::Failed, where + ": " + r.detail);
  }
  std::string record;
  rpc::Reply reply;
  // Replies with another xid are skipped. A receive timeout gives Timeout, and any other receive
  // failure gives Failed.
  do {
    if (rpc::Result r = stream.Receive(record, deadline); !r.ok()) {
      return Fail(r.status == rpc::Status::Timeout ? Status::Timeout : Status::Failed,
                  where + ": " + (r.status == rpc::Status::Timeout ? NoAnswer(deadline) : r.detail));
    }
    if (!rpc::ParseReply(record, reply)) return Fail(Status::Failed, where + " sent a malformed reply");
  } while (reply.xid != xid);
  if (!reply.accepted || reply.accept != rpc::AcceptStat::Success) {
    return Fail(Status::Failed, where + " refused GETPORT: " + rpc::Refusal(reply));
  }
  size_t pos = 0;
  uint32_t value = 0;
  // A value above 65535 cannot be a TCP port.
  if (!rpc::GetWord(reply.body, pos, value) || value > 65535) {
    return Fail(Status::Failed, where + " sent a malformed GETPORT reply");
  }
  // Zero means the portmapper has no registration for this program and version.
  if (value == 0) {
    return Fail(Status::NotFound, where + " knows no TCP port of program " + std::to_string(program) + " version " +
                                      std::to_string(version));
  }
  port = static_cast<uint16_t>(value);
  return {};
}

}  // namespace vxi11
