// The library's exports. None lets a C++ exception out. The loader has no DllMain to
// call here, so the library's constructor runs its process-attach step.
#include "driver/core/server/exports.h"

#include <atomic>

#include "driver/core/server/module.h"
#include "platform/com/no_throw.h"
#include "platform/com/registry.h"

namespace {

// Set when the process attach was refused. A constructor cannot make dlopen fail, so a
// refused library stays loaded but serves nothing and lets itself be unloaded.
std::atomic<bool> g_attachRefused{false};

__attribute__((constructor)) void AttachToProcess() {
  // The handle is not used: the module finds its own file from an address inside it.
  g_attachRefused.store(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr) == FALSE);
}

__attribute__((destructor)) void DetachFromProcess() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }

bool Refused() { return g_attachRefused.load(); }

}  // namespace

extern "C" {

BOOL DllMain(HINSTANCE /*instance*/, DWORD reason, void* /*reserved*/) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  try {
    return vltq::Module().InitFailed() ? FALSE : TRUE;
  } catch (...) {
    return FALSE;
  }
}

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (Refused()) {
    if (ppv) *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return com::NoThrow([&] { return vltq::Module().GetClassObject(clsid, riid, ppv); });
}

HRESULT DllCanUnloadNow() {
  if (Refused()) return S_OK;
  return com::NoThrow([] { return vltq::Module().CanUnloadNow(); });
}

HRESULT DllRegisterServer() {
  if (Refused()) return E_UNEXPECTED;
  // One registry write for all the keys: a failure part-way leaves the registry as it was.
  return com::NoThrow([] {
    com::registry::Transaction transaction;
    if (FAILED(transaction.result())) return transaction.result();
    HRESULT hr = vltq::Module().RegisterServer();
    return FAILED(hr) ? hr : transaction.Commit();
  });
}

HRESULT DllUnregisterServer() {
  if (Refused()) return E_UNEXPECTED;
  // One registry write for all the keys: a failure part-way leaves the registry as it was.
  return com::NoThrow([] {
    com::registry::Transaction transaction;
    if (FAILED(transaction.result())) return transaction.result();
    HRESULT hr = vltq::Module().UnregisterServer();
    return FAILED(hr) ? hr : transaction.Commit();
  });
}

}  // extern "C"
