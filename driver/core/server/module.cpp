// The module object, the class object of the coclass VelmoraTQ482X, and the coclass's
// registration: its registry script, its categories and the driver's type library.
#include "driver/core/server/module.h"

#include <string>

#include "driver/core/server/driver_factory.h"
#include "platform/com/no_throw.h"
#include "idl/VelmoraTQ482X.h"
#include "platform/com/categories.h"
#include "platform/com/module.h"
#include "platform/com/registry.h"
#include "platform/com/typelib.h"
#include "platform/text/encoding.h"

namespace vltq {
namespace {

// ---- the coclass's registry script ------------------------------------------------------

constexpr char kClsidText[] = "{bb073ece-01d2-4c64-a19c-f5c7d9ea9fac}";
constexpr char kProgId[] = "VelmoraTQ482X.VelmoraTQ482X.1";
constexpr char kVersionIndependentProgId[] = "VelmoraTQ482X.VelmoraTQ482X";

constexpr RegistryScriptValue kFriendlyName[] = {{"", "%FriendlyName%"}};
constexpr RegistryScriptValue kClsidValue[] = {{"", kClsidText}};
constexpr RegistryScriptValue kProgIdValue[] = {{"", kProgId}};
constexpr RegistryScriptValue kVersionIndependentProgIdValue[] = {{"", kVersionIndependentProgId}};
constexpr RegistryScriptValue kClassValues[] = {{"", "%FriendlyName%"}, {"AppID", "%APPID%"}};
constexpr RegistryScriptValue kServerValues[] = {{"", "%MODULE%"}, {"ThreadingModel", "both"}};
constexpr RegistryScriptValue kTypeLibValue[] = {{"", "%MODULEGUID%"}};

// HKCR\VelmoraTQ482X.VelmoraTQ482X.1 and HKCR\VelmoraTQ482X.VelmoraTQ482X
constexpr RegistryScriptKey kProgIdKeys[] = {
    {"CLSID", kClsidValue},
};
constexpr RegistryScriptKey kVersionIndependentProgIdKeys[] = {
    {"CLSID", kClsidValue},
    {"CurVer", kProgIdValue},
};

// HKCR\CLSID\{bb073ece-...}
constexpr RegistryScriptKey kClassKeys[] = {
    {"ProgID", kProgIdValue},
    {"VersionIndependentProgID", kVersionIndependentProgIdValue},
    {"Programmable", {}, {}, kKeyDeleteFirst},
    {"%MODULETYPE%", kServerValues},
    {"TypeLib", kTypeLibValue},
};
constexpr RegistryScriptKey kClsidKeys[] = {
    {kClsidText, kClassValues, kClassKeys, kKeyDeleteFirst},
};

// Under HKEY_CLASSES_ROOT.
constexpr RegistryScriptKey kVelmoraTQ482XScript[] = {
    {kProgId, kFriendlyName, kProgIdKeys},
    {kVersionIndependentProgId, kFriendlyName, kVersionIndependentProgIdKeys},
    {"CLSID", {}, kClsidKeys, kKeyKeepOnUnregister},
};

// The IVI component categories the coclass implements, in registration order.
constexpr CATID kVelmoraTQ482XCategories[] = {
    com::MakeGuid("47ED5152-A398-11D4-BA58-000064657374"),
    com::MakeGuid("47ED5159-A398-11D4-BA58-000064657374"),
};

HRESULT UpdateRegistryVelmoraTQ482X(CQflModule& module, bool registering) {
  const std::filesystem::path file = module.ModuleFile();
  if (file.empty()) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  RegistryReplacements replacements;
  module.AddCommonReplacements(replacements);
  replacements.Add("MODULE", file.string());
  replacements.Add("MODULETYPE", "InprocServer32");
  replacements.Add("MODULEGUID", com::FormatGuid(module.LibraryId()));
  replacements.Add("FriendlyName", "VelmoraTQ482X Object");
  return registering ? RegisterScript(com::registry::kClassesRoot, kVelmoraTQ482XScript, replacements)
                     : UnregisterScript(com::registry::kClassesRoot, kVelmoraTQ482XScript, replacements);
}

std::span<const CATID> VelmoraTQ482XCategories() { return kVelmoraTQ482XCategories; }

// The class has nothing to set up or tear down with the module.
void VelmoraTQ482XObjectMain(bool /*starting*/) {}

// ---- the class object ---------------------------------------------------------------------

// Creates the class's objects. The module holds the first reference without counting it
// as a lock; the first client reference on top of it locks the module and dropping back
// to the module's own reference unlocks it, so a client holding the class object keeps
// the library loaded.
class CQflClassObject final : public com::ComObject<CQflClassObject, IClassFactory> {
 public:
  CQflClassObject(CQflModule& module, InstanceCreator createInstance)
      : module_(module), createInstance_(createInstance) {}

  ULONG AddRef() override {
    const ULONG n = ComObject::AddRef();
    if (n == 2) module_.Lock();
    return n;
  }

