// The class table, registry activation of in-process servers, the list of libraries
// loaded for them, and per-thread initialization.
//
// Activation does not require CoInitializeEx on the calling thread: tests, tools and
// the platform's own components create objects directly, and this run time has no
// apartments to set up, so refusing with CO_E_NOTINITIALIZED would only get in the way.
#include "platform/com/activation.h"

#include <dlfcn.h>

#include <list>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guid.h"
#include "platform/com/registry.h"
#include "platform/text/encoding.h"

namespace {

// Process-wide state that is never destroyed: objects and libraries may still be in
// use while static destructors run at exit, and unloading a library or releasing an
// object then could run code that is already gone.
template <class T>
class Immortal {
 public:
  Immortal() { new (&storage_) T(); }
  ~Immortal() {}
  T& get() { return storage_; }

 private:
  union {
    T storage_;
  };
};

// ---- class table -----------------------------------------------------------------

struct ClassTable {
  std::mutex mutex;
  std::map<CLSID, com::ComPtr<IUnknown>> classes;
};

ClassTable& Classes() {
  static Immortal<ClassTable> table;
  return table.get();
}

com::ComPtr<IUnknown> FindClass(REFCLSID clsid) {
  ClassTable& t = Classes();
  std::lock_guard lock(t.mutex);
  auto it = t.classes.find(clsid);
  return it == t.classes.end() ? nullptr : it->second;
}

// ---- libraries loaded for registry activation ------------------------------------

class LibraryHandle {
 public:
  explicit LibraryHandle(void* h) : h_(h) {}
  LibraryHandle(LibraryHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  ~LibraryHandle() {
    if (h_) ::dlclose(h_);
  }
  void* get() const { return h_; }

 private:
  void* h_;
};

struct LoadedLibrary {
  LibraryHandle handle;
  DllGetClassObjectFn getClassObject;
  DllCanUnloadNowFn canUnloadNow;  // may be missing: such a library stays loaded
  int calls = 0;                   // DllGetClassObject calls in progress; blocks unloading
};

struct Libraries {
  std::mutex mutex;
  std::list<LoadedLibrary> loaded;  // stable addresses while a call is in progress
};

Libraries& TheLibraries() {
  static Immortal<Libraries> libraries;
  return libraries.get();
}

// Loads (or finds) the library and marks a call in progress on it.
HRESULT PinLibrary(const std::string& path, LoadedLibrary*& pinned) {
  // Only a full path: a relative one would be resolved against whatever the current
  // directory happens to be, letting any file there be loaded into the process.
  // Each refusal leaves the thread an error object naming the library and the cause:
  // the code alone cannot tell a missing file from one that does not load.
  if (path.empty() || path.front() != '/') {
    return com::SetThreadError(CO_E_DLLNOTFOUND, "The library \"" + path + "\" registered for the class is not "
                                                 "named by an absolute path");
  }
  LibraryHandle handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle.get()) {
    const char* why = ::dlerror();
    return com::SetThreadError(CO_E_DLLNOTFOUND, "The library \"" + path + "\" registered for the class did not "
                                                 "load: " + std::string(why ? why : "unknown reason"));
  }
  Libraries& libs = TheLibraries();
  std::lock_guard lock(libs.mutex);
  for (LoadedLibrary& lib : libs.loaded) {
    if (lib.handle.get() == handle.get()) {  // already ours; `handle` drops the extra count
      ++lib.calls;
      pinned = &lib;
      return S_OK;
    }
  }
  auto get = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle.get(), "DllGetClassObject"));
  if (!get) {
    return com::SetThreadError(CO_E_ERRORINDLL, "The library \"" + path + "\" registered for the class has no "
                                                "DllGetClassObject");
  }
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle.get(), "DllCanUnloadNow"));
  libs.loaded.push_back(LoadedLibrary{std::move(handle), get, canUnload, 1});
  pinned = &libs.loaded.back();
  return S_OK;
}

// Ends a call in progress on a pinned library (scope object).
class LibraryCall {
 public:
  explicit LibraryCall(LoadedLibrary* lib) : lib_(lib) {}
  LibraryCall(const LibraryCall&) = delete;
  LibraryCall& operator=(const LibraryCall&) = delete;
  ~LibraryCall() {
    std::lock_guard lock(TheLibraries().mutex);
    --lib_->calls;
  }

 private:
  LoadedLibrary* lib_;
};

std::string ClassKey(REFCLSID clsid) {
  return com::registry::Join(com::registry::Join(com::registry::kClassesRoot, "CLSID"), com::FormatGuid(clsid));
}

