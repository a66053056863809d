/*
 * Gives the exports COM on their thread, a driver object made without the registry, and the driver
 * behind a session. CreateDriverObject tries this process's class table first, then the module's
 * own class object, and on failure leaves an error object on the thread. GetSessionDriver takes
 * the reference that the IVI session table hands out.
 */
#include "driver/cinterface/export_frame.h"

#include <cstdio>
#include <string>

#include "idl/VelmoraTQ482X.h"
#include "driver/core/server/module.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/ivi/c_session.h"

namespace vltq::cinterface {

ComApartment::ComApartment() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Any failure of the apartment-threaded call, such as a thread that is already multithreaded, is
  // retried as multithreaded.
  if (FAILED(hr)) hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  initialized_ = SUCCEEDED(hr);  // S_FALSE is counted too
}

ComApartment::~ComApartment() {
  // Only successful initializations, S_FALSE included, are balanced by CoUninitialize.
  if (initialized_ && !keep_) CoUninitialize();
}

HRESULT CreateDriverObject(com::ComPtr<IUnknown>& object) {
  com::ComPtr<IClassFactory> factory;
  HRESULT hr = com::LookupClassObject(::CLSID_VelmoraTQ482X, IID_IClassFactory, factory.put_void());
  if (hr == REGDB_E_CLASSNOTREG) hr = Module().GetClassObject(::CLSID_VelmoraTQ482X, IID_IClassFactory, factory.put_void());
  if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_IUnknown, object.put_void());
  if (SUCCEEDED(hr)) return hr;
  // The caller's error text says why; a cause already told (the object's own) stands.
  com::ComPtr<IErrorInfo> told;
  // GetErrorInfo takes the error object off the thread, so it is set back for the caller.
  if (GetErrorInfo(0, told.put()) == S_OK && told) {
    SetErrorInfo(0, told.get());
    return hr;
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return com::SetThreadError(hr, std::string("VelmoraTQ482X: The driver object could not be created (") + code + ").");
}

ViStatus GetSessionDriver(ViSession vi, com::ComPtr<IUnknown>& driver) {
  IUnknown* unknown = nullptr;
  const ViStatus status = IviSession_GetInterfaceRef(vi, &unknown);
  if (status != VI_SUCCESS) return status;
  driver = com::ComPtr<IUnknown>::Adopt(unknown);
  return driver ? VI_SUCCESS : VI_ERROR;
}

}  // namespace vltq::cinterface
