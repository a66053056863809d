// A driver object whose provider is opened on an in-process emulator, for the I/O tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "driver/core/driver_object.h"
#include "emulator/emulator.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/eventserver/component.h"
#include "tests/driver/error_codes.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace vltq::testing {

class IODriver : public CObjectModelRootNode {
 public:
  explicit IODriver(IUnknown* outer) : CObjectModelRootNode(outer) {}
  void SetQueryInstrumentStatus(bool on) { flags_.QueryInstrumentStatus = on; }
  // The I/O tests check the provider's generic status check ("*ESR?"), not the one the
  // driver puts in its place.
  HRESULT PollInstrumentErrors() override { return CDriverIOProvider::PollInstrumentErrors(); }
};

class IOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eventserver::RegisterComponent();
    ASSERT_EQ(com::CreateAggregatable<IODriver>(nullptr, IUnknown::iid, unknown_.put_void()), S_OK);
    driver_ = static_cast<IODriver*>(static_cast<CObjectModelRootNode*>(static_cast<ISupportErrorInfo*>(unknown_.get())));
    emu_.Start();
    ASSERT_EQ(S_OK, Open(emu_.ResourceName()));
  }
  void TearDown() override {
    provider().Close();
    emu_.Stop();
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

  com::testing::TempPlatformRoot root_;
  tq482x::Emulator emu_;
  com::ComPtr<IUnknown> unknown_;
  IODriver* driver_ = nullptr;
};

}  // namespace vltq::testing
