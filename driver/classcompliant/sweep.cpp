// IIviRFSigGenSweep: the class sweep mode and sweep trigger source. The instrument keeps
// its frequency behaviour, its level behaviour and its trigger mode apart and reports none
// of them, so a mode is written as the instrument calls that set both behaviours and read
// back from the frequency and power modes the instrument members track.
#include <array>

#include "driver/classcompliant/class_support.h"
#include "driver/resources/messages.h"

namespace vltq {

namespace {

using InstrumentStep = HRESULT (*)(VelmoraTQ482X&);

HRESULT OutputF0(VelmoraTQ482X& s) {
  return SelfInterface<IVelmoraTQ482XCWFrequency>(s)->ActivateFrequencyParameter(VelmoraTQ482XFrequencyF0);
}
HRESULT OutputL0(VelmoraTQ482X& s) {
  return SelfInterface<IVelmoraTQ482XPower>(s)->ActivatePowerLevelParameter(VelmoraTQ482XPowerLevelL0);
}
HRESULT AnalogSweep(VelmoraTQ482X& s) {
  return SelfInterface<IVelmoraTQ482XFrequencySweep>(s)->put_Mode(VelmoraTQ482XSweepModeAnalog);
}
HRESULT StepSweep(VelmoraTQ482X& s) {
  return SelfInterface<IVelmoraTQ482XFrequencySweep>(s)->put_Mode(VelmoraTQ482XSweepModeStep);
}
HRESULT RangeF1F2(VelmoraTQ482X& s) {
  return SelfInterface<IVelmoraTQ482XFrequencySweep>(s)->put_Range(VelmoraTQ482XSweepRangeF1F2);
}
HRESULT RangeF3F4(VelmoraTQ482X& s) {
  return SelfInterface<IVelmoraTQ482XFrequencySweep>(s)->put_Range(VelmoraTQ482XSweepRangeF3F4);
}
HRESULT LevelSweep(VelmoraTQ482X& s) { return SelfInterface<IVelmoraTQ482XPowerSweep>(s)->SelectPowerSweepMode(); }
HRESULT ListSweep(VelmoraTQ482X& s) { return SelfInterface<IVelmoraTQ482XListSweep>(s)->Enable(); }

// A class sweep mode: the instrument calls that set it, in order (a null step ends the
// row), and the tracked frequency and power modes they leave behind, by which the mode
// is read back. The frequency step is the instrument's step sweep between F3 and F4;
// the power step its level sweep at F0.
struct SweepModeRow {
  LONG mode;
  std::array<InstrumentStep, 3> steps;
  LONG frequencyMode;
  LONG powerMode;
};
constexpr SweepModeRow kSweepModes[] = {
    {IviRFSigGenSweepModeNone, {OutputF0, OutputL0}, 0, 0},
    {IviRFSigGenSweepModeFrequencySweep, {AnalogSweep, RangeF1F2, OutputL0}, 1, 0},
    {IviRFSigGenSweepModeFrequencyStep, {StepSweep, RangeF3F4, OutputL0}, 2, 0},
    {IviRFSigGenSweepModePowerStep, {OutputF0, LevelSweep}, 0, 1},
    {IviRFSigGenSweepModeList, {ListSweep}, 4, 2},
};

// The class trigger source and the instrument trigger mode that serves it. The
// instrument's manual mode (the class list's single stepping) has no class source.
struct TriggerSourceRow {
  LONG source;
  VelmoraTQ482XTriggerModeEnum triggerMode;
};
constexpr TriggerSourceRow kTriggerSources[] = {
    {IviRFSigGenSweepTriggerSourceImmediate, VelmoraTQ482XTriggerModeAuto},
    {IviRFSigGenSweepTriggerSourceExternal, VelmoraTQ482XTriggerModeExternal},
    {IviRFSigGenSweepTriggerSourceSoftware, VelmoraTQ482XTriggerModeSingle},
};

}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenSweep_Configure(IviRFSigGenSweepModeEnum Mode,
                                                   IviRFSigGenSweepTriggerSourceEnum TriggerSource) {
  const com::ComPtr<IIviRFSigGenSweep> sweep = SelfInterface<IIviRFSigGenSweep>(*this);
  return CallInOrder([&] { return sweep->put_Mode(Mode); }, [&] { return sweep->put_TriggerSource(TriggerSource); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenSweep_put_Mode(IviRFSigGenSweepModeEnum val) {
  if (val == IviRFSigGenSweepModePowerSweep) {
    // The instrument sweeps a level only in steps or from a list.
    return ReportErrorWithText(kMessageUnsupportedValue, "Power level can only be swept in step sweep or list sweep mode.",
                               {"IviRFSigGenSweepModePowerSweep", "val", "put_Mode"});
  }
  for (const SweepModeRow& row : kSweepModes) {
    if (row.mode != val) continue;
    HRESULT hr = S_OK;
    for (InstrumentStep step : row.steps) {
      if (!step) break;
      hr = step(*this);
      if (FAILED(hr)) return hr;
    }
    return hr;
  }
  return S_OK;  // a value of no class mode changes nothing
}

HRESULT VelmoraTQ482X::IIviRFSigGenSweep_get_Mode(IviRFSigGenSweepModeEnum* val) {
  for (const SweepModeRow& row : kSweepModes) {
    if (row.frequencyMode == shadow_.FrequencyMode && row.powerMode == shadow_.PowerMode) {
      *val = static_cast<IviRFSigGenSweepModeEnum>(row.mode);
      return S_OK;
    }
  }
  // Unknown modes, the instrument's manual sweep, or a frequency and a level sweep at once.
  return ReportErrorWithText(kMessageUnexpected, "Unexpected frequency and power mode settings.");
}

HRESULT VelmoraTQ482X::IIviRFSigGenSweep_put_TriggerSource(IviRFSigGenSweepTriggerSourceEnum val) {
  for (const TriggerSourceRow& row : kTriggerSources) {
    if (row.source == val) return SelfInterface<IVelmoraTQ482XTrigger>(*this)->put_Mode(row.triggerMode);
  }
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenSweep_get_TriggerSource(IviRFSigGenSweepTriggerSourceEnum* val) {
  // A trigger mode of no class source leaves the preset, immediate.
  for (const TriggerSourceRow& row : kTriggerSources) {
    if (row.triggerMode == shadow_.TriggerMode) *val = static_cast<IviRFSigGenSweepTriggerSourceEnum>(row.source);
  }
  return S_OK;
}

}  // namespace vltq
