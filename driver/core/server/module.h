// The driver library's process-wide module object: the lock count that says whether the
// library may be unloaded, the class object of the coclass, and self-registration.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <span>

#include "driver/core/server/registry_script.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace vltq {

class CQflModule;

// Creates an object of a class, plain (no outer object) or aggregated, with the class
// factory's rules; the class object hands its CreateInstance calls to it.
using InstanceCreator = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

// The module's entry for one creatable class.
struct ObjectMapEntry {
  const CLSID* clsid;
  // Writes (true) or removes (false) the class's registry keys.
  HRESULT (*updateRegistry)(CQflModule& module, bool registering);
  // Makes the class object (the first reference is the module's own).
  HRESULT (*createClassObject)(CQflModule& module, InstanceCreator createInstance, IClassFactory** out);
  InstanceCreator createInstance;
  // The categories the class implements, registered with it.
  std::span<const CATID> (*implementedCategories)();
  // Told when the module object is built (true) and destroyed (false).
  void (*objectMain)(bool starting);
  // The cached class object, made on its first request and kept until the module goes.
  com::ComPtr<IClassFactory> classObject;
};

class CQflModule {
 public:
  CQflModule();
  virtual ~CQflModule();
  CQflModule(const CQflModule&) = delete;
  CQflModule& operator=(const CQflModule&) = delete;

  // The lock count: live driver objects, LockServer(TRUE) calls not yet undone, and
  // client references on the class object. Lock and Unlock return the new count.
  virtual LONG Lock();
  virtual LONG Unlock();
  virtual LONG GetLockCount() const;
  // Adds the replacements every registration script of the module may use: APPID,
  // the empty text (the server has no application identifier).
  virtual void AddCommonReplacements(RegistryReplacements& replacements);

  // True when the module could not be set up as it was built; the library then refuses
  // to attach to the process.
  bool InitFailed() const { return initFailed_; }
  // The identifier of the driver's type library.
  const GUID& LibraryId() const;
  // The full path of the file that holds this module (empty when it cannot be had).
  std::filesystem::path ModuleFile() const;

  // What the server's exports do.
  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
  HRESULT CanUnloadNow() const;
  HRESULT RegisterServer();
  HRESULT UnregisterServer();

 private:
  HRESULT RegisterTypeLibrary();
  HRESULT UnregisterTypeLibrary();

  std::atomic<LONG> lockCount_{0};
  // A std::mutex cannot fail to initialize, so the flag stays false; it is what the
  // process-attach check asks.
  bool initFailed_ = false;
  // Guards only the one-time creation of the cached class objects.
  std::mutex classObjectMutex_;
  std::array<ObjectMapEntry, 1> objectMap_;
};

// The module object of this library, built on first use (at the latest when the library
// is loaded) and destroyed when the library is unloaded.
CQflModule& Module();

}  // namespace vltq
