// IIviDriverOperation: the six session settings, the session's names and DriverSetup,
// the attribute cache, the interchange members and the coercion log.
#include "driver/core/driver_object.h"

#include "driver/core/ansi.h"
#include "driver/core/messages.h"

namespace vltq {
namespace {

VARIANT_BOOL AsVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// Holds at most kMaxRecords. When full, the oldest record is dropped before the new one is
// appended, so the 1001st record pushes out the first. Erasing the front shifts the rest, so each
// add at the limit moves 999 strings.
void CCoercionLog::Add(std::string record) {
  if (records_.size() >= kMaxRecords) records_.erase(records_.begin());
  records_.push_back(std::move(record));
}

// Records leave in the order they were added. An empty log gives the empty text, which a caller
// cannot tell apart from an empty record.
std::string CCoercionLog::TakeOldest() {
  if (records_.empty()) return std::string();
  std::string oldest = std::move(records_.front());
  records_.erase(records_.begin());
  return oldest;
}

HRESULT CInherentDriver::IIviDriverOperation_get_LogicalName(BSTR* val) {
  *val = AnsiToBstr(logicalName_).Detach();
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_get_IoResourceDescriptor(BSTR* val) {
  *val = AnsiToBstr(ioResourceDescriptor_).Detach();
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_get_DriverSetup(BSTR* val) {
  *val = AnsiToBstr(driverSetup_).Detach();
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_get_Cache(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.Cache);
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_put_Cache(VARIANT_BOOL val) {
  flags_.Cache = val != 0;
  // Turning the cache off also drops every cached value, so turning it back on starts from nothing
  // cached.
  if (!flags_.Cache) return IIviDriverOperation_InvalidateAllAttributes();
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_get_InterchangeCheck(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.InterchangeCheck);
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_put_InterchangeCheck(VARIANT_BOOL val) {
  // Only a request for true is checked; false is always stored. Here true is refused unless a
  // derived class makes IsInterchangeCheckSupported return true.
  if (val != 0 && !IsInterchangeCheckSupported()) {
    return ReportError(kMessageUnsupportedValue, {"VARIANT_TRUE", "bInterchangeCheck", "put_InterchangeCheck"});
  }
  flags_.InterchangeCheck = val != 0;
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_get_QueryInstrumentStatus(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.QueryInstrumentStatus);
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_put_QueryInstrumentStatus(VARIANT_BOOL val) {
  // Stored first, so the clear-status write is already followed by the status check.
  flags_.QueryInstrumentStatus = val != 0;
  // The clear-status command goes only to a real instrument; in simulation, turning the check on
  // just sets the flag.
  if (flags_.QueryInstrumentStatus && !flags_.Simulate) return IoWrite(GetClearStatusCommand(), kKeepSessionTimeout);
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_get_RangeCheck(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.RangeCheck);
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_put_RangeCheck(VARIANT_BOOL val) {
  flags_.RangeCheck = val != 0;
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_get_RecordCoercions(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.RecordCoercions);
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_put_RecordCoercions(VARIANT_BOOL val) {
  flags_.RecordCoercions = val != 0;
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_get_Simulate(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.Simulate);
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_put_Simulate(VARIANT_BOOL val) {
  // A session that began in simulation has no instrument to fall back on.
  if (savedFlags_.Simulate && val == 0) return ReportError(kMessageSimulationLocked);
  // Turning simulation on is always allowed. Turning it off is refused only when the saved
  // Simulate flag is set.
  flags_.Simulate = val != 0;
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_InvalidateAllAttributes() {
  InvalidateAll();
  return S_OK;
}

HRESULT CInherentDriver::IIviDriverOperation_ClearInterchangeWarnings() {
  // Each of the three interchange members fails here as an unsupported method, and leaves no state
  // changed.
  return ReportError(kMessageUnsupportedMethod, {"ClearInterchangeWarnings"});
}

HRESULT CInherentDriver::IIviDriverOperation_GetNextInterchangeWarning(BSTR* val) {
  *val = nullptr;
  return ReportError(kMessageUnsupportedMethod, {"GetNextInterchangeWarning"});
}

HRESULT CInherentDriver::IIviDriverOperation_ResetInterchangeCheck() {
  return ReportError(kMessageUnsupportedMethod, {"ResetInterchangeCheck"});
}

HRESULT CInherentDriver::IIviDriverOperation_GetNextCoercionRecord(BSTR* val) {
  *val = nullptr;
  // With RecordCoercions off, the log is not touched and the answer is empty; queued records stay
  // until recording is turned back on.
  std::string record = flags_.RecordCoercions ? coercionLog_.TakeOldest() : std::string();
  com::Bstr answer = AnsiToBstr(record);
  // An empty answer is still a valid, empty string, not a null one.
  if (!answer.get()) answer = com::Bstr(std::u16string_view(u""));
  *val = answer.Detach();
  return S_OK;
}

}  // namespace vltq
