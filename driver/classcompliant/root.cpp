// IIviRFSigGen: the software trigger, the one member of the class root that talks to the
// instrument itself. A list stepped by hand moves on one point ("UP"); everything else
// is a sweep started once ("TRG", the prepared command).
#include "driver/classcompliant/class_support.h"

namespace vltq {

HRESULT VelmoraTQ482X::IIviRFSigGen_SendSoftwareTrigger() {
  if (GetSimulate()) return S_OK;
  IviRFSigGenSweepModeEnum mode = IviRFSigGenSweepModeNone;
  if (HRESULT hr = SelfInterface<IIviRFSigGenSweep>(*this)->get_Mode(&mode); FAILED(hr)) return hr;
  if (mode == IviRFSigGenSweepModeList) {
    VARIANT_BOOL singleStep = VARIANT_FALSE;
    // A single-step setting that cannot be read counts as off.
    const HRESULT hr = SelfInterface<IIviRFSigGenList>(*this)->get_SingleStepEnabled(&singleStep);
    if (SUCCEEDED(hr) && singleStep == VARIANT_TRUE) return InstrWrite("UP", kKeepSessionTimeout);
  }
  // The nested reads pushed and popped their own commands: "TRG" is on top again.
  return InstrPrintCommand();
}

}  // namespace vltq
