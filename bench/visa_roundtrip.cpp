// One "*IDN?" round trip against the in-process emulator, through the VISA-COM stand-in's
// message interface and through a bare socket, in alternating rounds, so the stand-in's
// overhead shows as the ratio of the two medians. Both sides check every reply. The
// emulator and the clients run on two processors of their own (see placement.h);
// "--unplaced" leaves them to the scheduler.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "bench/interleaved.h"
#include "bench/placement.h"
#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/visa/visacom.h"
#include "tests/platform/visa/open_message.h"

namespace {

constexpr char kQuery[] = "*IDN?\n";

bool Check(const char* side, std::string_view reply, std::string_view expected) {
  if (reply == expected) return true;
  std::fprintf(stderr, "%s: the reply \"%.*s\" is not the identity\n", side, static_cast<int>(reply.size()),
               reply.data());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Placement placement(argc, argv);
  tq482x::Emulator emu;
  emu.SetTranscriptLimit(16);
  placement.StartServer([&] { emu.Start(); });
  const std::string identity = "Velmora,TQ4821A,4821A00001,2.1\r\n";

  com::ComPtr<IMessage> msg;
  if (FAILED(visa::testing::OpenMessage(emu.ResourceName(), "", msg))) {
    std::fprintf(stderr, "bench_visa_roundtrip: cannot open the emulator\n");
    return 1;
  }
  const com::Bstr command = com::Bstr::FromLatin1(kQuery);

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(emu.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "bench_visa_roundtrip: cannot connect to the emulator\n");
    return 1;
  }

  std::vector<bench::Side> sides = {
      {"bare socket",
       [&] {
         if (::send(fd, kQuery, sizeof kQuery - 1, MSG_NOSIGNAL) != sizeof kQuery - 1) return false;
         char buffer[1024];
         size_t got = 0;
         while (got == 0 || buffer[got - 1] != '\n') {
           ssize_t n = ::recv(fd, buffer + got, sizeof buffer - got, 0);
           if (n <= 0) {
             std::fprintf(stderr, "bare socket: %s\n", n == 0 ? "the emulator closed the connection" : "recv failed");
             return false;
           }
           got += static_cast<size_t>(n);
         }
         return Check("bare socket", std::string_view(buffer, got), identity);
       },
       {}},
      {"stand-in WriteString+ReadString",
       [&] {
         LONG written = 0;
         com::Bstr reply;
         if (FAILED(msg->WriteString(command.get(), &written)) || FAILED(msg->ReadString(1024, reply.put()))) {
           return false;
         }
         return Check("stand-in", reply.ToLatin1(), identity);
       },
       {}},
  };
  bench::RunInterleaved("\"*IDN?\" round trip", sides, 31, 300);
  ::close(fd);
  return 0;
}
