// "*IDN?" through the VISA-COM stand-in on GPIB0::5::INSTR over the emulator's "++"
// adapter on TCP, against the same exchange written directly on a socket of the adapter
// (the data line, then "++read 10", the reply taken up to its line feed): the floor that
// the session's own work is measured over, as the ratio of the medians in alternating
// rounds (every reply checked). Then, in rounds of their own, the status byte ("OSB" and a
// binary read of its one byte) against a text query in the same session, and the start of
// a device session (a new connection to the adapter, set up and asked back). The whole
// process runs on one processor, the emulator's threads and the client alike, so both
// sides pay the same switches between them. Last, the time an open takes (a device
// session started and its serial poll answered, within the driver's 2 s): the first open
// of a board on a pty that its opening resets, behind each boot loader, and the open after
// it; and an open through the open-source firmware's LAN add-on, which drops what comes
// in the first 50 ms after the connection (the test's clock). Beside them (where the tests
// are built), linux-gpib's controller over the tests' stand-in of its library (over the
// emulator's gateway): "*IDN?" and the status byte by serial poll through the controller
// and through a session on it, against the same calls made on the stand-in directly.
#include <dlfcn.h>
#include <sched.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/interleaved.h"
#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/com/safearray.h"
#include "platform/gpib/backend.h"
#include "platform/visa/visacom.h"
#include "platform/visa/vxi11/tcp.h"
#include "tests/platform/gpib/fake_adapter.h"
#include "tests/platform/visa/open_message.h"

namespace {

constexpr char kQuery[] = "*IDN?\n";
// The query as the adapter takes it: its line feed escaped, a line feed ending the line.
constexpr char kDataLine[] = "*IDN?\x1B\n\n";
constexpr char kRead[] = "++read 10\n";

bool IsIdentity(const char* side, const std::string& text) {
  if (text.rfind("Velmora,", 0) == 0 && text.size() > 2 && text.substr(text.size() - 2) == "\r\n") return true;
  std::fprintf(stderr, "%s: the reply \"%s\" is not the identity\n", side, text.c_str());
  return false;
}

bool SessionQuery(IMessage* msg, const com::Bstr& command) {
  LONG written = 0;
  com::Bstr reply;
  if (FAILED(msg->WriteString(command.get(), &written)) || FAILED(msg->ReadString(1024, reply.put()))) return false;
  return IsIdentity("session", reply.ToLatin1());
}

// The status byte as the driver reads it: "OSB", then one byte read without the
// termination character.
bool SessionStatusByte(IMessage* msg, const com::Bstr& command) {
  LONG written = 0;
  SAFEARRAY* bytes = nullptr;
  if (FAILED(msg->WriteString(command.get(), &written)) || FAILED(msg->Read(1, &bytes))) return false;
  const bool one = bytes && SafeArrayGetDim(bytes) == 1 && bytes->rgsabound[0].cElements == 1;
  SafeArrayDestroy(bytes);
  if (!one) std::fprintf(stderr, "session: the status byte is not one byte\n");
  return one;
}

// A device session's start: the connection, the adapter set up and asked back.
bool AdapterStart(const std::string& setting) {
  const std::unique_ptr<gpib::Controller> controller = gpib::ControllerFromSetting(setting);
  gpib::Outcome why;
  if (controller && controller->Open(5, 0, true, std::chrono::milliseconds(2000), why)) return true;
  std::fprintf(stderr, "start: the adapter's session did not start\n");
  return false;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

bool DirectQuery(int fd, std::string& reply) {
  if (!SendAll(fd, kDataLine) || !SendAll(fd, kRead)) return false;
  reply.clear();
  char buf[256];
  while (reply.empty() || reply.back() != '\n') {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    reply.append(buf, size_t(n));
  }
  return IsIdentity("direct", reply);
}

// Keeps the calling thread, and every thread it starts later, on its first allowed
// processor.
void RunOnOneProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
    std::printf("processors: everything on %d\n", cpu);
    return;
  }
}

}  // namespace

