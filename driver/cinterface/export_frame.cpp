#include "driver/cinterface/export_frame.h"

#include "idl/VelmoraTQ482X.h"
#include "driver/core/server/module.h"
#include "platform/com/activation.h"
#include "platform/ivi/c_session.h"

namespace vltq::cinterface {

ComApartment::ComApartment() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  initialized_ = SUCCEEDED(hr);  // S_FALSE is counted too
}

ComApartment::~ComApartment() {
  if (initialized_ && !keep_) CoUninitialize();
}

HRESULT CreateDriverObject(com::ComPtr<IUnknown>& object) {
  HRESULT hr = CoCreateInstance(::CLSID_VelmoraTQ482X, nullptr, CLSCTX_ALL, IID_IUnknown, object.put_void());
  if (hr != REGDB_E_CLASSNOTREG) return hr;
  com::ComPtr<IClassFactory> factory;
  hr = Module().GetClassObject(::CLSID_VelmoraTQ482X, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, IID_IUnknown, object.put_void());
}

ViStatus GetSessionDriver(ViSession vi, com::ComPtr<IUnknown>& driver) {
  IUnknown* unknown = nullptr;
  const ViStatus status = IviSession_GetInterfaceRef(vi, &unknown);
  if (status != VI_SUCCESS) return status;
  driver = com::ComPtr<IUnknown>::Adopt(unknown);
  return driver ? VI_SUCCESS : VI_ERROR;
}

}  // namespace vltq::cinterface
