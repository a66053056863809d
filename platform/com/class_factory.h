// The class object of a platform component that cannot be aggregated, and its entry in
// the class table, so that each component states only which object it builds.
#pragma once

#include "platform/com/activation.h"
#include "platform/com/unknown.h"

namespace com {

// Each CreateInstance builds a new object with `Object::Make()`, which returns an owning
// interface pointer (null when memory ran out), and hands out the asked interface of it.
template <class Object>
class SimpleClassFactory final : public ComObject<SimpleClassFactory<Object>, IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto object = Object::Make();
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(riid, ppv);
  }
  // No lock to count: these components export no DllCanUnloadNow, so nothing unloads them.
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Puts a new SimpleClassFactory<Object> in the class table under `clsid`, replacing what
// was there.
template <class Object>
HRESULT RegisterSimpleClassFactory(REFCLSID clsid) {
  ComPtr<SimpleClassFactory<Object>> factory = SimpleClassFactory<Object>::Make();
  if (!factory) return E_OUTOFMEMORY;
  return RegisterClassObject(clsid, static_cast<IClassFactory*>(factory.get()));
}

// Takes `clsid` out of the class table; a class not there counts as taken out.
inline HRESULT RevokeSimpleClassFactory(REFCLSID clsid) {
  const HRESULT hr = RevokeClassObject(clsid);
  return hr == S_FALSE ? S_OK : hr;
}

}  // namespace com
