// IIviDriverOperation: the six session settings, the session's names and DriverSetup,
// the attribute cache, the interchange members and the coercion log.
#include "driver/core/driver_class.h"

#include "driver/resources/messages.h"
#include "driver/runtime/ansi.h"

namespace vltq {
namespace {

// Maps true to VARIANT_TRUE (-1) and false to VARIANT_FALSE (0).
VARIANT_BOOL AsVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// Empty unless a configuration-store session supplied the resource name.
HRESULT VelmoraTQ482X::IIviDriverOperation_get_LogicalName(BSTR* val) {
  *val = AnsiToBstr(logicalName_).Detach();
  return S_OK;
}

// Set from the configuration-store session or from the resource name given to Initialize.
HRESULT VelmoraTQ482X::IIviDriverOperation_get_IoResourceDescriptor(BSTR* val) {
  *val = AnsiToBstr(ioResourceDescriptor_).Detach();
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_get_DriverSetup(BSTR* val) {
  *val = AnsiToBstr(driverSetup_).Detach();
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_get_Cache(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.Cache);
  return S_OK;
}

// Any nonzero value means on. Switching caching off also invalidates every cached attribute, so
// switching it back on cannot serve values from before.
HRESULT VelmoraTQ482X::IIviDriverOperation_put_Cache(VARIANT_BOOL val) {
  flags_.Cache = val != 0;
  if (!flags_.Cache) return IIviDriverOperation_InvalidateAllAttributes();
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_get_InterchangeCheck(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.InterchangeCheck);
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_put_InterchangeCheck(VARIANT_BOOL val) {
  // True is refused while unsupported and the flag stays unchanged; false is always accepted.
  if (val != 0 && !IsInterchangeCheckSupported()) {
    return ReportError(kMessageUnsupportedValue, {"VARIANT_TRUE", "bInterchangeCheck", "put_InterchangeCheck"});
  }
  flags_.InterchangeCheck = val != 0;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_get_QueryInstrumentStatus(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.QueryInstrumentStatus);
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_put_QueryInstrumentStatus(VARIANT_BOOL val) {
  // Stored first, so the clear-status write is already followed by the status check.
  flags_.QueryInstrumentStatus = val != 0;
  // Writing true while the flag is already true still sends the clear-status command. A failed
  // write is returned, but the flag stays set.
  if (flags_.QueryInstrumentStatus && !flags_.Simulate) return IoWrite(GetClearStatusCommand(), kKeepSessionTimeout);
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_get_RangeCheck(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.RangeCheck);
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_put_RangeCheck(VARIANT_BOOL val) {
  flags_.RangeCheck = val != 0;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_get_RecordCoercions(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.RecordCoercions);
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_put_RecordCoercions(VARIANT_BOOL val) {
  flags_.RecordCoercions = val != 0;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_get_Simulate(VARIANT_BOOL* val) {
  *val = AsVariantBool(flags_.Simulate);
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_put_Simulate(VARIANT_BOOL val) {
  // A session that began in simulation has no instrument to fall back on.
  if (savedFlags_.Simulate && val == 0) return ReportError(kMessageSimulationLocked);
  // Turning simulation on, or off in a session that began with an instrument, only changes the
  // flag; the I/O link is neither opened nor closed here.
  flags_.Simulate = val != 0;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverOperation_InvalidateAllAttributes() {
  // Clears all cached attribute values and always returns S_OK.
  InvalidateAll();
  return S_OK;
}

// Interchange checking has no implementation here: each of these members reports an
// unsupported-method error.
HRESULT VelmoraTQ482X::IIviDriverOperation_ClearInterchangeWarnings() {
  return ReportError(kMessageUnsupportedMethod, {"ClearInterchangeWarnings"});
}

HRESULT VelmoraTQ482X::IIviDriverOperation_GetNextInterchangeWarning(BSTR* val) {
  *val = nullptr;
  return ReportError(kMessageUnsupportedMethod, {"GetNextInterchangeWarning"});
}

HRESULT VelmoraTQ482X::IIviDriverOperation_ResetInterchangeCheck() {
  return ReportError(kMessageUnsupportedMethod, {"ResetInterchangeCheck"});
}

HRESULT VelmoraTQ482X::IIviDriverOperation_GetNextCoercionRecord(BSTR* val) {
  *val = nullptr;
  // With recording off the log is not read and the answer is an empty string.
  std::string record = flags_.RecordCoercions ? GetCoercionLog().TakeOldest() : std::string();
  com::Bstr answer = AnsiToBstr(record);
  // An empty answer is still a valid, empty string, not a null one.
  if (!answer.get()) answer = com::Bstr(std::u16string_view(u""));
  *val = answer.Detach();
  return S_OK;
}

}  // namespace vltq
