#include "emulator/vxi11_server.h"

#include <poll.h>
#include <strings.h>

#include <charconv>

#include "platform/visa/vxi11/protocol.h"

namespace tq482x {
namespace {

namespace rpc = vxi11::rpc;
using vxi11::Deadline;

constexpr uint32_t kForever = 0xFFFFFFFFu;  // io_timeout without a limit
// How often a waiting device_read looks whether its client is still there: nothing else
// arrives on the channel while the call is open, so the wait cannot learn it otherwise.
constexpr std::chrono::milliseconds kClientCheck{100};

// Whether the client closed its end or the connection failed.
bool ClientGone(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The reply to a successful call with its results.
template <class T>
std::string Results(uint32_t xid, rpc::XdrRoutine<T> routine, const T& value) {
  std::string out = rpc::AcceptedReply(xid, rpc::AcceptStat::Success);
  rpc::AppendXdr(out, routine, value);
  return out;
}

std::string ErrorOnly(uint32_t xid, int32_t error) {
  vxi11_device_error e{error};
  return Results(xid, xdr_vxi11_device_error, e);
}

// The protocol file bounds data by the largest record taken.
static_assert(VXI11_MAX_DATA == rpc::kMaxRecordSize);

// Where device_write's data length stands in its arguments: after lid, io_timeout,
// lock_timeout and flags.
constexpr size_t kDeviceWriteDataAt = 16;

// What the data claims to hold; 0 when the arguments end first (their decoding then
// fails by itself). The XDR decoder reserves what a length claims before it reads a
// byte of it; the protocol file bounds every claim, this one is bounded by the link.
uint32_t ClaimedDataLength(std::string_view args) {
  size_t at = kDeviceWriteDataAt;
  uint32_t length = 0;
  return rpc::GetWord(args, at, length) ? length : 0;
}

// A GPIB address, 0 to 30; nullopt for anything else.
std::optional<int32_t> AddressNumber(std::string_view digits) {
  int32_t address = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), address);
  if (ec != std::errc() || end != digits.data() + digits.size() || address < 0 || address > 30) return std::nullopt;
  return address;
}

// "gpib0,N" or "gpib0,N,S": N, and whether S is there; nullopt for a malformed address.
std::optional<int32_t> GpibAddress(std::string_view device, bool& secondary) {
  const std::string_view numbers = device.substr(6);
  const size_t comma = numbers.find(',');
  secondary = comma != std::string_view::npos;
  if (secondary && !AddressNumber(numbers.substr(comma + 1))) return std::nullopt;
  return AddressNumber(numbers.substr(0, comma));
}

}  // namespace

Vxi11Server::Vxi11Server(Engine& engine)
    : ListeningFrontEnd(engine, [this](int fd, int wake_fd) { Serve(fd, wake_fd); }) {}

Vxi11Server::~Vxi11Server() { Stop(); }

void Vxi11Server::Stop() { StopListening(); }

void Vxi11Server::ReleaseHeld() {
  for (auto& [lid, link] : links_) {
    for (PendingReply& r : link.replies) r.held = false;
  }
}

bool Vxi11Server::HoldAnswer() {
  std::unique_lock lock(engine_.mutex);
  if (engine_.vxi11_reply_delay.count() > 0) {
    const auto until = Clock::now() + engine_.vxi11_reply_delay;
    engine_.changed.wait_until(lock, until, [&] { return stopping_; });
  }
  return !stopping_;
}

void Vxi11Server::Serve(int fd, int wake_fd) {
  rpc::RecordStream stream(fd, wake_fd);
  Links own;
  std::string record;
  for (;;) {
    if (!stream.Receive(record, Deadline::Never()).ok()) break;  // closed, stopping, or a record too large
    rpc::Call call;
    if (rpc::ParseCall(record, call) != rpc::CallParse::Ok) continue;  // not a call we can answer
    bool close = false;
    std::optional<std::string> reply = Dispatch(call, fd, own, close);
    if (close) break;
    if (reply && !HoldAnswer()) break;
    if (reply && !stream.Send(*reply, Deadline(10000)).ok()) break;
  }
  // The connection's links end with it.
  std::lock_guard lock(engine_.mutex);
  for (int32_t lid : own) links_.erase(lid);
  engine_.changed.notify_all();
}

