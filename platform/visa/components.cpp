// Class factories of the components and their registration in the class table, done
// once when the library is loaded and again on request.
#include "platform/visa/components.h"

#include "platform/com/class_factory.h"

namespace visa {
namespace {

// What each component's class object builds.
struct ResourceManagerObject {
  static com::ComPtr<IUnknown> Make() { return com::ComPtr<IUnknown>(MakeResourceManager().get()); }
};
struct FormattedIOObject {
  static com::ComPtr<IUnknown> Make() { return com::ComPtr<IUnknown>(MakeFormattedIO().get()); }
};

// Loading the library makes the components available, as installing VISA-COM does.
const HRESULT registered_at_load = RegisterComponents();

}  // namespace

HRESULT RegisterComponents() {
  HRESULT results[] = {
      com::RegisterSimpleClassFactory<ResourceManagerObject>(CLSID_ResourceManager),
      com::RegisterSimpleClassFactory<ResourceManagerObject>(CLSID_ResourceManagerFallback),
      com::RegisterSimpleClassFactory<FormattedIOObject>(CLSID_FormattedIO488),
  };
  for (HRESULT hr : results) {
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace visa
