// Start-up values and New Configuration.
#include "app/core/defaults.h"

#include "app/core/caption_format.h"
#include "app/core/names.h"

namespace wavorin {

void LoadMainWindow(AppState& s, MainController& main) {
  for (WaveformSlot& slot : s.slots) {
    slot.fileName = PadName("");
    slot.changed = false;
  }
  for (int slot = 1; slot <= 3; ++slot) {
    main.SetListItem(WaveList(slot), 0);
    s.previousWaveIndex[size_t(slot - 1)] = 0;
  }
  main.SetListItem(List::kIntPulseTrigger, 0);
  main.SetListItem(List::kIntPulseMode, 0);
  s.values = ModuleValues{};
  s.uiReady = true;
}

void NewConfiguration(AppState& s, MainController& main) {
  ModuleValues& v = s.values;
  Captions& c = s.captions;

  // 1. Scan and the external pulse.
  main.SetOption(Group::kScan, 1, true);
  s.frame(Frame::kExtPulse) = false;
  main.SetOption(Group::kExtPulsePolarity, 0, true);
  s.frame(Frame::kIntPulse) = false;

  // 2. The period, shown as a period.
  c.periodPRF = "Period";
  v.pulsePeriodMs = 1;
  v.pulsePRFkHz = 1 / v.pulsePeriodMs;
  c.intPulsePeriod = "1.000";
  c.intPulsePerUnit = "ms";

  // 3. The internal pulse generator's controls.
  main.SetListItem(List::kIntPulseMode, 0);
  main.SetListItem(List::kIntPulseTrigger, 0);
  main.SetOption(Group::kIntPulsePer, 1, true);
  main.SetOption(Group::kIntPulseClock, 0, true);
  main.SetOption(Group::kIntPulsePolarity, 0, true);
  main.SetOption(Group::kIntPulseTrigEdg, 0, true);
  s.group(Group::kIntPulseTrigEdg).enabled[0] = false;
  s.group(Group::kIntPulseTrigEdg).enabled[1] = false;

  // 4. FM/PM and pulse off.
  main.SetOption(Group::kFMPM, 4, true);
  main.SetOption(Group::kPulse, 2, true);

  // 5. PM.
  s.frame(Frame::kIntPM) = false;
  v.pmDeviationRad = 1;
  c.pmDev = "1.0000";
  v.pmRateKHz = 100;
  c.pmRate = "100.0000";
  main.SetOption(Group::kIntPMMode, 0, true);
  main.SetListItem(List::kWaveList1, 0);
  s.frame(Frame::kExtPM) = false;
  v.pmSensRadPerVolt = 1;
  c.pmSens = "1.0000";
  main.SetOption(Group::kExtPMMode, 0, true);

  // 6. FM. Its rate caption has three decimals here, unlike at start-up.
  s.frame(Frame::kIntFM) = false;
  v.fmDeviationMHz = 1;
  c.fmDev = "1.000";
  v.fmRateKHz = 100;
  c.fmRate = "100.000";
  main.SetOption(Group::kIntFMMode, 1, true);
  main.SetListItem(List::kWaveList2, 0);
  s.frame(Frame::kExtFM) = false;
  v.fmSensMHzPerVolt = 1;
  c.fmSens = "1.000";
  main.SetOption(Group::kExtFMMode, 1, true);

  // 7. AM.
  main.SetOption(Group::kAM, 2, true);
  s.frame(Frame::kIntAM) = false;
  v.amDepthPercent = 50;
  v.amDepthDB = 3;
  c.amDepth = "50";
  c.amDepthUnit = '%';
  v.amRateKHz = 10;
  c.amRate = "10.0000";
  main.SetOption(Group::kIntAMMode, 0, true);
  main.SetListItem(List::kWaveList3, 0);
  s.frame(Frame::kExtAM) = false;
  v.amSensPercentPerVolt = 100;
  v.amSensDBPerVolt = 25;
  c.amSens = "100";
  c.amSensUnit = "%/V";
  main.SetOption(Group::kExtAMMode, 0, true);

  // 8. The four pulses' widths and delays, and the width window's captions.
  for (size_t i = 0; i < 4; ++i) {
    v.pulseWidthMs[i] = 0.1;
    s.widthDelay.widthCaption[i] = "100.000";
    s.widthDelay.widthUnit[i] = "us";
    v.pulseDelayMs[i] = 0.1;
    s.widthDelay.delayCaption[i] = "100.000";
    s.widthDelay.delayUnit[i] = "us";
  }

  // 9. The user waveforms' names (their points stay).
  for (int slot = 3; slot >= 1; --slot) s.slot(slot).fileName = PadName("");
  for (std::string& item : s.userWaveItem) item = kUserDefinedWaveText;

  // 10. The window caption and the configuration name.
  s.windowCaption = kMainCaption;
  s.configurationName = PadName("");
}

}  // namespace wavorin
