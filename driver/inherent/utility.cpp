// IIviDriverUtility and IIviClassWrapper: reset, defaults, disable, self test, error
// query, and the refusals of object locking and C-session attachment.
#include "driver/core/driver_class.h"

#include "driver/inherent/option_string.h"
#include "driver/resources/messages.h"
#include "driver/runtime/ansi.h"
#include "platform/text/ascii.h"

namespace vltq {
namespace {
constexpr size_t kSelfTestReplyMax = 1024;

// Frees what the caller left in an in-out string and leaves a null string there.
void ClearInOutString(BSTR* s) {
  SysFreeString(*s);
  *s = nullptr;
}

}  // namespace

HRESULT VelmoraTQ482X::IIviDriverUtility_Reset() {
  if (flags_.Simulate) return S_OK;
  HRESULT hr = IoWrite(GetResetCommand(), kKeepSessionTimeout);
  ResetObjectModel();  // the instrument may have reset even when the write reported a fault
  return hr;
}

HRESULT VelmoraTQ482X::IIviDriverUtility_ResetWithDefaults() { return ResetWithDefaults(); }

HRESULT VelmoraTQ482X::IIviDriverUtility_Disable() { return Disable(); }

HRESULT VelmoraTQ482X::ClassReset() {
  HRESULT hr = S_OK;
  // The instrument answers its reset with nothing, so nothing is read back: the write
  // only carries the long timeout the reset may need.
  if (!flags_.Simulate) hr = IoWrite(GetResetCommand(), GetResetTimeout());
  ResetObjectModel();
  return hr;
}

HRESULT VelmoraTQ482X::ResetWithDefaults() {
  HRESULT hr = ClassReset();
  if (FAILED(hr)) return hr;
  return RestoreSavedFlags();
}

HRESULT VelmoraTQ482X::RestoreSavedFlags() {
  const SessionFlags saved = savedFlags_;
  auto vb = [](bool b) -> VARIANT_BOOL { return b ? VARIANT_TRUE : VARIANT_FALSE; };
  HRESULT hr = IIviDriverOperation_put_Cache(vb(saved.Cache));
  if (SUCCEEDED(hr)) hr = IIviDriverOperation_put_InterchangeCheck(vb(saved.InterchangeCheck));
  if (SUCCEEDED(hr)) hr = IIviDriverOperation_put_QueryInstrumentStatus(vb(saved.QueryInstrumentStatus));
  if (SUCCEEDED(hr)) hr = IIviDriverOperation_put_RangeCheck(vb(saved.RangeCheck));
  if (SUCCEEDED(hr)) hr = IIviDriverOperation_put_RecordCoercions(vb(saved.RecordCoercions));
  if (SUCCEEDED(hr)) hr = IIviDriverOperation_put_Simulate(vb(saved.Simulate));
  return hr;
}

HRESULT VelmoraTQ482X::Disable() {
  if (flags_.Simulate) return S_OK;
  // As the reset: the instrument sends no reply, so none is awaited.
  return IoWrite(GetDisableCommand(), GetDisableTimeout());
}

HRESULT VelmoraTQ482X::IIviDriverUtility_SelfTest(LONG* TestResult, BSTR* TestMessage) {
  ClearInOutString(TestMessage);
  *TestResult = 0;
  if (flags_.Simulate) {
    *TestMessage = AnsiToBstr("No error.").Detach();
    return S_OK;
  }
  std::string reply;
  HRESULT hr = IoQuery(GetSelfTestCommand(), &reply, static_cast<LONG>(kSelfTestReplyMax), GetSelfTestTimeout());
  if (FAILED(hr)) return hr;
  const bool passed = text::AsciiUpper(reply) == "P";
  *TestResult = passed ? 0 : -1;
  *TestMessage = AnsiToBstr(passed ? "Selftest passed" : "Selftest failed").Detach();
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverUtility_ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) {
  ClearInOutString(ErrorMessage);
  *ErrorCode = 0;
  if (instrumentStatusQueue_.empty()) {
    *ErrorMessage = AnsiToBstr("No error.").Detach();
    return S_OK;
  }
  InstrumentStatusEntry newest = std::move(instrumentStatusQueue_.back());
  instrumentStatusQueue_.pop_back();
  *ErrorCode = newest.code;
  *ErrorMessage = AnsiToBstr(newest.text).Detach();
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverUtility_LockObject() {
  return ReportError(kMessageUnsupportedMethod, {"LockObject"});
}

HRESULT VelmoraTQ482X::IIviDriverUtility_UnlockObject() {
  return ReportError(kMessageUnsupportedMethod, {"UnlockObject"});
}

HRESULT VelmoraTQ482X::IIviClassWrapper_AttachToExistingCSession(LONG) {
  return ReportError(kMessageUnsupportedMethod, {"AttachToExistingCSession"});
}

HRESULT VelmoraTQ482X::IIviClassWrapper_get_NativeCHandle(LONG* val) {
  *val = 0;
  return ReportError(kMessageUnsupportedProperty, {"get_NativeCHandle"});
}

}  // namespace vltq
