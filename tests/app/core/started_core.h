// Test fixture: the core over a scripted UI and two recording links, with the main
// window loaded as at start-up and a temporary data root.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/core/app_core.h"
#include "app/core/defaults.h"
#include "tests/app/core/fakes.h"

namespace wavorin_test {

struct StartedCore {
  TempDir root;
  FakeUi ui;
  RecordingLink serial;
  RecordingLink gpib;
  wavorin::AppCore core{ui, root.path()};
  wavorin::AppState& state = core.state;
  wavorin::MainController& main = core.main;

  StartedCore() {
    core.setup.UseLinks(&serial, &gpib);
    wavorin::LoadMainWindow(core.state, core.main);
  }

  // Puts `points` into user waveform `slot` as a file or the operator would: changed,
  // so that the next send downloads it.
  void UserWave(int slot, std::vector<int32_t> points) {
    wavorin::WaveformSlot& w = state.slot(slot);
    std::copy(points.begin(), points.end(), w.points.begin());
    w.lastIndex = int32_t(points.size()) - 1;
    w.changed = true;
  }
};

}  // namespace wavorin_test
