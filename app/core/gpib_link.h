// The GPIB link: opens the instrument at the setup window's address for each
// operation and sends the settings, a reset, a download or the link test as mnemonics.
#pragma once

#include "app/core/app_state.h"
#include "app/core/comm_setup.h"
#include "app/core/link.h"
#include "app/core/pacer.h"
#include "app/core/ui.h"

namespace wavorin {

class GpibLink : public Link {
 public:
  GpibLink(AppState& state, Ui& ui, Pacer& pacer, const CommSetup& setup)
      : state_(state), ui_(ui), pacer_(pacer), setup_(setup) {}

  void SendConfiguration() override;
  void ResetSynthesizer() override;
  bool SendWaveformNow(int slot) override;
  void Test() override;

 private:
  class Session;

  AppState& state_;
  Ui& ui_;
  Pacer& pacer_;
  const CommSetup& setup_;
};

}  // namespace wavorin
