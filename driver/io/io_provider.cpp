/*
 * Carries out the transfers for the traced I/O manager. Most public transfers open a
 * ScopedTimeout, clear the timeout flag and run one lower operation (a Message* call on the
 * session or a Fio* call on the formatted I/O object); a failure then goes to HandleIOError, and a
 * success goes to PollInstrumentErrors. HandleIOError clears the device, reports through the error
 * manager and, when status checking is on, queries the event status once more while keeping the
 * report's error object. Typed and pointer overloads build VARIANTs or arrays and call the VARIANT
 * forms, so the timeout and poll handling live in few places. Initialize stores the session and
 * error manager used for status checks and reports, and Close drops them.
 */
#include "driver/io/io_provider.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "driver/io/io_arrays.h"
#include "driver/resources/messages.h"
#include "driver/runtime/errors/error_manager.h"
#include "platform/com/errorinfo.h"
#include "platform/text/number.h"

namespace vltq {
namespace {
// Character limit for the *ESR? reply.
constexpr LONG kEventStatusReplyLength = 100;
// Character limit for the reply of the LONG and double queries, read before parsing.
constexpr LONG kNumericReplyLength = 100;
// Query, device-dependent, execution and command error bits of the standard event
// status register.
constexpr int64_t kEventErrorBits = 0x3C;

// Keeps the thread's error object across calls that may replace it, so a report quotes
// (and leaves) the description of the failure it is about.
class PreservedErrorInfo {
 public:
  // GetErrorInfo hands over the thread's error object and clears it, so calls inside the scope
  // start with none.
  PreservedErrorInfo() { GetErrorInfo(0, info_.put()); }
  // Puts the saved object back, replacing whatever the calls inside set; with none saved, the
  // thread is left without one.
  ~PreservedErrorInfo() { SetErrorInfo(0, info_.get()); }
  PreservedErrorInfo(const PreservedErrorInfo&) = delete;
  PreservedErrorInfo& operator=(const PreservedErrorInfo&) = delete;

 private:
  com::ComPtr<IErrorInfo> info_;
};

}  // namespace

// Sets a transfer's own timeout and puts the session's back on every exit.
class CDriverIOProvider::ScopedTimeout {
 public:
  // Only a timeout above kKeepTimeout is applied, so kKeepTimeout and anything lower keep the
  // session's value. If the current timeout cannot be read, nothing is changed and the destructor
  // restores nothing.
  ScopedTimeout(CDriverIOProvider& provider, LONG timeout) : provider_(provider) {
    if (timeout > kKeepTimeout) {
      LONG current = kKeepTimeout;
      if (SUCCEEDED(provider_.GetIOTimeout(&current))) {
        saved_ = current;
        // The result is not checked: if the value is refused, the session keeps its timeout and
        // the destructor still writes back the saved one.
        provider_.SetIOTimeout(timeout);
      }
    }
  }
  // Restores under PreservedErrorInfo, so the transfer's error description survives the
  // SetIOTimeout call.
  ~ScopedTimeout() {
    if (saved_ != kKeepTimeout) {
      PreservedErrorInfo keep;
      provider_.SetIOTimeout(saved_);
    }
  }
  ScopedTimeout(const ScopedTimeout&) = delete;
  ScopedTimeout& operator=(const ScopedTimeout&) = delete;

