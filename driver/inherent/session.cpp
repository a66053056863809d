// IIviDriver: Initialize and Close with the option string, the DriverSetup keys and the
// identity query, and the instrument link and trace points they use.
#include "driver/core/driver_class.h"

#include "driver/inherent/option_string.h"
#include "driver/resources/messages.h"
#include "driver/runtime/ansi.h"
#include "platform/ivi/config_store.h"
#include "platform/text/ascii.h"

namespace vltq {
namespace {
constexpr size_t kIdentityReplyMax = 1024;

// The option-string keys of the six session flags.
struct FlagKey {
  std::string_view key;
  bool SessionFlags::*flag;
};
constexpr FlagKey kFlagKeys[] = {
    {"cache", &SessionFlags::Cache},
    {"interchangecheck", &SessionFlags::InterchangeCheck},
    {"queryinstrstatus", &SessionFlags::QueryInstrumentStatus},
    {"rangecheck", &SessionFlags::RangeCheck},
    {"recordcoercions", &SessionFlags::RecordCoercions},
    {"simulate", &SessionFlags::Simulate},
};

}  // namespace

// ---------------------------------------------------------------------------------------
// IIviDriver hooks

HRESULT VelmoraTQ482X::IIviDriver_Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset,
                                               BSTR OptionString) {
  return InitializeSession(ResourceName, IdQuery != 0, Reset != 0, OptionString);
}

HRESULT VelmoraTQ482X::IIviDriver_Close() {
  if (!initialized_) return ReportError(kMessageNotInitialized);
  const std::string traceLoss = TraceEnabled() ? TraceSaveAtClose() : std::string();
  CloseInstrumentIO();  // the session ends whatever the provider says
  initialized_ = false;
  // Trace records no save could write are lost: the session ends all the same, and
  // Close says so.
  const HRESULT hr = traceLoss.empty() ? S_OK : ReportErrorWithText(kMessageWritingFile, traceLoss);
  ReleaseNode();
  return hr;
}

