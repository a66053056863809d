// The serial link: opens the setup window's COM port for each operation, greets the
// instrument and sends the settings, a reset, a download or the link test as codes.
#pragma once

#include <functional>
#include <memory>

#include "app/core/app_state.h"
#include "app/core/comm_setup.h"
#include "app/core/link.h"
#include "app/core/pacer.h"
#include "app/core/ui.h"
#include "platform/serial/serial_port.h"

namespace wavorin {

// The identification handshake (docs/serial-link.md): our greeting and the answer the
// instrument gives to it.
inline constexpr const char kGreeting[] = "WAVORIN";    // 7 characters
inline constexpr const char kAnswer[] = "TQ482XOK";     // 8 characters

// Opens COM1 to COM4 by number; null when the port cannot be opened.
using LineOpener = std::function<std::unique_ptr<serial::Line>(int port)>;

class SerialLink : public Link {
 public:
  SerialLink(AppState& state, Ui& ui, Pacer& pacer, const CommSetup& setup,
             LineOpener open = serial::OpenComPort)
      : state_(state), ui_(ui), pacer_(pacer), setup_(setup), open_(std::move(open)) {}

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
  LineOpener open_;
};

}  // namespace wavorin
