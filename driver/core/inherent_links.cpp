// The instrument link and the trace file as the inherent operations reach them: the
// driver object's I/O manager and its trace owner.
#include "driver/core/driver_object.h"

#include "driver/core/option_string.h"

namespace vltq {

// Each Io member passes straight to the I/O manager, so a derived driver can override one of these
// virtuals to change the link without changing the manager.
HRESULT CInherentDriver::IoOpen(BSTR resource) { return InitializeIO(resource); }
HRESULT CInherentDriver::IoClose() { return CloseIO(); }
HRESULT CInherentDriver::IoSetReadTrailing(std::string_view text) { return SetTrailingForReads(text); }
// The qualified call goes straight to the manager's InstrWrite with no virtual dispatch, so it
// cannot loop back into an override of the same name.
HRESULT CInherentDriver::IoWrite(std::string_view command, LONG timeout) {
  return CDriverIOManager::InstrWrite(command, timeout);
}
HRESULT CInherentDriver::IoQuery(std::string_view command, std::string* reply, LONG maxCharacters, LONG timeout) {
  return CDriverIOManager::InstrQuery(command, reply, maxCharacters, timeout);
}

HRESULT CInherentDriver::TraceEnable(bool on) { return TraceOwner().Enable(on); }

// Only these exact lower-case keys match. Any other key is ignored and still returns S_OK.
HRESULT CInherentDriver::TraceSetting(std::string_view lowerKey, std::string_view value) {
  CTraceOwner& trace = TraceOwner();
  if (lowerKey == "tracename") {
    trace.SetTraceName(value);
  } else if (lowerKey == "tracesizemax") {
    trace.SetTraceSizeMax(ParseDecimalLong(value));
  } else if (lowerKey == "tracearray") {
    // A value ParseBoolWord cannot read turns array tracing off rather than failing.
    trace.SetTraceArray(ParseBoolWord(value).value_or(false));
  } else if (lowerKey == "tracearraysizemax") {
    trace.SetTraceArraySizeMax(ParseDecimalLong(value));
  } else if (lowerKey == "tracesaveinterval") {
    trace.SetTraceSaveInterval(ParseDecimalLong(value));
  } else if (lowerKey == "tracetransform") {
    trace.SetTraceTransform(value);
  }
  return S_OK;
}

HRESULT CInherentDriver::TraceStart() { return TraceOwner().StartTraceFile(*this, GetDriverIdentifier()); }
void CInherentDriver::TraceSaveAtClose() { TraceOwner().SaveAtClose(); }
// TraceOwner is reached through a non-const this, hence the cast in this const member.
bool CInherentDriver::TraceEnabled() const { return const_cast<CInherentDriver*>(this)->TraceOwner().IsEnabled(); }

}  // namespace vltq
