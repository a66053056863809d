// The controller over linux-gpib's user library (libgpib.so.0): the GPIB cards its kernel
// modules drive, each a board of /etc/gpib.conf by its index. The library is loaded when
// a session first needs it, and kept; nothing is built or installed against it.
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/gpib/backend.h"
#include "platform/gpib/gpib.h"

namespace gpib {
namespace {

using std::chrono::milliseconds;

constexpr const char* kDefaultFile = "libgpib.so.0";
constexpr int kIbcSPollTime = 0x18;  // ibconfig's option for the serial poll's own time-out
constexpr int kNoTimeout = 0;        // TNONE
constexpr int kMaxBoard = 15;        // the library's boards are minors 0 to 15
// One read of the library at most; a longer read goes on in further reads.
constexpr size_t kMaxRead = size_t{1} << 20;

// The library's calls, as its header declares them.
struct Calls {
  int (*ibdev)(int board_index, int pad, int sad, int timo, int send_eoi, int eosmode);
  int (*ibonl)(int ud, int onl);
  int (*ibwrt)(int ud, const void* buf, long count);
  int (*ibrd)(int ud, void* buf, long count);
  int (*ibrsp)(int ud, char* spr);
  int (*ibclr)(int ud);
  int (*ibln)(int ud, int pad, int sad, short* found_listener);
  int (*ibtmo)(int ud, int v);
  int (*ibeot)(int ud, int v);
  int (*ibconfig)(int ud, int option, int value);
  int (*ThreadIbsta)();
  int (*ThreadIberr)();
  long (*ThreadIbcntl)();
};

struct Library {
  std::string file;
  Calls calls{};
};

// The file to load: VLTQ_LIBGPIB names another in place of the loader's libgpib.so.0
// (ignored in a process running with privileges it was given).
std::string LibraryFile() {
  const char* value = ::secure_getenv("VLTQ_LIBGPIB");
  return value && *value ? std::string(value) : std::string(kDefaultFile);
}

std::string Named(const std::string& file) { return "The GPIB library " + file + " (linux-gpib)"; }

template <class F>
bool Resolve(void* handle, const char* name, F& call, std::string& missing) {
  call = reinterpret_cast<F>(::dlsym(handle, name));
  if (!call && missing.empty()) missing = name;
  return call != nullptr;
}

// The library with every call the controller makes, loaded once and kept for the
// process's life; null with `why` when it cannot be loaded or lacks a call, to be tried
// again at the next open.
const Library* Load(std::string& why) {
  static std::mutex mutex;
  static std::map<std::string, Library> loaded;
  const std::string file = LibraryFile();
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(file); it != loaded.end()) return &it->second;
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    why = Named(file) + " could not be loaded.";
    return nullptr;
  }
  Calls c{};
  std::string missing;
  Resolve(handle, "ibdev", c.ibdev, missing);
  Resolve(handle, "ibonl", c.ibonl, missing);
  Resolve(handle, "ibwrt", c.ibwrt, missing);
  Resolve(handle, "ibrd", c.ibrd, missing);
  Resolve(handle, "ibrsp", c.ibrsp, missing);
  Resolve(handle, "ibclr", c.ibclr, missing);
  Resolve(handle, "ibln", c.ibln, missing);
  Resolve(handle, "ibtmo", c.ibtmo, missing);
  Resolve(handle, "ibeot", c.ibeot, missing);
  Resolve(handle, "ibconfig", c.ibconfig, missing);
  Resolve(handle, "ThreadIbsta", c.ThreadIbsta, missing);
  Resolve(handle, "ThreadIberr", c.ThreadIberr, missing);
  Resolve(handle, "ThreadIbcntl", c.ThreadIbcntl, missing);
  if (!missing.empty()) {
    ::dlclose(handle);
    why = Named(file) + " has no call " + missing + ".";
    return nullptr;
  }
  return &loaded.emplace(file, Library{file, c}).first->second;
}