HRESULT VelmoraTQ482X::IIviDriver_get_Initialized(VARIANT_BOOL* val) {
  *val = initialized_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// Initialize

HRESULT VelmoraTQ482X::InitializeSession(BSTR resourceName, bool idQuery, bool reset, BSTR optionString) {
  if (!resourceName) return ReportInvalidLong("Initialize", "bstrResourceDescriptor", 0);
  if (initialized_) return ReportError(kMessageAlreadyInitialized);

  optionString_ = BstrToAnsi(optionString);
  ioResourceDescriptor_.clear();
  logicalName_.clear();
  initOptions_.clear();
  driverSetupOptions_.clear();
  initialSettings_.clear();
  virtualToPhysical_.clear();
  physicalToVirtual_.clear();
  identityKnown_ = false;

  // The store is released when this function returns, on every path.
  HRESULT hr = ApplyConfiguration(BstrToAnsi(resourceName));
  savedFlags_ = flags_;  // also after a failed configuration: ResetWithDefaults restores these
  if (FAILED(hr)) return hr;

  hr = TraceStart();
  if (FAILED(hr)) return hr;
  hr = OpenInstrumentIO();
  if (FAILED(hr)) return hr;
  initialized_ = true;

  // From here a failure leaves the session open: the client closes it.
  InitializeNode(this, nullptr);
  hr = IoSetReadTrailing("\r\n");
  if (FAILED(hr)) return hr;
  // With status checks on, the instrument's status is cleared before the first checked
  // transfer, as switching the checks on later does: an error left by an earlier
  // session is not this one's.
  if (flags_.QueryInstrumentStatus && !flags_.Simulate) {
    hr = IoWrite(GetClearStatusCommand(), kKeepSessionTimeout);
    if (FAILED(hr)) return hr;
  }
  hr = QueryInstrumentIdentity();
  if (FAILED(hr)) return hr;
  if ((idQuery || flags_.Simulate) && !GetModelFamily()) return ReportError(kMessageIdQueryFailed);
  if (reset) {
    com::ComPtr<IIviDriverUtility> utility;
    hr = QuerySelf(IIviDriverUtility::iid, utility.put_void());
    if (SUCCEEDED(hr)) hr = utility->Reset();
    if (FAILED(hr)) return ReportError(kMessageResetFailed);
  }
  if (flags_.InterchangeCheck && !IsInterchangeCheckSupported()) {
    return ReportErrorWithText(kMessageBadOptionValue, "Interchange check is not supported by the driver.",
                               {"true"});
  }
  return S_OK;
}

HRESULT VelmoraTQ482X::ApplyConfiguration(std::string_view resourceName) {
  com::ComPtr<IIviConfigStore> store;
  if (FAILED(OpenConfigStore(store))) {
    ioResourceDescriptor_ = resourceName;
    return ProcessOptionString(optionString_);
  }
  ivi::DriverSession session;
  if (SUCCEEDED(store->GetDriverSession(AnsiToBstr(resourceName).get(), &session))) {
    logicalName_ = resourceName;
    HRESULT hr = LoadDriverConfiguration(session);
    if (SUCCEEDED(hr)) hr = LoadSessionInitialSettings(session.dataComponents);
    if (SUCCEEDED(hr)) hr = ProcessOptionString(optionString_);
    return hr;
  }
  ioResourceDescriptor_ = resourceName;
  ivi::SoftwareModule module;
  if (SUCCEEDED(store->GetSoftwareModule(AnsiToBstr(GetDriverIdentifier()).get(), &module))) {
    HRESULT hr = LoadSessionInitialSettings(module.dataComponents);
    if (FAILED(hr)) return hr;
  }
  return ProcessOptionString(optionString_);
}

// ---------------------------------------------------------------------------------------
// Option string and DriverSetup

HRESULT VelmoraTQ482X::ValidateOptionString(std::string_view) { return S_OK; }

HRESULT VelmoraTQ482X::ProcessOptionString(std::string_view optionString) {
  initOptions_.clear();
  if (optionString.empty()) return S_OK;
  HRESULT hr = ValidateOptionString(optionString);
  if (FAILED(hr)) return hr;

  // Everything after the DriverSetup key belongs to it, commas included.
  constexpr std::string_view kDriverSetupKey = "DRIVERSETUP=";
  std::string_view options = optionString;
  const size_t at = text::AsciiUpper(optionString).find(kDriverSetupKey);
  if (at != std::string::npos) {
    options = optionString.substr(0, at);
    hr = ProcessDriverSetup(optionString.substr(at + kDriverSetupKey.size()));
    if (FAILED(hr)) return hr;
  }
  for (const auto& [name, value] : SplitOptionPairs(options)) {
    hr = ProcessInitOption(name, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT VelmoraTQ482X::ProcessInitOption(std::string_view nameIn, std::string_view valueIn) {
  if (nameIn.empty()) return ReportInvalidLong("ProcessInitOption", "strNameIn", 0);
  if (valueIn.empty()) return ReportInvalidLong("ProcessInitOption", "strValueIn", 0);
  const std::string name = text::AsciiLower(text::TrimAscii(nameIn));
  const std::string value(text::TrimAscii(valueIn));
  for (const FlagKey& k : kFlagKeys) {
    if (name != k.key) continue;
    std::optional<bool> on = ParseBoolWord(value);
    if (!on) return ReportError(kMessageBadOptionValue, {value});
    flags_.*k.flag = *on;
    break;
  }
  initOptions_[name] = value;
  return S_OK;
}

HRESULT VelmoraTQ482X::ProcessDriverSetup(std::string_view text) {
  driverSetupOptions_.clear();
  driverSetup_ = text;
  for (const auto& [name, value] : SplitOptionPairs(text)) {
    HRESULT hr = ProcessDriverSetupOption(name, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT VelmoraTQ482X::ProcessDriverSetupOption(std::string_view nameIn, std::string_view value) {
  const std::string name = text::AsciiLower(text::TrimAscii(nameIn));
  HRESULT hr = S_OK;
  if (name == "model") {
    instrumentModel_ = value;
  } else if (name == "trace") {
    std::optional<bool> on = ParseBoolWord(value);
    hr = on ? TraceEnable(*on) : ReportError(kMessageBadOptionValue, {value});
  } else if (name == "tracearray") {
    hr = ParseBoolWord(value) ? TraceSetting(name, value) : ReportError(kMessageBadOptionValue, {value});
  } else if (name.starts_with("trace")) {
    hr = TraceSetting(name, value);
  }
  driverSetupOptions_[name] = value;
  return hr;
}

// ---------------------------------------------------------------------------------------
// Instrument I/O of the session

HRESULT VelmoraTQ482X::OpenInstrumentIO() {
  if (flags_.Simulate) return S_OK;
  // The provider's failed open is the one place an unknown resource is reported.
  HRESULT hr = IoOpen(AnsiToBstr(ioResourceDescriptor_).get());
  if (hr == kVisaOpenFailedResult) {
    // Where the I/O library knows why (a GPIB library it could not load), a person reading
    // the description sees it after the message; the code stays the same.
    const std::string why = IOProvider().OpenFailureReason();
    return why.empty() ? ReportError(kMessageUnknownResource) : ReportErrorWithText(kMessageUnknownResource, why);
  }
  return hr;
}

HRESULT VelmoraTQ482X::CloseInstrumentIO() { return IoClose(); }

HRESULT VelmoraTQ482X::QueryInstrumentIdentity() {
  if (flags_.Simulate || identityKnown_) return S_OK;
  std::string reply;
  HRESULT hr = IoQuery(GetIdQueryCommand(), &reply, static_cast<LONG>(kIdentityReplyMax), kKeepSessionTimeout);
  if (FAILED(hr)) return hr;
  StoreInstrumentIdentity(std::move(reply));
  return S_OK;
}

void VelmoraTQ482X::StoreInstrumentIdentity(std::string reply) {
  auto fields = SplitIdentityReply(reply);
  identityReply_ = std::move(reply);
  instrumentManufacturer_ = std::move(fields[0]);
  instrumentModel_ = std::move(fields[1]);
  serialNumber_ = std::move(fields[2]);
  firmwareRevision_ = std::move(fields[3]);
  identityKnown_ = true;
}

// ---------------------------------------------------------------------------------------
// The instrument link and the trace file as the inherent operations reach them: the
// driver object's I/O manager and its trace owner.


HRESULT VelmoraTQ482X::IoOpen(BSTR resource) { return InitializeIO(resource); }
HRESULT VelmoraTQ482X::IoClose() { return CloseIO(); }
HRESULT VelmoraTQ482X::IoSetReadTrailing(std::string_view text) { return SetTrailingForReads(text); }
HRESULT VelmoraTQ482X::IoWrite(std::string_view command, LONG timeout) {
  return CDriverIOManager::InstrWrite(command, timeout);
}
HRESULT VelmoraTQ482X::IoQuery(std::string_view command, std::string* reply, LONG maxCharacters, LONG timeout) {
  return CDriverIOManager::InstrQuery(command, reply, maxCharacters, timeout);
}

HRESULT VelmoraTQ482X::TraceEnable(bool on) { return TraceOwner().Enable(on); }

HRESULT VelmoraTQ482X::TraceSetting(std::string_view lowerKey, std::string_view value) {
  CTraceOwner& trace = TraceOwner();
  if (lowerKey == "tracename") {
    trace.SetTraceName(value);
  } else if (lowerKey == "tracesizemax") {
    trace.SetTraceSizeMax(ParseDecimalLong(value));
  } else if (lowerKey == "tracearray") {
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

HRESULT VelmoraTQ482X::TraceStart() { return TraceOwner().StartTraceFile(*this, GetDriverIdentifier()); }
std::string VelmoraTQ482X::TraceSaveAtClose() { return TraceOwner().SaveAtClose(); }
bool VelmoraTQ482X::TraceEnabled() const { return const_cast<VelmoraTQ482X*>(this)->TraceOwner().IsEnabled(); }

}  // namespace vltq
