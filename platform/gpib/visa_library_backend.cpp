// The controller over an installed VISA library (for a card its maker's own driver
// serves): each device session is one VISA session on "GPIB<board>::<pad>[::<sad>]::INSTR",
// through VISA's C interface loaded at run time.
#include <dlfcn.h>
#include <sys/auxv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gpib/backend.h"
#include "platform/gpib/gpib.h"
#include "platform/gpib/visa_c.h"

namespace gpib {
namespace {

using namespace visa_c;

// What an installed VISA puts in the loader's path, whichever maker's it is.
constexpr char kSystemLibrary[] = "libvisa.so.0";
// The most one library read asks for: a larger count is read in reads of this size.
constexpr size_t kLargestRead = size_t{1} << 20;

// One loaded library: its calls and the default resource manager its sessions open from.
struct VisaLibrary {
  std::string name;
  ViOpenDefaultRMFn* open_default_rm = nullptr;
  ViOpenFn* open = nullptr;
  ViCloseFn* close = nullptr;
  ViWriteFn* write = nullptr;
  ViReadFn* read = nullptr;
  ViReadSTBFn* read_stb = nullptr;
  ViClearFn* clear = nullptr;
  ViSetAttributeFn* set_attribute = nullptr;
  ViGetAttributeFn* get_attribute = nullptr;
  ViStatusDescFn* status_desc = nullptr;
  ViSession rm = 0;
};

// The calls by name, each with the member it fills.
template <class Fn>
struct Call {
  const char* name;
  Fn* VisaLibrary::*slot;
};
template <class Fn>
Call(const char*, Fn* VisaLibrary::*) -> Call<Fn>;

template <class Fn>
bool Resolve(void* handle, VisaLibrary& library, const Call<Fn>& call, std::string& missing) {
  void* symbol = ::dlsym(handle, call.name);
  if (!symbol) {
    if (missing.empty()) missing = call.name;
    return false;
  }
  library.*call.slot = reinterpret_cast<Fn*>(symbol);
  return true;
}

bool ResolveAll(void* handle, VisaLibrary& library, std::string& missing) {
  bool all = true;
  const auto each = [&](const auto&... calls) { ((all = Resolve(handle, library, calls, missing) && all), ...); };
  each(Call{"viOpenDefaultRM", &VisaLibrary::open_default_rm}, Call{"viOpen", &VisaLibrary::open},
       Call{"viClose", &VisaLibrary::close}, Call{"viWrite", &VisaLibrary::write},
       Call{"viRead", &VisaLibrary::read}, Call{"viReadSTB", &VisaLibrary::read_stb},
       Call{"viClear", &VisaLibrary::clear}, Call{"viSetAttribute", &VisaLibrary::set_attribute},
       Call{"viGetAttribute", &VisaLibrary::get_attribute}, Call{"viStatusDesc", &VisaLibrary::status_desc});
  return all;
}

// "<call> ... failed with status 0xBFFF0015: <the library's text for it>".
std::string StatusText(const VisaLibrary& library, ViObject vi, ViStatus status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", unsigned(status));
  std::string text = std::string("status ") + code;
  char description[kViStatusDescSize + 1] = {};
  if (library.status_desc(vi, status, description) >= 0 && description[0]) {
    description[kViStatusDescSize] = '\0';
    text += ": ";
    text += description;
  }
  return text;
}

// The library `name` loaded, with its resource manager open; null with the reason why
// not. A library stays loaded for the life of the process (its sessions may be anywhere,
// and a VISA may not survive being unloaded); one that failed is tried again next time.
std::shared_ptr<const VisaLibrary> Load(const std::string& name, std::string& why) {
  const std::string which = "The VISA library " + name;
  // A program running with raised privileges loads only the system's VISA, as the loader
  // ignores its own search variables there.
  if (::getauxval(AT_SECURE) && name != kSystemLibrary) {
    why = which + " could not be loaded: a program with raised privileges loads only " + kSystemLibrary;
    return nullptr;
  }
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const VisaLibrary>> loaded;
  std::lock_guard lock(mutex);
  if (auto it = loaded.find(name); it != loaded.end()) return it->second;
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    why = which + " could not be loaded: " + (error ? error : "no reason given");
    return nullptr;
  }
  auto library = std::make_shared<VisaLibrary>();
  library->name = name;
  std::string missing;
  if (!ResolveAll(handle, *library, missing)) {
    // Nothing of it has run: it can go again.
    ::dlclose(handle);
    why = which + " lacks the call " + missing;
    return nullptr;
  }
  if (const ViStatus status = library->open_default_rm(&library->rm); status < 0) {
    why = which + " could not open its resource manager: viOpenDefaultRM failed with " +
          StatusText(*library, 0, status);
    return nullptr;
  }
  loaded.emplace(name, library);
  return library;
}

ViUInt32 Milliseconds(std::chrono::milliseconds t) {
  return t.count() < 0 || t.count() >= int64_t(kViTmoInfinite) ? kViTmoInfinite : ViUInt32(t.count());
}

class VisaDevice : public Device {
 public:
  VisaDevice(std::shared_ptr<const VisaLibrary> library, ViSession vi, std::string resource,
             std::chrono::milliseconds timeout)
      : lib_(std::move(library)), vi_(vi), resource_(std::move(resource)), timeout_(timeout) {}
  ~VisaDevice() override { lib_->close(vi_); }