namespace {

// How long an open of the adapter `make` gives takes, with the serial poll after it, in
// milliseconds by the clock in use; -1 when it fails.
long long TimedOpen(const std::function<std::unique_ptr<gpib::Controller>()>& make) {
  using namespace std::chrono;
  const auto start = platform_time::CurrentClock().Monotonic();
  const std::unique_ptr<gpib::Controller> controller = make();
  gpib::Outcome why;
  const std::unique_ptr<gpib::Device> device = controller ? controller->Open(5, 0, true, 2000ms, why) : nullptr;
  uint8_t status = 0;
  if (!device || !device->SerialPoll(status).ok()) return -1;
  return duration_cast<milliseconds>(platform_time::CurrentClock().Monotonic() - start).count();
}

int Opens() {
  using gpib_testing::BootLoader;
  gpib_testing::Manner open_source;
  open_source.version = open_source.real_version = "AR488 GPIB controller, ver. 0.53.04, 13/04/2025\r\n";
  open_source.keeps = gpib_testing::Keeps::kWhenTold;
  open_source.parse_buffer = true;
  open_source.reads_from_address = true;
  open_source.flags = 0;
  std::printf("\nopens (ms, the driver's 2 s; -1: failed)\n");
  const struct {
    const char* name;
    BootLoader loader;
    std::chrono::milliseconds boot;
  } boards[] = {
      {"Optiboot (Uno)", BootLoader::kOptiboot, std::chrono::milliseconds(0)},
      {"old Nano, done 1.445 s", BootLoader::kOldNano, std::chrono::milliseconds(1445)},
      {"old Nano, done 1.455 s", BootLoader::kOldNano, std::chrono::milliseconds(1455)},
      {"old Nano, done 1.47 s", BootLoader::kOldNano, std::chrono::milliseconds(1470)},
      {"stk500v2 (Mega)", BootLoader::kStk500v2, std::chrono::milliseconds(0)},
      {"firmware at 1.5 s", BootLoader::kDrops, std::chrono::milliseconds(1500)},
  };
  for (const auto& b : boards) {
    gpib_testing::PtyBoard board(open_source, {}, b.boot, b.loader);
    const auto make = [&] { return gpib::ControllerFromSetting("adapter:" + board.path()); };
    const long long first = TimedOpen(make);
    const long long later = TimedOpen(make);
    std::printf("  %-22s first open after a reset %5lld, the next %4lld\n", b.name, first, later);
  }
  platform_time::FakeClock clock(platform_time::LocalTime{2026, 12, 16, 12, 0, 0, 0, 1});
  const platform_time::ScopedClock use(clock);
  gpib_testing::Manner lan = open_source;
  lan.byte_time = gpib_testing::kByteAt115200;
  lan.drops_first = std::chrono::milliseconds(50);
  std::string sent;
  const long long through_lan = TimedOpen([&] {
    return gpib::MakeStreamAdapterController([&](std::chrono::milliseconds) {
      return std::make_unique<gpib_testing::FinishingAdapter>(clock, std::chrono::milliseconds(0), sent,
                                                              std::chrono::milliseconds(0), 0,
                                                              gpib_testing::Firmware::kKnowsThem,
                                                              std::map<std::string, std::string>{}, lan);
    });
  });
  std::printf("  %-22s %5lld\n", "through the LAN add-on", through_lan);
  return 0;
}

#ifdef VLTQ_TEST_LIBGPIB
// The stand-in's calls as the library declares them, resolved from the very file the
// controller loads.
struct StandIn {
  int (*ibdev)(int, int, int, int, int, int);
  int (*ibwrt)(int, const void*, long);
  int (*ibrd)(int, void*, long);
  int (*ibrsp)(int, char*);
  long (*ThreadIbcntl)();
};

int LinuxGpib() {
  tq482x::Emulator emu;
  emu.Start();
  emu.SetTranscriptLimit(16);
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu.StartVxi11()).c_str(), 1);
  ::setenv("VLTQ_LIBGPIB", VLTQ_TEST_LIBGPIB, 1);
  ::setenv("VLTQ_GPIB0", "linux-gpib", 1);
  void* handle = ::dlopen(VLTQ_TEST_LIBGPIB, RTLD_NOW | RTLD_LOCAL);
  StandIn lib{};
  if (handle) {
    lib.ibdev = reinterpret_cast<decltype(lib.ibdev)>(::dlsym(handle, "ibdev"));
    lib.ibwrt = reinterpret_cast<decltype(lib.ibwrt)>(::dlsym(handle, "ibwrt"));
    lib.ibrd = reinterpret_cast<decltype(lib.ibrd)>(::dlsym(handle, "ibrd"));
    lib.ibrsp = reinterpret_cast<decltype(lib.ibrsp)>(::dlsym(handle, "ibrsp"));
    lib.ThreadIbcntl = reinterpret_cast<decltype(lib.ThreadIbcntl)>(::dlsym(handle, "ThreadIbcntl"));
  }
  const int ud = lib.ibdev && lib.ibwrt && lib.ibrd && lib.ibrsp && lib.ThreadIbcntl ? lib.ibdev(0, 5, 0, 13, 1, 0) : -1;
  const std::unique_ptr<gpib::Controller> controller = gpib::ControllerFromSetting("linux-gpib");
  gpib::Outcome why;
  const std::unique_ptr<gpib::Device> device =
      controller ? controller->Open(5, 0, true, std::chrono::milliseconds(2000), why) : nullptr;
  com::ComPtr<IMessage> session;
  if (ud < 0 || !device || device->SetEos(uint8_t('\n')).status != 0 ||
      FAILED(visa::testing::OpenMessage("GPIB0::5::INSTR", "", session))) {
    std::fprintf(stderr, "bench_gpib_adapter: cannot reach the stand-in of linux-gpib's library %s\n",
                 VLTQ_TEST_LIBGPIB);
    return 1;
  }
  constexpr int kErr = 0x8000;
  std::string reply;
  char buf[1024];
  const com::Bstr command = com::Bstr::FromLatin1(kQuery);
  std::vector<bench::Side> query = {
      {"direct: ibwrt, ibrd",
       [&] {
         if ((lib.ibwrt(ud, kQuery, 6) & kErr) || (lib.ibrd(ud, buf, sizeof buf) & kErr)) return false;
         return IsIdentity("direct", std::string(buf, size_t(lib.ThreadIbcntl())));
       },
       {}},
      {"controller: Write, Read",
       [&] {
         bool end = false;
         return device->Write(kQuery).ok() && device->Read(sizeof buf, reply, end).ok() && IsIdentity("controller", reply);
       },
       {}},
      {"session GPIB0::5::INSTR", [&] { return SessionQuery(session.get(), command); }, {}},
  };
  bench::RunInterleaved("\"*IDN?\" through linux-gpib's stand-in library", query, 21, 100);
  std::vector<bench::Side> poll = {
      {"direct: ibrsp",
       [&] {
         char stb = 0;
         return !(lib.ibrsp(ud, &stb) & kErr);
       },
       {}},
      {"controller: SerialPoll",
       [&] {
         uint8_t stb = 0;
         return device->SerialPoll(stb).ok();
       },
       {}},
      {"session: ReadSTB",
       [&] {
         SHORT stb = 0;
         return SUCCEEDED(session->ReadSTB(&stb));
       },
       {}},
  };
  bench::RunInterleaved("the status byte by serial poll through linux-gpib's stand-in library", poll, 21, 100);
  ::unsetenv("VLTQ_GPIB0");
  return 0;
}
#endif

}  // namespace

