// Class factories of the components and their registration in the class table, done
// once when the library is loaded and again on request.
#include "platform/visa/components.h"

#include "platform/com/activation.h"

namespace visa {
namespace {

using Maker = com::ComPtr<IUnknown> (*)();

class ClassFactory final : public com::ComObject<ClassFactory, IClassFactory> {
 public:
  explicit ClassFactory(Maker make) : make_(make) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    com::ComPtr<IUnknown> object = make_();
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  Maker make_;
};

com::ComPtr<IUnknown> NewResourceManager() { return com::ComPtr<IUnknown>(MakeResourceManager().get()); }
com::ComPtr<IUnknown> NewFormattedIO() { return com::ComPtr<IUnknown>(MakeFormattedIO().get()); }

HRESULT Register(REFCLSID clsid, Maker make) {
  com::ComPtr<ClassFactory> factory = ClassFactory::Make(make);
  if (!factory) return E_OUTOFMEMORY;
  return com::RegisterClassObject(clsid, static_cast<IClassFactory*>(factory.get()));
}

// Loading the library makes the components available, as installing VISA-COM does.
const HRESULT registered_at_load = RegisterComponents();

}  // namespace

HRESULT RegisterComponents() {
  HRESULT results[] = {
      Register(CLSID_ResourceManager, NewResourceManager),
      Register(CLSID_ResourceManagerFallback, NewResourceManager),
      Register(CLSID_FormattedIO488, NewFormattedIO),
  };
  for (HRESULT hr : results) {
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace visa
