// A VISA library for the tests: VISA's C interface on GPIB INSTR resources, over the
// emulator's LAN-to-GPIB gateway (our own gateway controller, its core channel's port from
// VLTQ_VXI11_CORE_PORT), so that the visa controller loads and drives it as it would an
// installed VISA. It answers as a VISA does where the controller depends on it: an open
// of an address where nothing listens is VI_ERROR_RSRC_NFOUND, a read ends with
// VI_SUCCESS at END, VI_SUCCESS_TERM_CHAR at the termination character (on by default
// here, as in a library set up to end reads at a line feed) and VI_SUCCESS_MAX_CNT at the
// count, and a time-out is VI_ERROR_TMO. Built without viReadSTB where
// VISA_STAND_IN_WITHOUT_READSTB is defined.
#include <charconv>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/gpib/backend.h"
#include "platform/gpib/gpib.h"
#include "platform/gpib/visa_c.h"

using namespace gpib::visa_c;

namespace {

// One INSTR session: its own gateway link, and its attributes.
struct Session {
  // The resource manager this session was opened under; closing that manager through viClose also
  // closes every session whose rm matches it.
  ViSession rm = 0;
  std::mutex mutex;  // one call at a time
  std::unique_ptr<gpib::Controller> controller;
  std::unique_ptr<gpib::Device> device;
  // These defaults are copied to the device at the start of each write, read, serial poll and
  // clear, so a change made through viSetAttribute takes effect on the next call.
  ViUInt32 timeout_ms = 2000;
  // With term_enabled true, viRead stops at a line feed and returns kViSuccessTermChar until the
  // caller turns the attribute off.
  unsigned char term_char = '\n';
  bool term_enabled = true;
  // Passed to SetEnd before each write.
  bool send_end = true;
};

// A single registry for the whole process, guarded by its own mutex; handles for managers and for
// sessions both come from one counter, so a handle can never name both.
struct Library {
  std::mutex mutex;
  // Starting at 1 means 0 is never handed out, and viClose treats 0 as the null object.
  ViSession next = 1;
  std::set<ViSession> managers;
  std::map<ViSession, std::shared_ptr<Session>> sessions;
};
// A function-local static is built on first use from any exported call, whatever order static
// initialisers run in.
Library& TheLibrary() {
  static Library library;
  return library;
}

// Returns a copy of the shared_ptr taken under the library lock, so the session stays alive for
// the whole call even if viClose removes it from the map meanwhile; a manager handle or an unknown
// handle gives nullptr.
std::shared_ptr<Session> Find(ViSession vi) {
  Library& l = TheLibrary();
  std::lock_guard lock(l.mutex);
  auto it = l.sessions.find(vi);
  return it == l.sessions.end() ? nullptr : it->second;
}

// A failure with the TIMO bit set becomes a VISA time-out, and any other failure becomes an I/O
// error.
ViStatus StatusOf(const gpib::Outcome& o) {
  if (o.ok()) return kViSuccess;
  return (o.status & gpib::TIMO) ? kViErrorTmo : kViErrorIo;
}

// "GPIB<board>::<pad>[::<sad>]::INSTR", numbers in range; false for anything else.
bool ParseName(std::string_view name, int& board, int& pad, int& sad) {
  // Parses leading decimal digits and consumes them; a minus sign parses but is rejected by the
  // out < 0 check, as is any value above most.
  const auto number = [&name](int& out, int most) {
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), out);
    if (ec != std::errc() || out < 0 || out > most) return false;
    name.remove_prefix(size_t(end - name.data()));
    return true;
  };
  const auto take = [&name](std::string_view text) {
    if (name.substr(0, text.size()) != text) return false;
    name.remove_prefix(text.size());
    return true;
  };
  sad = -1;
  // Example: "GPIB0::12::INSTR" gives board 0, pad 12 and sad -1, while "GPIB1::5::3::INSTR" gives
  // board 1, pad 5 and sad 3; any trailing text, as in "GPIB0::12::INSTRX", gives false.
  if (!take("GPIB") || !number(board, 99) || !take("::") || !number(pad, 30) || !take("::")) return false;
  if (take("INSTR")) return name.empty();
  return number(sad, 30) && take("::INSTR") && name.empty();
}

