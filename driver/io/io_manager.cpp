/*
 * Implements the traced front of instrument I/O. Nearly every method opens a trace scope through
 * VLTQ_TRACE, which names the method and registers its inputs and outputs, and then forwards the
 * call unchanged to the provider returned by IOProvider(). Text results are also captured as wide
 * strings for the trace by TextResultRecord once the provider has answered. The InstrQuery and
 * InstrQueryCommand forms for BYTE, SHORT and float run the LONG or double form and convert its
 * value, so only the wider call is traced. The prepared-command methods take their text from
 * GetCurrentCommand() and send or query it like any other command; the Bool and Enum forms read
 * its reply as text and map it.
 */
#include "driver/io/io_manager.h"

#include "driver/io/io_arrays.h"
#include "driver/resources/messages.h"
#include "driver/runtime/errors/error_manager.h"
#include "driver/runtime/trace/method_trace.h"

namespace vltq {
namespace {

// Class name given to every trace opened through VLTQ_TRACE in this file.
constexpr char kClass[] = "CDriverIOManager";
// Passed as the character limit when the prepared-command queries returning a BSTR, a VARIANT_BOOL
// or an enumeration value read their reply as text.
constexpr LONG kCommandReplyLength = 1024;

// A buffer record never reads through a null pointer or a negative count.
LONG RecordedCount(const void* buffer, LONG count) { return buffer && count > 0 ? count : 0; }

// The wide copy of a narrow text result that a trace records under "&bstrResult",
// filled once the provider has answered.
class TextResultRecord {
 public:
  // Gives VLTQ_TRACE the address to register as the output; the string stays empty until Fill
  // writes it after the provider call.
  BSTR* slot() { return text_.put(); }
  // Converts only when the trace is recording and the caller passed a result, so an untraced call
  // pays no conversion; a failed call still records whatever the provider left in the result.
  void Fill(const MethodTraceScope& trace, const std::string* result) {
    if (trace.Recording() && result) text_ = com::Bstr::FromLatin1(*result);
  }