int main() {
  RunOnOneProcessor();
  tq482x::Emulator emu;
  emu.Start();
  const uint16_t port = emu.StartGpibAdapter();
  emu.SetTranscriptLimit(16);
  const std::string controller = "adapter-tcp:127.0.0.1:" + std::to_string(port);
  ::setenv("VLTQ_GPIB0", controller.c_str(), 1);

  com::ComPtr<IMessage> session;
  if (FAILED(visa::testing::OpenMessage("GPIB0::5::INSTR", "", session))) {
    std::fprintf(stderr, "bench_gpib_adapter: cannot open GPIB0::5::INSTR through %s\n", controller.c_str());
    return 1;
  }
  vxi11::UniqueFd direct;
  std::string detail;
  if (vxi11::ConnectTcp("127.0.0.1", port, vxi11::Deadline(2000), direct, detail) != vxi11::ConnectStatus::Ok) {
    std::fprintf(stderr, "bench_gpib_adapter: cannot connect to the adapter: %s\n", detail.c_str());
    return 1;
  }
  vxi11::MakeBlocking(direct.get());
  // The adapter set up as the session sets it up: controller, reads when told, nothing
  // appended, END on the last byte, the instrument's address.
  if (!SendAll(direct.get(), "++mode 1\n++auto 0\n++eos 3\n++eoi 1\n++addr 5\n")) return 1;

  const com::Bstr command = com::Bstr::FromLatin1(kQuery);
  std::string reply;
  std::vector<bench::Side> sides = {
      {"direct on the socket", [&] { return DirectQuery(direct.get(), reply); }, {}},
      {"GPIB0::5::INSTR session", [&] { return SessionQuery(session.get(), command); }, {}},
  };
  bench::RunInterleaved("\"*IDN?\" over the \"++\" adapter on TCP", sides, 21, 200);

  const com::Bstr status = com::Bstr::FromLatin1("OSB");
  std::vector<bench::Side> binary = {
      {"text query \"*IDN?\"", [&] { return SessionQuery(session.get(), command); }, {}},
      {"status byte \"OSB\", 1-byte read", [&] { return SessionStatusByte(session.get(), status); }, {}},
      {"session start", [&] { return AdapterStart(controller); }, {}},
  };
  bench::RunInterleaved("the status byte and the start over the \"++\" adapter on TCP", binary, 11, 20);

  // A 5,000-byte list, then the status byte by serial poll (which comes once the adapter
  // took the list), through the adapter as the open-source firmware.
  tq482x::Emulator open_source;
  open_source.Start();
  open_source.SetGpibAdapterVersion("AR488 GPIB controller, ver. 0.53.04, 13/04/2025");
  open_source.SetTranscriptLimit(16);
  const std::unique_ptr<gpib::Controller> ar488 =
      gpib::ControllerFromSetting("adapter-tcp:127.0.0.1:" + std::to_string(open_source.StartGpibAdapter()));
  gpib::Outcome why;
  const std::unique_ptr<gpib::Device> device =
      ar488 ? ar488->Open(5, 0, true, std::chrono::milliseconds(2000), why) : nullptr;
  if (!device) {
    std::fprintf(stderr, "bench_gpib_adapter: cannot open the open-source firmware's session\n");
    return 1;
  }
  std::string list = "LST";
  for (int i = 0; list.size() < 5000; ++i) list += std::to_string(1000000 + i * 37) + ",";
  list.resize(5000);
  std::vector<bench::Side> long_write = {
      {"5,000-byte list and serial poll",
       [&] {
         uint8_t status = 0;
         return device->Write(list).ok() && device->SerialPoll(status).ok();
       },
       {}},
  };
  bench::RunInterleaved("a 5,000-byte list over the \"++\" adapter as the open-source firmware on TCP", long_write, 11,
                        20);
#ifdef VLTQ_TEST_LIBGPIB
  if (LinuxGpib() != 0) return 1;
#endif
  return Opens();
}