std::optional<std::string> Vxi11Server::Dispatch(const rpc::Call& call, int fd, Links& own, bool& close) {
  {
    // A stopped server takes the call once it goes on (the stop_answering fault).
    std::unique_lock lock(engine_.mutex);
    engine_.changed.wait(lock, [&] { return stopping_ || !engine_.state.faults.stop_answering; });
    if (stopping_) {
      close = true;
      return std::nullopt;
    }
  }
  if (std::string refused = rpc::CheckCall(call, vxi11::kCoreProgram, vxi11::kCoreVersion); !refused.empty()) {
    return refused;
  }
  if (call.procedure != vxi11::kNullProc) {
    std::lock_guard lock(engine_.mutex);
    if (engine_.state.faults.swallow_call.Take()) return std::nullopt;
  }
  // Data beyond the link's maxRecvSize is refused as arguments that cannot be decoded.
  if (call.procedure == vxi11::kDeviceWrite && !WriteClaimFits(call)) {
    return rpc::AcceptedReply(call.xid, rpc::AcceptStat::GarbageArgs);
  }
  bool garbage = false;
  std::optional<std::string> reply;
  switch (call.procedure) {
    case vxi11::kNullProc: return rpc::AcceptedReply(call.xid, rpc::AcceptStat::Success);
    case vxi11::kCreateLink: reply = CreateLink(call, own, garbage); break;
    case vxi11::kDeviceWrite: reply = DeviceWrite(call, garbage, close); break;
    case vxi11::kDeviceRead: reply = DeviceRead(call, fd, garbage, close); break;
    case vxi11::kDeviceReadStb: reply = DeviceReadStb(call, garbage); break;
    case vxi11::kDeviceClear: reply = DeviceClear(call, garbage); break;
    case vxi11::kDestroyLink: reply = DestroyLink(call, own, garbage); break;
    case vxi11::kDeviceDoCmd: {
      // Its response carries data after the error: none here.
      std::string out = ErrorOnly(call.xid, vxi11::kErrorNotSupported);
      rpc::PutWord(out, 0);
      return out;
    }
    case vxi11::kDeviceTrigger:
    case vxi11::kDeviceRemote:
    case vxi11::kDeviceLocal:
    case vxi11::kDeviceLock:
    case vxi11::kDeviceUnlock:
    case vxi11::kDeviceEnableSrq:
    case vxi11::kCreateIntrChan:
    case vxi11::kDestroyIntrChan: return ErrorOnly(call.xid, vxi11::kErrorNotSupported);
    default: return rpc::AcceptedReply(call.xid, rpc::AcceptStat::ProcUnavail);
  }
  if (garbage) return rpc::AcceptedReply(call.xid, rpc::AcceptStat::GarbageArgs);
  return reply;
}

bool Vxi11Server::WriteClaimFits(const rpc::Call& call) {
  uint32_t lid = 0;
  size_t at = 0;
  rpc::GetWord(call.args, at, lid);
  std::lock_guard lock(engine_.mutex);
  auto it = links_.find(static_cast<int32_t>(lid));
  const uint32_t bound = it != links_.end() ? it->second.max_recv_size : engine_.vxi11_max_recv_size;
  return ClaimedDataLength(call.args) <= bound;
}

int32_t Vxi11Server::TransferError(int32_t lid) {
  auto it = links_.find(lid);
  if (it == links_.end()) return vxi11::kErrorInvalidLink;
  if (!it->second.listener) return vxi11::kErrorIo;  // no listener at that address: at once
  Faults& f = engine_.state.faults;
  if (f.device_error.Take()) return f.device_error_code;
  return vxi11::kErrorNone;
}

