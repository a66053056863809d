// The width/delay window: the four pulses' widths and delays, offered as the pulse
// mode and trigger use them, entered within the clock's limits.
#pragma once

#include "app/core/app_state.h"
#include "app/core/ui.h"

namespace wavorin {

class WidthDelayController {
 public:
  WidthDelayController(AppState& state, Ui& ui) : state_(state), ui_(ui) {}

  // The main window's "W/D List": the first time loads the window (all eight buttons
  // off), every time activates it, then it shows modally.
  void Show();

  // Buttons of row 0 to 3; each entry ends with the main window's Send on.
  void ClickWidth(int row);
  void ClickDelay(int row);
  void ClickOk();

 private:
  void Load();
  // Enables the rows the pulse mode and trigger use (never disables: rows a wider
  // mode enabled earlier stay on) and shows the eight values.
  void Activate();

  AppState& state_;
  Ui& ui_;
};

}  // namespace wavorin
