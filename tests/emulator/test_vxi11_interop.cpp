// Interoperation with a VXI-11 client we did not write: liblxi finds the core channel
// through the portmapper on port 111 (it cannot be told another port, and its RPC
// library asks there over UDP), creates a link and reads the "*IDN?" reply from the
// emulator's server.
#include <gtest/gtest.h>
#include <lxi.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "emulator/emulator.h"

// liblxi keeps a few bytes to the end of the process; they are its, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:liblxi.so"; }

namespace tq482x {
namespace {

// Whether a UDP socket can be bound to 127.0.0.1:111 now; the reason when not.
std::string UdpPortFree() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(111);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string why;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) why = std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return why;
}

TEST(Vxi11Interop, LiblxiGetsTheIdentityReply) {
  Emulator emu;
  emu.Start();
  emu.StartVxi11();
  if (std::string why = UdpPortFree(); !why.empty()) {
    GTEST_SKIP() << "127.0.0.1:111 (UDP) cannot be bound here (" << why
                 << "), and liblxi asks only the portmapper on that port";
  }
  try {
    emu.StartPortmapper(111);
  } catch (const std::system_error& e) {
    GTEST_SKIP() << "127.0.0.1:111 (TCP) cannot be bound here (" << e.what()
                 << "), and liblxi asks only the portmapper on that port";
  }
  ASSERT_EQ(lxi_init(), 0);
  const int device = lxi_connect("127.0.0.1", 0, "inst0", 2000, VXI11);
  ASSERT_GE(device, 0) << "liblxi could not connect";
  const std::string command = "*IDN?\n";
  EXPECT_EQ(lxi_send(device, command.c_str(), static_cast<int>(command.size()), 2000),
            static_cast<int>(command.size()));
  char reply[256] = {};
  const int n = lxi_receive(device, reply, sizeof reply, 2000);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(reply, static_cast<size_t>(n)), emu.State().identity.Reply() + "\r\n");
  EXPECT_EQ(lxi_disconnect(device), 0);
  ASSERT_EQ(emu.Entries().size(), 1u);
  EXPECT_EQ(emu.Entries()[0].bytes, command);
  EXPECT_EQ(emu.Entries()[0].device, "inst0");
}

}  // namespace
}  // namespace tq482x
