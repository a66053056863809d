// The error object (ICreateErrorInfo + IErrorInfo) and the per-thread error slot.
#include "platform/com/errorinfo.h"

#include <mutex>
#include <optional>
#include <string>

#include "platform/com/bstr.h"
#include "platform/text/encoding.h"

namespace {

// One error description. Its fields may be set and read from any thread.
class ErrorObject final : public com::ComObject<ErrorObject, ICreateErrorInfo, IErrorInfo> {
 public:
  HRESULT SetGUID(REFGUID guid) override {
    std::lock_guard lock(mutex_);
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(LPCOLESTR text) override { return Set(source_, text); }
  HRESULT SetDescription(LPCOLESTR text) override { return Set(description_, text); }
  HRESULT SetHelpFile(LPCOLESTR text) override { return Set(helpFile_, text); }
  HRESULT SetHelpContext(DWORD context) override {
    std::lock_guard lock(mutex_);
    helpContext_ = context;
    return S_OK;
  }

  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Get(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Get(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Get(helpFile_, out); }
  HRESULT GetHelpContext(DWORD* context) override {
    if (!context) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *context = helpContext_;
    return S_OK;
  }

 private:
  // A field never set (or set to NULL) reads back as a NULL string.
  using Field = std::optional<std::u16string>;

  HRESULT Set(Field& field, LPCOLESTR text) {
    std::lock_guard lock(mutex_);
    if (text) field.emplace(text);
    else field.reset();
    return S_OK;
  }
  HRESULT Get(const Field& field, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    std::lock_guard lock(mutex_);
    if (!field) return S_OK;
    *out = SysAllocStringLen(field->data(), static_cast<UINT>(field->size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  std::mutex mutex_;
  GUID guid_ = GUID_NULL;
  Field source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// The calling thread's error object; released when the thread ends.
thread_local com::ComPtr<IErrorInfo> t_errorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  com::ComPtr<ErrorObject> object = ErrorObject::Make();
  if (!object) return E_OUTOFMEMORY;
  *out = object.Detach();
  return S_OK;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  // The old object is released after the slot holds the new one, so code running in
  // its destructor sees a consistent slot.
  com::ComPtr<IErrorInfo> old = std::move(t_errorInfo);
  t_errorInfo = com::ComPtr<IErrorInfo>(info);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *out = t_errorInfo.Detach();
  return *out ? S_OK : S_FALSE;
}

namespace com {

HRESULT SetThreadError(HRESULT hr, std::string_view description, std::string_view source, const GUID& iid) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.put()))) return hr;
  const std::u16string text = text::Utf8ToUtf16(description);
  create->SetDescription(text.c_str());
  if (!source.empty()) {
    const std::u16string src = text::Utf8ToUtf16(source);
    create->SetSource(src.c_str());
  }
  create->SetGUID(iid);
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create.As(info))) SetErrorInfo(0, info.get());
  return hr;
}

std::string TakeThreadErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK) return {};
  Bstr description;
  if (FAILED(info->GetDescription(description.put()))) return {};
  return description.ToUtf8();
}

}  // namespace com