HRESULT GetRegisteredClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  std::string path;
  HRESULT hr = com::registry::GetValue(com::registry::Join(ClassKey(clsid), "InprocServer32"), "", path);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return REGDB_E_CLASSNOTREG;
  if (FAILED(hr)) return hr;
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  LoadedLibrary* lib = nullptr;
  hr = PinLibrary(path, lib);
  if (FAILED(hr)) return hr;
  // Called without the library lock held: a server may activate other classes from here.
  LibraryCall call(lib);
  return lib->getClassObject(clsid, riid, ppv);
}

// ---- per-thread initialization ---------------------------------------------------

struct ThreadInit {
  DWORD model = 0;
  ULONG count = 0;
};
thread_local ThreadInit t_init;

DWORD ModelOf(DWORD flags) { return flags & COINIT_APARTMENTTHREADED; }

}  // namespace

HRESULT CoInitializeEx(void* /*reserved*/, DWORD model) {
  DWORD wanted = ModelOf(model);
  if (t_init.count == 0) {
    t_init = {wanted, 1};
    return S_OK;
  }
  if (t_init.model != wanted) return RPC_E_CHANGED_MODE;
  ++t_init.count;
  return S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  if (t_init.count > 0) --t_init.count;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*reserved*/, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
  if (com::ComPtr<IUnknown> registered = FindClass(clsid)) return registered->QueryInterface(riid, ppv);
  return GetRegisteredClassObject(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  com::ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, ppv);
}

void CoFreeUnusedLibraries() {
  Libraries& libs = TheLibraries();
  std::list<LoadedLibrary> unloading;
  {
    std::lock_guard lock(libs.mutex);
    for (auto it = libs.loaded.begin(); it != libs.loaded.end();) {
      auto next = std::next(it);
      if (it->calls == 0 && it->canUnloadNow && it->canUnloadNow() == S_OK) {
        unloading.splice(unloading.end(), libs.loaded, it);
      }
      it = next;
    }
  }
  // `unloading` closes the libraries here, outside the lock: their destructors may
  // call back into the run time.
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  std::string name = text::Utf16ToUtf8(std::u16string_view(progId));
  if (!name.empty() && name.front() == '{') {
    auto parsed = com::ParseGuid(name);
    if (!parsed) return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
  }
  // A ProgID is one key name; a '\' would reach some other key.
  if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
  std::string text;
  HRESULT hr = com::registry::GetValue(
      com::registry::Join(com::registry::Join(com::registry::kClassesRoot, name), "CLSID"), "", text);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == E_INVALIDARG) return CO_E_CLASSSTRING;
  if (FAILED(hr)) return hr;
  auto parsed = com::ParseGuid(text);
  if (!parsed) return CO_E_CLASSSTRING;
  *clsid = *parsed;
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, BSTR* progId) {
  if (!progId) return E_POINTER;
  *progId = nullptr;
  std::string name;
  HRESULT hr = com::registry::GetValue(com::registry::Join(ClassKey(clsid), "ProgID"), "", name);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return REGDB_E_CLASSNOTREG;
  if (FAILED(hr)) return hr;
  if (name.empty()) return REGDB_E_CLASSNOTREG;
  com::Bstr result = com::Bstr::FromUtf8(name);
  if (!result.get()) return E_OUTOFMEMORY;
  *progId = result.Detach();
  return S_OK;
}

namespace com {

HRESULT RegisterClassObject(REFCLSID clsid, IUnknown* classObject) {
  if (!classObject) return E_POINTER;
  ComPtr<IUnknown> replaced;  // released after the lock: its destructor may revoke
  ClassTable& t = Classes();
  std::lock_guard lock(t.mutex);
  ComPtr<IUnknown>& slot = t.classes[clsid];
  replaced = std::exchange(slot, ComPtr<IUnknown>(classObject));
  return S_OK;
}

HRESULT RevokeClassObject(REFCLSID clsid) {
  ComPtr<IUnknown> removed;  // released after the lock, as above
  ClassTable& t = Classes();
  std::lock_guard lock(t.mutex);
  auto it = t.classes.find(clsid);
  if (it == t.classes.end()) return S_FALSE;
  removed = std::move(it->second);
  t.classes.erase(it);
  return S_OK;
}

HRESULT LookupClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ComPtr<IUnknown> registered = FindClass(clsid);
  if (!registered) return REGDB_E_CLASSNOTREG;
  return registered->QueryInterface(riid, ppv);
}

ULONG ThreadInitCount() { return t_init.count; }

}  // namespace com