 private:
  // Owns the wide copy. Each user declares the record before VLTQ_TRACE, so it is destroyed after
  // trace_ and the registered address stays valid for the trace's whole life.
  com::Bstr text_;
};

// Queries a 32-bit integer and hands it out in a narrower type (as the C library's
// conversion would).
template <class T>
HRESULT QueryNarrowInteger(CDriverIOProvider& provider, std::string_view command, T* result) {
  // A null result returns before any command is sent.
  if (!result) return E_POINTER;
  // Stays 0 when the provider's query fails, because the provider writes the LONG only after a
  // successful read; a failed call therefore stores 0.
  LONG value = 0;
  // kKeepTimeout leaves the session's current timeout in place. A reply of 300 stored through a
  // BYTE becomes 44, the value modulo 256.
  HRESULT hr = provider.InstrQuery(command, &value, kKeepTimeout);
  *result = static_cast<T>(value);
  return hr;
}

}  // namespace

// Declares the local trace_ for the method's scope. The lambda receives the method's CMethodTrace
// and runs the given In, Out and Buffer calls, capturing by reference so registered outputs point
// at the caller's variables. Methods that use trace_ after the provider call (record.Fill) rely on
// that name, and only one use fits in a scope.
#define VLTQ_TRACE(method, ...) \
  auto trace_ = TraceCall(IOTraceManager(), kClass, method, [&](CMethodTrace& t) { __VA_ARGS__; })

// ---- small operations ----

HRESULT CDriverIOManager::PollInstrumentErrors() {
  // (void)t uses the trace argument when the call has no parameters to record.
  VLTQ_TRACE("PollInstrumentErrors", (void)t);
  return IOProvider().PollInstrumentErrors();
}

HRESULT CDriverIOManager::DeviceClear() {
  VLTQ_TRACE("DeviceClear", (void)t);
  return IOProvider().DeviceClear();
}

// The provider returns E_POINTER for a null status before any I/O.
HRESULT CDriverIOManager::ReadSTB(LONG* status) {
  VLTQ_TRACE("ReadSTB", (void)t);
  return IOProvider().ReadSTB(status);
}

HRESULT CDriverIOManager::SetIOTimeout(LONG lTimeout) {
  VLTQ_TRACE("SetIOTimeout", t.In("lTimeout", lTimeout));
  return IOProvider().SetIOTimeout(lTimeout);
}

HRESULT CDriverIOManager::GetIOTimeout(LONG* plTimeout) {
  VLTQ_TRACE("GetIOTimeout", t.Out("plTimeout", plTimeout));
  return IOProvider().GetIOTimeout(plTimeout);
}

// Reports the provider's flag. Each transfer clears it at its start, and HandleIOError sets it
// only for the I/O timeout result, so it describes the latest transfer alone.
HRESULT CDriverIOManager::IsTimeout(bool* pbTimeout) {
  VLTQ_TRACE("IsTimeout", t.Out("pbTimeout", pbTimeout));
  return IOProvider().IsTimeout(pbTimeout);
}

HRESULT CDriverIOManager::SetTrailingForReads(std::string_view strTrailing) {
  VLTQ_TRACE("SetTrailingForReads", t.In("strTrailing", strTrailing));
  return IOProvider().SetTrailingForReads(strTrailing);
}

// Not traced. Hands the provider the session state and error manager it uses for status checks and
// reports; a null session, error manager or resource gets E_INVALIDARG and leaves the provider as
// it was.
HRESULT CDriverIOManager::InitializeIO(BSTR resource) {
  return IOProvider().Initialize(&IOSession(), &IOErrorManager(), resource);
}

// Not traced. The provider forgets the session and error manager and clears its timeout flag, so
// status polling stops until the next InitializeIO.
HRESULT CDriverIOManager::CloseIO() { return IOProvider().Close(); }

// ---- formatted commands ----

HRESULT CDriverIOManager::InstrPrintfFormatted(std::string_view strCmd) {
  // Receives text already formatted by the InstrPrintf template. The provider appends the write
  // trailing text when it is missing and polls instrument errors after the write.
  VLTQ_TRACE("InstrPrintf", t.In("strCmd", strCmd));
  return IOProvider().InstrWrite(strCmd, kKeepTimeout);
}

HRESULT CDriverIOManager::InstrPrintfNoPollFormatted(std::string_view strCmd) {
  // Same write with no status poll afterwards.
  VLTQ_TRACE("InstrPrintfNoPoll", t.In("strCmd", strCmd));
  return IOProvider().InstrWriteNoPoll(strCmd, kKeepTimeout);
}

// ---- queries ----

// [[gnu::hot]]: on every query's path (see io_provider.cpp).
[[gnu::hot]] HRESULT CDriverIOManager::InstrQuery(std::string_view strCommand, std::string* result,
                                                  LONG cchDesired, LONG lTimeout) {
  TextResultRecord record;
  VLTQ_TRACE("InstrPrintf", t.In("strCommand", strCommand); t.In("cchDesired", cchDesired);
             t.Out("&bstrResult", record.slot()));
  // The provider writes the command, reads up to cchDesired characters with the read trailing text
  // removed, and then polls instrument errors, all under lTimeout.
  HRESULT hr = IOProvider().InstrQuery(strCommand, result, cchDesired, lTimeout);
  // Filled after the call, so the trace output is whatever result holds on return.
  record.Fill(trace_, result);
  return hr;
}

// Runs the traced LONG query, so the trace shows the LONG call only. The query goes out even with
// a null pbResult; the reply is then dropped and E_POINTER returned. A reply of 300 stores 44, the
// low eight bits.
HRESULT CDriverIOManager::InstrQuery(std::string_view strCommand, BYTE* pbResult, LONG lTimeout) {
  LONG value = 0;
  HRESULT hr = InstrQuery(strCommand, &value, lTimeout);
  if (pbResult) *pbResult = static_cast<BYTE>(value);
  return pbResult ? hr : E_POINTER;
}

// As the BYTE form, with the LONG value kept modulo 65536: a reply of 70000 stores 4464.
HRESULT CDriverIOManager::InstrQuery(std::string_view strCommand, SHORT* psResult, LONG lTimeout) {
  LONG value = 0;
  HRESULT hr = InstrQuery(strCommand, &value, lTimeout);
  if (psResult) *psResult = static_cast<SHORT>(value);
  return psResult ? hr : E_POINTER;
}

// The provider reads a numeric reply, parses it as a double and passes it through SaturateToLong;
// a reply that does not parse gives 0 without an error.
[[gnu::hot]] HRESULT CDriverIOManager::InstrQuery(std::string_view strCommand, LONG* plResult, LONG lTimeout) {
  VLTQ_TRACE("InstrQuery", t.In("strCommand", strCommand); t.Out("plResult", plResult));
  return IOProvider().InstrQuery(strCommand, plResult, lTimeout);
}

// Runs the traced double query and narrows through SaturateToFloat; as in the BYTE form, a null
// pfResult still sends the query before E_POINTER is returned.
HRESULT CDriverIOManager::InstrQuery(std::string_view strCommand, float* pfResult, LONG lTimeout) {
  double value = 0.0;
  HRESULT hr = InstrQuery(strCommand, &value, lTimeout);
  if (pfResult) *pfResult = SaturateToFloat(value);
  return pfResult ? hr : E_POINTER;
}

// A reply that does not parse stores 0.0, and the call still succeeds unless the status poll
// fails.
[[gnu::hot]] HRESULT CDriverIOManager::InstrQuery(std::string_view strCommand, double* pdResult, LONG lTimeout) {
  VLTQ_TRACE("InstrQuery", t.In("strCommand", strCommand); t.Out("pdResult", pdResult));
  return IOProvider().InstrQuery(strCommand, pdResult, lTimeout);
}

// Target of the string InstrQueryf template: the command is already formatted and the session's
// timeout is kept.
HRESULT CDriverIOManager::InstrQueryfFormatted(std::string_view strCmd, std::string* result, LONG cchDesired) {
  TextResultRecord record;
  VLTQ_TRACE("InstrPrintf", t.In("strCmd", strCmd); t.In("cchDesired", cchDesired);
             t.Out("&bstrResult", record.slot()));
  HRESULT hr = IOProvider().InstrQuery(strCmd, result, cchDesired, kKeepTimeout);
  record.Fill(trace_, result);
  return hr;
}

// Unlike the InstrQuery BYTE form, this traces itself and calls the provider directly, so the
// trace names pbResult and a null pointer returns before any I/O.
HRESULT CDriverIOManager::InstrQueryfFormatted(std::string_view strCmd, BYTE* pbResult) {
  VLTQ_TRACE("InstrQueryf", t.In("strCmd", strCmd); t.Out("pbResult", pbResult));
  return QueryNarrowInteger(IOProvider(), strCmd, pbResult);
}

// The LONG reply is kept modulo 65536, as in the BYTE form.
HRESULT CDriverIOManager::InstrQueryfFormatted(std::string_view strCmd, SHORT* psResult) {
  VLTQ_TRACE("InstrQueryf", t.In("strCmd", strCmd); t.Out("psResult", psResult));
  return QueryNarrowInteger(IOProvider(), strCmd, psResult);
}

// Goes straight to the provider's LONG query with the session's timeout.
HRESULT CDriverIOManager::InstrQueryfFormatted(std::string_view strCmd, LONG* plResult) {
  VLTQ_TRACE("InstrQueryf", t.In("strCmd", strCmd); t.Out("plResult", plResult));
  return IOProvider().InstrQuery(strCmd, plResult, kKeepTimeout);
}

// The null check comes before the query, so no command goes out for a null pfResult; after a
// failed query the stored value is the narrowed 0.0.
HRESULT CDriverIOManager::InstrQueryfFormatted(std::string_view strCmd, float* pfResult) {
  VLTQ_TRACE("InstrQueryf", t.In("strCmd", strCmd); t.Out("pfResult", pfResult));
  if (!pfResult) return E_POINTER;
  double value = 0.0;
  HRESULT hr = IOProvider().InstrQuery(strCmd, &value, kKeepTimeout);
  *pfResult = SaturateToFloat(value);
  return hr;
}

HRESULT CDriverIOManager::InstrQueryfFormatted(std::string_view strCmd, double* pdResult) {
  VLTQ_TRACE("InstrQueryf", t.In("strCmd", strCmd); t.Out("pdResult", pdResult));
  return IOProvider().InstrQuery(strCmd, pdResult, kKeepTimeout);
}

// ---- reads and writes ----

HRESULT CDriverIOManager::InstrRead(SAFEARRAY** ppsa, LONG cbDesired, LONG lTimeout) {
  // The provider replaces *ppsa only after a successful read, destroying the array it held, and
  // then polls instrument errors.
  VLTQ_TRACE("InstrRead", t.In("cbDesired", cbDesired); t.In("lTimeout", lTimeout); t.Out("ppsa", ppsa));
  return IOProvider().InstrRead(ppsa, cbDesired, lTimeout);
}

// bRemoveTrailing strips one copy of the read trailing text from the end of the reply, when the
// reply ends with it.
HRESULT CDriverIOManager::InstrRead(std::string* result, LONG cchDesired, LONG lTimeout, bool bRemoveTrailing) {
  TextResultRecord record;
  VLTQ_TRACE("InstrRead", t.In("cchDesired", cchDesired); t.In("lTimeout", lTimeout);
             t.In("bRemoveTrailing", bRemoveTrailing); t.Out("&bstrResult", record.slot()));
  HRESULT hr = IOProvider().InstrRead(result, cchDesired, lTimeout, bRemoveTrailing);
  record.Fill(trace_, result);
  return hr;
}

// The buffer record lists cbDesired slots of pBuf, with plActualLength as the count filled. The
// provider refuses a null pBuf or plActualLength with E_POINTER and a negative cbDesired with
// E_INVALIDARG, and zeroes *plActualLength before reading.
HRESULT CDriverIOManager::InstrRead(BYTE* pBuf, LONG cbDesired, LONG* plActualLength, LONG lTimeout) {
  VLTQ_TRACE("InstrRead", t.In("cbDesired", cbDesired); t.Out("plActualLength", plActualLength);
             t.In("lTimeout", lTimeout); t.Buffer("pBuf", pBuf, RecordedCount(pBuf, cbDesired), plActualLength, TraceDirection::Out));
  return IOProvider().InstrRead(pBuf, cbDesired, plActualLength, lTimeout);
}

// The provider refuses, through the error manager, any array that is not one-dimensional with
// one-byte elements before any I/O; a cbDesired of -1 sends the whole array.
HRESULT CDriverIOManager::InstrWrite(SAFEARRAY* psa, LONG cbDesired, LONG lTimeout) {
  VLTQ_TRACE("InstrWrite", t.In("psa", psa); t.In("cbDesired", cbDesired); t.In("lTimeout", lTimeout));
  return IOProvider().InstrWrite(psa, cbDesired, lTimeout);
}

// The write trailing text is appended when strCommand does not already end with it.
HRESULT CDriverIOManager::InstrWrite(std::string_view strCommand, LONG lTimeout) {
  VLTQ_TRACE("InstrWrite", t.In("strCommand", strCommand); t.In("lTimeout", lTimeout));
  return IOProvider().InstrWrite(strCommand, lTimeout);
}

// A write that moves fewer than cbDesired bytes fails with E_FAIL, even when the session reported
// success.
HRESULT CDriverIOManager::InstrWrite(const BYTE* pBuf, LONG cbDesired, LONG* pcbActual, LONG lTimeout) {
  VLTQ_TRACE("InstrWrite", t.In("cbDesired", cbDesired); t.In("lTimeout", lTimeout); t.Out("pcbActual", pcbActual);
             t.Buffer("pBuf", pBuf, RecordedCount(pBuf, cbDesired), TraceDirection::In));
  return IOProvider().InstrWrite(pBuf, cbDesired, pcbActual, lTimeout);
}

// Same checks and write as InstrWrite, without the status poll afterwards.
HRESULT CDriverIOManager::InstrWriteNoPoll(SAFEARRAY* psa, LONG cbDesired, LONG lTimeout) {
  VLTQ_TRACE("InstrWriteNoPoll", t.In("psa", psa); t.In("cbDesired", cbDesired); t.In("lTimeout", lTimeout));
  return IOProvider().InstrWriteNoPoll(psa, cbDesired, lTimeout);
}

// String write without the status poll; the write trailing text is still appended when missing.
HRESULT CDriverIOManager::InstrWriteNoPoll(std::string_view strCommand, LONG lTimeout) {
  VLTQ_TRACE("InstrWriteNoPoll", t.In("strCommand", strCommand); t.In("lTimeout", lTimeout));
  return IOProvider().InstrWriteNoPoll(strCommand, lTimeout);
}

// Byte-buffer write without the status poll; a short write still fails with E_FAIL.
HRESULT CDriverIOManager::InstrWriteNoPoll(const BYTE* pBuf, LONG cbDesired, LONG* pcbActual, LONG lTimeout) {
  VLTQ_TRACE("InstrWriteNoPoll", t.Buffer("pBuf", pBuf, RecordedCount(pBuf, cbDesired), TraceDirection::In);
             t.In("cbDesired", cbDesired); t.In("lTimeout", lTimeout); t.Out("pcbActual", pcbActual));
  return IOProvider().InstrWriteNoPoll(pBuf, cbDesired, pcbActual, lTimeout);
}

// ---- the prepared command ----

HRESULT CDriverIOManager::InstrPrintCommand() {
  // Copied before the trace opens, so the trace records the exact text that is sent.
  std::string strCommand = GetCurrentCommand();
  VLTQ_TRACE("InstrPrintCommand", t.In("strCommand", strCommand));
  return IOProvider().InstrWrite(strCommand, kKeepTimeout);
}

HRESULT CDriverIOManager::InstrPrintCommandNoPoll() {
  std::string strCommand = GetCurrentCommand();
  VLTQ_TRACE("InstrPrintCommandNoPoll", t.In("strCommand", strCommand));
  // The write trailing text is appended as in InstrPrintCommand, but no status poll follows.
  return IOProvider().InstrWriteNoPoll(strCommand, kKeepTimeout);
}

// The reply is read up to kCommandReplyLength characters and widened from Latin-1. *result
// receives a new BSTR that the caller must free, and it is written even when the query failed.
HRESULT CDriverIOManager::InstrQueryCommand(BSTR* result, LONG lTimeout) {
  if (!result) return E_POINTER;
  std::string reply;
  HRESULT hr = InstrQueryCommand(&reply, kCommandReplyLength, lTimeout);
  *result = com::Bstr::FromLatin1(reply).Detach();
  return hr;
}

// The text forms of the prepared-command queries end here; the provider strips the read trailing
// text before returning the reply.
HRESULT CDriverIOManager::InstrQueryCommand(std::string* result, LONG cchDesired, LONG lTimeout) {
  std::string strCommand = GetCurrentCommand();
  VLTQ_TRACE("InstrQueryCommand", t.In("strCommand", strCommand); t.In("cchDesired", cchDesired);
             t.In("lTimeout", lTimeout));
  return IOProvider().InstrQuery(strCommand, result, cchDesired, lTimeout);
}

// Runs the traced LONG form and keeps the low eight bits; a null pbResult still sends the query
// before E_POINTER is returned.
HRESULT CDriverIOManager::InstrQueryCommand(BYTE* pbResult, LONG lTimeout) {
  LONG value = 0;
  HRESULT hr = InstrQueryCommand(&value, lTimeout);
  if (pbResult) *pbResult = static_cast<BYTE>(value);
  return pbResult ? hr : E_POINTER;
}

// As the BYTE form, with the LONG value kept modulo 65536.
HRESULT CDriverIOManager::InstrQueryCommand(SHORT* psResult, LONG lTimeout) {
  LONG value = 0;
  HRESULT hr = InstrQueryCommand(&value, lTimeout);
  if (psResult) *psResult = static_cast<SHORT>(value);
  return psResult ? hr : E_POINTER;
}

HRESULT CDriverIOManager::InstrQueryCommand(LONG* plResult, LONG lTimeout) {
  std::string strCommand = GetCurrentCommand();
  VLTQ_TRACE("InstrQueryCommand", t.In("strCommand", strCommand); t.In("lTimeout", lTimeout);
             t.Out("plResult", plResult));
  return IOProvider().InstrQuery(strCommand, plResult, lTimeout);
}

// Runs the traced double form and narrows through SaturateToFloat; a null pfResult still sends the
// query.
HRESULT CDriverIOManager::InstrQueryCommand(float* pfResult, LONG lTimeout) {
  double value = 0.0;
  HRESULT hr = InstrQueryCommand(&value, lTimeout);
  if (pfResult) *pfResult = SaturateToFloat(value);
  return pfResult ? hr : E_POINTER;
}

HRESULT CDriverIOManager::InstrQueryCommand(double* pdResult, LONG lTimeout) {
  std::string strCommand = GetCurrentCommand();
  VLTQ_TRACE("InstrQueryCommand", t.In("strCommand", strCommand); t.In("lTimeout", lTimeout);
             t.Out("pdResult", pdResult));
  return IOProvider().InstrQuery(strCommand, pdResult, lTimeout);
}

// The reply is compared as text rather than parsed as a number.
HRESULT CDriverIOManager::InstrQueryCommandBool(VARIANT_BOOL* plResult, LONG lTimeout) {
  VLTQ_TRACE("InstrQueryCommandBool", t.In("lTimeout", lTimeout); t.Out("plResult", plResult));
  if (!plResult) return E_POINTER;
  std::string reply;
  HRESULT hr = InstrQueryCommand(&reply, kCommandReplyLength, lTimeout);
  // A failed query returns its own result and leaves *plResult untouched.
  if (FAILED(hr)) return hr;
  // The match is exact after the read trailing text is removed: replies such as "+1", "1.0" or
  // "ON" fall to the error report, whose result is returned while *plResult stays unchanged.
  if (reply == "1") *plResult = VARIANT_TRUE;
  else if (reply == "0") *plResult = VARIANT_FALSE;
  else return IOErrorManager().ReportError(kMessageUnexpectedResponse);
  return hr;
}

// The reply is read as text up to kCommandReplyLength characters and then looked up in the given
// table.
HRESULT CDriverIOManager::InstrQueryCommandEnum(LONG* peResult, LONG lTimeout, EnumTable table) {
  VLTQ_TRACE("InstrQueryCommandEnum", t.Out("peResult", peResult); t.In("lTimeout", lTimeout));
  if (!peResult) return E_POINTER;
  std::string reply;
  HRESULT hr = InstrQueryCommand(&reply, kCommandReplyLength, lTimeout);
  if (FAILED(hr)) return hr;
  int32_t value = 0;
  // value is written only on a match. A failed lookup returns the error manager's report and
  // leaves *peResult untouched.
  if (!IOEnumCommands().LookupEnumResponse(table, reply, value)) {
    return IOErrorManager().ReportError(kMessageUnexpectedResponse);
  }
  *peResult = value;
  return hr;
}

// ---- formatted I/O ----

HRESULT CDriverIOManager::FormattedWriteString(std::string_view strData, bool bFlushAndEnd, LONG lTimeout) {
  // Formatted writes go through the formatted I/O buffer. The provider polls instrument errors
  // afterwards only when bFlushAndEnd is set.
  VLTQ_TRACE("FormattedWriteString", t.In("strData", strData); t.In("bFlushAndEnd", bFlushAndEnd);
             t.In("lTimeout", lTimeout));
  return IOProvider().FormattedWriteString(strData, bFlushAndEnd, lTimeout);
}

// type is the variant type the provider is asked to write data as.
HRESULT CDriverIOManager::FormattedWriteNumber(const VARIANT& data, LONG type, bool bFlushAndEnd, LONG lTimeout) {
  VLTQ_TRACE("FormattedWriteNumber", t.In("data", data); t.In("type", type); t.In("bFlushAndEnd", bFlushAndEnd);
             t.In("lTimeout", lTimeout));
  return IOProvider().FormattedWriteNumber(data, type, bFlushAndEnd, lTimeout);
}

// Generates one traced overload per element type. The provider wraps val in a VARIANT of the
// matching type and calls the VARIANT write.
#define VLTQ_WRITE_NUMBER(T)                                                                             \
  HRESULT CDriverIOManager::FormattedWriteNumber(T val, bool bFlushAndEnd, LONG lTimeout) {              \
    VLTQ_TRACE("FormattedWriteNumber", t.In("val", val); t.In("bFlushAndEnd", bFlushAndEnd);             \
               t.In("lTimeout", lTimeout));                                                              \
    return IOProvider().FormattedWriteNumber(val, bFlushAndEnd, lTimeout);                               \
  }
VLTQ_WRITE_NUMBER(BYTE)
VLTQ_WRITE_NUMBER(LONG)
VLTQ_WRITE_NUMBER(double)
#undef VLTQ_WRITE_NUMBER

HRESULT CDriverIOManager::FormattedWriteList(const VARIANT& data, LONG type, std::string_view strListSeparator,
                                             bool bFlushAndEnd, LONG lTimeout) {
  VLTQ_TRACE("FormattedWriteList", t.In("data", data); t.In("type", type);
             t.In("strListSeparator", strListSeparator); t.In("lTimeout", lTimeout));
  return IOProvider().FormattedWriteList(data, type, strListSeparator, bFlushAndEnd, lTimeout);
}

// The provider wraps psa in a VARIANT; if that wrapping fails, it returns before any timeout is
// set.
HRESULT CDriverIOManager::FormattedWriteList(SAFEARRAY* psa, LONG type, std::string_view strListSeparator,
                                             bool bFlushAndEnd, LONG lTimeout) {
  VLTQ_TRACE("FormattedWriteList", t.In("psa", psa); t.In("type", type);
             t.In("strListSeparator", strListSeparator); t.In("lTimeout", lTimeout));
  return IOProvider().FormattedWriteList(psa, type, strListSeparator, bFlushAndEnd, lTimeout);
}

// The provider copies lLength values into a new array of the matching variant type and writes it
// as a list; a failed copy returns before any I/O.
#define VLTQ_WRITE_LIST(T)                                                                               \
  HRESULT CDriverIOManager::FormattedWriteList(const T* pValues, LONG lLength,                           \
                                               std::string_view strListSeparator, bool bFlushAndEnd,     \
                                               LONG lTimeout) {                                          \
    VLTQ_TRACE("FormattedWriteList",                                                                     \
               t.Buffer("pValues", pValues, RecordedCount(pValues, lLength), TraceDirection::In);        \
               t.In("lLength", lLength); t.In("strListSeparator", strListSeparator);                     \
               t.In("bFlushAndEnd", bFlushAndEnd); t.In("lTimeout", lTimeout));                          \
    return IOProvider().FormattedWriteList(pValues, lLength, strListSeparator, bFlushAndEnd, lTimeout);  \
  }
VLTQ_WRITE_LIST(BYTE)
VLTQ_WRITE_LIST(LONG)
VLTQ_WRITE_LIST(double)
#undef VLTQ_WRITE_LIST

HRESULT CDriverIOManager::FormattedWriteIEEEBlock(std::string_view strCommand, SAFEARRAY* pData, bool bFlushAndEnd,
                                                  LONG lTimeout) {
  // strCommand and the block go to the formatted I/O write together; the status poll follows only
  // with bFlushAndEnd.
  VLTQ_TRACE("FormattedWriteIEEEBlock", t.In("strCommand", strCommand); t.In("pData", pData);
             t.In("bFlushAndEnd", bFlushAndEnd); t.In("lTimeout", lTimeout));
  return IOProvider().FormattedWriteIEEEBlock(strCommand, pData, bFlushAndEnd, lTimeout);
}

HRESULT CDriverIOManager::FormattedWriteIEEEBlock(std::string_view strCommand, const VARIANT& data,
                                                  bool bFlushAndEnd, LONG lTimeout) {
  VLTQ_TRACE("FormattedWriteIEEEBlock", t.In("strCommand", strCommand); t.In("data", data);
             t.In("bFlushAndEnd", bFlushAndEnd); t.In("lTimeout", lTimeout));
  return IOProvider().FormattedWriteIEEEBlock(strCommand, data, bFlushAndEnd, lTimeout);
}

// Unlike the list macros, block writes are generated for SHORT as well.
#define VLTQ_WRITE_BLOCK(T)                                                                                \
  HRESULT CDriverIOManager::FormattedWriteIEEEBlock(std::string_view strCommand, const T* pValues,        \
                                                    LONG lLength, bool bFlushAndEnd, LONG lTimeout) {     \
    VLTQ_TRACE("FormattedWriteIEEEBlock", t.In("strCommand", strCommand);                                  \
               t.Buffer("pValues", pValues, RecordedCount(pValues, lLength), TraceDirection::In);          \
               t.In("lLength", lLength); t.In("bFlushAndEnd", bFlushAndEnd); t.In("lTimeout", lTimeout));  \
    return IOProvider().FormattedWriteIEEEBlock(strCommand, pValues, lLength, bFlushAndEnd, lTimeout);     \
  }
VLTQ_WRITE_BLOCK(BYTE)
VLTQ_WRITE_BLOCK(SHORT)
VLTQ_WRITE_BLOCK(LONG)
VLTQ_WRITE_BLOCK(double)
#undef VLTQ_WRITE_BLOCK

HRESULT CDriverIOManager::FormattedReadString(BSTR* pbstrResult, LONG lTimeout) {
  // A new BSTR is written only on success, and the caller frees it.
  VLTQ_TRACE("FormattedReadString", t.In("lTimeout", lTimeout); t.Out("pbstrResult", pbstrResult));
  return IOProvider().FormattedReadString(pbstrResult, lTimeout);
}

HRESULT CDriverIOManager::FormattedReadString(std::string* result, LONG lTimeout) {
  TextResultRecord record;
  VLTQ_TRACE("FormattedReadString", t.In("lTimeout", lTimeout); t.Out("&bstrResult", record.slot()));
  // The reply comes from the formatted I/O read; a failure goes to HandleIOError, and a success
  // ends with the status poll.
  HRESULT hr = IOProvider().FormattedReadString(result, lTimeout);
  record.Fill(trace_, result);
  return hr;
}

// If the status poll fails after a successful read, the provider clears *pData, so no value comes
// back with a failure.
HRESULT CDriverIOManager::FormattedReadNumber(LONG type, VARIANT* pData, bool bFlushToEnd, LONG lTimeout) {
  VLTQ_TRACE("FormattedReadNumber", t.In("type", type); t.In("bFlushToEnd", bFlushToEnd);
             t.In("lTimeout", lTimeout); t.Out("pData", pData));
  return IOProvider().FormattedReadNumber(type, pData, bFlushToEnd, lTimeout);
}

// The provider reads in the element's variant type and converts the reply, which may arrive as a
// double; a value outside the type's range fails the conversion and leaves *pValue unchanged.
#define VLTQ_READ_NUMBER(T)                                                                        \
  HRESULT CDriverIOManager::FormattedReadNumber(T* pValue, bool bFlushToEnd, LONG lTimeout) {      \
    VLTQ_TRACE("FormattedReadNumber", t.In("bFlushToEnd", bFlushToEnd); t.In("lTimeout", lTimeout); \
               t.Out("pValue", pValue));                                                           \
    return IOProvider().FormattedReadNumber(pValue, bFlushToEnd, lTimeout);                        \
  }
VLTQ_READ_NUMBER(BYTE)
VLTQ_READ_NUMBER(LONG)
VLTQ_READ_NUMBER(double)
#undef VLTQ_READ_NUMBER

HRESULT CDriverIOManager::FormattedReadList(LONG type, SAFEARRAY** pData, std::string_view strListSeparator,
                                            LONG lTimeout) {
  VLTQ_TRACE("FormattedReadList", t.In("type", type); t.In("strListSeparator", strListSeparator);
             t.In("lTimeout", lTimeout); t.Out("pData", pData));
  // The provider's parameter order puts the separator before the output. It takes the array out of
  // the reply VARIANT into *pData only on success.
  return IOProvider().FormattedReadList(type, strListSeparator, pData, lTimeout);
}

HRESULT CDriverIOManager::FormattedReadList(LONG type, VARIANT* pData, std::string_view strListSeparator,
                                            LONG lTimeout) {
  VLTQ_TRACE("FormattedReadList", t.In("type", type); t.In("strListSeparator", strListSeparator);
             t.In("lTimeout", lTimeout); t.Out("pData", pData));
  return IOProvider().FormattedReadList(type, strListSeparator, pData, lTimeout);
}

// String elements have no buffer record of their own; the pointer is recorded.
#define VLTQ_READ_LIST(T, RECORD)                                                                  \
  HRESULT CDriverIOManager::FormattedReadList(T* pValues, LONG lMaxLength, LONG* plActualLength,   \
                                              std::string_view strListSeparator, LONG lTimeout) {  \
    VLTQ_TRACE("FormattedReadList", RECORD; t.In("lMaxLength", lMaxLength);                        \
               t.Out("plActualLength", plActualLength); t.In("strListSeparator", strListSeparator); \
               t.In("lTimeout", lTimeout));                                                        \
    return IOProvider().FormattedReadList(pValues, lMaxLength, plActualLength, strListSeparator,   \
                                          lTimeout);                                               \
  }
// For every element type, the provider zeroes *plActualLength first, returns E_POINTER for a null
// pValues or plActualLength, and lets a copy failure take precedence over the read result.
VLTQ_READ_LIST(BSTR, t.Out("pValues", pValues))
VLTQ_READ_LIST(BYTE, t.Buffer("pValues", pValues, RecordedCount(pValues, lMaxLength), plActualLength, TraceDirection::Out))
VLTQ_READ_LIST(LONG, t.Buffer("pValues", pValues, RecordedCount(pValues, lMaxLength), plActualLength, TraceDirection::Out))
VLTQ_READ_LIST(double, t.Buffer("pValues", pValues, RecordedCount(pValues, lMaxLength), plActualLength, TraceDirection::Out))
#undef VLTQ_READ_LIST

HRESULT CDriverIOManager::FormattedReadIEEEBlock(LONG type, SAFEARRAY** pData, bool bSeekToBlock, bool bFlushToEnd,
                                                 LONG lTimeout) {
  // bSeekToBlock and bFlushToEnd go to the formatted I/O read. Without bFlushToEnd the provider
  // returns the block with no instrument error poll.
  VLTQ_TRACE("FormattedReadIEEEBlock", t.In("type", type); t.Out("pData", pData); t.In("bSeekToBlock", bSeekToBlock);
             t.In("bFlushToEnd", bFlushToEnd); t.In("lTimeout", lTimeout));
  return IOProvider().FormattedReadIEEEBlock(type, pData, bSeekToBlock, bFlushToEnd, lTimeout);
}

HRESULT CDriverIOManager::FormattedReadIEEEBlock(LONG type, VARIANT* pData, bool bSeekToBlock, bool bFlushToEnd,
                                                 LONG lTimeout) {
  VLTQ_TRACE("FormattedReadIEEEBlock", t.In("type", type); t.Out("pData", pData); t.In("bSeekToBlock", bSeekToBlock);
             t.In("bFlushToEnd", bFlushToEnd); t.In("lTimeout", lTimeout));
  return IOProvider().FormattedReadIEEEBlock(type, pData, bSeekToBlock, bFlushToEnd, lTimeout);
}

// The provider zeroes *plActualLength even when pValues is null, and then returns E_POINTER
// without reading the block.
#define VLTQ_READ_BLOCK(T)                                                                                  \
  HRESULT CDriverIOManager::FormattedReadIEEEBlock(T* pValues, LONG lMaxLength, LONG* plActualLength,       \
                                                   bool bSeekToBlock, bool bFlushToEnd, LONG lTimeout) {    \
    VLTQ_TRACE("FormattedReadIEEEBlock",                                                                    \
               t.Buffer("pValues", pValues, RecordedCount(pValues, lMaxLength), plActualLength, TraceDirection::Out);       \
               t.In("lMaxLength", lMaxLength); t.Out("plActualLength", plActualLength);                     \
               t.In("bSeekToBlock", bSeekToBlock); t.In("bFlushToEnd", bFlushToEnd);                        \
               t.In("lTimeout", lTimeout));                                                                 \
    return IOProvider().FormattedReadIEEEBlock(pValues, lMaxLength, plActualLength, bSeekToBlock,           \
                                               bFlushToEnd, lTimeout);                                      \
  }
VLTQ_READ_BLOCK(BYTE)
VLTQ_READ_BLOCK(LONG)
VLTQ_READ_BLOCK(double)
#undef VLTQ_READ_BLOCK

HRESULT CDriverIOManager::FormattedFlushWrite(bool bSendEND, LONG lTimeout) {
  // Always followed by the status poll on success, unlike formatted writes without bFlushAndEnd.
  VLTQ_TRACE("FormattedFlushWrite", t.In("bSendEND", bSendEND); t.In("lTimeout", lTimeout));
  return IOProvider().FormattedFlushWrite(bSendEND, lTimeout);
}

HRESULT CDriverIOManager::FormattedFlushRead(LONG lTimeout) {
  VLTQ_TRACE("FormattedFlushRead", t.In("lTimeout", lTimeout));
  return IOProvider().FormattedFlushRead(lTimeout);
}

// Goes straight to the formatted I/O object: no timeout scope, no error handling and no status
// poll.
HRESULT CDriverIOManager::FormattedSetBufferSize(LONG mask, LONG lSize) {
  VLTQ_TRACE("FormattedSetBufferSize", t.In("mask", mask); t.In("lSize", lSize));
  return IOProvider().FormattedSetBufferSize(mask, lSize);
}

#undef VLTQ_TRACE

}  // namespace vltq
