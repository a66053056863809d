// A driver object whose provider is opened on an in-process emulator, for the I/O tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/com/bstr.h"
#include "tests/driver/emulated_driver.h"
#include "tests/driver/error_codes.h"

namespace vltq::testing {

class IODriver : public TestDriver {
 public:
  explicit IODriver(IUnknown* outer) : TestDriver(outer) {}
  // The I/O tests check the provider's generic status check ("*ESR?"), not the one the
  // driver puts in its place.
  HRESULT PollInstrumentErrors() override { return CDriverIOProvider::PollInstrumentErrors(); }
};

class IOTest : public EmulatedDriverTest<IODriver> {
 protected:
  void SetUp() override {
    EmulatedDriverTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, Open(emu_.ResourceName()));
  }
  void TearDown() override {
    provider().Close();
    EmulatedDriverTest::TearDown();
  }

  HRESULT Open(const std::string& resource) {
    com::Bstr name = com::Bstr::FromUtf8(resource);
    return provider().Initialize(driver_, driver_, name.get());
  }
  CDriverIOProvider& provider() { return *driver_; }
  CVisaComIOProvider& visa() { return *driver_; }
  CDriverIOManager& io() { return *driver_; }

  // The messages the instrument received, waiting for `count` of them first.
  std::vector<std::string> Received(size_t count) {
    emu_.WaitForMessages(count, std::chrono::seconds(5));
    return emu_.Transcript();
  }
};

}  // namespace vltq::testing
