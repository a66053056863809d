// "*IDN?" through the VISA-COM stand-in over VXI-11 and over the raw socket, against one
// in-process emulator, in alternating rounds, so the core channel's cost shows as the
// ratio of the medians (every reply checked); and a 1 MiB block written in chunks of the
// device's 64 KiB over VXI-11 and through the emulator's LAN-to-GPIB gateway (a GPIB
// resource), in alternating rounds. Runs in both placements (see placement.h), the
// one-processor one first; "--unplaced" leaves the threads to the scheduler.

#include <cstdlib>
#include <string>

#include "bench/interleaved.h"
#include "bench/placement.h"

#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/visa/visacom.h"
#include "tests/platform/visa/open_message.h"

namespace {

constexpr char kQuery[] = "*IDN?\n";
constexpr size_t kBlockBytes = 1u << 20;
constexpr uint32_t kMaxRecvSize = 64u << 10;

tq482x::Emulator& SharedEmulator() {
  static tq482x::Emulator* emulator = [] {
    static tq482x::Emulator e;
    e.Start();
    e.StartVxi11();
    e.SetVxi11MaxRecvSize(kMaxRecvSize);
    return &e;
  }();
  return *emulator;
}

std::string CorePortOption() { return "VXI11CorePort=" + std::to_string(SharedEmulator().vxi11_port()); }

bool Query(const char* side, IMessage* msg, const com::Bstr& command) {
  LONG written = 0;
  com::Bstr reply;
  if (FAILED(msg->WriteString(command.get(), &written)) || FAILED(msg->ReadString(1024, reply.put()))) return false;
  const std::string text = reply.ToLatin1();
  if (text.rfind("Velmora,", 0) == 0 && text.size() > 2 && text.substr(text.size() - 2) == "\r\n") return true;
  std::fprintf(stderr, "%s: the reply \"%s\" is not the identity\n", side, text.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Placement placement(argc, argv);
  placement.StartServer(SharedEmulator);
  tq482x::Emulator& emu = SharedEmulator();
  emu.SetTranscriptLimit(16);  // the block writes would otherwise stay in memory
  ::setenv("VLTQ_GPIB0", "vxi11:127.0.0.1", 1);
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu.vxi11_port()).c_str(), 1);
  com::ComPtr<IMessage> vxi11, socket, gateway;
  if (FAILED(visa::testing::OpenMessage(emu.Vxi11ResourceName(), CorePortOption(), vxi11)) ||
      FAILED(visa::testing::OpenMessage(emu.ResourceName(), "", socket)) ||
      FAILED(visa::testing::OpenMessage("GPIB0::5::INSTR", "", gateway))) {
    std::fprintf(stderr, "bench_visa_vxi11: cannot open the emulator\n");
    return 1;
  }
  const com::Bstr command = com::Bstr::FromLatin1(kQuery);
  std::vector<bench::Side> sides = {
      {"raw socket", [&] { return Query("raw socket", socket.get(), command); }, {}},
      {"VXI-11", [&] { return Query("VXI-11", vxi11.get(), command); }, {}},
  };
  placement.ForEach([&] {
    bench::RunInterleaved("\"*IDN?\" through the stand-in", sides, 21, 200);

    // "DATA <block>": a command the instrument stores, so the message is handled whole.
    const std::string length = std::to_string(kBlockBytes);
    std::string message = "DATA #" + std::to_string(length.size()) + length + std::string(kBlockBytes, '\x5A') + "\n";
    com::SafeArrayPtr array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(message.size())));
    {
      com::SafeArrayAccess access(array.get());
      std::copy(message.begin(), message.end(), access.data<char>());
    }
    auto write_block = [&](const char* side, IMessage* msg) {
      LONG written = 0;
      if (SUCCEEDED(msg->Write(array.get(), static_cast<LONG>(message.size()), &written)) &&
          written == static_cast<LONG>(message.size())) {
        return true;
      }
      std::fprintf(stderr, "bench_visa_vxi11: the block write %s failed\n", side);
      return false;
    };
    std::vector<bench::Side> blocks = {
        {"VXI-11 INSTR", [&] { return write_block("over VXI-11", vxi11.get()); }, {}},
        {"LAN-to-GPIB gateway", [&] { return write_block("through the gateway", gateway.get()); }, {}},
    };
    bench::RunInterleaved("1 MiB block written", blocks, 21, 1);
    for (const bench::Side& side : blocks) {
      const double m = bench::Median(side.seconds);
      std::printf("1 MiB block written, %s: median %.2f ms (%.0f MB/s)\n", side.name.c_str(), m * 1e3,
                  static_cast<double>(message.size()) / m / 1e6);
    }
  });
  return 0;
}
