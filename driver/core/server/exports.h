// The entry points of the driver library as a component server: the names a loader or a
// registration tool looks up. Every other symbol of the library is hidden.
#pragma once

#include "platform/com/unknown.h"

using HINSTANCE = void*;

// Reasons given to DllMain.
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

#define VLTQ_EXPORT __attribute__((visibility("default")))

extern "C" {
// FALSE only for the process attach of a library whose module could not be set up.
VLTQ_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, void* reserved);
VLTQ_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
// S_OK when no driver object, server lock or client reference on the class object is left.
VLTQ_EXPORT HRESULT DllCanUnloadNow();
VLTQ_EXPORT HRESULT DllRegisterServer();
VLTQ_EXPORT HRESULT DllUnregisterServer();
}
