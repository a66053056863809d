// IIviDriverIdentity and IIviComponentIdentity: the driver's fixed identity and what
// the connected instrument said about itself.
#include "driver/core/driver_class.h"

#include "driver/runtime/ansi.h"
#include "driver/runtime/attributes/model_registry.h"

namespace vltq {
namespace {

// The answer for manufacturer, model and firmware revision whenever Simulate is set.
constexpr std::string_view kNotAvailableWhileSimulating = "Not available while simulating";

// The caller owns the returned BSTR, which is detached from the temporary.
HRESULT AnswerText(std::string_view text, BSTR* val) {
  *val = AnsiToBstr(text).Detach();
  return S_OK;
}

}  // namespace

std::string_view VelmoraTQ482X::GetDriverDescription() {
  return "IVI-COM driver for Velmora TQ482X series of signal generators.";
}
std::string_view VelmoraTQ482X::GetDriverRevision() { return "2.1.2.0"; }
std::string_view VelmoraTQ482X::GetDriverVendor() { return "Velmora"; }
// One comma-separated list, with no spaces between names.
std::string_view VelmoraTQ482X::GetGroupCapabilities() {
  return "IviRFSigGenBase,IviRFSigGenModulateAM,IviRFSigGenModulateFM,IviRFSigGenModulatePM,"
         "IviRFSigGenAnalogModulationSource,IviRFSigGenModulatePulse,IviRFSigGenLFGenerator,"
         "IviRFSigGenLFGeneratorOutput,IviRFSigGenPulseGenerator,IviRFSigGenPulseDoubleGenerator,"
         "IviRFSigGenPulseGeneratorOutput,IviRFSigGenSweep,IviRFSigGenFrequencySweep,IviRFSigGenFrequencyStep,"
         "IviRFSigGenPowerStep,IviRFSigGenList,IviRFSigGenALC,IviRFSigGenReferenceOscillator,"
         "IviRFSigGenSoftwareTrigger";
}

// Simulate is read on each call, so the answer follows the current flag rather than the one at
// Initialize.
HRESULT VelmoraTQ482X::AnswerIdentityField(const std::string& field, BSTR* val) {
  return AnswerText(flags_.Simulate ? kNotAvailableWhileSimulating : std::string_view(field), val);
}

HRESULT VelmoraTQ482X::IIviDriverIdentity_get_InstrumentManufacturer(BSTR* val) {
  return AnswerIdentityField(instrumentManufacturer_, val);
}

HRESULT VelmoraTQ482X::IIviDriverIdentity_get_InstrumentModel(BSTR* val) {
  return AnswerIdentityField(instrumentModel_, val);
}

HRESULT VelmoraTQ482X::IIviDriverIdentity_get_InstrumentFirmwareRevision(BSTR* val) {
  return AnswerIdentityField(firmwareRevision_, val);
}

HRESULT VelmoraTQ482X::IIviDriverIdentity_get_Identifier(BSTR* val) { return AnswerText(GetDriverIdentifier(), val); }

// Example: models "A" and "B" give "A,B"; an empty model list gives an empty string.
HRESULT VelmoraTQ482X::IIviDriverIdentity_get_SupportedInstrumentModels(BSTR* val) {
  std::string list;
  for (const std::string& model : GetModelFamilyRegistry().GetModels()) {
    if (!list.empty()) list += ',';
    list += model;
  }
  return AnswerText(list, val);
}

HRESULT VelmoraTQ482X::IIviDriverIdentity_get_SpecificationMajorVersion(LONG* val) {
  *val = GetSpecificationMajorVersion();
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverIdentity_get_SpecificationMinorVersion(LONG* val) {
  *val = GetSpecificationMinorVersion();
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviDriverIdentity_get_GroupCapabilities(BSTR* val) {
  return AnswerText(GetGroupCapabilities(), val);
}

HRESULT VelmoraTQ482X::IIviComponentIdentity_get_Description(BSTR* val) {
  return AnswerText(GetDriverDescription(), val);
}

HRESULT VelmoraTQ482X::IIviComponentIdentity_get_Revision(BSTR* val) { return AnswerText(GetDriverRevision(), val); }

HRESULT VelmoraTQ482X::IIviComponentIdentity_get_Vendor(BSTR* val) { return AnswerText(GetDriverVendor(), val); }

}  // namespace vltq
