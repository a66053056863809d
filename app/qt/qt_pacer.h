// The pacer of the running program: fixed pauses sleep, and a pump lets the window
// events that are waiting run, waiting a moment for one rather than spinning.
#pragma once

#include "app/core/pacer.h"

namespace wavorin::qt {

class QtPacer : public Pacer {
 public:
  void Pause(std::chrono::milliseconds d) override;
  void Pump() override;
};

}  // namespace wavorin::qt
