// A C session of the real driver for the tests of the exported functions: on the
// emulator's VXI-11 server, or in simulation. A VXI-11 write returns only once the device
// took the message, so the transcript then holds exactly what was sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/cinterface/vltq482x.h"
#include "driver/core/server/exports.h"
#include "emulator/emulator.h"
#include "tests/driver/cinterface/session_errors.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace vltq_ctest {

using Lines = std::vector<std::string>;

inline constexpr const char* kSimulated = "Simulate=true,DriverSetup=Model=TQ4821A";

class CSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu_.StartVxi11()).c_str(), 1); }
  void TearDown() override {
    if (vi_ != VI_NULL) {
      EXPECT_EQ(vltq482x_close(vi_), VI_SUCCESS);
    }
    emu_.Stop();
    ::unsetenv("VLTQ_VXI11_CORE_PORT");
    EXPECT_EQ(DllCanUnloadNow(), S_OK);  // every driver object is gone
  }

  // A session on the emulator with these options (kSimulated: none), its transcript empty.
  void Open(const char* options = "") {
    ASSERT_EQ(vltq482x_InitWithOptions("TCPIP::127.0.0.1::inst0::INSTR", VI_FALSE, VI_FALSE, options, &vi_),
              VI_SUCCESS)
        << TakeError(VI_NULL).text;
    Received();
  }
  void Close() {
    ASSERT_EQ(vltq482x_close(vi_), VI_SUCCESS);
    vi_ = VI_NULL;
  }
  // The messages received since the last call, terminators included.
  Lines Received() {
    Lines sent = emu_.Transcript();
    emu_.ClearTranscript();
    return sent;
  }

  com::testing::TempPlatformRoot root_;
  tq482x::Emulator emu_;
  ViSession vi_ = VI_NULL;
};

}  // namespace vltq_ctest
