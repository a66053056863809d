// What both links do the same way around their own sessions: a configuration send step by
// step, and a slot's download followed by the selection of its shape. A session speaks
// its link's dialect through Command(cmd), Valued(cmd, value, unit), Counted(cmd, count),
// Block(slot) (the slot's waveform block alone), Download(cmd, slot) (a configuration's
// download, with whatever framing the link puts around it), PercentShown() (after a
// percentage step) and Finish(ok) (the end of a configuration send; whether all went).
// A slot is marked sent here once its download went; a session whose writes are not
// yet delivery (GPIB's, confirmed by the poll that ends the operation) marks it to send
// again when the operation fails after that.
#pragma once

#include "app/core/app_state.h"
#include "app/core/link_commands.h"
#include "app/core/link_progress.h"
#include "app/core/pacer.h"
#include "app/core/status_scope.h"
#include "app/core/ui.h"

namespace wavorin {

template <class Session>
bool RunStep(Session& s, const Step& step, AppState& state, Pacer& pacer, StatusScope& status) {
  switch (step.kind) {
    case Step::kCommand:
      return s.Command(step.cmd);
    case Step::kValued:
      return s.Valued(step.cmd, step.value, step.unit);
    case Step::kCounted:
      return s.Counted(step.cmd, step.count);
    case Step::kDownload:
      if (!s.Download(step.cmd, step.count)) return false;
      state.slot(step.count).changed = false;
      return true;
    case Step::kPause:
      pacer.Pause(step.pause);
      return true;
    case Step::kPercent:
      status.Percent(step.count);
      s.PercentShown();
      return true;
  }
  return false;
}

// The settings under "Loading Config", up to the first step that fails; 100 percent when
// all went, the percentage back to 0 afterwards, and Send disabled until the settings
// change again.
template <class Session>
void SendConfigurationSteps(Session& s, AppState& state, Ui& ui, Pacer& pacer, const Dialect& dialect) {
  bool ok = true;
  {
    StatusScope status(state, ui);
    status.Show(kLoadingConfig);
    for (const Step& step : ConfigurationSteps(state, dialect))
      if (!(ok = RunStep(s, step, state, pacer, status))) break;
    ok = s.Finish(ok);
    if (ok) status.Percent(100);
  }
  state.progress.percent = 0;
  if (ok) state.sendEnabled = state.settingsUnsent = false;
}

// The slot's download and the selection of its shape; the slot is marked sent when both
// went (and the session may mark it to send again, as above).
template <class Session>
bool SendAndSelect(Session& s, AppState& state, int slot) {
  if (!s.Command(DownloadCommand(slot)) || !s.Block(slot) ||
      !s.Counted(SelectCommand(slot), ShapeNumber(state, slot)))
    return false;
  state.slot(slot).changed = false;
  return true;
}

}  // namespace wavorin