const char* ErrorName(int iberr) {
  switch (iberr) {
    case 0: return "a system error (EDVR)";
    case 1: return "not controller-in-charge (ECIC)";
    case 2: return "no listener (ENOL)";
    case 3: return "not addressed (EADR)";
    case 4: return "a bad argument (EARG)";
    case 5: return "not system controller (ESAC)";
    case 6: return "aborted (EABO)";
    case 7: return "no such board (ENEB)";
    case 8: return "a DMA error (EDMA)";
    case 10: return "I/O in progress (EOIP)";
    case 11: return "no capability (ECAP)";
    case 12: return "a file system error (EFSO)";
    case 14: return "a bus error (EBUS)";
    case 15: return "serial poll bytes lost (ESTB)";
    case 16: return "SRQ stuck on (ESRQ)";
    case 20: return "a table overflow (ETAB)";
  }
  return "an unknown error";
}

}  // namespace

// The smallest of the library's codes that is not shorter than `t`: a call can take up
// to that code's time. Beyond 1000 s, none (TNONE).
int LinuxGpibTimeoutCode(milliseconds t) {
  if (t > std::chrono::seconds(1000)) return kNoTimeout;
  const long long micros = std::max<long long>(0, t.count()) * 1000;
  int code = 1;
  while (kTimeoutMicros[code] < micros) ++code;
  return code;
}

namespace {

class LinuxGpibDevice : public Device {
 public:
  LinuxGpibDevice(const Library& library, int ud, bool end, int tmo, milliseconds timeout)
      : lib_(library), c_(library.calls), ud_(ud), end_(end), tmo_(tmo), timeout_(timeout) {}
  ~LinuxGpibDevice() override { c_.ibonl(ud_, 0); }

  // Whole, in one call; what is left unread of the last reply is dropped.
  Outcome Write(std::string_view bytes) override {
    DropUnread();
    if (Outcome o = UseTimeout(); !o.ok()) return o;
    c_.ibwrt(ud_, bytes.data(), long(bytes.size()));
    return Check("ibwrt");
  }

  // The library reads with no end-of-string byte: its END comes for EOI or for a matched
  // byte alike, so only a read that ends at EOI or the count tells whether the message
  // ended. What it read is handed out from here, up to the end-of-string byte when one
  // is set.
  Outcome Read(size_t count, std::string& data, bool& end) override {
    data.clear();
    end = false;
    if (count == 0) return {};
    Outcome outcome;
    if (taken_ == unread_.size()) {
      if (outcome = UseTimeout(); !outcome.ok()) return outcome;
      taken_ = 0;
      unread_.resize(std::min(count, kMaxRead));
      c_.ibrd(ud_, unread_.data(), long(unread_.size()));
      const long got = c_.ThreadIbcntl();
      unread_.resize(size_t(std::clamp<long>(got, 0, long(unread_.size()))));
      unread_end_ = (c_.ThreadIbsta() & END) != 0;
      outcome = Check("ibrd");
      if (!outcome.ok()) {
        // What came before the failure, to the count; nothing of it waits for later.
        data.swap(unread_);
        DropUnread();
        return outcome;
      }
    }
    const std::string_view rest = std::string_view(unread_).substr(taken_);
    size_t n = std::min(count, rest.size());
    if (eos_) {
      const size_t at = rest.find(char(*eos_));
      if (at < n) n = at + 1;
    }
    data.assign(rest.substr(0, n));
    taken_ += n;
    end = taken_ == unread_.size() && unread_end_;
    return outcome;
  }

  // What is left here is dropped; a message the library read only in part is read on to
  // its END and dropped.
  Outcome DropRestOfReply() override {
    const bool rest_in_device = !unread_end_;
    DropUnread();
    return rest_in_device ? Device::DropRestOfReply() : Outcome{};
  }

