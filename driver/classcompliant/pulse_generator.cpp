// IIviRFSigGenPulseGenerator: the class pulse as the instrument's pulse 1, and the class
// trigger source, gating and external slope as the instrument's pulse trigger and edge.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {

constexpr auto kPulse1Width = VelmoraTQ482XPulseWidth1;
constexpr auto kPulse1Delay = VelmoraTQ482XPulseDelay1;

// The class external trigger slope and the instrument's trigger edge, both ways.
struct SlopeRow {
  IviRFSigGenPulseGeneratorExternalTriggerSlopeEnum slope;
  VelmoraTQ482XPulseEdgeEnum edge;
};
constexpr SlopeRow kSlopes[] = {
    {IviRFSigGenPulseGeneratorExternalTriggerSlopePositive, VelmoraTQ482XPulseEdgeRising},
    {IviRFSigGenPulseGeneratorExternalTriggerSlopeNegative, VelmoraTQ482XPulseEdgeFalling},
};

com::ComPtr<IVelmoraTQ482XModulatePulse> Pulse(VelmoraTQ482X& self) {
  return SelfInterface<IVelmoraTQ482XModulatePulse>(self);
}

// External triggering; delay 1 only acts in the "triggered with delay" mode, so that mode
// is chosen when the pulse-1 delay read back is positive (not for zero, negative or NaN).
HRESULT SelectExternalTrigger(VelmoraTQ482X& self) {
  double delay = 0.0;
  const HRESULT hr = SelfInterface<IIviRFSigGenPulseGenerator>(self)->get_ExternalTriggerDelay(&delay);
  if (FAILED(hr)) return hr;
  return Pulse(self)->put_InternalTrigger(delay > 0.0 ? VelmoraTQ482XPulseTriggerTriggeredWithDelay
                                                      : VelmoraTQ482XPulseTriggerTriggered);
}

}  // namespace

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_ConfigureExternalTrigger(
    IviRFSigGenPulseGeneratorExternalTriggerSlopeEnum Slope, double Delay) {
  const com::ComPtr<IIviRFSigGenPulseGenerator> self = SelfInterface<IIviRFSigGenPulseGenerator>(*this);
  return CallInOrder([&] { return self->put_ExternalTriggerSlope(Slope); },
                     [&] { return self->put_ExternalTriggerDelay(Delay); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_Configure(IviRFSigGenPulseGeneratorTriggerSourceEnum PulseTriggerSource,
                                                            double PulseWidth, VARIANT_BOOL GatingEnabled) {
  // Gating last: with gating on the instrument ends gated whatever source was given.
  const com::ComPtr<IIviRFSigGenPulseGenerator> self = SelfInterface<IIviRFSigGenPulseGenerator>(*this);
  return CallInOrder([&] { return self->put_TriggerSource(PulseTriggerSource); },
                     [&] { return self->put_Width(PulseWidth); },
                     [&] { return self->put_GatingEnabled(GatingEnabled); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_get_InternalTriggerPeriod(double* val) {
  return Pulse(*this)->get_InternalPeriod(val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_put_InternalTriggerPeriod(double val) {
  return Pulse(*this)->put_InternalPeriod(val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_get_Width(double* val) {
  return Pulse(*this)->get_Width(kPulse1Width, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_put_Width(double val) {
  return Pulse(*this)->put_Width(kPulse1Width, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_get_GatingEnabled(VARIANT_BOOL* val) {
  auto trigger = static_cast<VelmoraTQ482XPulseTriggerEnum>(0);
  const HRESULT hr = Pulse(*this)->get_InternalTrigger(&trigger);
  // Written on failure too: a trigger that could not be read is not gating.
  *val = SUCCEEDED(hr) && trigger == VelmoraTQ482XPulseTriggerGated ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_put_GatingEnabled(VARIANT_BOOL val) {
  if (val != 0) return Pulse(*this)->put_InternalTrigger(VelmoraTQ482XPulseTriggerGated);
  // Ending gating means choosing another trigger; when the instrument is not gated there
  // is nothing to end, and its trigger stays as the client set it.
  VARIANT_BOOL gated = VARIANT_FALSE;
  const HRESULT hr = SelfInterface<IIviRFSigGenPulseGenerator>(*this)->get_GatingEnabled(&gated);
  if (FAILED(hr) || gated == VARIANT_FALSE) return hr;
  return SelectExternalTrigger(*this);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_get_TriggerSource(IviRFSigGenPulseGeneratorTriggerSourceEnum* val) {
  auto trigger = static_cast<VelmoraTQ482XPulseTriggerEnum>(0);
  const HRESULT hr = Pulse(*this)->get_InternalTrigger(&trigger);
  if (FAILED(hr)) return hr;
  // Gated and delayed have no class source: the preset (internal) stands.
  if (trigger == VelmoraTQ482XPulseTriggerFreeRun) *val = IviRFSigGenPulseGeneratorTriggerSourceInternal;
  if (trigger == VelmoraTQ482XPulseTriggerTriggered || trigger == VelmoraTQ482XPulseTriggerTriggeredWithDelay) {
    *val = IviRFSigGenPulseGeneratorTriggerSourceExternal;
  }
  return hr;
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_put_TriggerSource(IviRFSigGenPulseGeneratorTriggerSourceEnum val) {
  switch (val) {
    case IviRFSigGenPulseGeneratorTriggerSourceInternal:
      return Pulse(*this)->put_InternalTrigger(VelmoraTQ482XPulseTriggerFreeRun);
    case IviRFSigGenPulseGeneratorTriggerSourceExternal:
      return SelectExternalTrigger(*this);
    default:  // software triggering and values outside the class's: nothing to select
      return S_OK;
  }
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_get_ExternalTriggerSlope(
    IviRFSigGenPulseGeneratorExternalTriggerSlopeEnum* val) {
  // The instrument cannot report its edge: the one last set stands, else the preset.
  for (const SlopeRow& row : kSlopes) {
    if (shadow_.PulseTriggerEdge == row.edge) *val = row.slope;
  }
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_put_ExternalTriggerSlope(
    IviRFSigGenPulseGeneratorExternalTriggerSlopeEnum val) {
  for (const SlopeRow& row : kSlopes) {
    if (val == row.slope) return Pulse(*this)->put_InternalEdge(row.edge);
  }
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_get_ExternalTriggerDelay(double* val) {
  return Pulse(*this)->get_Delay(kPulse1Delay, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenPulseGenerator_put_ExternalTriggerDelay(double val) {
  // Delay 1 selects the instrument's trigger itself (triggered, or with delay).
  return Pulse(*this)->put_Delay(kPulse1Delay, val);
}

}  // namespace vltq