std::string Vxi11Server::CreateLink(const rpc::Call& call, Links& own, bool& garbage) {
  rpc::Decoded<vxi11_create_link_parms> args(xdr_vxi11_create_link_parms);
  if ((garbage = !args.From(call.args))) return {};
  const std::string device = args.value.device ? args.value.device : "";
  vxi11_create_link_resp resp{};
  std::lock_guard lock(engine_.mutex);
  bool listener = true;
  if (::strcasecmp(device.c_str(), "inst0") == 0) {
    listener = true;
  } else if (::strncasecmp(device.c_str(), "gpib0,", 6) == 0) {
    bool secondary = false;
    std::optional<int32_t> address = GpibAddress(device, secondary);
    if (!address) {
      resp.error = vxi11::kErrorInvalidAddress;
      return Results(call.xid, xdr_vxi11_create_link_resp, resp);
    }
    // The instrument has no secondary address: with one nothing listens.
    listener = *address == engine_.gpib_address && !secondary;
  } else {
    resp.error = vxi11::kErrorNotAccessible;
    return Results(call.xid, xdr_vxi11_create_link_resp, resp);
  }
  const int32_t lid = next_lid_++;
  links_[lid] = Link{device, listener, {}, {}, {}, engine_.vxi11_max_recv_size};
  own.insert(lid);
  resp.lid = lid;
  resp.abort_port = 0;  // no abort channel
  resp.max_recv_size = engine_.vxi11_max_recv_size;
  return Results(call.xid, xdr_vxi11_create_link_resp, resp);
}

std::optional<std::string> Vxi11Server::DeviceWrite(const rpc::Call& call, bool& garbage, bool& close) {
  rpc::Decoded<vxi11_write_parms> args(xdr_vxi11_write_parms);
  if ((garbage = !args.From(call.args))) return std::nullopt;
  const vxi11_write_parms& p = args.value;
  vxi11_write_resp resp{};
  std::lock_guard lock(engine_.mutex);
  if ((resp.error = TransferError(p.lid)) != vxi11::kErrorNone) return Results(call.xid, xdr_vxi11_write_resp, resp);
  Link& link = links_.at(p.lid);
  size_t accepted = p.data.data_len;  // no more than the link's maxRecvSize (WriteClaimFits)
  Faults& f = engine_.state.faults;
  if (f.short_write.Take()) accepted = std::min<size_t>(accepted, f.short_write_length);
  const bool end = (p.flags & vxi11::kFlagEnd) != 0 && accepted == p.data.data_len;

  // A message ends at END, and also at a line feed outside a block, as IEEE 488.2 lets
  // either end one; the socket's framing rules decide where, and END checks the length
  // of the messages that carry one.
  const bool open = engine_.Take(link.partial, link.scan, std::string_view(p.data.data_val, accepted), end,
                                 link.device, "vxi11", [&](Outcome& out) {
                                   if (out.close) return false;
                                   if (out.has_reply)
                                     link.replies.push_back(
                                         PendingReply{std::move(out.wire), 0, Clock::now() + out.delay, out.held});
                                   return true;
                                 });
  if (!open) {
    close = true;
    return std::nullopt;
  }
  engine_.changed.notify_all();
  resp.size = static_cast<u_int>(accepted);
  return Results(call.xid, xdr_vxi11_write_resp, resp);
}

