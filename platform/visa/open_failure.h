// A project-internal interface of the stand-in's resource manager, not part of VISA-COM:
// why its last Open failed, for a person, where a library behind the resource said more
// than that it cannot be reached (a GPIB library that could not be loaded, or a call of
// it that failed). The error object of the failed Open stays as it is.
#pragma once

#include <string>

#include "platform/visa/visacom.h"

struct IOpenFailure : IUnknown {
  static constexpr IID iid = com::MakeGuid("8E3C5B1A-4F2D-4C6E-9A71-2B5D0C9E4F18");
  // The reason of the manager's last Open when it failed and one was known, else empty.
  virtual HRESULT GetOpenFailureReason(std::string* reason) = 0;
};
