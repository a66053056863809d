// A driver object made as a client makes it, of a test's own class over the root node,
// and the instrument emulator it talks to, in-process on loopback.
#pragma once

#include <gtest/gtest.h>

#include "driver/core/driver_object.h"
#include "emulator/emulator.h"
#include "platform/com/errorinfo.h"
#include "platform/eventserver/component.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace vltq::testing {

// The root node with what the tests set on it directly.
class TestDriver : public CObjectModelRootNode {
 public:
  explicit TestDriver(IUnknown* outer) : CObjectModelRootNode(outer) {}
  // The flag alone, without the clear-status command its property sends.
  void SetQueryInstrumentStatus(bool on) { flags_.QueryInstrumentStatus = on; }
};

template <class Driver>
class EmulatedDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eventserver::RegisterComponent();
    ASSERT_EQ(com::CreateAggregatable<Driver>(nullptr, IUnknown::iid, unknown_.put_void()), S_OK);
    driver_ = static_cast<Driver*>(
        static_cast<CObjectModelRootNode*>(static_cast<ISupportErrorInfo*>(unknown_.get())));
    emu_.Start();
  }
  void TearDown() override { emu_.Stop(); }

  com::testing::TempPlatformRoot root_;
  tq482x::Emulator emu_;
  com::ComPtr<IUnknown> unknown_;
  Driver* driver_ = nullptr;
};

}  // namespace vltq::testing
