// A numeric query ("*ESR?", its reply parsed as a number) against the in-process
// emulator through a bare socket, the VISA-COM stand-in and the driver's I/O manager, in
// alternating rounds, so the stand-in's and the driver's overhead on an instrument
// exchange show as their ratios to the bare socket. Every side checks every reply. Then
// 1000 of the driver's sets and a query over VXI-11, alone and after one write of a
// client's through the same session (a command without a reply), as the cost a client's
// write leaves the driver's writes after it. Runs in both placements (see placement.h), the one-processor
// one first; "--unplaced" leaves the threads to the scheduler.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bare_socket.h"
#include "bench/driver_session.h"
#include "bench/interleaved.h"
#include "bench/placement.h"
#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/text/number.h"
#include "platform/visa/visacom.h"
#include "tests/platform/visa/open_message.h"

namespace {

constexpr char kQuery[] = "*ESR?";

bool IsZero(const char* side, double value) {
  if (value == 0) return true;
  std::fprintf(stderr, "%s: the event status register reads %g, not 0\n", side, value);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Placement placement(argc, argv);
  tq482x::Emulator emu;
  emu.SetTranscriptLimit(16);
  uint16_t vxi11_port = 0;
  placement.StartServer([&] {
    emu.Start();
    vxi11_port = emu.StartVxi11();
  });

  com::ComPtr<IUnknown> unknown;
  bench::BenchDriver* driver = bench::OpenIOProvider(unknown, emu.ResourceName());
  if (!driver) {
    std::fprintf(stderr, "bench_io_query: the driver cannot open the emulator\n");
    return 1;
  }
  vltq::CDriverIOManager& io = *driver;
  io.SetTrailingForReads("\r\n");

  com::ComPtr<IMessage> msg;
  if (FAILED(visa::testing::OpenMessage(emu.ResourceName(), "", msg))) {
    std::fprintf(stderr, "bench_io_query: the stand-in cannot open the emulator\n");
    return 1;
  }
  const std::string line = std::string(kQuery) + "\n";
  const com::Bstr command = com::Bstr::FromLatin1(line);
  bench::BareSocket bare(emu.port());
  std::string buffer(100, '\0');

  size_t bare_got = 0;
  com::Bstr stand_in_reply;
  LONG driver_value = -1;
  std::vector<bench::Side> sides = {
      {"bare socket", [&] { return (bare_got = bare.Exchange(line, buffer)) > 0; },
       [&] { return IsZero("bare socket", text::ParseDouble(buffer.substr(0, bare_got)).value); }},
      {"stand-in",
       [&] {
         LONG written = 0;
         return SUCCEEDED(msg->WriteString(command.get(), &written)) &&
                SUCCEEDED(msg->ReadString(100, stand_in_reply.put()));
       },
       [&] { return IsZero("stand-in", text::ParseDouble(stand_in_reply.ToLatin1()).value); }},
      {"driver InstrQuery", [&] { return SUCCEEDED(io.InstrQuery(kQuery, &driver_value, vltq::kKeepTimeout)); },
       [&] { return IsZero("driver", driver_value); }},
  };

  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(vxi11_port).c_str(), 1);
  com::ComPtr<IUnknown> vxi11_unknown;
  bench::BenchDriver* vxi11_driver = bench::OpenIOProvider(vxi11_unknown, emu.Vxi11ResourceName());
  com::ComPtr<IMessage> vxi11_msg;
  if (!vxi11_driver || FAILED(static_cast<vltq::CVisaComIOProvider&>(*vxi11_driver).GetMessage(vxi11_msg.put()))) {
    std::fprintf(stderr, "bench_io_query: the driver cannot open the emulator over VXI-11\n");
    return 1;
  }
  vltq::CDriverIOManager& vxi11_io = *vxi11_driver;
  constexpr int kSets = 1000;
  constexpr char kSet[] = "CF0 1000000000 HZ";
  const com::Bstr client_set = com::Bstr::FromLatin1(std::string(kSet) + "\n");
  // Each block ends with a query, as a client's work would, so that no block leaves the
  // session in a state the next one starts from.
  auto sets = [&] {
    for (int i = 0; i < kSets; ++i) {
      if (FAILED(vxi11_io.InstrWrite(kSet, vltq::kKeepTimeout))) return false;
    }
    double frequency = 0;
    return SUCCEEDED(vxi11_io.InstrQuery("OF0", &frequency, vltq::kKeepTimeout)) && frequency == 1000;
  };
  std::vector<bench::Side> vxi11_sides = {
      {"1000 sets", sets},
      {"a client's write, 1000 sets",
       [&] {
         LONG written = 0;
         return SUCCEEDED(vxi11_msg->WriteString(client_set.get(), &written)) && sets();
       }},
  };
  placement.ForEach([&] {
    bench::RunInterleaved("\"*ESR?\" numeric query", sides, 31, 300);
    bench::RunInterleaved("driver sets over VXI-11", vxi11_sides, 9, 1);
  });
  static_cast<vltq::CDriverIOProvider&>(*vxi11_driver).Close();
  static_cast<vltq::CDriverIOProvider&>(*driver).Close();
  return 0;
}
