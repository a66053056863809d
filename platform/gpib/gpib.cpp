// The GPIB calls over the chosen controller, with the per-thread status variables.
#include "platform/gpib/gpib.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/gpib/backend.h"
#include "platform/gpib/fake_bus.h"

namespace gpib {
namespace {

// The status of the last GPIB call made on this thread; ThreadIbsta and the two calls after it
// read them.
thread_local int tIbsta = 0;
thread_local int tIberr = 0;
thread_local long tIbcnt = 0;

// The mutex guards both the map and `next`; handles are numbered from 0 and, since `next` only
// grows, no number is given out twice.
struct Handles {
  std::mutex mutex;
  std::map<int, std::unique_ptr<Device>> devices;
  int next = 0;
};
Handles& TheHandles() {
  static Handles h;
  return h;
}

std::chrono::milliseconds gTimeoutOverride{0};

// CMPL is added to every status, and iberr is overwritten only when the call failed, so a success
// leaves the last error in place.
int Finish(Outcome o, long count) {
  tIbsta = o.status | CMPL;
  tIberr = o.ok() ? tIberr : o.error;
  tIbcnt = count;
  return tIbsta;
}

// The lock is held only for the lookup; the session is used after it is released.
Device* Find(int ud) {
  Handles& h = TheHandles();
  std::lock_guard lock(h.mutex);
  auto it = h.devices.find(ud);
  return it == h.devices.end() ? nullptr : it->second.get();
}

}  // namespace

// A positive override wins over every tmo. A tmo outside 1 to 17 gives a year. Otherwise the
// table's microseconds are turned into milliseconds, with 1 ms as the floor, so an entry below
// 1000 µs becomes 1 ms.
std::chrono::milliseconds TimeoutOf(int tmo) {
  if (gTimeoutOverride.count() > 0) return gTimeoutOverride;
  if (tmo <= 0 || tmo > 17) return std::chrono::hours(24 * 365);
  return std::chrono::milliseconds(std::max<long long>(1, kTimeoutMicros[tmo] / 1000));
}

void SetTimeoutOverride(std::chrono::milliseconds t) { gTimeoutOverride = t; }

int ibdev(int board, int pad, int sad, int tmo, int eot, int /*eos*/) {
  // Only board 0, primary addresses 0 to 30 and no secondary address are taken; eos is ignored.
  if (board != 0 || pad < 0 || pad > 30 || sad != 0) {
    Finish(Outcome::Error(EARG), 0);
    return -1;
  }
  // Each ibdev reads the environment again and makes a controller of its own.
  std::unique_ptr<Controller> controller = ControllerFromEnvironment();
  // Preset to EDVR, so a missing controller fails with EDVR; an Open that fails without setting an
  // error gets EDVR at 717.
  Outcome why = Outcome::Error(EDVR);
  std::unique_ptr<Device> device =
      controller ? controller->Open(pad, 0, eot != 0, TimeoutOf(tmo), why) : nullptr;
  if (!device) {
    Finish(why.ok() ? Outcome::Error(EDVR) : why, 0);
    return -1;
  }
  Handles& h = TheHandles();
  std::lock_guard lock(h.mutex);
  const int ud = h.next++;
  h.devices.emplace(ud, std::move(device));
  // A successful ibdev leaves iberr as it was.
  tIbsta = CMPL;
  tIbcnt = 0;
  return ud;
}

int ibonl(int ud, int v) {
  Handles& h = TheHandles();
  std::unique_ptr<Device> gone;
  {
    std::lock_guard lock(h.mutex);
    auto it = h.devices.find(ud);
    if (it == h.devices.end()) return Finish(Outcome::Error(EDVR), 0);
    // Any nonzero v only checks that the handle exists.
    if (v == 0) {
      gone = std::move(it->second);
      h.devices.erase(it);
    }
  }
  return Finish({}, 0);  // `gone` closes the session outside the lock
}

int ibln(int ud, int pad, int /*sad*/, short* listen) {
  Device* d = Find(ud);
  // A known handle with a null `listen` is EARG; an unknown handle is EDVR.
  if (!d || !listen) return Finish(Outcome::Error(d ? EARG : EDVR), 0);
  bool present = false;
  const Outcome o = d->Listener(pad, present);
  *listen = o.ok() && present ? 1 : 0;
  return Finish(o, 0);
}

int ibeot(int ud, int v) {
  Device* d = Find(ud);
  if (!d) return Finish(Outcome::Error(EDVR), 0);
  return Finish(d->SetEnd(v != 0), 0);
}

int ibwrt(int ud, const void* buf, long cnt) {
  Device* d = Find(ud);
  // A negative count, or a null buffer with a positive count, is EARG; ibcnt is the full count
  // only when the write succeeded.
  if (!d || cnt < 0 || (!buf && cnt > 0)) return Finish(Outcome::Error(d ? EARG : EDVR), 0);
  const Outcome o = d->Write(std::string_view(static_cast<const char*>(buf), size_t(cnt)));
  return Finish(o, o.ok() ? cnt : 0);
}

int ibrd(int ud, void* buf, long cnt) {
  Device* d = Find(ud);
  if (!d || cnt < 0 || (!buf && cnt > 0)) return Finish(Outcome::Error(d ? EARG : EDVR), 0);
  std::string data;
  bool end = false;
  const Outcome o = d->Read(size_t(cnt), data, end);
  // At most `cnt` bytes are copied, even if the device returned more.
  const size_t n = std::min(data.size(), size_t(cnt));
  std::copy_n(data.data(), n, static_cast<char*>(buf));
  Finish(o, long(n));
  // END is added after Finish, on top of whatever status the read had.
  if (end) tIbsta |= END;
  return tIbsta;
}

int ibrsp(int ud, char* spr) {
  Device* d = Find(ud);
  if (!d || !spr) return Finish(Outcome::Error(d ? EARG : EDVR), 0);
  uint8_t status = 0;
  const Outcome o = d->SerialPoll(status);
  // The caller's byte is written only when the poll succeeded.
  if (o.ok()) *spr = char(status);
  return Finish(o, 0);
}

int ThreadIbsta() { return tIbsta; }
int ThreadIberr() { return tIberr; }
long ThreadIbcnt() { return tIbcnt; }

std::unique_ptr<Controller> ControllerFromEnvironment() {
  const char* env = std::getenv("WAVORIN_GPIB");
  // With WAVORIN_GPIB unset or empty, linux-gpib's board 0 is used where its library loads;
  // otherwise there is no controller.
  if (!env || !*env) return LinuxGpibAvailable() ? ControllerFromSetting("linux-gpib") : nullptr;
  const std::string_view value(env);
  if (value == "fake") return MakeFakeController();
  // "fake-adapter" gives no controller until a test has set the bus's adapter connect function.
  if (value == "fake-adapter") return TheFakeBus().adapter ? MakeStreamAdapterController(TheFakeBus().adapter) : nullptr;
  return ControllerFromSetting(value);
}

Outcome Device::DropRestOfReply() {
  constexpr size_t kPiece = size_t{64} << 10;
  std::string sink;
  for (;;) {
    bool end = false;
    // A failed read ends the drop with that read's outcome; reads go on in 64 KiB pieces until one
    // comes with END.
    if (Outcome o = Read(kPiece, sink, end); !o.ok()) return o;
    if (end) return {};
    // A piece without END and without bytes would never end the loop.
    if (sink.empty()) return Outcome::Error(EDVR);
  }
}

std::unique_ptr<Controller> ControllerFromSetting(std::string_view value, int board) {
  // The prefixes are tried in order. "fake" and "fake-adapter" are handled only by
  // ControllerFromEnvironment, so here they give null like any other unknown value.
  if (value.substr(0, 6) == "vxi11:") return MakeVxi11Controller(value.substr(6));
  if (value.substr(0, 8) == "adapter:") return MakeAdapterController(value.substr(8));
  if (value.substr(0, 12) == "adapter-tcp:") return MakeAdapterTcpController(value.substr(12));
  if (value == "visa") return MakeVisaLibraryController({}, board);
  if (value.substr(0, 5) == "visa:") return MakeVisaLibraryController(value.substr(5), board);
  if (value == "linux-gpib") return MakeLinuxGpibController("", board);
  if (value.substr(0, 11) == "linux-gpib:") return MakeLinuxGpibController(value.substr(11), board);
  return nullptr;
}

}  // namespace gpib