  Outcome Listener(int pad, bool& present) override {
    short found = 0;
    c_.ibln(ud_, pad, 0, &found);
    const Outcome o = Check("ibln");
    present = o.ok() && found != 0;
    return o;
  }
  Outcome SetEnd(bool end) override {
    if (end == end_) return {};
    c_.ibeot(ud_, end ? 1 : 0);
    const Outcome o = Check("ibeot");
    if (o.ok()) end_ = end;
    return o;
  }
  Outcome SetEos(std::optional<uint8_t> eos) override {
    eos_ = eos;
    return {};
  }
  void SetTimeout(milliseconds timeout) override { timeout_ = timeout; }
  Outcome Clear() override {
    DropUnread();
    if (Outcome o = UseTimeout(); !o.ok()) return o;
    c_.ibclr(ud_);
    return Check("ibclr");
  }
  // The poll's time-out is its own setting, not the I/O time-out.
  Outcome SerialPoll(uint8_t& status) override {
    const int code = LinuxGpibTimeoutCode(timeout_);
    if (code != spoll_tmo_) {
      c_.ibconfig(ud_, kIbcSPollTime, code);
      if (Outcome o = Check("ibconfig"); !o.ok()) return o;
      spoll_tmo_ = code;
    }
    char byte = 0;
    c_.ibrsp(ud_, &byte);
    const Outcome o = Check("ibrsp");
    if (o.ok()) status = uint8_t(byte);
    return o;
  }

 private:
  // How the call just made on this thread went, by its status: ERR with TIMO is a
  // time-out; ERR alone, the library's error in words.
  Outcome Check(const char* call) const {
    const int status = c_.ThreadIbsta();
    if (!(status & ERR)) return {};
    if (status & TIMO) return Outcome::Timeout();
    const int error = c_.ThreadIberr();
    return Outcome::Error(error, Named(lib_.file) + " failed " + call + ": " + ErrorName(error) + ".");
  }
  Outcome UseTimeout() {
    const int code = LinuxGpibTimeoutCode(timeout_);
    if (code == tmo_) return {};
    c_.ibtmo(ud_, code);
    if (Outcome o = Check("ibtmo"); !o.ok()) return o;
    tmo_ = code;
    return {};
  }
  void DropUnread() {
    unread_.clear();
    taken_ = 0;
    unread_end_ = true;
  }

  const Library& lib_;
  const Calls& c_;
  int ud_;
  bool end_;
  int tmo_;             // the library's I/O time-out code as last set
  int spoll_tmo_ = -1;  // the serial poll's, not yet set
  milliseconds timeout_;
  std::optional<uint8_t> eos_;
  std::string unread_;      // the library's last read; from `taken_` on not yet handed out
  size_t taken_ = 0;
  bool unread_end_ = true;  // that read ended at EOI
};

class LinuxGpibController : public Controller {
 public:
  explicit LinuxGpibController(int index) : index_(index) {}

  std::unique_ptr<Device> Open(int pad, int sad, bool end, milliseconds timeout, Outcome& why) override {
    std::string reason;
    const Library* library = Load(reason);
    if (!library) {
      why = Outcome::Error(EDVR, reason);
      return nullptr;
    }
    const Calls& c = library->calls;
    const int tmo = LinuxGpibTimeoutCode(timeout);
    const int ud = c.ibdev(index_, pad, sad, tmo, end ? 1 : 0, 0);
    if (ud < 0) {
      const int error = c.ThreadIberr();
      why = Outcome::Error(error, Named(library->file) + " failed ibdev for board " + std::to_string(index_) + ": " +
                                      ErrorName(error) + ".");
      return nullptr;
    }
    return std::make_unique<LinuxGpibDevice>(*library, ud, end, tmo, timeout);
  }

 private:
  int index_;
};

}  // namespace

bool LinuxGpibAvailable() {
  std::string why;
  return Load(why) != nullptr;
}

std::unique_ptr<Controller> MakeLinuxGpibController(std::string_view index, int board) {
  int value = board;
  if (!index.empty()) {
    auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), value);
    if (ec != std::errc() || end != index.data() + index.size()) return nullptr;
  }
  if (value < 0 || value > kMaxBoard) return nullptr;
  return std::make_unique<LinuxGpibController>(value);
}

}  // namespace gpib
