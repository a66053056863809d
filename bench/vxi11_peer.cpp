// The driver over VXI-11 beside liblxi, a VXI-11 client of another make, against one
// in-process emulator: "*IDN?" and a reply of 1 MiB, each through liblxi, the VISA-COM
// stand-in and the driver's I/O layer, in alternating rounds (every reply checked outside
// the timed part), with each side's median time and the client thread's processor time
// per exchange and their ratios to liblxi's. Runs in both placements (see placement.h),
// the one-processor one first; "--unplaced" leaves the threads to the scheduler.
//
// liblxi finds the core channel only through a portmapper on port 111, so the emulator
// serves one there; the run fails when that port cannot be bound.
#include <lxi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <system_error>

#include "bench/block_reply.h"
#include "bench/driver_session.h"
#include "bench/interleaved.h"
#include "bench/placement.h"
#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/visa/visacom.h"
#include "tests/platform/visa/open_message.h"

namespace {

constexpr size_t kLarge = size_t{1} << 20;
constexpr int kTimeoutMs = 5000;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_vxi11_peer: %s\n", what.c_str());
  std::exit(1);
}

bool Same(const char* side, std::string_view got, std::string_view expected) {
  if (got == expected) return true;
  std::fprintf(stderr, "%s: the reply of %zu bytes differs from the %zu expected\n", side, got.size(),
               expected.size());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Placement placement(argc, argv);
  std::map<size_t, std::string> replies;
  tq482x::Emulator emu;
  emu.SetTranscriptLimit(16);
  bench::AddBlockReplies(emu, {kLarge}, replies);
  placement.StartServer([&] {
    emu.Start();
    emu.StartVxi11();
    try {
      emu.StartPortmapper(111);
    } catch (const std::system_error& e) {
      Fail(std::string("the portmapper cannot listen on port 111, where liblxi asks: ") + e.what());
    }
  });
  const std::string identity = emu.State().identity.Reply() + "\r\n";
  const std::string& large = replies.at(kLarge);

  if (lxi_init() != LXI_OK) Fail("lxi_init failed");
  const int lxi = lxi_connect("127.0.0.1", 0, "inst0", kTimeoutMs, VXI11);
  if (lxi < 0) Fail("liblxi cannot connect to the emulator");
  com::ComPtr<IMessage> msg;
  if (FAILED(visa::testing::OpenMessage(emu.Vxi11ResourceName(), "", msg, kTimeoutMs))) {
    Fail("the stand-in cannot open the emulator");
  }
  com::ComPtr<IUnknown> unknown;
  bench::BenchDriver* driver = bench::OpenIOProvider(unknown, emu.Vxi11ResourceName());
  if (!driver) Fail("the driver cannot open the emulator");
  vltq::CDriverIOManager& io = *driver;

  // What each side read last, checked after the timed call.
  std::string lxi_buffer(kLarge + 1024, '\0');
  int lxi_got = 0;
  com::Bstr stand_in_text;
  std::string driver_text;
  auto lxi_exchange = [&](std::string_view command) {
    if (lxi_send(lxi, command.data(), static_cast<int>(command.size()), kTimeoutMs) != static_cast<int>(command.size())) {
      return false;
    }
    lxi_got = lxi_receive(lxi, lxi_buffer.data(), static_cast<int>(lxi_buffer.size()), kTimeoutMs);
    return lxi_got > 0;
  };
  auto stand_in_exchange = [&](const com::Bstr& command, LONG count) {
    LONG written = 0;
    return SUCCEEDED(msg->WriteString(command.get(), &written)) &&
           SUCCEEDED(msg->ReadString(count, stand_in_text.put()));
  };

  const com::Bstr idn = com::Bstr::FromLatin1("*IDN?\n");
  std::vector<bench::Side> small = {
      {"liblxi lxi_send+lxi_receive", [&] { return lxi_exchange("*IDN?\n"); },
       [&] { return Same("liblxi", std::string_view(lxi_buffer.data(), static_cast<size_t>(lxi_got)), identity); }},
      {"stand-in WriteString+ReadString", [&] { return stand_in_exchange(idn, 1024); },
       [&] { return Same("stand-in", stand_in_text.ToLatin1(), identity); }},
      {"driver InstrQuery", [&] { return SUCCEEDED(io.InstrQuery("*IDN?", &driver_text, 1024, vltq::kKeepTimeout)); },
       [&] { return Same("driver", driver_text + "\n", identity); }},
  };

  const std::string block = "BLOCK " + std::to_string(kLarge);
  const com::Bstr block_line = com::Bstr::FromLatin1(block + "\n");
  std::vector<bench::Side> big = {
      {"liblxi lxi_send+lxi_receive", [&] { return lxi_exchange(block + "\n"); },
       [&] { return Same("liblxi", std::string_view(lxi_buffer.data(), static_cast<size_t>(lxi_got)), large); }},
      {"stand-in WriteString+ReadString", [&] { return stand_in_exchange(block_line, kLarge); },
       [&] { return Same("stand-in", stand_in_text.ToLatin1(), large); }},
      {"driver string read",
       [&] {
         return SUCCEEDED(io.InstrWrite(block, vltq::kKeepTimeout)) &&
                SUCCEEDED(io.InstrRead(&driver_text, static_cast<LONG>(kLarge), vltq::kKeepTimeout, false));
       },
       [&] { return Same("driver", driver_text, large); }},
  };

  placement.ForEach([&] {
    bench::RunInterleaved("\"*IDN?\" over VXI-11", small, 21, 200);
    bench::RunInterleaved("1 MiB reply over VXI-11", big, 21, 5);
  });
  static_cast<vltq::CDriverIOProvider&>(*driver).Close();
  lxi_disconnect(lxi);
  return 0;
}
