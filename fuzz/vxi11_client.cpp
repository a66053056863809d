// The VXI-11 client against a server that answers anything: each call of a session
// (link, write, read, status byte, clear, unlink) gets the next piece of the input as its
// reply record, under the call's own xid. Any reply is taken or refused with a reason,
// within the call's deadline.
//   input: pieces, each a 16-bit big-endian length and that many bytes
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/visa/vxi11/core_client.h"
#include "platform/visa/vxi11/rpc.h"

namespace {

namespace rpc = vxi11::rpc;
using vxi11::Deadline;

// The server's end: reads each call and sends the next piece back as its reply.
void Answer(int fd, std::string_view input) {
  rpc::RecordStream stream(fd);
  std::string call;
  while (input.size() >= 2) {
    const size_t length = std::min<size_t>((uint8_t(input[0]) << 8) | uint8_t(input[1]), input.size() - 2);
    std::string reply(input.substr(2, length));
    input.remove_prefix(2 + length);
    if (!stream.Receive(call, Deadline(1000)).ok()) return;
    if (reply.size() >= 4 && call.size() >= 4) reply.replace(0, 4, call, 0, 4);  // the call's xid
    if (!stream.Send(reply, Deadline(1000)).ok()) return;
  }
  ::shutdown(fd, SHUT_RDWR);  // no more replies: the connection ends
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  vxi11::UniqueFd server(fds[1]);
  std::thread answering(Answer, fds[1], std::string_view(reinterpret_cast<const char*>(data), size));
  {
    vxi11::CoreClient client{vxi11::UniqueFd(fds[0])};
    const Deadline deadline(1000);
    vxi11::LinkInfo link;
    client.CreateLink(1, false, 0, "inst0", link, deadline);
    uint32_t accepted = 0;
    client.DeviceWrite(link.lid, 100, 0, 8, "*IDN?\n", accepted, deadline);
    std::string reply;
    int32_t reason = 0;
    client.DeviceRead(link.lid, 1024, 100, 0, 0x80, '\n', reply, reason, deadline);
    uint8_t stb = 0;
    client.DeviceReadStb(link.lid, 0, 0, 100, stb, deadline);
    client.DeviceClear(link.lid, 0, 0, 100, deadline);
    client.DestroyLink(link.lid, deadline);
  }  // the client's end closes: the server's reads end
  answering.join();
  return 0;
}