std::optional<std::string> Vxi11Server::DeviceRead(const rpc::Call& call, int fd, bool& garbage, bool& close) {
  rpc::Decoded<vxi11_read_parms> args(xdr_vxi11_read_parms);
  if ((garbage = !args.From(call.args))) return std::nullopt;
  const vxi11_read_parms& p = args.value;
  vxi11_read_resp resp{};
  std::string data;
  std::unique_lock lock(engine_.mutex);
  if ((resp.error = TransferError(p.lid)) != vxi11::kErrorNone) return Results(call.xid, xdr_vxi11_read_resp, resp);
  ++engine_.state.events.device_reads;
  std::optional<Clock::time_point> deadline;
  if (p.io_timeout != kForever) deadline = Clock::now() + std::chrono::milliseconds(p.io_timeout);
  // Wait for a readable reply: one not held, whose delay has passed.
  for (;;) {
    if (stopping_) return std::nullopt;
    auto it = links_.find(p.lid);
    if (it == links_.end()) {
      resp.error = vxi11::kErrorInvalidLink;  // destroyed or dropped while waiting
      return Results(call.xid, xdr_vxi11_read_resp, resp);
    }
    const auto now = Clock::now();
    std::optional<Clock::time_point> wake = deadline;
    if (!it->second.replies.empty()) {
      const PendingReply& front = it->second.replies.front();
      if (!front.held && front.ready <= now) break;
      if (!front.held && (!wake || front.ready < *wake)) wake = front.ready;
    }
    if (deadline && now >= *deadline) {
      resp.error = vxi11::kErrorIoTimeout;
      return Results(call.xid, xdr_vxi11_read_resp, resp);
    }
    const auto check = now + kClientCheck;
    if (!wake || check < *wake) {
      if (ClientGone(fd)) {
        close = true;  // no one to answer: the connection ends, and the wait with it
        return std::nullopt;
      }
      wake = check;
    }
    engine_.changed.wait_until(lock, *wake);
  }
  Link& link = links_.at(p.lid);
  PendingReply& reply = link.replies.front();
  size_t n = std::min<size_t>(p.request_size, reply.bytes.size() - reply.pos);
  if (p.flags & vxi11::kFlagTermCharSet) {
    size_t at = reply.bytes.find(static_cast<char>(p.term_char & 0xFF), reply.pos);
    if (at != std::string::npos && at < reply.pos + n) {
      n = at - reply.pos + 1;
      resp.reason |= vxi11::kReasonTermChar;
    }
  }
  data.assign(reply.bytes, reply.pos, n);
  reply.pos += n;
  if (n == p.request_size) resp.reason |= vxi11::kReasonRequestCount;
  if (reply.pos == reply.bytes.size()) {
    resp.reason |= vxi11::kReasonEnd;
    link.replies.pop_front();
    ++engine_.replies_sent;
    engine_.changed.notify_all();
  }
  resp.data.data_len = static_cast<u_int>(data.size());
  resp.data.data_val = data.data();
  return Results(call.xid, xdr_vxi11_read_resp, resp);
}

std::string Vxi11Server::DeviceReadStb(const rpc::Call& call, bool& garbage) {
  rpc::Decoded<vxi11_generic_parms> args(xdr_vxi11_generic_parms);
  if ((garbage = !args.From(call.args))) return {};
  vxi11_readstb_resp resp{};
  std::lock_guard lock(engine_.mutex);
  if ((resp.error = TransferError(args.value.lid)) == vxi11::kErrorNone) resp.stb = engine_.state.status.primary;
  return Results(call.xid, xdr_vxi11_readstb_resp, resp);
}

std::string Vxi11Server::DeviceClear(const rpc::Call& call, bool& garbage) {
  rpc::Decoded<vxi11_generic_parms> args(xdr_vxi11_generic_parms);
  if ((garbage = !args.From(call.args))) return {};
  std::lock_guard lock(engine_.mutex);
  int32_t error = TransferError(args.value.lid);
  if (error == vxi11::kErrorNone) {
    Link& link = links_.at(args.value.lid);
    link.replies.clear();
    link.partial.clear();
    link.scan = {};
    ++engine_.state.events.device_clears;
  }
  return ErrorOnly(call.xid, error);
}

std::string Vxi11Server::DestroyLink(const rpc::Call& call, Links& own, bool& garbage) {
  rpc::Decoded<int> args(static_cast<rpc::XdrRoutine<int>>(xdr_int));
  if ((garbage = !args.From(call.args))) return {};
  std::lock_guard lock(engine_.mutex);
  if (links_.erase(args.value) == 0) return ErrorOnly(call.xid, vxi11::kErrorInvalidLink);
  own.erase(args.value);
  engine_.changed.notify_all();
  return ErrorOnly(call.xid, vxi11::kErrorNone);
}

}  // namespace tq482x
