// A numeric query ("*ESR?", its reply parsed as a number) against the in-process
// emulator, through the driver's I/O manager and through the bare VISA-COM stand-in, in
// alternating rounds, so the driver's overhead on an instrument exchange shows as the
// ratio of the two medians. Both sides check every reply. The emulator and the clients
// run on two processors of their own (see placement.h); "--unplaced" leaves them to the
// scheduler.
#include <cstdlib>
#include <filesystem>

#include "bench/interleaved.h"
#include "bench/placement.h"
#include "bench/driver_session.h"
#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/com/registry.h"
#include "platform/eventserver/component.h"
#include "platform/text/number.h"
#include "platform/visa/visacom.h"
#include "tests/platform/visa/open_message.h"

namespace {

constexpr char kQuery[] = "*ESR?";

using bench::BenchDriver;

bool IsZero(const char* side, double value) {
  if (value == 0) return true;
  std::fprintf(stderr, "%s: the event status register reads %g, not 0\n", side, value);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Placement placement(argc, argv);
  const auto root = std::filesystem::temp_directory_path() / "vltq-bench-root";
  std::filesystem::create_directories(root);
  ::setenv(com::registry::kPlatformRootVariable, root.c_str(), 1);
  eventserver::RegisterComponent();
  tq482x::Emulator emu;
  emu.SetTranscriptLimit(16);
  placement.StartServer([&] { emu.Start(); });
  com::Bstr name = com::Bstr::FromUtf8(emu.ResourceName());

  com::ComPtr<IUnknown> unknown;
  if (FAILED(com::CreateAggregatable<BenchDriver>(nullptr, IUnknown::iid, unknown.put_void()))) {
    std::fprintf(stderr, "bench_io_query: cannot create the driver object\n");
    return 1;
  }
  auto* driver = static_cast<BenchDriver*>(
      static_cast<vltq::CObjectModelRootNode*>(static_cast<ISupportErrorInfo*>(unknown.get())));
  vltq::CDriverIOProvider& provider = *driver;
  vltq::CDriverIOManager& io = *driver;
  if (FAILED(provider.Initialize(driver, driver, name.get()))) {
    std::fprintf(stderr, "bench_io_query: the driver cannot open the emulator\n");
    return 1;
  }
  io.SetTrailingForReads("\r\n");

  com::ComPtr<IMessage> msg;
  if (FAILED(visa::testing::OpenMessage(emu.ResourceName(), "", msg))) {
    std::fprintf(stderr, "bench_io_query: the stand-in cannot open the emulator\n");
    return 1;
  }
  const com::Bstr command = com::Bstr::FromLatin1(std::string(kQuery) + "\n");

  std::vector<bench::Side> sides = {
      {"stand-in",
       [&] {
         LONG written = 0;
         com::Bstr reply;
         if (FAILED(msg->WriteString(command.get(), &written)) || FAILED(msg->ReadString(100, reply.put()))) {
           return false;
         }
         return IsZero("stand-in", text::ParseDouble(reply.ToLatin1()).value);
       },
       {}},
      {"driver InstrQuery",
       [&] {
         LONG value = -1;
         if (FAILED(io.InstrQuery(kQuery, &value, vltq::kKeepTimeout))) return false;
         return IsZero("driver", value);
       },
       {}},
  };
  bench::RunInterleaved("\"*ESR?\" numeric query", sides, 31, 300);
  provider.Close();
  return 0;
}
