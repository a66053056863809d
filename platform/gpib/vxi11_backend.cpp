// The LAN-to-GPIB gateway controller: each device session is one VXI-11 link to the
// gateway's "IFACE,<address>" device.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/gpib/backend.h"
#include "platform/gpib/gpib.h"
#include "platform/visa/vxi11/core_client.h"
#include "platform/visa/vxi11/protocol.h"

namespace gpib {
namespace {

using vxi11::CallResult;
using vxi11::Deadline;

constexpr int64_t kCallMargin = vxi11::kRpcMarginMs;  // beyond the I/O timeout for the round trip
constexpr uint32_t kForever = 0xFFFFFFFFu;           // io_timeout without a limit

uint16_t PortFromVariable(const char* name, uint16_t fallback) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fallback;
  unsigned port = 0;
  const std::string_view text(value);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) return 0;
  return uint16_t(port);
}

// A failed call: the gateway's I/O timeout (device error 15) or our own deadline is
// ERR|TIMO; anything else, a lost connection included, is ERR.
Outcome OutcomeOf(const CallResult& r) {
  if (r.status == CallResult::Status::Timeout) return Outcome::Timeout();
  if (!r.ok()) return Outcome::Error(EDVR);
  if (r.error == vxi11::kErrorIoTimeout) return Outcome::Timeout();
  if (r.error != 0) return Outcome::Error(EDVR);
  return {};
}

class Vxi11Device : public Device {
 public:
  Vxi11Device(std::unique_ptr<vxi11::CoreClient> client, vxi11::LinkInfo link, bool end,
              std::chrono::milliseconds timeout)
      : client_(std::move(client)), lid_(link.lid), max_recv_size_(link.max_recv_size), end_(end), timeout_(timeout) {}
  ~Vxi11Device() override { client_->DestroyLink(lid_, Deadline(kCallMargin)); }

  // In pieces of at most the link's maxRecvSize, the gateway refusing larger ones; a
  // piece it takes in part is followed by its rest. END goes with the last piece only.
  // The write's time counts from its start: each piece has what is left of it, and none
  // goes out once it is spent (ERR|TIMO, the message cut where the last piece ended).
  Outcome Write(std::string_view bytes) override {
    const Deadline deadline(timeout_.count());
    bool first = true;
    do {
      if (!first && deadline.Passed()) return Outcome::Timeout();
      first = false;
      const size_t piece = max_recv_size_ ? std::min<size_t>(bytes.size(), max_recv_size_) : bytes.size();
      const bool last = piece == bytes.size();
      uint32_t accepted = 0;
      const CallResult r = client_->DeviceWrite(lid_, IoTimeout(deadline), 0, end_ && last ? vxi11::kFlagEnd : 0,
                                                bytes.substr(0, piece), accepted, CallDeadline(deadline));
      const Outcome o = OutcomeOf(r);
      if (!o.ok()) return o;
      if ((accepted == 0 && piece > 0) || accepted > piece) return Outcome::Error(EDVR);
      bytes.remove_prefix(accepted);
    } while (!bytes.empty());
    return {};
  }
  Outcome Read(size_t count, std::string& data, bool& end) override {
    int32_t reason = 0;
    const CallResult r = client_->DeviceRead(lid_, uint32_t(count), IoTimeout(), 0,
                                             eos_ ? vxi11::kFlagTermCharSet : 0, eos_.value_or(0), data,
                                             reason, CallDeadline());
    end = (reason & vxi11::kReasonEnd) != 0;
    return OutcomeOf(r);
  }
  Outcome Listener(int /*pad*/, bool& present) override {
    uint8_t stb = 0;
    const CallResult r = client_->DeviceReadStb(lid_, 0, 0, IoTimeout(), stb, CallDeadline());
    present = r.ok() && r.error == 0;
    return r.ok() ? Outcome{} : OutcomeOf(r);
  }
  Outcome SetEnd(bool end) override {
    end_ = end;
    return {};
  }
  Outcome SetEos(std::optional<uint8_t> eos) override {
    eos_ = eos;
    return {};
  }
  void SetTimeout(std::chrono::milliseconds timeout) override { timeout_ = timeout; }
  // After a call the gateway did not answer, the clear still goes out but its answer is
  // waited for only briefly, and its own failure is what the caller hears of it.
  Outcome Clear() override {
    const Deadline deadline = client_->Unanswered() ? Deadline(vxi11::kUnansweredClearMs) : CallDeadline();
    return OutcomeOf(client_->DeviceClear(lid_, 0, 0, IoTimeout(), deadline));
  }
  Outcome SerialPoll(uint8_t& status) override {
    return OutcomeOf(client_->DeviceReadStb(lid_, 0, 0, IoTimeout(), status, CallDeadline()));
  }

 private:
  uint32_t IoTimeout() const { return uint32_t(timeout_.count()); }
  Deadline CallDeadline() const { return Deadline(timeout_.count() + kCallMargin); }
  // The same for a call with what is left of `deadline`.
  static uint32_t IoTimeout(const Deadline& deadline) {
    return deadline.unlimited() ? kForever : uint32_t(std::min<int64_t>(deadline.LeftMs(), kForever - 1));
  }
  static Deadline CallDeadline(const Deadline& deadline) {
    return deadline.unlimited() ? Deadline::Never() : Deadline(deadline.LeftMs() + kCallMargin);
  }

  std::unique_ptr<vxi11::CoreClient> client_;
  int32_t lid_;
  uint32_t max_recv_size_;  // from create_link; 0 (no bound given): a write goes whole
  bool end_;
  std::optional<uint8_t> eos_;
  std::chrono::milliseconds timeout_;
};

class Vxi11Controller : public Controller {
 public:
  Vxi11Controller(std::string host, std::string iface)
      : host_(std::move(host)), iface_(std::move(iface)) {}

  std::unique_ptr<Device> Open(int pad, int sad, bool end, std::chrono::milliseconds timeout,
                               Outcome& why) override {
    why = Outcome::Error(EDVR);
    const Deadline deadline(timeout.count() + kCallMargin);
    uint16_t port = PortFromVariable("VLTQ_VXI11_CORE_PORT", 0);
    if (!port) {
      const uint16_t pmap = PortFromVariable("VLTQ_VXI11_PORTMAPPER_PORT", vxi11::kPortmapperPort);
      if (!pmap || !vxi11::GetPort(host_, pmap, vxi11::kCoreProgram, vxi11::kCoreVersion,
                                   deadline, port).ok())
        return nullptr;
    }
    CallResult result;
    std::unique_ptr<vxi11::CoreClient> client =
        vxi11::CoreClient::Connect(host_, port, deadline, result);
    if (!client) return nullptr;
    vxi11::LinkInfo link;
    // The gateway names a secondary address by its number, 0 to 30.
    std::string device = iface_ + "," + std::to_string(pad);
    if (sad != 0) device += "," + std::to_string(sad - 0x60);
    result = client->CreateLink(0, false, 0, device, link, deadline);
    if (!result.ok() || result.error != 0) return nullptr;
    return std::make_unique<Vxi11Device>(std::move(client), link, end, timeout);
  }

 private:
  std::string host_;
  std::string iface_;
};

}  // namespace

std::unique_ptr<Controller> MakeVxi11Controller(std::string_view value) {
  const size_t slash = value.find('/');
  std::string host(value.substr(0, slash));
  std::string iface = slash == std::string_view::npos ? "gpib0" : std::string(value.substr(slash + 1));
  if (host.empty() || iface.empty()) return nullptr;
  return std::make_unique<Vxi11Controller>(std::move(host), std::move(iface));
}

}  // namespace gpib
