// The controllers a GPIB board can be named to, each started on an emulator: its "++"
// adapter on TCP or on a pty, its LAN-to-GPIB gateway, or a VISA library (the tests'
// stand-in, over that gateway). For tests run once per kind.
#pragma once

#include <cstdlib>
#include <string>

#include "emulator/emulator.h"

namespace visa::testing {

enum class Via { AdapterTcp, AdapterPty, Gateway, Visa };

inline constexpr Via kEveryController[] = {Via::AdapterTcp, Via::AdapterPty, Via::Gateway, Via::Visa};

// Starts the controller on `emu` and names it for board 0 (VLTQ_GPIB0, and the gateway's
// core channel port).
inline void NameController(tq482x::Emulator& emu, Via via) {
  std::string controller;
  switch (via) {
    case Via::AdapterTcp: controller = "adapter-tcp:127.0.0.1:" + std::to_string(emu.StartGpibAdapter()); break;
    case Via::AdapterPty: controller = "adapter:" + emu.StartGpibAdapterPty(); break;
    case Via::Gateway:
      ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu.StartVxi11()).c_str(), 1);
      controller = "vxi11:127.0.0.1";
      break;
    case Via::Visa:
      ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu.StartVxi11()).c_str(), 1);
      controller = std::string("visa:") + VLTQ_VISA_STAND_IN;
      break;
  }
  ::setenv("VLTQ_GPIB0", controller.c_str(), 1);
}

inline void ForgetController() {
  ::unsetenv("VLTQ_GPIB0");
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
}

// The test name's suffix for each kind.
struct ControllerName {
  template <class Info>
  std::string operator()(const Info& info) const {
    switch (info.param) {
      case Via::AdapterTcp: return "AdapterTcp";
      case Via::AdapterPty: return "AdapterPty";
      case Via::Gateway: return "Gateway";
      case Via::Visa: break;
    }
    return "Visa";
  }
};

}  // namespace visa::testing
