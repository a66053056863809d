// One "*IDN?" round trip against the in-process emulator through a bare socket, the
// VISA-COM stand-in's message interface and the driver's I/O layer (its string query),
// in alternating rounds, so each one's overhead shows as its ratio to the bare socket.
// Every side checks every reply. Runs in both placements (see placement.h), the
// one-processor one first; "--unplaced" leaves the threads to the scheduler.
#include <cstdio>
#include <string>

#include "bench/bare_socket.h"
#include "bench/driver_session.h"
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
  com::ComPtr<IUnknown> unknown;
  bench::BenchDriver* driver = bench::OpenIOProvider(unknown, emu.ResourceName());
  if (!driver) {
    std::fprintf(stderr, "bench_visa_roundtrip: the driver cannot open the emulator\n");
    return 1;
  }
  vltq::CDriverIOManager& io = *driver;
  bench::BareSocket bare(emu.port());
  std::string buffer(1024, '\0');
  std::string driver_reply;

  size_t bare_got = 0;
  com::Bstr stand_in_reply;
  std::vector<bench::Side> sides = {
      {"bare socket", [&] { return (bare_got = bare.Exchange(kQuery, buffer)) > 0; },
       [&] { return Check("bare socket", std::string_view(buffer.data(), bare_got), identity); }},
      {"stand-in WriteString+ReadString",
       [&] {
         LONG written = 0;
         return SUCCEEDED(msg->WriteString(command.get(), &written)) &&
                SUCCEEDED(msg->ReadString(1024, stand_in_reply.put()));
       },
       [&] { return Check("stand-in", stand_in_reply.ToLatin1(), identity); }},
      {"driver InstrQuery", [&] { return SUCCEEDED(io.InstrQuery("*IDN?", &driver_reply, 1024, vltq::kKeepTimeout)); },
       [&] { return Check("driver", driver_reply + "\n", identity); }},
  };
  placement.ForEach([&] { bench::RunInterleaved("\"*IDN?\" round trip", sides, 31, 300); });
  static_cast<vltq::CDriverIOProvider&>(*driver).Close();
  return 0;
}
