// The two ways every setting gets its default: the main window's loading at start-up,
// and New Configuration (also the first step of opening a configuration file).
#pragma once

#include "app/core/app_state.h"
#include "app/core/main_controller.h"

namespace wavorin {

// The main window's loading: blank waveform names and clear flags, fill and select the
// lists (their reactions turn Send on), the module values' defaults, then UIReady. The
// controls keep the window's design state; New is not called, so FMRate keeps its
// design caption "100.0000".
void LoadMainWindow(AppState& state, MainController& main);

// Ten steps in order. Selecting a member or a list position runs its reaction when
// the choice changes. Synch, SynchRnd and the RandomWfm boxes, the slots' points,
// last indexes and changed flags and the Send button are not set here, though the
// reactions may change the boxes and Send.
void NewConfiguration(AppState& state, MainController& main);

}  // namespace wavorin
