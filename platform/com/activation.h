// Activation: the process-wide class table, CoGetClassObject / CoCreateInstance
// (in-process only), and per-thread initialization.
//
// Lookup order, as COM's: the class table first, then the registry's
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 default value, a shared library that
// is dlopen'ed and asked through its exported DllGetClassObject. Loaded libraries stay
// loaded until CoFreeUnusedLibraries finds their DllCanUnloadNow answering S_OK. The
// registered path must be absolute; any other is refused (CO_E_DLLNOTFOUND).
#pragma once

#include "platform/com/unknown.h"

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_ALL = 0x17,
};

enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
};

// Activation does not require these calls: objects can be created on any thread.
// First call on a thread: S_OK. The same model again: S_FALSE, and counted (each needs
// its CoUninitialize). The other model: RPC_E_CHANGED_MODE, not counted.
HRESULT CoInitializeEx(void* reserved, DWORD model);
HRESULT CoInitialize(void* reserved);
// Undoes one counted initialization; never goes below zero.
void CoUninitialize();

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
// Unloads registry-loaded libraries whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();
// Looks up a ProgID's class identifier (HKCR\<progid>\CLSID), or parses "{...}" text.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// HKCR\CLSID\{clsid}\ProgID default value, allocated with SysAllocString semantics
// into a BSTR the caller frees with SysFreeString. REGDB_E_CLASSNOTREG when absent.
HRESULT ProgIDFromCLSID(REFCLSID clsid, BSTR* progId);

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();

namespace com {

// The class table: components of this process register their class objects here.
// Registering a CLSID already present replaces it. Revoke removes it (S_FALSE when absent).
HRESULT RegisterClassObject(REFCLSID clsid, IUnknown* classObject);
HRESULT RevokeClassObject(REFCLSID clsid);
// Looks the class table alone; E_NOINTERFACE / REGDB_E_CLASSNOTREG as COM would.
HRESULT LookupClassObject(REFCLSID clsid, REFIID riid, void** ppv);

// Per-thread initialization state, for tests: the counted depth (0 when uninitialized).
ULONG ThreadInitCount();

}  // namespace com
