// Component categories: the implemented categories of a class, kept in the registry as
// HKCR\CLSID\{clsid}\Implemented Categories\{catid} (and the category itself under
// HKCR\Component Categories\{catid}).
#pragma once

#include <span>

#include "platform/com/guid.h"
#include "platform/com/types.h"

namespace com {

HRESULT RegisterClassImplCategories(REFCLSID clsid, std::span<const CATID> categories);
// Removes the entries and deletes "Implemented Categories" when nothing is left in it.
HRESULT UnRegisterClassImplCategories(REFCLSID clsid, std::span<const CATID> categories);

}  // namespace com
