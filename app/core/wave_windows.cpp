// The waveform data and plot windows.
#include "app/core/wave_windows.h"

#include <utility>

#include "app/core/link_commands.h"
#include "app/core/names.h"
#include "app/core/status_scope.h"
#include "app/core/waveform_file.h"

namespace wavorin {
namespace {

bool IsSlot(int tag) { return tag >= 1 && tag <= 3; }

}  // namespace

WaveDataController::WaveDataController(AppState& state, Ui& ui, CommSetup& setup,
                                       LinkGuard& guard, std::filesystem::path dataRoot)
    : state_(state), ui_(ui), setup_(setup), guard_(guard), root_(std::move(dataRoot)) {}

bool WaveDataController::HasSlot() const { return IsSlot(state_.waveDataTag); }

void WaveDataController::ShowName() {
  const std::string& name = state_.slot(state_.waveDataTag).fileName;
  state_.waveDataLabel = HoldsWaveName(name) ? name : "(None)";
}

void WaveDataController::Activate() {
  if (HasSlot()) ShowName();
  ui_.SetBusyPointer(false);
}

void WaveDataController::ClickLoad() {
  if (!HasSlot()) return;
  const int slot = state_.waveDataTag;
  // A refused file has had its message and leaves the slot, its name and Send alone.
  if (LoadWaveformFile(state_, ui_, root_, slot, true) == WaveformLoad::kRefused) return;
  ShowName();
  state_.slot(slot).changed = true;
  state_.sendEnabled = true;
}

void WaveDataController::ClickView() {
  BusyPointer busy(ui_);
  state_.wavePlotTag = state_.waveDataTag;
  ui_.ShowModal(ModalWindow::kWavePlot);
}

void WaveDataController::ClickSendNow() {
  if (!HasSlot()) return;
  const int slot = state_.waveDataTag;
  guard_.Run([&] {
    bool downloaded = false;
    {
      BusyPointer busy(ui_);
      if (Link* link = setup_.ChosenLink()) downloaded = link->SendWaveformNow(slot);
    }
    // Send stays on for what the download did not carry: changed settings, or another
    // slot's waveform that a send would download.
    if (downloaded) state_.sendEnabled = state_.settingsUnsent || SendWouldDownload(state_);
  });
}

void WaveDataController::ClickOk() { ui_.HideModal(ModalWindow::kWaveformData); }

void WavePlotController::Load() {
  ui_.SetBusyPointer(true);
  curve_.clear();
  axesDrawn_ = true;
}

void WavePlotController::Activate() {
  if (IsSlot(state_.wavePlotTag)) {
    StatusScope status(state_, ui_);
    status.Show("Drawing Waveform");
    curve_ = WaveformCurve(state_.slot(state_.wavePlotTag));
    for (int s = 1; s <= kPlotSteps; ++s) status.Percent(PlotPercentAfter(s));
  }
  ui_.SetBusyPointer(false);
}

void WavePlotController::ClickOk() { ui_.HideModal(ModalWindow::kWavePlot); }

}  // namespace wavorin
