#include "platform/visa/vxi11_transport.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "platform/visa/scan.h"
#include "platform/visa/vxi11/device_errors.h"
#include "platform/visa/vxi11/protocol.h"

namespace visa {
namespace {

using vxi11::CallResult;
using vxi11::Deadline;

constexpr char kPortOption[] = "VXI11CorePort";
constexpr char kPortVariable[] = "VLTQ_VXI11_CORE_PORT";
constexpr char kPortmapperVariable[] = "VLTQ_VXI11_PORTMAPPER_PORT";
constexpr uint32_t kForever = std::numeric_limits<uint32_t>::max();

IoResult Result(IoStatus status, std::string detail) { return IoResult{status, std::move(detail)}; }

// A port number from 1 to 65535, digits only.
std::optional<uint16_t> ParsePort(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// The value of `key` in an option string of "key=value" items separated by ';' or ','
// (keys in any case, blanks around items ignored).
std::optional<std::string_view> OptionValue(std::string_view options, std::string_view key) {
  while (!options.empty()) {
    size_t cut = options.find_first_of(";,");
    std::string_view item = options.substr(0, cut);
    options = cut == std::string_view::npos ? std::string_view{} : options.substr(cut + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    size_t eq = item.find('=');
    if (eq == key.size() && ::strncasecmp(item.data(), key.data(), key.size()) == 0) return item.substr(eq + 1);
  }
  return std::nullopt;
}

// The core channel's port as the option or the variable names it; 0 when neither does.
IoResult ConfiguredPort(std::string_view options, uint16_t& port) {
  port = 0;
  if (auto value = OptionValue(options, kPortOption)) {
    auto p = ParsePort(*value);
    if (!p) {
      return Result(IoStatus::NotFound, std::string("the option ") + kPortOption + "=" + std::string(*value) +
                                            " is not a port number from 1 to 65535");
    }
    port = *p;
    return {};
  }
  if (const char* value = std::getenv(kPortVariable); value && *value) {
    auto p = ParsePort(value);
    if (!p) {
      return Result(IoStatus::NotFound, std::string(kPortVariable) + "=" + value + " is not a port number from 1 to 65535");
    }
    port = *p;
  }
  return {};
}

IoResult PortmapperPort(uint16_t& port) {
  port = vxi11::kPortmapperPort;
  if (const char* value = std::getenv(kPortmapperVariable); value && *value) {
    auto p = ParsePort(value);
    if (!p) {
      return Result(IoStatus::NotFound,
                    std::string(kPortmapperVariable) + "=" + value + " is not a port number from 1 to 65535");
    }
    port = *p;
  }
  return {};
}

IoStatus StatusOf(CallResult::Status status) {
  switch (status) {
    case CallResult::Status::Ok: return IoStatus::Ok;
    case CallResult::Status::Timeout: return IoStatus::Timeout;
    case CallResult::Status::ConnectionLost: return IoStatus::ConnectionLost;
    case CallResult::Status::NotFound: return IoStatus::NotFound;
    case CallResult::Status::Failed: break;
  }
  return IoStatus::Failed;
}

// The one table of device errors: what each code means to a session.
IoStatus StatusOfDeviceError(int32_t code) {
  switch (code) {
    case vxi11::kErrorIoTimeout: return IoStatus::Timeout;
    case vxi11::kErrorInvalidLink: return IoStatus::ConnectionLost;
    case vxi11::kErrorNotSupported: return IoStatus::Unsupported;
    default: return IoStatus::Failed;
  }
}

// How a call went, as a session sees it: Ok only when the server answered without a
// device error.
IoResult Outcome(const char* operation, const CallResult& r) {
  if (!r.ok()) return Result(StatusOf(r.status), std::string("VXI-11 ") + operation + ": " + r.detail);
  if (r.error != vxi11::kErrorNone) return Result(StatusOfDeviceError(r.error), vxi11::DescribeDeviceError(operation, r.error));
  return {};
}

// io_timeout of a call: the session's time left, the largest value without a limit.
uint32_t IoTimeout(const Deadline& deadline) {
  return deadline.unlimited() ? kForever : static_cast<uint32_t>(deadline.LeftMs());
}

// The RPC's own deadline: the device's time plus the margin.
Deadline RpcDeadline(const Deadline& deadline) {
  return deadline.unlimited() ? Deadline::Never() : Deadline(deadline.LeftMs() + kVxi11RpcMarginMs);
}

}  // namespace

std::unique_ptr<Vxi11Transport> Vxi11Transport::Open(const std::string& host, const std::string& device,
                                                     std::string_view options, int32_t open_timeout_ms,
                                                     IoResult& result) {
  const Deadline deadline(open_timeout_ms);
  uint16_t port = 0;
  if (result = ConfiguredPort(options, port); !result.ok()) return nullptr;
  if (port == 0) {
    uint16_t pmap_port = 0;
    if (result = PortmapperPort(pmap_port); !result.ok()) return nullptr;
    CallResult r = vxi11::GetPort(host, pmap_port, vxi11::kCoreProgram, vxi11::kCoreVersion, deadline, port);
    if (!r.ok()) {
      result = Result(StatusOf(r.status), "no VXI-11 core channel found: " + r.detail);
      return nullptr;
    }
  }
  CallResult r;
  auto client = vxi11::CoreClient::Connect(host, port, deadline, r);
  if (!client) {
    result = Result(StatusOf(r.status), "VXI-11 core channel: " + r.detail);
    return nullptr;
  }
  vxi11::LinkInfo link;
  r = client->CreateLink(static_cast<int32_t>(::getpid()), false, 0, device, link, deadline);
  const std::string what = "create_link to device \"" + device + "\"";
  if (!r.ok()) {
    result = Result(StatusOf(r.status), "VXI-11 " + what + ": " + r.detail);
    return nullptr;
  }
  if (r.error != vxi11::kErrorNone) {
    result = Result(IoStatus::NotFound, vxi11::DescribeDeviceError(what.c_str(), r.error));
    return nullptr;
  }
  if (link.max_recv_size == 0) {
    // The link exists on the server; it goes with the connection.
    result = Result(IoStatus::NotFound, "VXI-11 " + what + ": the device takes no data (maxRecvSize 0)");
    return nullptr;
  }
  result = {};
  return std::make_unique<Vxi11Transport>(std::move(client), link);
}

Vxi11Transport::Vxi11Transport(std::unique_ptr<vxi11::CoreClient> client, vxi11::LinkInfo link)
    : client_(std::move(client)), link_(link) {}

Vxi11Transport::~Vxi11Transport() { client_->DestroyLink(link_.lid, Deadline(kVxi11RpcMarginMs)); }

IoResult Vxi11Transport::Write(std::string_view bytes, bool end, int32_t timeout_ms, size_t& written) {
  written = 0;
  const Deadline deadline(timeout_ms);
  // An empty write sends nothing, as on a raw socket: an END alone would reach the
  // instrument as an empty message.
  while (written < bytes.size()) {
    // The write's time counts from its start: once it is spent no further chunk goes out,
    // and the message is cut where the last one ended.
    if (written > 0 && deadline.Passed()) {
      return Result(IoStatus::Timeout, "VXI-11 device_write: timed out after " + std::to_string(timeout_ms) +
                                           " ms, " + std::to_string(written) + " of " +
                                           std::to_string(bytes.size()) + " bytes sent");
    }
    const size_t chunk = std::min<size_t>(bytes.size() - written, link_.max_recv_size);
    const bool last = written + chunk == bytes.size();
    uint32_t accepted = 0;
    CallResult r = client_->DeviceWrite(link_.lid, IoTimeout(deadline), 0, last && end ? vxi11::kFlagEnd : 0,
                                        bytes.substr(written, chunk), accepted, RpcDeadline(deadline));
    if (r.ok() && accepted > chunk) {
      return Result(IoStatus::Failed, "VXI-11 device_write: protocol error: the device accepted " +
                                          std::to_string(accepted) + " of " + std::to_string(chunk) + " bytes");
    }
    written += accepted;
    if (IoResult o = Outcome("device_write", r); !o.ok()) {
      o.detail += ", " + std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes sent";
      // A call the server did not answer may have been taken all the same.
      o.maybe_taken = r.status == CallResult::Status::Timeout;
      return o;
    }
    if (accepted == 0) {
      return Result(IoStatus::Failed, "VXI-11 device_write: protocol error: the device accepted none of " +
                                          std::to_string(chunk) + " bytes");
    }
  }
  return {};
}

bool Vxi11Transport::TakeHeld(size_t max, std::optional<uint8_t> terminator, std::string& out, ReadEnd& ended) {
  size_t n = std::min(held_.size(), max);
  if (terminator) {
    size_t at = held_.find(static_cast<char>(*terminator));
    if (at < n) n = at + 1;
  }
  out.assign(held_, 0, n);
  held_.erase(0, n);
  if (terminator && n > 0 && static_cast<uint8_t>(out.back()) == *terminator) {
    ended = held_.empty() && held_end_ ? ReadEnd::End : ReadEnd::Terminator;
  } else if (held_.empty() && held_end_) {
    ended = ReadEnd::End;
  } else if (out.size() == max) {
    ended = ReadEnd::Count;
  }
  if (held_.empty()) held_end_ = false;
  return ended != ReadEnd::None;
}

IoResult Vxi11Transport::Read(size_t max, std::optional<uint8_t> terminator, int32_t timeout_ms, std::string& out,
                              ReadEnd& ended) {
  ended = ReadEnd::None;
  first_nul_ = kNulUnknown;
  // `out` is not emptied: each reply's data is received at `got`, and storage that keeps
  // its length from read to read needs no zero-fill to be received into again. Every way
  // out cuts it to what was read.
  size_t got = 0;
  if (!held_.empty()) {
    out.clear();
    if (TakeHeld(max, terminator, out, ended)) return {};
    got = out.size();
  }
  const bool held = got > 0;  // bytes not searched for a NUL lead the reply
  size_t nul = std::string::npos;  // the first NUL among the bytes searched for the terminator
  auto finish = [&](ReadEnd how) {
    out.resize(got);
    ended = how;
    if (terminator && !held) first_nul_ = nul < got ? nul : std::string::npos;
    return IoResult{};
  };
  auto fail = [&](IoResult r) {
    out.resize(got);
    return r;
  };
  const Deadline deadline(timeout_ms);
  const int32_t flags = terminator ? vxi11::kFlagTermCharSet : 0;
  while (got < max) {
    const size_t wanted = std::min<size_t>(max - got, kForever);
    size_t length = 0;
    int32_t reason = 0;
    CallResult r = client_->DeviceRead(link_.lid, static_cast<uint32_t>(wanted), IoTimeout(deadline), 0, flags,
                                       terminator.value_or(0), out, got, length, reason, RpcDeadline(deadline));
    if (r.ok() && length > wanted) {
      return fail(Result(IoStatus::Failed, "VXI-11 device_read: protocol error: " + std::to_string(length) +
                                               " bytes arrived for " + std::to_string(wanted) + " asked"));
    }
    // A device error may still come with data (an I/O timeout part-way).
    const size_t start = got;
    got += length;
    if (IoResult o = Outcome("device_read", r); !o.ok()) return fail(o);
    if (terminator) {
      // A device that ignores the termination character: the bytes after it are held.
      const size_t at = FindTerminator(out.data(), start, got, static_cast<char>(*terminator), nul);
      if (at + 1 < got) {
        held_.assign(out, at + 1, got - at - 1);
        held_end_ = (reason & vxi11::kReasonEnd) != 0;
        got = at + 1;
        return finish(ReadEnd::Terminator);
      }
    }
    if (reason & vxi11::kReasonEnd) return finish(ReadEnd::End);
    if (terminator && got > 0 && static_cast<uint8_t>(out[got - 1]) == *terminator) {
      return finish(ReadEnd::Terminator);
    }
    if (length == 0 && reason == 0) {
      return fail(Result(IoStatus::Failed,
                         "VXI-11 device_read: protocol error: the device answered no data and no reason"));
    }
  }
  return finish(ReadEnd::Count);
}

IoResult Vxi11Transport::Clear(int32_t timeout_ms) {
  held_.clear();
  held_end_ = false;
  const Deadline deadline(timeout_ms);
  const Deadline rpc = client_->Unanswered() ? Deadline(kVxi11UnansweredClearMs) : RpcDeadline(deadline);
  return Outcome("device_clear", client_->DeviceClear(link_.lid, 0, 0, IoTimeout(deadline), rpc));
}

IoResult Vxi11Transport::DropArrived(int32_t timeout_ms) {
  held_.clear();
  held_end_ = false;
  const Deadline deadline(timeout_ms);
  std::string sink;
  for (;;) {
    int32_t reason = 0;
    const CallResult r = client_->DeviceRead(link_.lid, link_.max_recv_size, 0, 0, 0, 0, sink, reason,
                                             RpcDeadline(deadline));
    // The device's I/O timeout: it has nothing ready.
    if (r.ok() && r.error == vxi11::kErrorIoTimeout) return {};
    if (IoResult o = Outcome("device_read", r); !o.ok()) return o;
    if (sink.empty() && reason == 0) return {};
    if (deadline.Passed()) {
      return Result(IoStatus::Timeout, "timed out after " + std::to_string(timeout_ms) +
                                           " ms: the instrument kept sending while its output was dropped");
    }
  }
}

IoResult Vxi11Transport::ReadStatusByte(uint8_t& status, int32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  return Outcome("device_readstb",
                 client_->DeviceReadStb(link_.lid, 0, 0, IoTimeout(deadline), status, RpcDeadline(deadline)));
}

}  // namespace visa
