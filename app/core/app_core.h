// The program's core wired together: the state, the link guard, the setup window, the
// controllers of the main, width/delay and waveform windows and the configuration
// files, over one Ui port.
#pragma once

#include <filesystem>

#include "app/core/app_state.h"
#include "app/core/comm_setup.h"
#include "app/core/config_file.h"
#include "app/core/link_guard.h"
#include "app/core/main_controller.h"
#include "app/core/ui.h"
#include "app/core/wave_windows.h"
#include "app/core/width_delay_controller.h"

namespace wavorin {

class AppCore {
 public:
  // `dataRoot` holds setup.ini and the cfg and wfm folders (DataRoot() in the program,
  // a temporary folder in tests).
  AppCore(Ui& ui, const std::filesystem::path& dataRoot)
      : setup(ui, guard, dataRoot),
        widthDelay(state, ui),
        main(state, ui, setup, guard, widthDelay),
        files(state, ui, main, dataRoot),
        waveData(state, ui, setup, guard, dataRoot),
        wavePlot(state, ui) {}
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  AppState state;
  LinkGuard guard{state};
  CommSetup setup;
  WidthDelayController widthDelay;
  MainController main;
  ConfigFiles files;
  WaveDataController waveData;
  WavePlotController wavePlot;
};

}  // namespace wavorin
