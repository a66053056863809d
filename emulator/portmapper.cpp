/*
 * Answers portmapper NULL and GETPORT calls over TCP through a Listener, and over UDP on a thread
 * of its own, both on the same loopback port number. Both paths pass each call record to Answer,
 * which parses it and checks the program and version. For GETPORT it replies with the core port
 * for the core program over TCP, or 0 for anything else. UDP runs only when its bind succeeds.
 * Stop raises `stopping_`, which the UDP thread checks after each poll timeout, and then stops the
 * TCP listener.
 */
#include "emulator/portmapper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/visa/vxi11/protocol.h"
#include "platform/visa/vxi11/rpc.h"

namespace tq482x {
namespace {

namespace rpc = vxi11::rpc;

constexpr uint32_t kNull = 0;
constexpr int kUdpPollMs = 100;  // how soon the UDP thread sees Stop

}  // namespace

Portmapper::Portmapper(uint16_t core_port)
    : core_port_(core_port), tcp_([this](int fd, int wake_fd) { ServeTcp(fd, wake_fd); }, [] {}) {}

Portmapper::~Portmapper() { Stop(); }

uint16_t Portmapper::Start(uint16_t port) {
  // TCP binds first, so with port 0 the kernel picks the number and UDP then binds that same
  // number.
  const uint16_t bound = tcp_.Start(port);
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(bound);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    udp_fd_ = fd;
    udp_thread_ = std::thread([this] { ServeUdp(); });
  } else if (fd >= 0) {
    ::close(fd);  // TCP alone, which our own client uses
  }
  return bound;
}

void Portmapper::Stop() {
  // `stopping_` is set before the join, so the UDP loop ends within one poll timeout, at most
  // about 100 ms.
  stopping_ = true;
  if (udp_thread_.joinable()) udp_thread_.join();
  // The socket closes only after the join, so the UDP thread never uses a closed descriptor.
  if (udp_fd_ >= 0) ::close(udp_fd_);
  udp_fd_ = -1;
  tcp_.Stop();
}

std::optional<std::string> Portmapper::Answer(std::string_view record) const {
  rpc::Call call;
  // A record that is not a call gets no reply at all; ServeTcp then just reads the next record.
  if (rpc::ParseCall(record, call) != rpc::CallParse::Ok) return std::nullopt;
  if (std::string refused = rpc::CheckCall(call, vxi11::kPortmapperProgram, vxi11::kPortmapperVersion);
      !refused.empty()) {
    return refused;
  }
  if (call.procedure == kNull) return rpc::AcceptedReply(call.xid, rpc::AcceptStat::Success);
  if (call.procedure != vxi11::kPortmapperGetPort) return rpc::AcceptedReply(call.xid, rpc::AcceptStat::ProcUnavail);
  size_t pos = 0;
  uint32_t program = 0, version = 0, protocol = 0, unused = 0;
  // The arguments are four words: program, version, protocol and a port that is ignored. Fewer
  // than four gives GarbageArgs.
  if (!rpc::GetWord(call.args, pos, program) || !rpc::GetWord(call.args, pos, version) ||
      !rpc::GetWord(call.args, pos, protocol) || !rpc::GetWord(call.args, pos, unused)) {
    return rpc::AcceptedReply(call.xid, rpc::AcceptStat::GarbageArgs);
  }
  // All three must match. A query for the core program over UDP, for example, gets port 0, which
  // tells the client that nothing is registered.
  const bool known = program == vxi11::kCoreProgram && version == vxi11::kCoreVersion && protocol == vxi11::kIpProtoTcp;
  std::string out = rpc::AcceptedReply(call.xid, rpc::AcceptStat::Success);
  rpc::PutWord(out, known ? core_port_ : 0);
  return out;
}

void Portmapper::ServeTcp(int fd, int wake_fd) {
  rpc::RecordStream stream(fd, wake_fd);
  std::string record;
  // Never times out while idle. A failed receive (the peer closed, or Stop's wake-up) ends the
  // connection, and the Listener closes the descriptor.
  while (stream.Receive(record, vxi11::Deadline::Never()).ok()) {
    std::optional<std::string> reply = Answer(record);
    // A reply that cannot be sent within 10000 ms ends the connection.
    if (reply && !stream.Send(*reply, vxi11::Deadline(10000)).ok()) return;
  }
}

void Portmapper::ServeUdp() {
  char datagram[9000];
  while (!stopping_) {
    pollfd p{udp_fd_, POLLIN, 0};
    // A timeout or a poll error returns here without reading, so `stopping_` is checked again.
    if (::poll(&p, 1, kUdpPollMs) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(udp_fd_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) continue;
    // Over UDP one datagram is one message, without record marking.
    if (std::optional<std::string> reply = Answer(std::string_view(datagram, static_cast<size_t>(n)))) {
      ::sendto(udp_fd_, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
}

}  // namespace tq482x