 private:
  CDriverIOProvider& provider_;
  // kKeepTimeout here means that nothing was changed.
  LONG saved_ = kKeepTimeout;
};

// The scope lives until return, so HandleIOError's clear and status query, and the poll after a
// success, all run under the transfer's timeout. A false poll skips only the check after a
// success; failures are always handled.
template <class Transfer>
HRESULT CDriverIOProvider::Timed(LONG timeout, bool poll, Transfer&& transfer) {
  ScopedTimeout scope(*this, timeout);
  // Cleared before each transfer, so IsTimeout tells about the latest one only.
  timedOut_ = false;
  HRESULT hr = transfer();
  if (FAILED(hr)) return HandleIOError(hr);
  return poll ? PollInstrumentErrors() : hr;
}

// False before Initialize and after Close, when there is no session, so no status query is sent
// then.
bool CDriverIOProvider::QueryInstrumentStatusOn() {
  IIOSessionState* session = Session();
  return session && session->GetQueryInstrumentStatus();
}

// Stores the pointers without taking ownership. A null argument returns E_INVALIDARG and leaves
// the earlier session and error manager in place.
HRESULT CDriverIOProvider::Initialize(IIOSessionState* session, CErrorManagerBase* errors, BSTR resource) {
  if (!session || !errors || !resource) return E_INVALIDARG;
  session_ = session;
  errors_ = errors;
  open_ = true;
  timedOut_ = false;
  return S_OK;
}

// Forgets the session and error manager without freeing them and clears the timeout flag.
HRESULT CDriverIOProvider::Close() {
  open_ = false;
  timedOut_ = false;
  session_ = nullptr;
  errors_ = nullptr;
  return S_OK;
}

// Stored copy. ReadString strips one trailing copy of it from replies when asked.
HRESULT CDriverIOProvider::SetTrailingForReads(std::string_view text) {
  readTrailing_ = text;
  return S_OK;
}

// Appended by WriteString to any command that does not already end with it, and to the *ESR?
// status query.
HRESULT CDriverIOProvider::SetTrailingForWrites(std::string_view text) {
  writeTrailing_ = text;
  return S_OK;
}

// [[gnu::hot]] marks the functions every instrument query runs through: the compiler
// keeps them together in the text, so a query touches few lines and pages of code
// once the instrument's side has had the processor.
[[gnu::hot]] HRESULT CDriverIOProvider::PollInstrumentErrors() {
  // With status checking off, or with no session, returns S_OK without any I/O.
  if (!QueryInstrumentStatusOn()) return S_OK;
  HRESULT rc = QueryEventStatus();
  if (SUCCEEDED(rc)) return rc;
  CErrorManagerBase* errors = Errors();
  // Both a failed status exchange and set error bits land here; the report's result replaces the
  // failure when an error manager exists.
  return errors ? errors->ReportError(kMessageInstrumentError) : rc;
}

HRESULT CDriverIOProvider::DeviceClear() { return MessageClear(); }

HRESULT CDriverIOProvider::ReadSTB(LONG* status) {
  if (!status) return E_POINTER;
  return MessageReadSTB(status);
}

HRESULT CDriverIOProvider::SetIOTimeout(LONG milliseconds) {
  // -1 means "no limit" to the session; anything lower has no meaning there.
  if (milliseconds < -1) {
    // For example, -2 is reported as an invalid lTimeout, while -1 and any value from 0 up go to
    // the session.
    CErrorManagerBase* errors = Errors();
    return errors ? errors->ReportInvalidLong("SetIOTimeout", "lTimeout", milliseconds) : E_INVALIDARG;
  }
  return SessionPutTimeout(milliseconds);
}

HRESULT CDriverIOProvider::GetIOTimeout(LONG* milliseconds) {
  if (!milliseconds) return E_POINTER;
  return SessionGetTimeout(milliseconds);
}

HRESULT CDriverIOProvider::IsTimeout(bool* timedOut) {
  if (!timedOut) return E_POINTER;
  *timedOut = timedOut_;
  return S_OK;
}

// ---- queries, reads and writes ----

[[gnu::hot]] HRESULT CDriverIOProvider::InstrQuery(std::string_view command, std::string* reply,
                                                   LONG maxCharacters, LONG timeout) {
  ScopedTimeout scope(*this, timeout);
  timedOut_ = false;
  if (!reply) return E_POINTER;
  // A failed write skips the read. Either failure goes to HandleIOError, while a success ends with
  // the status poll, whose result is returned.
  HRESULT hr = WriteString(command);
  // maxCharacters limits the read, and the read trailing text is always stripped here.
  if (SUCCEEDED(hr)) hr = ReadString(reply, maxCharacters, true);
  if (FAILED(hr)) return HandleIOError(hr);
  return PollInstrumentErrors();
}

namespace {
// A reply that does not parse becomes 0.0 with no error.
double ParseReply(const std::string& reply) {
  text::ParsedNumber n = text::ParseDouble(reply);
  return n.ok() ? n.value : 0.0;
}
}  // namespace

[[gnu::hot]] HRESULT CDriverIOProvider::InstrQuery(std::string_view command, LONG* result, LONG timeout) {
  ScopedTimeout scope(*this, timeout);
  timedOut_ = false;
  if (!result) return E_POINTER;
  std::string reply;
  HRESULT hr = WriteString(command);
  // The reply is parsed as a double and passed through SaturateToLong, so "+1.5E+01" gives 15.
  if (SUCCEEDED(hr)) hr = ReadString(&reply, kNumericReplyLength, true);
  if (FAILED(hr)) return HandleIOError(hr);
  *result = SaturateToLong(ParseReply(reply));
  return PollInstrumentErrors();
}

// *result is written only after a successful read and before the poll, so a failed poll still
// leaves the parsed value in place.
[[gnu::hot]] HRESULT CDriverIOProvider::InstrQuery(std::string_view command, double* result, LONG timeout) {
  ScopedTimeout scope(*this, timeout);
  timedOut_ = false;
  if (!result) return E_POINTER;
  std::string reply;
  HRESULT hr = WriteString(command);
  if (SUCCEEDED(hr)) hr = ReadString(&reply, kNumericReplyLength, true);
  if (FAILED(hr)) return HandleIOError(hr);
  *result = ParseReply(reply);
  return PollInstrumentErrors();
}

HRESULT CDriverIOProvider::InstrRead(SAFEARRAY** bytes, LONG count, LONG timeout) {
  return Timed(timeout, true, [&] { return ReadBytes(bytes, count); });
}

HRESULT CDriverIOProvider::InstrRead(std::string* text, LONG maxCharacters, LONG timeout, bool removeTrailing) {
  return Timed(timeout, true, [&] { return ReadString(text, maxCharacters, removeTrailing); });
}

HRESULT CDriverIOProvider::InstrRead(BYTE* buffer, LONG count, LONG* actual, LONG timeout) {
  return Timed(timeout, true, [&] { return ReadBuffer(buffer, count, actual); });
}

// refused stays -1 for an acceptable array. Otherwise it holds the value reported as invalid: 0
// for a null array, the dimension count (2 for a matrix) for more than one dimension, or the
// element variant type, such as 3 for a VT_I4 array whose four-byte elements fail the size test.
HRESULT CDriverIOProvider::RefuseByteArray(SAFEARRAY* bytes) {
  // Only arrays of one-byte elements go on the wire as they are; anything else would
  // send the bytes of its element representation.
  LONG refused = -1;
  VARTYPE vt = VT_EMPTY;
  if (!bytes) refused = 0;
  else if (SafeArrayGetDim(bytes) != 1) refused = static_cast<LONG>(SafeArrayGetDim(bytes));
  else if (FAILED(SafeArrayGetVartype(bytes, &vt)) || SafeArrayGetElemsize(bytes) != 1) refused = vt;
  if (refused < 0) return S_OK;
  CErrorManagerBase* errors = Errors();
  // Without an error manager, the refusal is plain E_INVALIDARG; with one, it is the result of its
  // report.
  return errors ? errors->ReportInvalidLong("InstrWrite", "psa", refused) : E_INVALIDARG;
}

HRESULT CDriverIOProvider::InstrWrite(SAFEARRAY* bytes, LONG count, LONG timeout) {
  // The check runs before the timeout scope, so a refused array sends nothing and changes no
  // timeout.
  if (HRESULT refused = RefuseByteArray(bytes); FAILED(refused)) return refused;
  return Timed(timeout, true, [&] { return WriteBytes(bytes, count); });
}

HRESULT CDriverIOProvider::InstrWrite(std::string_view command, LONG timeout) {
  return Timed(timeout, true, [&] { return WriteString(command); });
}

HRESULT CDriverIOProvider::InstrWrite(const BYTE* buffer, LONG count, LONG* actual, LONG timeout) {
  return Timed(timeout, true, [&] { return WriteBuffer(buffer, count, actual); });
}

HRESULT CDriverIOProvider::InstrWriteNoPoll(SAFEARRAY* bytes, LONG count, LONG timeout) {
  if (HRESULT refused = RefuseByteArray(bytes); FAILED(refused)) return refused;
  return Timed(timeout, false, [&] { return WriteBytes(bytes, count); });
}

HRESULT CDriverIOProvider::InstrWriteNoPoll(std::string_view command, LONG timeout) {
  return Timed(timeout, false, [&] { return WriteString(command); });
}

HRESULT CDriverIOProvider::InstrWriteNoPoll(const BYTE* buffer, LONG count, LONG* actual, LONG timeout) {
  return Timed(timeout, false, [&] { return WriteBuffer(buffer, count, actual); });
}

// ---- formatted writes ----

HRESULT CDriverIOProvider::FormattedWriteString(std::string_view data, bool flushAndEnd, LONG timeout) {
  // The status poll follows only when flushAndEnd is set; without it the data may still be held in
  // the formatted write buffer.
  return Timed(timeout, flushAndEnd, [&] { return FioWriteString(data, flushAndEnd); });
}

HRESULT CDriverIOProvider::FormattedWriteNumber(const VARIANT& data, LONG type, bool flushAndEnd, LONG timeout) {
  return Timed(timeout, flushAndEnd, [&] { return FioWriteNumber(data, type, flushAndEnd); });
}

// Each typed overload wraps its value in a VARIANT of the matching type and passes that type, so
// all of them go through the one timed VARIANT write.
HRESULT CDriverIOProvider::FormattedWriteNumber(BYTE value, bool flushAndEnd, LONG timeout) {
  com::Variant v;
  v.vt = VT_UI1;
  v.bVal = value;
  return FormattedWriteNumber(v, VT_UI1, flushAndEnd, timeout);
}

HRESULT CDriverIOProvider::FormattedWriteNumber(LONG value, bool flushAndEnd, LONG timeout) {
  com::Variant v;
  v.vt = VT_I4;
  v.lVal = value;
  return FormattedWriteNumber(v, VT_I4, flushAndEnd, timeout);
}

HRESULT CDriverIOProvider::FormattedWriteNumber(double value, bool flushAndEnd, LONG timeout) {
  com::Variant v;
  v.vt = VT_R8;
  v.dblVal = value;
  return FormattedWriteNumber(v, VT_R8, flushAndEnd, timeout);
}

HRESULT CDriverIOProvider::FormattedWriteList(const VARIANT& data, LONG type, std::string_view separator,
                                              bool flushAndEnd, LONG timeout) {
  return Timed(timeout, flushAndEnd, [&] { return FioWriteList(data, type, separator, flushAndEnd); });
}

// ArrayReference wraps the caller's array in a VARIANT; a failure returns before any timeout is
// set.
HRESULT CDriverIOProvider::FormattedWriteList(SAFEARRAY* data, LONG type, std::string_view separator,
                                              bool flushAndEnd, LONG timeout) {
  VARIANT v;
  if (HRESULT hr = ArrayReference(data, &v); FAILED(hr)) return hr;
  return FormattedWriteList(v, type, separator, flushAndEnd, timeout);
}

template <class T>
static HRESULT WriteListOf(CDriverIOProvider& p, const T* values, LONG length, std::string_view separator,
                           bool flushAndEnd, LONG timeout) {
  // Copies length values into an array owned here, which lives until the write returns while the
  // VARIANT only refers to it. A failed copy returns before any I/O.
  OwnedArray array;
  if (HRESULT hr = OwnedArray::CopyOf(values, length, &array); FAILED(hr)) return hr;
  VARIANT v;
  array.Reference(&v);
  return p.FormattedWriteList(v, ElementType<T>::kVarType, separator, flushAndEnd, timeout);
}

HRESULT CDriverIOProvider::FormattedWriteList(const BYTE* values, LONG length, std::string_view separator,
                                              bool flushAndEnd, LONG timeout) {
  return WriteListOf(*this, values, length, separator, flushAndEnd, timeout);
}
HRESULT CDriverIOProvider::FormattedWriteList(const LONG* values, LONG length, std::string_view separator,
                                              bool flushAndEnd, LONG timeout) {
  return WriteListOf(*this, values, length, separator, flushAndEnd, timeout);
}
HRESULT CDriverIOProvider::FormattedWriteList(const double* values, LONG length, std::string_view separator,
                                              bool flushAndEnd, LONG timeout) {
  return WriteListOf(*this, values, length, separator, flushAndEnd, timeout);
}

HRESULT CDriverIOProvider::FormattedWriteIEEEBlock(std::string_view command, const VARIANT& data, bool flushAndEnd,
                                                   LONG timeout) {
  return Timed(timeout, flushAndEnd, [&] { return FioWriteIEEEBlock(command, data, flushAndEnd); });
}

HRESULT CDriverIOProvider::FormattedWriteIEEEBlock(std::string_view command, SAFEARRAY* data, bool flushAndEnd,
                                                   LONG timeout) {
  VARIANT v;
  if (HRESULT hr = ArrayReference(data, &v); FAILED(hr)) return hr;
  return FormattedWriteIEEEBlock(command, v, flushAndEnd, timeout);
}

template <class T>
static HRESULT WriteBlockOf(CDriverIOProvider& p, std::string_view command, const T* values, LONG length,
                            bool flushAndEnd, LONG timeout) {
  // Same copying as WriteListOf, but the array is written as a block with command.
  OwnedArray array;
  if (HRESULT hr = OwnedArray::CopyOf(values, length, &array); FAILED(hr)) return hr;
  VARIANT v;
  array.Reference(&v);
  return p.FormattedWriteIEEEBlock(command, v, flushAndEnd, timeout);
}

HRESULT CDriverIOProvider::FormattedWriteIEEEBlock(std::string_view command, const BYTE* values, LONG length,
                                                   bool flushAndEnd, LONG timeout) {
  return WriteBlockOf(*this, command, values, length, flushAndEnd, timeout);
}
HRESULT CDriverIOProvider::FormattedWriteIEEEBlock(std::string_view command, const LONG* values, LONG length,
                                                   bool flushAndEnd, LONG timeout) {
  return WriteBlockOf(*this, command, values, length, flushAndEnd, timeout);
}
HRESULT CDriverIOProvider::FormattedWriteIEEEBlock(std::string_view command, const SHORT* values, LONG length,
                                                   bool flushAndEnd, LONG timeout) {
  return WriteBlockOf(*this, command, values, length, flushAndEnd, timeout);
}
HRESULT CDriverIOProvider::FormattedWriteIEEEBlock(std::string_view command, const double* values, LONG length,
                                                   bool flushAndEnd, LONG timeout) {
  return WriteBlockOf(*this, command, values, length, flushAndEnd, timeout);
}

// ---- formatted reads ----

HRESULT CDriverIOProvider::FormattedReadString(std::string* result, LONG timeout) {
  ScopedTimeout scope(*this, timeout);
  timedOut_ = false;
  if (!result) return E_POINTER;
  // A failure goes to HandleIOError, and a success ends with the status poll.
  HRESULT hr = FioReadString(result);
  if (FAILED(hr)) return HandleIOError(hr);
  return PollInstrumentErrors();
}

// *result gets a new BSTR only on success and is left as it was on failure.
HRESULT CDriverIOProvider::FormattedReadString(BSTR* result, LONG timeout) {
  if (!result) return E_POINTER;
  std::string text;
  HRESULT hr = FormattedReadString(&text, timeout);
  if (SUCCEEDED(hr)) *result = com::Bstr::FromLatin1(text).Detach();
  return hr;
}

HRESULT CDriverIOProvider::FormattedReadNumber(LONG type, VARIANT* data, bool flushToEnd, LONG timeout) {
  ScopedTimeout scope(*this, timeout);
  timedOut_ = false;
  if (!data) return E_POINTER;
  HRESULT hr = FioReadNumber(type, data, flushToEnd);
  if (FAILED(hr)) return HandleIOError(hr);
  hr = PollInstrumentErrors();
  // A failed poll clears the value, so no number comes back with a failure.
  if (FAILED(hr)) VariantClear(data);
  return hr;
}

template <class T>
static HRESULT ReadNumberAs(CDriverIOProvider& p, T* value, bool flushToEnd, LONG timeout) {
  if (!value) return E_POINTER;
  com::Variant reply;
  // The value is asked for in the target's own variant type.
  HRESULT hr = p.FormattedReadNumber(ElementType<T>::kVarType, &reply, flushToEnd, timeout);
  if (FAILED(hr)) return hr;
  // The formatted I/O object may answer in the asked type or as a double; both convert.
  com::Variant converted;
  // With flags 0 an out-of-range value fails: 300 into VT_UI1 gives DISP_E_OVERFLOW, and *value is
  // left unchanged.
  hr = VariantChangeType(&converted, &reply, 0, ElementType<T>::kVarType);
  if (FAILED(hr)) return hr;
  *value = ElementType<T>::From(converted);
  return hr == S_OK ? S_OK : hr;
}

HRESULT CDriverIOProvider::FormattedReadNumber(BYTE* value, bool flushToEnd, LONG timeout) {
  return ReadNumberAs(*this, value, flushToEnd, timeout);
}
HRESULT CDriverIOProvider::FormattedReadNumber(LONG* value, bool flushToEnd, LONG timeout) {
  return ReadNumberAs(*this, value, flushToEnd, timeout);
}
HRESULT CDriverIOProvider::FormattedReadNumber(double* value, bool flushToEnd, LONG timeout) {
  return ReadNumberAs(*this, value, flushToEnd, timeout);
}

HRESULT CDriverIOProvider::FormattedReadList(LONG type, std::string_view separator, VARIANT* data, LONG timeout) {
  ScopedTimeout scope(*this, timeout);
  timedOut_ = false;
  if (!data) return E_POINTER;
  HRESULT hr = FioReadList(type, separator, data);
  if (FAILED(hr)) return HandleIOError(hr);
  hr = PollInstrumentErrors();
  // Same clearing as for numbers: no list comes back with a failed poll.
  if (FAILED(hr)) VariantClear(data);
  return hr;
}

HRESULT CDriverIOProvider::FormattedReadList(LONG type, std::string_view separator, SAFEARRAY** data,
                                             LONG timeout) {
  if (!data) return E_POINTER;
  com::Variant reply;
  HRESULT hr = FormattedReadList(type, separator, &reply, timeout);
  // TakeArray moves the array out of the VARIANT into *data only on success.
  if (SUCCEEDED(hr)) *data = TakeArray(reply);
  return hr;
}

template <class T>
static HRESULT ReadListInto(CDriverIOProvider& p, T* values, LONG maxLength, LONG* actual,
                            std::string_view separator, LONG timeout) {
  // *actual is zeroed before reading, so every failure after the null checks reports 0 elements.
  if (!actual || !values) return E_POINTER;
  *actual = 0;
  com::Variant reply;
  HRESULT hr = p.FormattedReadList(ElementType<T>::kVarType, separator, &reply, timeout);
  if (FAILED(hr)) return hr;
  // A copy failure takes precedence over the read result.
  HRESULT copied = CopyOut(reply, values, maxLength, actual);
  return FAILED(copied) ? copied : hr;
}

HRESULT CDriverIOProvider::FormattedReadList(BSTR* values, LONG maxLength, LONG* actual, std::string_view separator,
                                             LONG timeout) {
  return ReadListInto(*this, values, maxLength, actual, separator, timeout);
}
HRESULT CDriverIOProvider::FormattedReadList(BYTE* values, LONG maxLength, LONG* actual, std::string_view separator,
                                             LONG timeout) {
  return ReadListInto(*this, values, maxLength, actual, separator, timeout);
}
HRESULT CDriverIOProvider::FormattedReadList(LONG* values, LONG maxLength, LONG* actual, std::string_view separator,
                                             LONG timeout) {
  return ReadListInto(*this, values, maxLength, actual, separator, timeout);
}
HRESULT CDriverIOProvider::FormattedReadList(double* values, LONG maxLength, LONG* actual,
                                             std::string_view separator, LONG timeout) {
  return ReadListInto(*this, values, maxLength, actual, separator, timeout);
}

HRESULT CDriverIOProvider::FormattedReadIEEEBlock(LONG type, VARIANT* data, bool seekToBlock, bool flushToEnd,
                                                  LONG timeout) {
  ScopedTimeout scope(*this, timeout);
  timedOut_ = false;
  if (!data) return E_POINTER;
  HRESULT hr = FioReadIEEEBlock(type, data, seekToBlock, flushToEnd);
  if (FAILED(hr)) return HandleIOError(hr);
  // With flushToEnd false, the rest of the response is left for later reads, no status query is
  // sent and the block is returned as read.
  if (!flushToEnd) return hr;
  hr = PollInstrumentErrors();
  if (FAILED(hr)) VariantClear(data);
  return hr;
}

HRESULT CDriverIOProvider::FormattedReadIEEEBlock(LONG type, SAFEARRAY** data, bool seekToBlock, bool flushToEnd,
                                                  LONG timeout) {
  if (!data) return E_POINTER;
  com::Variant reply;
  HRESULT hr = FormattedReadIEEEBlock(type, &reply, seekToBlock, flushToEnd, timeout);
  if (SUCCEEDED(hr)) *data = TakeArray(reply);
  return hr;
}

template <class T>
static HRESULT ReadBlockInto(CDriverIOProvider& p, T* values, LONG maxLength, LONG* actual, bool seekToBlock,
                             bool flushToEnd, LONG timeout) {
  // *actual is zeroed even when values is null.
  if (actual) *actual = 0;
  if (!values) return E_POINTER;  // nothing could take the block: leave it unread
  com::Variant reply;
  HRESULT hr = p.FormattedReadIEEEBlock(ElementType<T>::kVarType, &reply, seekToBlock, flushToEnd, timeout);
  if (FAILED(hr)) return hr;
  HRESULT copied = CopyOut(reply, values, maxLength, actual);
  return FAILED(copied) ? copied : hr;
}

HRESULT CDriverIOProvider::FormattedReadIEEEBlock(BYTE* values, LONG maxLength, LONG* actual, bool seekToBlock,
                                                  bool flushToEnd, LONG timeout) {
  return ReadBlockInto(*this, values, maxLength, actual, seekToBlock, flushToEnd, timeout);
}
HRESULT CDriverIOProvider::FormattedReadIEEEBlock(LONG* values, LONG maxLength, LONG* actual, bool seekToBlock,
                                                  bool flushToEnd, LONG timeout) {
  return ReadBlockInto(*this, values, maxLength, actual, seekToBlock, flushToEnd, timeout);
}
HRESULT CDriverIOProvider::FormattedReadIEEEBlock(double* values, LONG maxLength, LONG* actual, bool seekToBlock,
                                                  bool flushToEnd, LONG timeout) {
  return ReadBlockInto(*this, values, maxLength, actual, seekToBlock, flushToEnd, timeout);
}

HRESULT CDriverIOProvider::FormattedFlushWrite(bool sendEnd, LONG timeout) {
  // Flushes always end with the status poll after a success.
  return Timed(timeout, true, [&] { return FioFlushWrite(sendEnd); });
}

HRESULT CDriverIOProvider::FormattedFlushRead(LONG timeout) {
  return Timed(timeout, true, [&] { return FioFlushRead(); });
}

// No timeout scope, no HandleIOError and no poll: the formatted I/O result is returned as is.
HRESULT CDriverIOProvider::FormattedSetBufferSize(LONG mask, LONG size) { return FioSetBufferSize(mask, size); }

// ---- lower operations ----

HRESULT CDriverIOProvider::ReadBytes(SAFEARRAY** bytes, LONG count) {
  if (!bytes) return E_POINTER;
  // The caller's array is replaced only by a successful read.
  SAFEARRAY* fresh = nullptr;
  HRESULT hr = MessageRead(count, &fresh);
  if (FAILED(hr)) {
    // SafeArrayDestroy returns without action for a null array, so this covers reads that produced
    // no array.
    SafeArrayDestroy(fresh);
    return hr;
  }
  // The old array is destroyed here, so the caller must not keep another reference to it.
  SafeArrayDestroy(*bytes);
  *bytes = fresh;
  return hr;
}

HRESULT CDriverIOProvider::MessageReadText(LONG count, std::string* text) {
  com::Bstr reply;
  // The session answers in a wide BSTR, which NarrowReply writes into *text only when the read
  // succeeded.
  HRESULT hr = MessageReadString(count, reply.put());
  if (SUCCEEDED(hr)) NarrowReply(reply.get(), *text);
  return hr;
}

[[gnu::hot]] HRESULT CDriverIOProvider::ReadString(std::string* text, LONG maxCharacters, bool removeTrailing) {
  if (!text) return E_POINTER;
  HRESULT hr = MessageReadText(maxCharacters, text);
  if (FAILED(hr)) return hr;
  // Strips one copy, and only as a suffix: with "\n" as read trailing text, "1.5\n" becomes "1.5",
  // "1.5\n\n" becomes "1.5\n", and "1.5" is kept. An empty read trailing text strips nothing.
  if (removeTrailing && !readTrailing_.empty() && text->size() >= readTrailing_.size() &&
      text->compare(text->size() - readTrailing_.size(), readTrailing_.size(), readTrailing_) == 0) {
    text->resize(text->size() - readTrailing_.size());
  }
  return hr;
}

// Null buffer, negative count and null actual are refused in that order, and *actual is zeroed
// before the read.
HRESULT CDriverIOProvider::ReadBuffer(BYTE* buffer, LONG count, LONG* actual) {
  if (!buffer) return E_POINTER;
  if (count < 0) return E_INVALIDARG;
  if (!actual) return E_POINTER;
  *actual = 0;
  return MessageReadToBuffer(buffer, count, actual);
}

HRESULT CDriverIOProvider::WriteBytes(SAFEARRAY* bytes, LONG count) {
  if (!bytes) return E_POINTER;
  VARTYPE vt = VT_EMPTY;
  if (SafeArrayGetDim(bytes) != 1 || FAILED(SafeArrayGetVartype(bytes, &vt)) || SafeArrayGetElemsize(bytes) != 1) {
    return E_INVALIDARG;
  }
  LONG lower = 0, upper = -1;
  LONG elements = 0;
  // Bounds 0..9 give 10 elements. If either bound cannot be read, elements stays 0, and only a
  // count of 0 or -1 passes.
  if (SUCCEEDED(SafeArrayGetLBound(bytes, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(bytes, 1, &upper))) {
    elements = upper - lower + 1;
  }
  // -1 means the whole array; with 10 elements, a count of 12 or -2 returns E_INVALIDARG.
  if (count == -1) count = elements;
  if (count < 0 || count > elements) return E_INVALIDARG;
  LONG written = 0;
  HRESULT hr = MessageWrite(bytes, count, &written);
  // A short write counts as a failure even when the session reported success.
  if (SUCCEEDED(hr) && written < count) return E_FAIL;
  return hr;
}

HRESULT CDriverIOProvider::MessageWriteText(std::string_view text, LONG* actual) {
  // Each char is widened on its own as Latin-1.
  com::Bstr wide = com::Bstr::FromLatin1(text);
  return MessageWriteString(wide.get(), actual);
}

[[gnu::hot]] HRESULT CDriverIOProvider::WriteString(std::string_view command) {
  // A command that already ends with the trailing text goes out as it is; another gets it
  // appended, on the stack when the two are short (as nearly every command is).
  const std::string_view trailing = writeTrailing_;
  std::string_view message = command;
  char small[256];
  std::string large;
  // An empty write trailing text ends every string, so the command then goes out unchanged.
  if (!command.ends_with(trailing)) {
    const size_t size = command.size() + trailing.size();
    char* at = small;
    // With "\n" as trailing text, "*RST" becomes a 5-character message in small, while a
    // 300-character command needs 301 and goes to large.
    if (size > sizeof small) {
      large.resize(size);
      at = large.data();
    }
    std::memcpy(at, command.data(), command.size());
    std::memcpy(at + command.size(), trailing.data(), trailing.size());
    message = std::string_view(at, size);
  }
  LONG written = 0;
  HRESULT hr = MessageWriteText(message, &written);
  // Writing fewer characters than the message holds makes the call fail with E_FAIL.
  if (SUCCEEDED(hr) && written < static_cast<LONG>(message.size())) return E_FAIL;
  return hr;
}

HRESULT CDriverIOProvider::WriteBuffer(const BYTE* buffer, LONG count, LONG* actual) {
  // Same argument checks, in the same order, as ReadBuffer; a short write fails with E_FAIL.
  if (!buffer) return E_POINTER;
  if (count < 0) return E_INVALIDARG;
  if (!actual) return E_POINTER;
  HRESULT hr = MessageWriteBuffer(buffer, count, actual);
  if (SUCCEEDED(hr) && *actual < count) return E_FAIL;
  return hr;
}

// ---- error handling and status ----

HRESULT CDriverIOProvider::HandleIOError(HRESULT hr) {
  // Works in order: clear the device, report the failure, then, if the clear worked and status
  // checking is on, query the event status once and ignore its result.
  HRESULT cleared = S_OK;
  {
    // The report quotes the failed transfer's description, not the clear's.
    PreservedErrorInfo keep;
    cleared = MessageClear();
  }
  CErrorManagerBase* errors = Errors();
  HRESULT result = hr;
  // Only kIOTimeoutResult sets the timeout flag and gets the timeout report; other failures get
  // the general I/O report. Without an error manager, the original hr is returned.
  if (hr == kIOTimeoutResult) {
    timedOut_ = true;
    if (errors) result = errors->ReportIOTimeout();
  } else if (errors) {
    result = errors->ReportIOError();
  }
  // An instrument that did not take the clear would not answer the status query either:
  // it is not asked, so the call ends after the failed transfer and the clear.
  if (SUCCEEDED(cleared) && QueryInstrumentStatusOn()) {
    PreservedErrorInfo keep;  // the status query must not replace the report
    // The call's result is already the report's, so this query's result is dropped.
    QueryEventStatus();
  }
  return result;
}

// A failed write or read clears the device and returns that failure, so PollInstrumentErrors sees
// a failure just as it does for set error bits.
HRESULT CDriverIOProvider::QueryEventStatus() {
  LONG written = 0;
  HRESULT hr = MessageWriteText("*ESR?" + writeTrailing_, &written);
  if (FAILED(hr)) {
    MessageClear();
    return hr;
  }
  std::string reply;
  hr = MessageReadText(kEventStatusReplyLength, &reply);
  if (FAILED(hr)) {
    MessageClear();
    return hr;
  }
  text::ParsedInteger value = text::ParseInteger(reply);
  // A reply of "32" gives 32 & 0x3C = 32 and so E_FAIL; a reply of "1" gives 0 and so S_OK.
  return (value.value & kEventErrorBits) != 0 ? E_FAIL : S_OK;
}

}  // namespace vltq
