// The width/delay window's logic.
#include "app/core/width_delay_controller.h"

#include "app/core/caption_format.h"
#include "app/core/value_entry.h"

namespace wavorin {

void WidthDelayController::Show() {
  // loaded is never cleared here, so the buttons are switched off only on the first showing; later
  // showings only add rows.
  if (!state_.widthDelay.loaded) Load();
  Activate();
  ui_.ShowModal(ModalWindow::kWidthDelay);
}

void WidthDelayController::Load() {
  WidthDelayWindow& wd = state_.widthDelay;
  wd.loaded = true;
  wd.widthEnabled.fill(false);
  wd.delayEnabled.fill(false);
}

void WidthDelayController::Activate() {
  WidthDelayWindow& wd = state_.widthDelay;
  const int pulses = state_.list(List::kIntPulseMode);  // 0 Single to 3 Quadruplet
  // The pulse mode's position 0 to 3 enables that many rows plus one; i < 4 keeps the index in
  // bounds. Example: position 2 enables widths 0 to 2 and delays 1 and 2.
  for (int i = 0; i <= pulses && i < 4; ++i) {
    wd.widthEnabled[size_t(i)] = true;
    // The first delay only counts when the trigger delays the first pulse.
    if (i > 0) wd.delayEnabled[size_t(i)] = true;
  }
  const int trigger = state_.list(List::kIntPulseTrigger);
  if (trigger == 2 || trigger == 4) wd.delayEnabled[0] = true;  // Delayed, Triggered w/delay

  // All four rows' captions are refreshed, including those of rows that stay disabled.
  for (size_t i = 0; i < 4; ++i) {
    const ScaledCaption width = ScalePulseCaption(state_.values.pulseWidthMs[i], PulseKind::kTime);
    wd.widthCaption[i] = width.caption;
    wd.widthUnit[i] = width.unit;
    const ScaledCaption delay = ScalePulseCaption(state_.values.pulseDelayMs[i], PulseKind::kTime);
    wd.delayCaption[i] = delay.caption;
    wd.delayUnit[i] = delay.unit;
  }
}

void WidthDelayController::ClickWidth(int row) {
  ClickEntryButton(state_, ui_, EntryButton::kPulseWidth, row);
}

void WidthDelayController::ClickDelay(int row) {
  ClickEntryButton(state_, ui_, EntryButton::kPulseDelay, row);
}

void WidthDelayController::ClickOk() { ui_.HideModal(ModalWindow::kWidthDelay); }

}  // namespace wavorin
