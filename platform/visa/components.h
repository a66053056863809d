// The VISA-COM stand-in's components: the resource manager (under its two class
// identifiers) and the formatted I/O object, and their entry in the class table.
#pragma once

#include "platform/visa/visacom.h"

namespace visa {

// Puts the components into the process's class table. Loading the library already did
// this; calling it again (for instance after a test revoked one) registers them anew
// with the same effect. Returns the first failure of the class table, else S_OK.
HRESULT RegisterComponents();

// New component objects, as their class factories make them (null when out of memory).
com::ComPtr<IResourceManager> MakeResourceManager();
com::ComPtr<IFormattedIO488> MakeFormattedIO();

}  // namespace visa
