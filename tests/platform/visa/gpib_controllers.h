// The controllers a GPIB board can be named to, each started on an emulator: its "++"
// adapter on TCP or on a pty, its LAN-to-GPIB gateway, linux-gpib's library or a VISA
// library (the tests' stand-ins of them, over that gateway). For tests run once per kind.
#pragma once

#include <cstdlib>
#include <string>

#include "emulator/emulator.h"

namespace visa::testing {

enum class Via { AdapterTcp, AdapterPty, Gateway, LinuxGpib, Visa };

inline constexpr Via kEveryController[] = {Via::AdapterTcp, Via::AdapterPty, Via::Gateway, Via::LinuxGpib,
                                           Via::Visa};

// linux-gpib's library is the stand-in, or (`file`) another; a file that does not exist
// is none, whatever the machine has installed.
inline constexpr const char* kNoLibgpib = "/nonexistent/libgpib.so.0";
inline void UseLibgpib(const char* file = VLTQ_TEST_LIBGPIB) { ::setenv("VLTQ_LIBGPIB", file, 1); }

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
    case Via::LinuxGpib:
      ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu.StartVxi11()).c_str(), 1);
      UseLibgpib();
      controller = "linux-gpib";
      break;
  }
  ::setenv("VLTQ_GPIB0", controller.c_str(), 1);
}

// Board 0 without a controller, linux-gpib's library out of reach.
inline void ForgetController() {
  ::unsetenv("VLTQ_GPIB0");
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
  UseLibgpib(kNoLibgpib);
}

// The test name's suffix for each kind.
struct ControllerName {
  template <class Info>
  std::string operator()(const Info& info) const {
    switch (info.param) {
      case Via::AdapterTcp: return "AdapterTcp";
      case Via::AdapterPty: return "AdapterPty";
      case Via::Gateway: return "Gateway";
      case Via::LinuxGpib: return "LinuxGpib";
      case Via::Visa: break;
    }
    return "Visa";
  }
};

}  // namespace visa::testing
