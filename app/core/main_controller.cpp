// The main window's reactions.
#include "app/core/main_controller.h"

#include "app/core/caption_format.h"
#include "app/core/names.h"

namespace wavorin {
namespace {

bool ValidMember(Group g, int member) { return member >= 0 && member < Describe(g).count; }
bool ValidPosition(List l, int position) { return position >= 0 && position < ItemCount(l); }

// The internal pulse generator's ranges by clock (member 0 40 MHz, 1 10 MHz).
struct ClockLimits {
  double periodMin, periodMax, prfMin, prfMax;
};
constexpr ClockLimits kClockLimits[2] = {{0.00025, 419.2872, 0.002385, 4000},
                                         {0.0004, 1666.666666, 0.0006, 2500}};

// Clamps v into [lo, hi]; true when it changed.
bool Clamp(double& v, double lo, double hi) {
  if (v > hi) {
    v = hi;
    return true;
  }
  if (v < lo) {
    v = lo;
    return true;
  }
  return false;
}

constexpr double kShapeRateMax = 100;  // kHz, for every shape but Sine Wave

}  // namespace

MainController::MainController(AppState& state, Ui& ui, CommSetup& setup, LinkGuard& guard,
                               WidthDelayController& widthDelay)
    : state_(state), ui_(ui), setup_(setup), guard_(guard), widthDelay_(widthDelay) {}

// ---- Entry points -----------------------------------------------------------------

void MainController::ChooseOption(Group g, int member) { SetOption(g, member, true); }

void MainController::SetOption(Group g, int member, bool selected) {
  if (!ValidMember(g, member)) return;
  OptionGroup& group = state_.group(g);
  if (!selected) {
    if (group.selected == member) group.selected = -1;
    return;
  }
  if (group.selected == member) return;
  group.selected = member;
  OptionSelected(g, member);
}

void MainController::ChooseCheck(Check c, bool checked) { SetCheck(c, checked); }

void MainController::SetCheck(Check c, bool checked) {
  CheckBox& box = state_.check(c);
  if (box.checked == checked) return;
  box.checked = checked;
  CheckChanged(c);
}

void MainController::ChooseListItem(List l, int position) {
  if (!ValidPosition(l, position)) return;
  state_.list(l) = position;
  ListChosen(l);
}

void MainController::SetListItem(List l, int position) {
  if (!ValidPosition(l, position) || state_.list(l) == position) return;
  state_.list(l) = position;
  ListChosen(l);
}

// ---- Option groups ----------------------------------------------------------------

void MainController::OptionSelected(Group g, int member) {
  switch (g) {
    case Group::kScan:
    case Group::kIntPulsePolarity:
    case Group::kExtPulsePolarity:
    case Group::kIntPulseTrigEdg:
      SendOn();
      break;
    case Group::kAM:
    case Group::kFMPM:
    case Group::kPulse:
      ModulationTypeChosen(g, member);
      break;
    case Group::kIntAMMode:
    case Group::kExtAMMode:
    case Group::kIntFMMode:
    case Group::kExtFMMode:
    case Group::kIntPMMode:
    case Group::kExtPMMode:
      ModeChosen(g, member);
      break;
    case Group::kIntPulseClock:
      ClockChosen(member);
      break;
    case Group::kIntPulsePer:
      ShowPeriodOrPRF();
      SendOn();
      break;
  }
}

void MainController::DisableSynch() {
  SetCheck(Check::kSynch, false);
  state_.check(Check::kSynch).enabled = false;
}

// Each type shows its option frame and hides the others of its group. Synchronising
// the function generators needs internal AM together with internal FM or PM: an
// internal choice may enable it, any other choice takes it away.
void MainController::ModulationTypeChosen(Group g, int member) {
  AppState& s = state_;
  if (g == Group::kAM) {
    s.frame(Frame::kIntAM) = member == 0;
    s.frame(Frame::kExtAM) = member == 1;
    if (member == 0) {
      if (s.frame(Frame::kIntFM) || s.frame(Frame::kIntPM)) s.check(Check::kSynch).enabled = true;
    } else {
      DisableSynch();
    }
    SendOn();
    return;
  }
  if (g == Group::kFMPM) {
    s.frame(Frame::kIntFM) = member == 0;
    s.frame(Frame::kExtFM) = member == 1;
    s.frame(Frame::kIntPM) = member == 2;
    s.frame(Frame::kExtPM) = member == 3;
    if (member == 0 || member == 2) {
      if (s.frame(Frame::kIntAM)) s.check(Check::kSynch).enabled = true;
    } else {
      DisableSynch();
    }
    SendOn();
    ApplyRandomRule();
    return;
  }
  s.frame(Frame::kIntPulse) = member == 0;
  s.frame(Frame::kExtPulse) = member == 1;
  SendOn();
}

// The modes change units, enable the value buttons that mean something in them, and
// bring values a narrower mode does not allow into its range.
void MainController::ModeChosen(Group g, int member) {
  ModuleValues& v = state_.values;
  Captions& c = state_.captions;
  switch (g) {
    case Group::kIntAMMode:
      if (member == 0) {
        c.amDepthUnit = '%';
        c.amDepth = FormatPattern(v.amDepthPercent, 0);
      } else if (member == 1) {
        c.amDepthUnit = "dB";
        c.amDepth = FormatPattern(v.amDepthDB, 1);
      }
      state_.amDepthEnabled = member != 2;
      break;
    case Group::kExtAMMode:
      if (member == 0) {
        c.amSensUnit = "%/V";
        c.amSens = FormatPattern(v.amSensPercentPerVolt, 0);
      } else {
        c.amSensUnit = "dB/V";
        c.amSens = FormatPattern(v.amSensDBPerVolt, 1);
      }
      break;
    case Group::kIntFMMode:
      if (member != 3 && v.fmDeviationMHz > 20) {
        v.fmDeviationMHz = 20;
        c.fmDev = FormatPattern(v.fmDeviationMHz, 3);
      }
      state_.fmDevEnabled = member != 4;
      break;
    case Group::kExtFMMode:
      if (member != 3 && Clamp(v.fmSensMHzPerVolt, -20, 20))
        c.fmSens = FormatPattern(v.fmSensMHzPerVolt, 3);
      break;
    case Group::kIntPMMode:
      if (member == 0 && v.pmDeviationRad > 5) {
        v.pmDeviationRad = 5;
        c.pmDev = FormatPattern(v.pmDeviationRad, 4);
      }
      state_.pmDevEnabled = member != 2;
      break;
    case Group::kExtPMMode:
      if (member == 0 && Clamp(v.pmSensRadPerVolt, -5, 5))
        c.pmSens = FormatPattern(v.pmSensRadPerVolt, 4);
      break;
    default:
      break;
  }
  SendOn();
}

void MainController::ShowPeriodOrPRF() {
  Captions& c = state_.captions;
  const bool prf = state_.mode(Group::kIntPulsePer) == 0;
  c.periodPRF = prf ? "PRF" : "Period";
  const ScaledCaption shown =
      prf ? ScalePulseCaption(state_.values.pulsePRFkHz, PulseKind::kRate)
          : ScalePulseCaption(state_.values.pulsePeriodMs, PulseKind::kTime);
  c.intPulsePeriod = shown.caption;
  c.intPulsePerUnit = shown.unit;
}

// A new clock narrows or widens the ranges: the PRF (or period, whichever is shown)
// and every width and delay are brought into the new clock's period range. Widths and
// delays use the period limits here, so a delay of 0 becomes the period minimum.
void MainController::ClockChosen(int member) {
  const ClockLimits& lim = kClockLimits[member == 1 ? 1 : 0];
  ModuleValues& v = state_.values;
  if (state_.mode(Group::kIntPulsePer) == 0) {
    if (Clamp(v.pulsePRFkHz, lim.prfMin, lim.prfMax)) {
      v.pulsePeriodMs = 1 / v.pulsePRFkHz;
      ShowPeriodOrPRF();
    }
  } else if (Clamp(v.pulsePeriodMs, lim.periodMin, lim.periodMax)) {
    v.pulsePRFkHz = 1 / v.pulsePeriodMs;
    ShowPeriodOrPRF();
  }
  // The width window shows the clamped values when it is next activated.
  for (size_t i = 0; i < 4; ++i) {
    Clamp(v.pulseWidthMs[i], lim.periodMin, lim.periodMax);
    Clamp(v.pulseDelayMs[i], lim.periodMin, lim.periodMax);
  }
  SendOn();
}

// ---- Check boxes ------------------------------------------------------------------

// SynchRnd is on offer only while the AM box and the box of the chosen internal FM or
// PM slot are both ticked. It looks at the AM box alone, not at the AM mode.
void MainController::ApplyRandomRule() {
  const AppState& s = state_;
  const bool am = s.check(Check::kRandomWfm3).checked;
  const bool fm = s.selected(Group::kFMPM, 0) && s.check(Check::kRandomWfm2).checked;
  const bool pm = s.selected(Group::kFMPM, 2) && s.check(Check::kRandomWfm1).checked;
  if (am && (fm || pm)) {
    state_.check(Check::kSynchRnd).enabled = true;
  } else {
    state_.check(Check::kSynchRnd).enabled = false;
    SetCheck(Check::kSynchRnd, false);
  }
}

void MainController::MarkWaveformsChanged() {
  for (WaveformSlot& slot : state_.slots) slot.changed = true;
}

void MainController::CheckChanged(Check c) {
  const bool checked = state_.check(c).checked;
  switch (c) {
    case Check::kRandomWfm1:
    case Check::kRandomWfm2:
    case Check::kRandomWfm3:
      ApplyRandomRule();
      break;
    case Check::kSynch:
      // Synchronised generators start together: every user waveform goes out again.
      if (checked) MarkWaveformsChanged();
      else SetCheck(Check::kSynchRnd, false);
      break;
    case Check::kSynchRnd:
      if (checked) SetCheck(Check::kSynch, true);
      break;
  }
  SendOn();
}

// ---- Lists ------------------------------------------------------------------------

void MainController::ListChosen(List l) {
  switch (l) {
    case List::kIntPulseMode: PulseModeChosen(); break;
    case List::kIntPulseTrigger: TriggerChosen(); break;
    case List::kWaveList1: ShapeChosen(1); break;
    case List::kWaveList2: ShapeChosen(2); break;
    case List::kWaveList3: ShapeChosen(3); break;
  }
}

void MainController::ShapeChosen(int slot) {
  AppState& s = state_;
  const List list = WaveList(slot);
  const int position = s.list(list);

  int16_t& previous = s.previousWaveIndex[size_t(slot - 1)];
  if (position != previous) {
    SendOn();
    previous = int16_t(position);
  }

  // Only the sine shape may run faster than 100 kHz.
  double& rate = slot == 1 ? s.values.pmRateKHz : slot == 2 ? s.values.fmRateKHz
                                                            : s.values.amRateKHz;
  std::string& rateCaption = slot == 1 ? s.captions.pmRate : slot == 2 ? s.captions.fmRate
                                                                       : s.captions.amRate;
  if (position != 0 && rate > kShapeRateMax) {
    rate = kShapeRateMax;
    rateCaption = FormatPattern(rate, 4);
  }

  // While a configuration loads no window opens; the reader sets the box itself.
  if (position == kUserDefinedWave && s.uiReady) {
    s.check(RandomWfm(slot)).enabled = true;
    s.waveDataTag = slot;
    ui_.ShowModal(ModalWindow::kWaveformData);
  }

  // The waveform window may have changed the slot's name; the position is read anew.
  if (s.list(list) == kUserDefinedWave) {
    const std::string& name = s.slot(slot).fileName;
    s.userWaveItem[size_t(slot - 1)] =
        HoldsWaveName(name) ? "User - " + name : std::string(kUserDefinedWaveText);
  } else {
    s.check(RandomWfm(slot)).enabled = false;
    SetCheck(RandomWfm(slot), false);
  }
}

// Gated and Composite triggering allow only single pulses; the edge matters only to
// the gated and triggered modes.
void MainController::TriggerChosen() {
  OptionGroup& edge = state_.group(Group::kIntPulseTrigEdg);
  switch (state_.list(List::kIntPulseTrigger)) {
    case 1:  // Gated
      edge.enabled[0] = edge.enabled[1] = true;
      SetListItem(List::kIntPulseMode, 0);
      break;
    case 3:  // Triggered
    case 4:  // Triggered w/delay
      edge.enabled[0] = edge.enabled[1] = true;
      break;
    case 5:  // Composite
      edge.enabled[0] = edge.enabled[1] = false;
      SetListItem(List::kIntPulseMode, 0);
      break;
    default:  // Free Run, Delayed
      edge.enabled[0] = edge.enabled[1] = false;
      break;
  }
  SendOn();
}

// Under Gated or Composite triggering any mode choice beeps and goes back to Single.
// The set back to Single is a change, so its own reaction beeps once more.
void MainController::PulseModeChosen() {
  const int trigger = state_.list(List::kIntPulseTrigger);
  if (trigger == 1 || trigger == 5) {
    ui_.Beep();
    SetListItem(List::kIntPulseMode, 0);
  }
  SendOn();
}

// ---- Buttons ----------------------------------------------------------------------

void MainController::ClickEntry(EntryButton b) {
  if (b == EntryButton::kPulseWidth || b == EntryButton::kPulseDelay) return;
  ClickEntryButton(state_, ui_, b);
}

void MainController::ClickSend() {
  guard_.Run([this] {
    BusyPointer busy(ui_);
    // The link disables Send itself at the end of a complete send.
    if (Link* link = setup_.ChosenLink()) link->SendConfiguration();
  });
}

void MainController::ClickReset() {
  guard_.Run([this] {
    {
      BusyPointer busy(ui_);
      if (Link* link = setup_.ChosenLink()) link->ResetSynthesizer();
    }
    SendOn();
    // A reset instrument has lost its user waveforms: the next send downloads them.
    MarkWaveformsChanged();
  });
}

void MainController::ClickWidthDelayList() { widthDelay_.Show(); }

void MainController::RequestClose() {
  guard_.RequestClose([this] {
    setup_.Unload();
    ui_.Close();
  });
}

}  // namespace wavorin