  ULONG Release() override {
    CQflModule& module = module_;  // `this` is gone once the count reaches 0
    const ULONG n = ComObject::Release();
    if (n == 1) module.Unlock();
    return n;
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregated object hands its outer object the non-delegating IUnknown only.
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return com::NoThrow([&] { return createInstance_(outer, riid, ppv); });
  }

  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      module_.Lock();
    } else {
      module_.Unlock();
    }
    return S_OK;
  }

 private:
  CQflModule& module_;
  InstanceCreator createInstance_;
};

HRESULT CreateClassObject(CQflModule& module, InstanceCreator createInstance, IClassFactory** out) {
  com::ComPtr<CQflClassObject> classObject = CQflClassObject::Make(module, createInstance);
  if (!classObject) return E_OUTOFMEMORY;
  *out = classObject.Detach();
  return S_OK;
}

// An address inside this module, to find the file that holds it.
constexpr char kModuleAnchor = 0;

}  // namespace

CQflModule::CQflModule()
    : objectMap_{{
          {&CLSID_VelmoraTQ482X, &UpdateRegistryVelmoraTQ482X, &CreateClassObject, &CreateDriverObject,
           &VelmoraTQ482XCategories, &VelmoraTQ482XObjectMain, nullptr},
      }} {
  for (ObjectMapEntry& entry : objectMap_) entry.objectMain(true);
}

CQflModule::~CQflModule() {
  for (ObjectMapEntry& entry : objectMap_) {
    entry.objectMain(false);
    entry.classObject.reset();
  }
}

LONG CQflModule::Lock() { return lockCount_.fetch_add(1, std::memory_order_acq_rel) + 1; }

LONG CQflModule::Unlock() { return lockCount_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

LONG CQflModule::GetLockCount() const { return lockCount_.load(std::memory_order_acquire); }

void CQflModule::AddCommonReplacements(RegistryReplacements& replacements) { replacements.Add("APPID", ""); }

const GUID& CQflModule::LibraryId() const { return LIBID_VelmoraTQ482XLib; }

std::filesystem::path CQflModule::ModuleFile() const { return com::ModulePath(&kModuleAnchor); }

HRESULT CQflModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (ObjectMapEntry& entry : objectMap_) {
    if (*entry.clsid != clsid) continue;
    IClassFactory* classObject = nullptr;
    {
      std::lock_guard lock(classObjectMutex_);
      if (!entry.classObject) {
        HRESULT hr = entry.createClassObject(*this, entry.createInstance, entry.classObject.put());
        if (FAILED(hr)) return CLASS_E_CLASSNOTAVAILABLE;
      }
      classObject = entry.classObject.get();
    }
    // The slot keeps its object until the module goes, so it is safe to use unlocked.
    return classObject->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CQflModule::CanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT CQflModule::RegisterServer() {
  for (ObjectMapEntry& entry : objectMap_) {
    HRESULT hr = entry.updateRegistry(*this, true);
    if (SUCCEEDED(hr)) hr = com::RegisterClassImplCategories(*entry.clsid, entry.implementedCategories());
    if (FAILED(hr)) return hr;
  }
  return RegisterTypeLibrary();
}

HRESULT CQflModule::UnregisterServer() {
  for (ObjectMapEntry& entry : objectMap_) {
    HRESULT hr = com::UnRegisterClassImplCategories(*entry.clsid, entry.implementedCategories());
    if (SUCCEEDED(hr)) hr = entry.updateRegistry(*this, false);
    if (FAILED(hr)) return hr;
  }
  return UnregisterTypeLibrary();
}

// The type library is the one this module carries, registered at the module's path with
// the module's folder as its help folder.
HRESULT CQflModule::RegisterTypeLibrary() {
  const std::filesystem::path file = ModuleFile();
  if (file.empty()) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  const std::u16string path = text::Utf8ToUtf16(file.string());
  const std::u16string folder = text::Utf8ToUtf16(file.parent_path().string());
  com::ComPtr<ITypeLib> library;
  HRESULT hr = LoadTypeLib(path.c_str(), library.put());
  if (FAILED(hr)) return hr;
  return RegisterTypeLib(library.get(), path.c_str(), folder.c_str());
}

// Unregisters under the identifier, version and locale the module's own type library
// carries.
HRESULT CQflModule::UnregisterTypeLibrary() {
  const std::filesystem::path file = ModuleFile();
  if (file.empty()) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  const std::u16string path = text::Utf8ToUtf16(file.string());
  com::ComPtr<ITypeLib> library;
  HRESULT hr = LoadTypeLib(path.c_str(), library.put());
  if (FAILED(hr)) return hr;
  TLIBATTR* attrPtr = nullptr;
  hr = library->GetLibAttr(&attrPtr);
  if (FAILED(hr)) return hr;
  const TLIBATTR attr = *attrPtr;
  library->ReleaseTLibAttr(attrPtr);
  return UnRegisterTypeLib(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid, attr.syskind);
}

CQflModule& Module() {
  static CQflModule module;
  return module;
}

}  // namespace vltq
