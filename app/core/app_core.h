// The program's core wired together: the state, the link guard, the setup window and
// the controllers of the main and width/delay windows, over one Ui port.
#pragma once

#include <filesystem>
#include <utility>

#include "app/core/app_state.h"
#include "app/core/comm_setup.h"
#include "app/core/link_guard.h"
#include "app/core/main_controller.h"
#include "app/core/ui.h"
#include "app/core/width_delay_controller.h"

namespace wavorin {

class AppCore {
 public:
  // `dataRoot` holds setup.ini (DataRoot() in the program, a temporary folder in tests).
  AppCore(Ui& ui, std::filesystem::path dataRoot)
      : setup(ui, guard, std::move(dataRoot)),
        widthDelay(state, ui),
        main(state, ui, setup, guard, widthDelay) {}
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  AppState state;
  LinkGuard guard{state};
  CommSetup setup;
  WidthDelayController widthDelay;
  MainController main;
};

}  // namespace wavorin
