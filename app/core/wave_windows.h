// The two windows of user waveforms: the waveform data window (a slot's file name,
// Load, View, Send Now) and the plot window (the frame and the slot's curve).
#pragma once

#include <filesystem>
#include <vector>

#include "app/core/app_state.h"
#include "app/core/comm_setup.h"
#include "app/core/link_guard.h"
#include "app/core/plot_geometry.h"
#include "app/core/ui.h"

namespace wavorin {

// frmWaveData, for the slot in AppState::waveDataTag (set by the main window).
class WaveDataController {
 public:
  WaveDataController(AppState& state, Ui& ui, CommSetup& setup, LinkGuard& guard,
                     std::filesystem::path dataRoot);
  WaveDataController(const WaveDataController&) = delete;
  WaveDataController& operator=(const WaveDataController&) = delete;

  // Shows the slot's name, or "(None)" when it holds none; a tag that is no slot
  // leaves the label as it was.
  void Activate();
  // Loads a file chosen in the dialog. The slot is marked changed, its name shown and
  // Send turned on, also when the dialog was cancelled; a refused file changes nothing.
  void ClickLoad();
  // The plot window, modally, for this window's slot.
  void ClickView();
  // Downloads the slot at once over the chosen link. When the download took place, Send
  // stays on only while something is still unsent: a setting changed since the last
  // complete send, or a changed waveform that a send would download.
  void ClickSendNow();
  void ClickOk();

 private:
  bool HasSlot() const;
  void ShowName();

  AppState& state_;
  Ui& ui_;
  CommSetup& setup_;
  LinkGuard& guard_;
  std::filesystem::path root_;
};

// frmWave, for the slot in AppState::wavePlotTag. The window layer paints what it holds.
class WavePlotController {
 public:
  WavePlotController(AppState& state, Ui& ui) : state_(state), ui_(ui) {}
  WavePlotController(const WavePlotController&) = delete;
  WavePlotController& operator=(const WavePlotController&) = delete;

  // The window loads afresh for every showing: the drawing area is cleared and the
  // frame drawn.
  void Load();
  // The curve of slot 1 to 3, with its status text and progress; other tags draw none.
  void Activate();
  void ClickOk();

  bool axesDrawn() const { return axesDrawn_; }
  const std::vector<PlotPoint>& curve() const { return curve_; }

 private:
  AppState& state_;
  Ui& ui_;
  bool axesDrawn_ = false;
  std::vector<PlotPoint> curve_;
};

}  // namespace wavorin
