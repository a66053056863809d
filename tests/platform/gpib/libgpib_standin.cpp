// A stand-in for linux-gpib's user library (libgpib.so.0), its device calls as its header
// declares them, with the emulator's LAN-to-GPIB gateway on loopback behind them (host
// 127.0.0.1, core channel port VLTQ_VXI11_CORE_PORT): board INDEX is the gateway's
// "gpibINDEX", and ibdev fails for a board the gateway does not have. Where it matters it
// behaves as linux-gpib: END in ibsta for EOI or for the end-of-string byte of an eosmode
// with REOS alike; ERR with TIMO (iberr EABO) for a time-out; ENOL for a write or a clear
// nobody listens to; a serial poll bounded by its own time (IbcSPollTime, one second at
// first), not the I/O time-out, and answered by nothing where no device is; status per
// thread. Built without ibrsp (VLTQ_STANDIN_WITHOUT_IBRSP), it is a library that lacks a
// call.
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/gpib/backend.h"
#include "platform/gpib/gpib.h"

namespace {

using std::chrono::milliseconds;

constexpr int kErr = 0x8000, kTimo = 0x4000, kEnd = 0x2000, kCmpl = 0x100;
constexpr int kEdvr = 0, kEnol = 2, kEarg = 4, kEabo = 6, kEneb = 7;
constexpr int kReos = 0x400;
constexpr int kIbcTMO = 0x3, kIbcEOT = 0x4, kIbcSPollTime = 0x18;
constexpr int kT1s = 11;

thread_local int tIbsta = 0;
thread_local int tIberr = 0;
thread_local long tIbcnt = 0;

milliseconds TimeOf(int code) {
  if (code == 0) return milliseconds(0x7FFFFFFF);
  return milliseconds(std::max<long long>(1, gpib::kTimeoutMicros[code] / 1000));
}

struct Dev {
  std::mutex mutex;  // one call at a time on a handle
  std::unique_ptr<gpib::Device> device;
  int board = 0;
  int pad = 0;
  int tmo = 0;
  int spoll_tmo = kT1s;
  bool eot = true;
  int eosmode = 0;
};

std::mutex gMutex;
std::map<int, std::shared_ptr<Dev>> gDevs;
int gNext = 0;

int Done(int status, int error, long count) {
  tIbsta = status | kCmpl;
  if (status & kErr) tIberr = error;
  tIbcnt = count;
  return tIbsta;
}

std::shared_ptr<Dev> Find(int ud) {
  std::lock_guard lock(gMutex);
  auto it = gDevs.find(ud);
  return it == gDevs.end() ? nullptr : it->second;
}

std::unique_ptr<gpib::Controller> Gateway(int board) {
  return gpib::MakeVxi11Controller("127.0.0.1/gpib" + std::to_string(board));
}

// The gateway's answer where no device is at the address is an error of the link, at once.
bool NoDevice(const gpib::Outcome& o) { return !o.ok() && !(o.status & kTimo); }

}  // namespace

#define STANDIN_CALL extern "C" __attribute__((visibility("default")))


STANDIN_CALL int ThreadIbsta() { return tIbsta; }
STANDIN_CALL int ThreadIberr() { return tIberr; }
STANDIN_CALL int ThreadIbcnt() { return int(tIbcnt); }
STANDIN_CALL long ThreadIbcntl() { return tIbcnt; }

STANDIN_CALL int ibdev(int board, int pad, int sad, int tmo, int send_eoi, int eosmode) {
  if (board < 0 || pad < 0 || pad > 30 || (sad != 0 && (sad < 0x60 || sad > 0x7E)) || tmo < 0 || tmo > 17) {
    Done(kErr, kEarg, 0);
    return -1;
  }
  auto dev = std::make_shared<Dev>();
  gpib::Outcome why;
  dev->device = Gateway(board)->Open(pad, sad, send_eoi != 0, TimeOf(tmo), why);
  if (!dev->device) {
    Done(kErr, kEneb, 0);
    return -1;
  }
  dev->board = board;
  dev->pad = pad;
  dev->tmo = tmo;
  dev->eot = send_eoi != 0;
  dev->eosmode = eosmode;
  std::lock_guard lock(gMutex);
  const int ud = gNext++;
  gDevs.emplace(ud, std::move(dev));
  Done(0, 0, 0);
  return ud;
}

STANDIN_CALL int ibonl(int ud, int onl) {
  std::shared_ptr<Dev> gone;
  {
    std::lock_guard lock(gMutex);
    auto it = gDevs.find(ud);
    if (it == gDevs.end()) return Done(kErr, kEdvr, 0);
    if (onl == 0) {
      gone = std::move(it->second);
      gDevs.erase(it);
    }
  }
  return Done(0, 0, 0);
}

STANDIN_CALL int ibtmo(int ud, int v) {
  std::shared_ptr<Dev> d = Find(ud);
  if (!d || v < 0 || v > 17) return Done(kErr, d ? kEarg : kEdvr, 0);
  std::lock_guard lock(d->mutex);
  d->tmo = v;
  return Done(0, 0, 0);
}

