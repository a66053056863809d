// Opens a message session through the VISA-COM stand-in's resource manager, as the tests
// and the benchmarks do: no lock, and the open options only when there are any.
#pragma once

#include <string>

#include "platform/com/bstr.h"
#include "platform/visa/visacom.h"

namespace visa::testing {

inline HRESULT OpenMessage(const std::string& name, const std::string& options, com::ComPtr<IMessage>& msg,
                           LONG timeout = 2000) {
  com::ComPtr<IResourceManager> rm;
  HRESULT hr = CoCreateInstance(CLSID_ResourceManager, nullptr, CLSCTX_ALL, IResourceManager::iid, rm.put_void());
  if (FAILED(hr)) return hr;
  const com::Bstr text = com::Bstr::FromUtf8(name);
  const com::Bstr opts = com::Bstr::FromUtf8(options);
  com::ComPtr<IVisaSession> session;
  hr = rm->Open(text.get(), kNoLock, timeout, options.empty() ? nullptr : opts.get(), session.put());
  if (FAILED(hr)) return hr;
  return session.As(msg);
}

}  // namespace visa::testing
