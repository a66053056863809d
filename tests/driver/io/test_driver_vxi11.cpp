// A driver session over VXI-11: Initialize with the identity query against the
// emulator's "inst0" device, the core channel's port given by the variable (the driver
// opens with an empty option string), the identity read back, and Close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "driver/core/driver_object.h"
#include "emulator/emulator.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/eventserver/component.h"
#include "platform/text/encoding.h"
#include "tests/driver/error_codes.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace vltq {
namespace {

std::string Text(BSTR b) { return text::Utf16ToUtf8(com::BstrView(b)); }

TEST(DriverOverVxi11, InitializesWithTheIdentityQueryAndCloses) {
  com::testing::TempPlatformRoot root;
  eventserver::RegisterComponent();
  tq482x::Emulator emu;
  emu.SetModel("TQ4823B");
  emu.Start();
  const uint16_t port = emu.StartVxi11();
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(port).c_str(), 1);

  com::ComPtr<IUnknown> unknown;
  ASSERT_EQ(com::CreateAggregatable<CObjectModelRootNode>(nullptr, IUnknown::iid, unknown.put_void()), S_OK);
  com::ComPtr<IIviDriver> driver;
  com::ComPtr<IIviDriverIdentity> identity;
  ASSERT_EQ(unknown.As(driver), S_OK);
  ASSERT_EQ(unknown.As(identity), S_OK);

  const std::string resource = "TCPIP0::127.0.0.1::inst0::INSTR";
  com::Bstr name = com::Bstr::FromUtf8(resource);
  com::Bstr options = com::Bstr::FromUtf8("");
  ASSERT_EQ(driver->Initialize(name.get(), VARIANT_TRUE, VARIANT_FALSE, options.get()), S_OK)
      << com::TakeThreadErrorDescription();
  ASSERT_TRUE(emu.WaitForMessages(1, std::chrono::seconds(5)));
  const std::vector<tq482x::TranscriptEntry> entries = emu.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bytes, "*IDN?\n");
  EXPECT_TRUE(entries[0].end);
  EXPECT_EQ(entries[0].device, "inst0");

  com::Bstr text;
  ASSERT_EQ(identity->get_InstrumentManufacturer(text.put()), S_OK);
  EXPECT_EQ(Text(text.get()), emu.State().identity.maker);
  ASSERT_EQ(identity->get_InstrumentModel(text.put()), S_OK);
  EXPECT_EQ(Text(text.get()), "TQ4823B");
  ASSERT_EQ(identity->get_InstrumentFirmwareRevision(text.put()), S_OK);
  EXPECT_EQ(Text(text.get()), emu.State().identity.firmware);

  EXPECT_EQ(driver->Close(), S_OK);
  // Closing destroyed the link and the connection with it.
  EXPECT_TRUE(emu.WaitForConnections(0, std::chrono::seconds(5)));
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
}

// An instrument that does not answer: over a raw socket the first query times out, over
// VXI-11 the call that makes the link does. Both say it was a timeout.
TEST(DriverOverVxi11, AnInstrumentThatDoesNotAnswerTheLinkTimesOut) {
  com::testing::TempPlatformRoot root;
  eventserver::RegisterComponent();
  tq482x::Emulator emu;
  emu.Start();
  const uint16_t port = emu.StartVxi11();
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(port).c_str(), 1);
  emu.With([](tq482x::InstrumentState& s) { s.faults.swallow_call.shots = 1; });

  com::ComPtr<IUnknown> unknown;
  ASSERT_EQ(com::CreateAggregatable<CObjectModelRootNode>(nullptr, IUnknown::iid, unknown.put_void()), S_OK);
  com::ComPtr<IIviDriver> driver;
  ASSERT_EQ(unknown.As(driver), S_OK);
  com::Bstr name = com::Bstr::FromUtf8("TCPIP0::127.0.0.1::inst0::INSTR");
  com::Bstr options = com::Bstr::FromUtf8("");
  EXPECT_EQ(driver->Initialize(name.get(), VARIANT_TRUE, VARIANT_FALSE, options.get()), testing::kIOTimeout);
  const std::string text = com::TakeThreadErrorDescription();
  EXPECT_NE(text.find("timeout"), std::string::npos) << text;
  EXPECT_EQ(text.find("Unknown resource"), std::string::npos) << text;
  driver->Close();
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
}

}  // namespace
}  // namespace vltq