STANDIN_CALL int ibeot(int ud, int v) {
  std::shared_ptr<Dev> d = Find(ud);
  if (!d) return Done(kErr, kEdvr, 0);
  std::lock_guard lock(d->mutex);
  d->eot = v != 0;
  return Done(0, 0, 0);
}

STANDIN_CALL int ibconfig(int ud, int option, int value) {
  std::shared_ptr<Dev> d = Find(ud);
  if (!d) return Done(kErr, kEdvr, 0);
  std::lock_guard lock(d->mutex);
  switch (option) {
    case kIbcTMO:
    case kIbcSPollTime:
      if (value < 0 || value > 17) return Done(kErr, kEarg, 0);
      (option == kIbcTMO ? d->tmo : d->spoll_tmo) = value;
      return Done(0, 0, 0);
    case kIbcEOT: d->eot = value != 0; return Done(0, 0, 0);
  }
  return Done(kErr, kEarg, 0);  // nothing else is asked of it here
}

STANDIN_CALL int ibwrt(int ud, const void* buf, long count) {
  std::shared_ptr<Dev> d = Find(ud);
  if (!d || count < 0 || (!buf && count > 0)) return Done(kErr, d ? kEarg : kEdvr, 0);
  std::lock_guard lock(d->mutex);
  d->device->SetTimeout(TimeOf(d->tmo));
  d->device->SetEnd(d->eot);
  const gpib::Outcome o = d->device->Write(std::string_view(static_cast<const char*>(buf), size_t(count)));
  if (o.ok()) return Done(0, 0, count);
  return NoDevice(o) ? Done(kErr, kEnol, 0) : Done(kErr | kTimo, kEabo, 0);
}

STANDIN_CALL int ibrd(int ud, void* buf, long count) {
  std::shared_ptr<Dev> d = Find(ud);
  if (!d || count < 0 || (!buf && count > 0)) return Done(kErr, d ? kEarg : kEdvr, 0);
  std::lock_guard lock(d->mutex);
  std::optional<uint8_t> eos;
  if (d->eosmode & kReos) eos = uint8_t(d->eosmode & 0xFF);
  d->device->SetEos(eos);
  d->device->SetTimeout(TimeOf(d->tmo));
  std::string data, piece;
  bool end = false;
  gpib::Outcome o;
  while (data.size() < size_t(count)) {
    o = d->device->Read(size_t(count) - data.size(), piece, end);
    data += piece;
    if (!o.ok() || end || piece.empty()) break;
    // END for the end-of-string byte as for EOI.
    if (eos && uint8_t(data.back()) == *eos) {
      end = true;
      break;
    }
  }
  std::copy(data.begin(), data.end(), static_cast<char*>(buf));
  if (!o.ok()) return Done(kErr | kTimo, kEabo, long(data.size()));  // no talker, or none in time
  return Done(end ? kEnd : 0, 0, long(data.size()));
}

STANDIN_CALL int ibclr(int ud) {
  std::shared_ptr<Dev> d = Find(ud);
  if (!d) return Done(kErr, kEdvr, 0);
  std::lock_guard lock(d->mutex);
  d->device->SetTimeout(TimeOf(d->tmo));
  const gpib::Outcome o = d->device->Clear();
  if (o.ok()) return Done(0, 0, 0);
  return NoDevice(o) ? Done(kErr, kEnol, 0) : Done(kErr | kTimo, kEabo, 0);
}

#ifndef VLTQ_STANDIN_WITHOUT_IBRSP
STANDIN_CALL int ibrsp(int ud, char* spr) {
  std::shared_ptr<Dev> d = Find(ud);
  if (!d || !spr) return Done(kErr, d ? kEarg : kEdvr, 0);
  std::lock_guard lock(d->mutex);
  d->device->SetTimeout(TimeOf(d->spoll_tmo));
  uint8_t status = 0;
  const gpib::Outcome o = d->device->SerialPoll(status);
  if (o.ok()) {
    *spr = char(status);
    return Done(0, 0, 0);
  }
  // Nothing answers the poll where no device is: it waits out the poll's own time.
  if (NoDevice(o)) std::this_thread::sleep_for(TimeOf(d->spoll_tmo));
  return Done(kErr | kTimo, kEabo, 0);
}
#endif

STANDIN_CALL int ibln(int ud, int pad, int sad, short* found) {
  std::shared_ptr<Dev> d = Find(ud);
  if (!d || !found || pad < 0 || pad > 30) return Done(kErr, d ? kEarg : kEdvr, 0);
  std::lock_guard lock(d->mutex);
  bool present = false;
  gpib::Outcome o;
  if (pad == d->pad && sad == 0) {
    o = d->device->Listener(pad, present);
  } else {
    gpib::Outcome why;
    std::unique_ptr<gpib::Device> other = Gateway(d->board)->Open(pad, sad, true, TimeOf(d->tmo), why);
    if (other) o = other->Listener(pad, present);
  }
  *found = o.ok() && present ? 1 : 0;
  return Done(0, 0, 0);
}

