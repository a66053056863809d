// Formatting message-table entries into the thread's COM error object; see
// error_manager.h.
#include "driver/runtime/errors/error_manager.h"

#include <new>
#include <string>

#include "driver/runtime/ansi.h"
#include "driver/runtime/errors/error_map.h"
#include "driver/runtime/errors/message_table.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/message.h"
#include "platform/com/no_throw.h"
#include "platform/text/ascii.h"
#include "platform/text/format.h"

namespace vltq {

namespace {

// The coclass whose registered ProgID names the source of every error object.
constexpr CLSID kDriverClassId = com::MakeGuid("BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC");
constexpr char16_t kHelpFile[] = u"VelmoraTQ482X.chm";
constexpr int32_t kInvalidValueMessage = 23;
// The reason given when an entry names an insert the caller did not supply.
constexpr DWORD kErrorInvalidParameter = 87;

constexpr char kInternalErrorFormat[] =
    "Internal Error: Unable to retrieve and format error message from message table.\n"
    "Resource ID = %d\nLanguage ID = %d\nReason = '%s'";

// Makes the error object and puts it in the thread's slot. A failure to allocate gives
// E_OUTOFMEMORY with the slot untouched; a class that is not registered only leaves
// the source unset.
HRESULT SetThreadErrorObject(std::string_view description, const IID& iid, DWORD helpContext) {
  com::ComPtr<ICreateErrorInfo> create;
  HRESULT hr = CreateErrorInfo(create.put());
  if (FAILED(hr)) return hr;
  const std::u16string wide = AnsiToWide(description);
  if (FAILED(hr = create->SetDescription(wide.c_str()))) return hr;
  if (FAILED(hr = create->SetGUID(iid))) return hr;
  com::Bstr progId;
  hr = ProgIDFromCLSID(kDriverClassId, progId.put());
  if (hr == E_OUTOFMEMORY) return hr;
  if (SUCCEEDED(hr) && FAILED(hr = create->SetSource(progId.get()))) return hr;
  if (helpContext != 0) {
    if (FAILED(hr = create->SetHelpFile(kHelpFile))) return hr;
    if (FAILED(hr = create->SetHelpContext(helpContext))) return hr;
  }
  com::ComPtr<IErrorInfo> info;
  if (FAILED(hr = create.As(info))) return hr;
  return SetErrorInfo(0, info.get());
}

// The entry could not be loaded or formatted: says so with the index and the reason,
// under no interface, and returns DISP_E_EXCEPTION.
HRESULT ReportInternalError(int32_t index, DWORD reason) {
  const std::string description = text::Format(kInternalErrorFormat, index, 0, com::SystemMessageText(reason));
  const HRESULT hr = SetThreadErrorObject(description, GUID_NULL, 0);
  return hr == E_OUTOFMEMORY ? hr : DISP_E_EXCEPTION;
}

}  // namespace

HRESULT CErrorManager::Report(int32_t index, const std::string_view* extraText,
                              std::span<const std::string_view> inserts) noexcept {
  return com::NoThrow([&]() -> HRESULT {
    const MessageTableRow* row = FindMessage(index);
    if (!row) return ReportInternalError(index, ERROR_MR_MID_NOT_FOUND);
    std::string formatted;
    if (!com::FormatMessageText(row->text, inserts, formatted)) return ReportInternalError(index, kErrorInvalidParameter);
    std::string description(text::TrimAscii(formatted));
    if (extraText) {
      description += "\r\n";
      description += *extraText;
    }

    const ErrorMapEntry* entry = CErrorMap::Instance().Find(index);
    const HRESULT mapped = entry ? entry->hr : E_FAIL;
    const HRESULT hr = SetThreadErrorObject(description, currentInterface_, entry ? entry->helpContext : 0);
    if (hr == E_OUTOFMEMORY) return hr;
    // A failure reported as success would hide the error from the client.
    return mapped == S_OK ? DISP_E_EXCEPTION : mapped;
  });
}

HRESULT CErrorManager::ReportError(int32_t index, MessageInserts inserts) noexcept {
  return Report(index, nullptr, std::span(inserts.begin(), inserts.size()));
}

HRESULT CErrorManager::ReportErrorWithText(int32_t index, std::string_view text, MessageInserts inserts) noexcept {
  return Report(index, &text, std::span(inserts.begin(), inserts.size()));
}

HRESULT CErrorManager::ReportFailure(HRESULT hr, std::string_view description) noexcept {
  return com::NoThrow([&]() -> HRESULT {
    const HRESULT set = SetThreadErrorObject(description, currentInterface_, 0);
    return set == E_OUTOFMEMORY ? set : hr;
  });
}

HRESULT CErrorManager::ReportInvalidValue(std::string_view value, std::string_view method,
                                          std::string_view parameter) noexcept {
  const std::string_view inserts[] = {value, method, parameter};
  return Report(kInvalidValueMessage, nullptr, inserts);
}

HRESULT CErrorManager::ReportInvalidLong(std::string_view method, std::string_view parameter, int32_t value) noexcept {
  return com::NoThrow([&] { return ReportInvalidValue(text::Format("%d", value), method, parameter); });
}

HRESULT CErrorManager::ReportInvalidDouble(std::string_view method, std::string_view parameter, double value) noexcept {
  return com::NoThrow([&] { return ReportInvalidValue(text::Format("%f", value), method, parameter); });
}

HRESULT CErrorManager::ReportInvalidString(std::string_view method, std::string_view parameter,
                                           std::string_view value) noexcept {
  return ReportInvalidValue(value, method, parameter);
}

HRESULT CErrorManager::ReportInvalidBstr(std::string_view method, std::string_view parameter, BSTR value) noexcept {
  return com::NoThrow([&] { return ReportInvalidValue(BstrToAnsi(value), method, parameter); });
}

HRESULT CErrorManager::ReportTakenError(int32_t frameworkCode) noexcept {
  return com::NoThrow([&]() -> HRESULT {
    // Taking the object out of the slot leaves only the report made here behind.
    com::ComPtr<IErrorInfo> previous;
    std::string cause;
    if (GetErrorInfo(0, previous.put()) == S_OK && previous) {
      com::Bstr description;
      const HRESULT hr = previous->GetDescription(description.put());
      if (hr == E_OUTOFMEMORY) return hr;
      if (SUCCEEDED(hr)) cause = BstrToAnsi(description.get());
    }
    const std::string_view inserts[] = {cause};
    return Report(GetErrorIndex(frameworkCode), nullptr, inserts);
  });
}

HRESULT CErrorManager::ReportIOError() noexcept { return ReportTakenError(kFrameworkIoError); }

HRESULT CErrorManager::ReportIOTimeout() noexcept { return ReportTakenError(kFrameworkIoTimeout); }

}  // namespace vltq
