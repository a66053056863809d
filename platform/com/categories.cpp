// Component categories kept as registry keys: a class's implemented categories and the
// category entries themselves.
#include "platform/com/categories.h"

#include <string>
#include <vector>

#include "platform/com/registry.h"

namespace com {
namespace {

constexpr char kImplemented[] = "Implemented Categories";
constexpr char kComponentCategories[] = "Component Categories";

std::string ImplementedKey(REFCLSID clsid) {
  using registry::Join;
  return Join(Join(Join(registry::kClassesRoot, "CLSID"), FormatGuid(clsid)), kImplemented);
}

}  // namespace

HRESULT RegisterClassImplCategories(REFCLSID clsid, std::span<const CATID> categories) {
  using registry::Join;
  const std::string implemented = ImplementedKey(clsid);
  for (const CATID& catid : categories) {
    const std::string name = FormatGuid(catid, GuidCase::Upper);
    HRESULT hr = registry::CreateKey(Join(implemented, name));
    if (FAILED(hr)) return hr;
    // The category's own key may already carry a description; it is kept as it is.
    hr = registry::CreateKey(Join(Join(registry::kClassesRoot, kComponentCategories), name));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT UnRegisterClassImplCategories(REFCLSID clsid, std::span<const CATID> categories) {
  const std::string implemented = ImplementedKey(clsid);
  for (const CATID& catid : categories) {
    HRESULT hr = registry::DeleteTree(registry::Join(implemented, FormatGuid(catid, GuidCase::Upper)));
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return hr;
  }
  // Other classes may still implement the categories: "Component Categories" stays.
  std::vector<std::string> left;
  HRESULT hr = registry::EnumSubkeys(implemented, left);
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
  if (FAILED(hr)) return hr;
  if (left.empty()) {
    hr = registry::DeleteTree(implemented);
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return hr;
  }
  return S_OK;
}

}  // namespace com