  // Sets up what the other calls rely on: reads that end at END or their count only, END
  // as asked, and the timeout.
  Outcome Configure(bool end) {
    if (const ViStatus s = lib_->set_attribute(vi_, kViAttrTermcharEn, kViFalse); s < 0) {
      return Failed("viSetAttribute (the termination character off)", s);
    }
    ViBoolean term = kViTrue;
    if (const ViStatus s = lib_->get_attribute(vi_, kViAttrTermcharEn, &term); s < 0) {
      return Failed("viGetAttribute (the termination character)", s);
    }
    if (term != kViFalse) {
      return Outcome::Error(EDVR, "The VISA library " + lib_->name + " keeps the termination character on for " +
                                      resource_ + ": its reads would not end at END");
    }
    if (Outcome o = SetEnd(end); !o.ok()) return o;
    return UseTimeout();
  }

  // A reply's bytes still held from the library belong to an earlier command: they go.
  Outcome Write(std::string_view bytes) override {
    Discard();
    if (bytes.size() > std::numeric_limits<ViUInt32>::max()) {
      return Outcome::Error(EARG, "a write of " + std::to_string(bytes.size()) + " bytes is more than one viWrite takes");
    }
    if (Outcome o = UseTimeout(); !o.ok()) return o;
    ViUInt32 written = 0;
    const ViStatus s =
        lib_->write(vi_, reinterpret_cast<const unsigned char*>(bytes.data()), ViUInt32(bytes.size()), &written);
    if (s < 0) return Failed("viWrite", s);
    if (written != bytes.size()) {
      return Outcome::Error(EDVR, "viWrite on " + resource_ + " in the VISA library " + lib_->name + " took " +
                                      std::to_string(written) + " of " + std::to_string(bytes.size()) + " bytes");
    }
    return {};
  }

  // The library reads with its termination character off, to END or the count: each read
  // knows whether END came, and ours hands out what the caller asks for, up to the
  // end-of-string byte where one is set, keeping the rest for the next read.
  Outcome Read(size_t count, std::string& data, bool& end) override {
    data.clear();
    end = false;
    if (count == 0) return {};
    if (taken_ == held_) {
      if (Outcome o = Fill(count); !o.ok()) {
        // What arrived before the failure is the caller's.
        data.assign(buffer_.get(), held_);
        Discard();
        return o;
      }
    }
    size_t n = std::min(count, held_ - taken_);
    const char* from = buffer_.get() + taken_;
    if (eos_) {
      if (const void* at = std::memchr(from, *eos_, n)) n = size_t(static_cast<const char*>(at) - from) + 1;
    }
    data.assign(from, n);
    taken_ += n;
    end = held_end_ && taken_ == held_;
    return {};
  }

  // Present when it answers a serial poll; a device that does not, or a bus without
  // listeners, is absent rather than a failure.
  Outcome Listener(int /*pad*/, bool& present) override {
    uint8_t status = 0;
    const Outcome o = SerialPoll(status);
    present = o.ok();
    if (o.ok() || (o.status & TIMO) || last_status_ == kViErrorNlisteners) return {};
    return o;
  }
  Outcome SetEnd(bool end) override {
    if (const ViStatus s = lib_->set_attribute(vi_, kViAttrSendEndEn, end ? kViTrue : kViFalse); s < 0) {
      return Failed("viSetAttribute (END on writes)", s);
    }
    return {};
  }
  Outcome SetEos(std::optional<uint8_t> eos) override {
    eos_ = eos;
    return {};
  }
  // Told to the library before the next call that waits.
  void SetTimeout(std::chrono::milliseconds timeout) override { timeout_ = timeout; }
  Outcome Clear() override {
    Discard();
    if (Outcome o = UseTimeout(); !o.ok()) return o;
    if (const ViStatus s = lib_->clear(vi_); s < 0) return Failed("viClear", s);
    return {};
  }
  Outcome SerialPoll(uint8_t& status) override {
    if (Outcome o = UseTimeout(); !o.ok()) return o;
    ViUInt16 stb = 0;
    if (const ViStatus s = lib_->read_stb(vi_, &stb); s < 0) return Failed("viReadSTB", s);
    status = uint8_t(stb);
    return {};
  }

