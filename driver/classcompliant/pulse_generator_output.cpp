// IIviRFSigGenPulseGeneratorOutput: the pulse output's polarity as the class pulse
// modulation's external polarity; the output itself cannot be switched off.
#include "driver/classcompliant/class_support.h"
#include "driver/resources/messages.h"

namespace vltq {

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGeneratorOutput_Configure(IviRFSigGenPulseGeneratorOutputPolarityEnum Polarity,
                                                                  VARIANT_BOOL Enabled) {
  // Both values go through the class properties, so each takes the same path as a single property
  // put.
  const com::ComPtr<IIviRFSigGenPulseGeneratorOutput> self = SelfInterface<IIviRFSigGenPulseGeneratorOutput>(*this);
  return CallInOrder([&] { return self->put_Polarity(Polarity); }, [&] { return self->put_Enabled(Enabled); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGeneratorOutput_get_Polarity(IviRFSigGenPulseGeneratorOutputPolarityEnum* val) {
  // This is only a placeholder: on failure the method returns before using it.
  auto polarity = IviRFSigGenPulseModulationExternalPolarityNormal;
  // The output polarity is the pulse modulation's external polarity, so both interfaces read and
  // write one instrument setting.
  const HRESULT hr = SelfInterface<IIviRFSigGenPulseModulation>(*this)->get_ExternalPolarity(&polarity);
  if (FAILED(hr)) return hr;
  *val = polarity == IviRFSigGenPulseModulationExternalPolarityInverse ? IviRFSigGenPulseGeneratorOutputPolarityInverted
                                                                        : IviRFSigGenPulseGeneratorOutputPolarityNormal;
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGeneratorOutput_put_Polarity(IviRFSigGenPulseGeneratorOutputPolarityEnum val) {
  // Any value other than Normal, including values outside the enum, selects Inverse.
  return SelfInterface<IIviRFSigGenPulseModulation>(*this)->put_ExternalPolarity(
      val != IviRFSigGenPulseGeneratorOutputPolarityNormal ? IviRFSigGenPulseModulationExternalPolarityInverse
                                                           : IviRFSigGenPulseModulationExternalPolarityNormal);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGeneratorOutput_get_Enabled(VARIANT_BOOL* val) {
  *val = VARIANT_TRUE;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGeneratorOutput_put_Enabled(VARIANT_BOOL val) {
  // The pulse output is always on: "on" is already so, "off" cannot be honoured.
  if (val != 0) return S_OK;
  // Only a false request gets here. It is reported as an unsupported value, naming the interface,
  // the parameter and the method.
  return ReportErrorWithText(kMessageUnsupportedValue, "Pulse generator output cannot be turned off.",
                             {"IIviRFSigGenPulseGeneratorOutput", "val", "put_Enabled"});
}

}  // namespace vltq