struct StatusText {
  ViStatus status;
  const char* text;
};
// viStatusDesc searches this table in order; any status not listed gets a generic text instead.
constexpr StatusText kStatusTexts[] = {
    {kViSuccess, "Operation completed successfully."},
    {kViSuccessTermChar, "The specified termination character was read."},
    {kViSuccessMaxCnt, "The number of bytes read is equal to the input count."},
    {kViErrorInvObject, "The given session or object reference is invalid."},
    {kViErrorRsrcNfound, "Insufficient location information or the device or resource is not present in the system."},
    {kViErrorInvRsrcName, "Invalid resource reference specified. Parsing error."},
    {kViErrorTmo, "Timeout expired before operation completed."},
    {kViErrorNsupAttr, "The specified attribute is not defined or supported by the referenced session."},
    {kViErrorNsupAttrState, "The specified state of the attribute is not valid or is not supported."},
    {kViErrorIo, "Could not perform operation because of I/O error."},
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ViStatus viOpenDefaultRM(ViSession* rm) {
  // A null output pointer is rejected before the library is touched; every call creates a fresh
  // manager handle.
  if (!rm) return kViErrorSystemError;
  Library& l = TheLibrary();
  std::lock_guard lock(l.mutex);
  *rm = l.next++;
  l.managers.insert(*rm);
  return kViSuccess;
}

__attribute__((visibility("default"))) ViStatus viOpen(ViSession rm, const char* name, ViAccessMode /*mode*/,
                                                       ViUInt32 /*open_timeout*/, ViSession* vi) {
  Library& l = TheLibrary();
  {
    std::lock_guard lock(l.mutex);
    // The manager is checked under the lock, which is then released so the network open below does
    // not block calls on other sessions.
    if (!l.managers.count(rm)) return kViErrorInvObject;
  }
  int board = 0, pad = 0, sad = -1;
  if (!name || !vi || !ParseName(name, board, pad, sad)) return kViErrorInvRsrcName;
  auto session = std::make_shared<Session>();
  session->rm = rm;
  session->controller = gpib::MakeVxi11Controller("127.0.0.1/gpib" + std::to_string(board));
  gpib::Outcome why;
  const std::chrono::milliseconds timeout(session->timeout_ms);
  // The secondary address is sent as 0x60 + sad, so sad 3 gives 0x63, and 0 means there is none;
  // the open uses the default 2000 ms because attributes cannot be set before a session exists.
  session->device = session->controller->Open(pad, sad < 0 ? 0 : 0x60 + sad, true, timeout, why);
  bool present = false;
  // A successful open is not enough: the pad must also answer as a listener. On failure the
  // session, along with its controller and device, is destroyed when it goes out of scope, and no
  // handle is consumed.
  if (!session->device || !session->device->Listener(pad, present).ok() || !present) return kViErrorRsrcNfound;
  std::lock_guard lock(l.mutex);
  *vi = l.next++;
  l.sessions.emplace(*vi, std::move(session));
  return kViSuccess;
}

__attribute__((visibility("default"))) ViStatus viClose(ViObject vi) {
  if (vi == 0) return kViWarnNullObject;
  Library& l = TheLibrary();
  // Because gone is declared before the lock_guard, it is destroyed after the lock is released, so
  // tearing down links does not hold the library lock.
  std::map<ViSession, std::shared_ptr<Session>> gone;  // closed outside the lock
  std::lock_guard lock(l.mutex);
  // A manager handle closes the manager and every session under it; it++ moves past the node
  // before extract takes it out of the map.
  if (l.managers.erase(vi)) {
    for (auto it = l.sessions.begin(); it != l.sessions.end();) {
      if (it->second->rm == vi) {
        gone.insert(l.sessions.extract(it++));
      } else {
        ++it;
      }
    }
    return kViSuccess;
  }
  auto it = l.sessions.find(vi);
  if (it == l.sessions.end()) return kViErrorInvObject;
  gone.insert(l.sessions.extract(it));
  return kViSuccess;
}

__attribute__((visibility("default"))) ViStatus viWrite(ViSession vi, const unsigned char* buf, ViUInt32 count,
                                                        ViUInt32* written) {
  std::shared_ptr<Session> s = Find(vi);
  if (!s) return kViErrorInvObject;
  // Zeroed before any work, so an early failure reports 0 bytes written.
  if (written) *written = 0;
  std::lock_guard lock(s->mutex);
  s->device->SetTimeout(std::chrono::milliseconds(s->timeout_ms));
  if (const gpib::Outcome o = s->device->SetEnd(s->send_end); !o.ok()) return StatusOf(o);
  // The whole buffer goes out as one write, and written is set to count only on success, so a
  // failed write reports 0.
  const gpib::Outcome o = s->device->Write(std::string_view(reinterpret_cast<const char*>(buf), count));
  if (o.ok() && written) *written = count;
  return StatusOf(o);
}

__attribute__((visibility("default"))) ViStatus viRead(ViSession vi, unsigned char* buf, ViUInt32 count,
                                                       ViUInt32* read) {
  std::shared_ptr<Session> s = Find(vi);
  if (!s) return kViErrorInvObject;
  if (read) *read = 0;
  std::lock_guard lock(s->mutex);
  std::optional<uint8_t> eos;
  // When termination is off, eos stays empty, so the device does not stop on any byte.
  if (s->term_enabled) eos = s->term_char;
  s->device->SetEos(eos);
  s->device->SetTimeout(std::chrono::milliseconds(s->timeout_ms));
  ViUInt32 got = 0;
  std::string piece;
  // Each pass asks only for the bytes still missing, and a count of 0 skips the loop and returns
  // kViSuccessMaxCnt.
  while (got < count) {
    bool end = false;
    const gpib::Outcome o = s->device->Read(count - got, piece, end);
    // The min keeps buf from overflowing even if a piece is longer than requested.
    const size_t n = std::min<size_t>(piece.size(), count - got);
    std::memcpy(buf + got, piece.data(), n);
    got += ViUInt32(n);
    // Updated after each piece, so bytes already copied are still reported when a later piece
    // times out.
    if (read) *read = got;
    if (!o.ok()) return StatusOf(o);
    // END is checked before the termination character: with count 10 and a piece "1.5\n", an END
    // flag returns kViSuccess, while without END, buf[3] == '\n' returns kViSuccessTermChar.
    if (end) return kViSuccess;
    if (eos && got > 0 && buf[got - 1] == *eos) return kViSuccessTermChar;
    // A piece with no data, no END and no error would otherwise loop forever.
    if (piece.empty()) return kViErrorIo;
  }
  return kViSuccessMaxCnt;
}

#ifndef VISA_STAND_IN_WITHOUT_READSTB
__attribute__((visibility("default"))) ViStatus viReadSTB(ViSession vi, ViUInt16* status) {
  std::shared_ptr<Session> s = Find(vi);
  if (!s) return kViErrorInvObject;
  std::lock_guard lock(s->mutex);
  s->device->SetTimeout(std::chrono::milliseconds(s->timeout_ms));
  uint8_t stb = 0;
  const gpib::Outcome o = s->device->SerialPoll(stb);
  // The 8-bit status byte is widened into status only on success.
  if (o.ok() && status) *status = stb;
  return StatusOf(o);
}
#endif

__attribute__((visibility("default"))) ViStatus viClear(ViSession vi) {
  std::shared_ptr<Session> s = Find(vi);
  if (!s) return kViErrorInvObject;
  std::lock_guard lock(s->mutex);
  s->device->SetTimeout(std::chrono::milliseconds(s->timeout_ms));
  return StatusOf(s->device->Clear());
}

__attribute__((visibility("default"))) ViStatus viSetAttribute(ViObject vi, ViAttr attribute, ViAttrState value) {
  std::shared_ptr<Session> s = Find(vi);
  if (!s) return kViErrorInvObject;
  std::lock_guard lock(s->mutex);
  switch (attribute) {
    case kViAttrTmoValue:
      // Any value up to kViTmoInfinite is accepted and stored as is.
      if (value > kViTmoInfinite) return kViErrorNsupAttrState;
      s->timeout_ms = ViUInt32(value);
      return kViSuccess;
    case kViAttrTermchar:
      if (value > 0xFF) return kViErrorNsupAttrState;
      s->term_char = static_cast<unsigned char>(value);
      return kViSuccess;
    case kViAttrTermcharEn:
    case kViAttrSendEndEn:
      if (value > kViTrue) return kViErrorNsupAttrState;
      (attribute == kViAttrTermcharEn ? s->term_enabled : s->send_end) = value == kViTrue;
      return kViSuccess;
    default: return kViErrorNsupAttr;
  }
}

__attribute__((visibility("default"))) ViStatus viGetAttribute(ViObject vi, ViAttr attribute, void* value) {
  std::shared_ptr<Session> s = Find(vi);
  if (!s) return kViErrorInvObject;
  // The width of each store follows the attribute's type, so the caller must pass storage of the
  // matching size.
  if (!value) return kViErrorSystemError;
  std::lock_guard lock(s->mutex);
  switch (attribute) {
    case kViAttrTmoValue: *static_cast<ViUInt32*>(value) = s->timeout_ms; return kViSuccess;
    case kViAttrTermchar: *static_cast<unsigned char*>(value) = s->term_char; return kViSuccess;
    case kViAttrTermcharEn: *static_cast<ViBoolean*>(value) = s->term_enabled ? kViTrue : kViFalse; return kViSuccess;
    case kViAttrSendEndEn: *static_cast<ViBoolean*>(value) = s->send_end ? kViTrue : kViFalse; return kViSuccess;
    default: return kViErrorNsupAttr;
  }
}

__attribute__((visibility("default"))) ViStatus viStatusDesc(ViObject /*vi*/, ViStatus status, char* description) {
  if (!description) return kViErrorSystemError;
  for (const StatusText& t : kStatusTexts) {
    if (t.status == status) {
      // snprintf truncates to kViStatusDescSize and always terminates the string.
      std::snprintf(description, kViStatusDescSize, "%s", t.text);
      return kViSuccess;
    }
  }
  // Unknown codes still fill description but return a warning.
  std::snprintf(description, kViStatusDescSize, "Unknown status code.");
  return kViWarnUnknownStatus;
}

}  // extern "C"
