// IIviRFSigGenReferenceOscillator: the instrument locks to an external reference of
// 10 MHz and no other, and its reference cannot be chosen from here; nothing is sent.
#include "driver/classcompliant/class_support.h"
#include "driver/resources/messages.h"

namespace vltq {

namespace {
constexpr double kExternalReferenceHz = 10e6;
}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenReferenceOscillator_get_ExternalFrequency(double* val) {
  *val = kExternalReferenceHz;
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenReferenceOscillator_put_ExternalFrequency(double val) {
  if (val == kExternalReferenceHz) return S_OK;  // a NaN compares unequal and is refused
  return ReportErrorWithText(kMessageUnsupportedValue, "Only 10 MHz is supported.",
                             {"IIviRFSigGenReferenceOscillator", "val", "put_ExternalFrequency"});
}

}  // namespace vltq