 private:
  // One library read of up to `count` bytes (at most kLargestRead) into the buffer.
  Outcome Fill(size_t count) {
    Discard();
    if (Outcome o = UseTimeout(); !o.ok()) return o;
    const size_t want = std::min(count, kLargestRead);
    if (want > capacity_) {
      buffer_ = std::make_unique_for_overwrite<char[]>(want);
      capacity_ = want;
    }
    ViUInt32 got = 0;
    const ViStatus s = lib_->read(vi_, reinterpret_cast<unsigned char*>(buffer_.get()), ViUInt32(want), &got);
    held_ = std::min<size_t>(got, want);
    // With the termination character off only END ends a read short of its count; a
    // library's VI_SUCCESS_MAX_CNT says the count ended it.
    held_end_ = s == kViSuccess;
    if (s < 0) return Failed("viRead", s);
    return {};
  }
  void Discard() {
    held_ = taken_ = 0;
    held_end_ = false;
  }
  Outcome UseTimeout() {
    const ViUInt32 ms = Milliseconds(timeout_);
    if (applied_ && *applied_ == ms) return {};
    if (const ViStatus s = lib_->set_attribute(vi_, kViAttrTmoValue, ms); s < 0) {
      applied_.reset();
      return Failed("viSetAttribute (the timeout)", s);
    }
    applied_ = ms;
    return {};
  }
  // The library's time-out is the session's; any other failure is the controller's.
  Outcome Failed(const std::string& call, ViStatus status) {
    last_status_ = status;
    std::string reason = call + " on " + resource_ + " in the VISA library " + lib_->name + " failed with " +
                         StatusText(*lib_, vi_, status);
    if (status == kViErrorTmo) return Outcome::Timeout(std::move(reason));
    return Outcome::Error(EDVR, std::move(reason));
  }

  std::shared_ptr<const VisaLibrary> lib_;
  ViSession vi_;
  std::string resource_;  // "GPIB0::5::INSTR", for reasons
  std::chrono::milliseconds timeout_;
  std::optional<ViUInt32> applied_;  // the timeout the library has
  std::optional<uint8_t> eos_;
  ViStatus last_status_ = kViSuccess;  // of the last failed call
  // The library's last read: `held_` bytes of it, `taken_` of them handed out, and
  // whether END came with its last byte.
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t held_ = 0;
  size_t taken_ = 0;
  bool held_end_ = false;
};

// A device the library said at its open is not there (VI_ERROR_RSRC_NFOUND): no listener,
// and every call fails with the library's words. Over a gateway or an adapter the same
// device opens and is found missing by its serial poll; so here.
class AbsentDevice : public Device {
 public:
  explicit AbsentDevice(std::string reason) : reason_(std::move(reason)) {}
  Outcome Write(std::string_view) override { return Absent(); }
  Outcome Read(size_t, std::string& data, bool& end) override {
    data.clear();
    end = false;
    return Absent();
  }
  Outcome Listener(int, bool& present) override {
    present = false;
    return {};
  }
  Outcome SetEnd(bool) override { return {}; }
  Outcome SetEos(std::optional<uint8_t>) override { return {}; }
  void SetTimeout(std::chrono::milliseconds) override {}
  Outcome Clear() override { return Absent(); }
  Outcome SerialPoll(uint8_t&) override { return Absent(); }

 private:
  Outcome Absent() const { return Outcome::Error(ENOL, reason_); }
  std::string reason_;
};

class VisaLibraryController : public Controller {
 public:
  VisaLibraryController(std::string library, int board) : library_(std::move(library)), board_(board) {}

  std::unique_ptr<Device> Open(int pad, int sad, bool end, std::chrono::milliseconds timeout,
                               Outcome& why) override {
    std::string reason;
    const std::shared_ptr<const VisaLibrary> lib = Load(LibraryName(), reason);
    if (!lib) {
      why = Outcome::Error(EDVR, std::move(reason));
      return nullptr;
    }
    // The bus numbers secondary addresses from 96, VISA from 0.
    std::string resource = "GPIB" + std::to_string(board_) + "::" + std::to_string(pad);
    if (sad != 0) resource += "::" + std::to_string(sad - 0x60);
    resource += "::INSTR";
    ViSession vi = 0;
    if (const ViStatus s = lib->open(lib->rm, resource.c_str(), kViNoLock, Milliseconds(timeout), &vi); s < 0) {
      std::string text = "viOpen of " + resource + " in the VISA library " + lib->name + " failed with " +
                         StatusText(*lib, lib->rm, s);
      if (s == kViErrorRsrcNfound) return std::make_unique<AbsentDevice>(std::move(text));
      why = Outcome::Error(EDVR, std::move(text));
      return nullptr;
    }
    auto device = std::make_unique<VisaDevice>(lib, vi, resource, timeout);
    if (Outcome o = device->Configure(end); !o.ok()) {
      why = std::move(o);
      return nullptr;
    }
    return device;
  }

 private:
  // The library the setting names, else VLTQ_VISA_LIBRARY's, else the system's.
  std::string LibraryName() const {
    if (!library_.empty()) return library_;
    const char* named = std::getenv("VLTQ_VISA_LIBRARY");
    return named && *named ? named : kSystemLibrary;
  }

  std::string library_;
  int board_;
};

}  // namespace

std::unique_ptr<Controller> MakeVisaLibraryController(std::string_view library, int board) {
  return std::make_unique<VisaLibraryController>(std::string(library), board);
}

}  // namespace gpib
