// "*IDN?" through the visa controller over the tests' stand-in VISA library (with the
// emulator's LAN-to-GPIB gateway behind it), against the same calls made on that library
// directly (viWrite, then one viRead to END with the termination character off): the
// ratio of the medians in alternating rounds is the cost the controller adds, every reply
// checked. A third side is the GPIB0::5::INSTR session over the controller, as the driver
// uses it. Runs in both placements (see placement.h), the one-processor one first;
// "--unplaced" leaves the threads to the scheduler.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/interleaved.h"
#include "bench/placement.h"
#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/gpib/backend.h"
#include "platform/gpib/visa_c.h"
#include "platform/visa/visacom.h"
#include "tests/platform/visa/open_message.h"

namespace {

using namespace gpib::visa_c;

constexpr char kQuery[] = "*IDN?\n";

tq482x::Emulator& SharedEmulator() {
  static tq482x::Emulator* emulator = [] {
    static tq482x::Emulator e;
    e.Start();
    e.StartVxi11();
    return &e;
  }();
  return *emulator;
}

bool IsIdentity(const char* side, const std::string& text) {
  if (text.rfind("Velmora,", 0) == 0 && text.size() > 2 && text.substr(text.size() - 2) == "\r\n") return true;
  std::fprintf(stderr, "%s: the reply \"%s\" is not the identity\n", side, text.c_str());
  return false;
}

// The stand-in's calls, looked up in the one copy of it the process has.
struct Direct {
  ViWriteFn* write = nullptr;
  ViReadFn* read = nullptr;
  ViSession vi = 0;
};

bool OpenDirect(Direct& d) {
  void* handle = ::dlopen(VLTQ_VISA_STAND_IN, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  auto* open_rm = reinterpret_cast<ViOpenDefaultRMFn*>(::dlsym(handle, "viOpenDefaultRM"));
  auto* open = reinterpret_cast<ViOpenFn*>(::dlsym(handle, "viOpen"));
  auto* set = reinterpret_cast<ViSetAttributeFn*>(::dlsym(handle, "viSetAttribute"));
  d.write = reinterpret_cast<ViWriteFn*>(::dlsym(handle, "viWrite"));
  d.read = reinterpret_cast<ViReadFn*>(::dlsym(handle, "viRead"));
  ViSession rm = 0;
  return open_rm && open && set && d.write && d.read && open_rm(&rm) >= 0 &&
         open(rm, "GPIB0::5::INSTR", kViNoLock, 2000, &d.vi) >= 0 && set(d.vi, kViAttrTermcharEn, kViFalse) >= 0;
}

bool DirectQuery(const Direct& d) {
  ViUInt32 count = 0;
  if (d.write(d.vi, reinterpret_cast<const unsigned char*>(kQuery), sizeof kQuery - 1, &count) < 0) return false;
  unsigned char reply[1024];
  if (d.read(d.vi, reply, sizeof reply, &count) != kViSuccess) return false;
  return IsIdentity("direct", std::string(reinterpret_cast<const char*>(reply), count));
}

bool ControllerQuery(gpib::Device& device, std::string& reply) {
  bool end = false;
  if (!device.Write(kQuery).ok() || !device.Read(1024, reply, end).ok() || !end) return false;
  return IsIdentity("controller", reply);
}

bool SessionQuery(IMessage* msg, const com::Bstr& command) {
  LONG written = 0;
  com::Bstr reply;
  if (FAILED(msg->WriteString(command.get(), &written)) || FAILED(msg->ReadString(1024, reply.put()))) return false;
  return IsIdentity("session", reply.ToLatin1());
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Placement placement(argc, argv);
  placement.StartServer(SharedEmulator);
  tq482x::Emulator& emu = SharedEmulator();
  emu.SetTranscriptLimit(16);
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu.vxi11_port()).c_str(), 1);
  const std::string setting = std::string("visa:") + VLTQ_VISA_STAND_IN;
  ::setenv("VLTQ_GPIB0", setting.c_str(), 1);

  Direct direct;
  const std::unique_ptr<gpib::Controller> controller = gpib::ControllerFromSetting(setting);
  gpib::Outcome why;
  const std::unique_ptr<gpib::Device> device =
      controller ? controller->Open(5, 0, true, std::chrono::milliseconds(2000), why) : nullptr;
  com::ComPtr<IMessage> session;
  if (!OpenDirect(direct) || !device || FAILED(visa::testing::OpenMessage("GPIB0::5::INSTR", "", session))) {
    std::fprintf(stderr, "bench_gpib_visa: cannot open GPIB0::5::INSTR through the stand-in VISA library %s\n",
                 why.reason.c_str());
    return 1;
  }
  const com::Bstr command = com::Bstr::FromLatin1(kQuery);
  std::string reply;
  std::vector<bench::Side> sides = {
      {"direct on the library", [&] { return DirectQuery(direct); }, {}},
      {"visa controller", [&] { return ControllerQuery(*device, reply); }, {}},
      {"GPIB0::5::INSTR session", [&] { return SessionQuery(session.get(), command); }, {}},
  };
  placement.ForEach([&] { bench::RunInterleaved("\"*IDN?\" through the stand-in VISA library", sides, 21, 200); });
  return 0;
}
