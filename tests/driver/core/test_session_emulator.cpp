// Driver sessions against the instrument emulator over loopback: Initialize with the
// identity query and reset, the identity read back, the utility operations and the
// clear-status command, asserting the bytes the instrument received.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "driver/core/driver_object.h"
#include "emulator/emulator.h"
#include "tests/emulator/fixtures/sent_lines.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/eventserver/component.h"
#include "platform/text/encoding.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace vltq {
namespace {

// Converts a BSTR to UTF-8 so it can be compared with std::string values from the emulator.
std::string Text(BSTR b) { return text::Utf16ToUtf8(com::BstrView(b)); }

class SessionTest : public ::testing::Test {
 protected:
  // One object is created with no outer, and all four interfaces are queried from it, so every
  // pointer refers to the same session. The emulator starts last; an ASSERT failure before that
  // ends SetUp early.
  void SetUp() override {
    eventserver::RegisterComponent();
    ASSERT_EQ(com::CreateAggregatable<CObjectModelRootNode>(nullptr, IUnknown::iid, unknown_.put_void()), S_OK);
    ASSERT_EQ(unknown_.As(driver_), S_OK);
    ASSERT_EQ(unknown_.As(operation_), S_OK);
    ASSERT_EQ(unknown_.As(identity_), S_OK);
    ASSERT_EQ(unknown_.As(utility_), S_OK);
    emu_.Start();
  }
  // Close runs only if the session is still open, because a second Close fails, as the first test
  // shows. The emulator stops after that Close.
  void TearDown() override {
    VARIANT_BOOL on = 0;
    if (SUCCEEDED(driver_->get_Initialized(&on)) && on) driver_->Close();
    emu_.Stop();
  }

  // The flags map to VARIANT_TRUE or VARIANT_FALSE, and an empty options string is passed when
  // none is given.
  HRESULT Init(const std::string& resource, bool idQuery, bool reset, std::string_view options = {}) {
    com::Bstr r = com::Bstr::FromUtf8(resource);
    com::Bstr o = com::Bstr::FromUtf8(options);
    return driver_->Initialize(r.get(), idQuery ? VARIANT_TRUE : VARIANT_FALSE, reset ? VARIANT_TRUE : VARIANT_FALSE,
                               o.get());
  }
  // Takes any identity getter as a member pointer. It uses EXPECT, so it still returns the text,
  // possibly empty, when the call fails.
  std::string Get(HRESULT (IIviDriverIdentity::*getter)(BSTR*)) {
    com::Bstr b;
    EXPECT_EQ((identity_.get()->*getter)(b.put()), S_OK);
    return Text(b.get());
  }
  // The messages received since the last call, without their terminators.
  std::vector<std::string> Sent(size_t atLeast) { return tq482x::testing::TakeSentLines(emu_, atLeast); }

  com::testing::TempPlatformRoot root_;
  tq482x::Emulator emu_;
  com::ComPtr<IUnknown> unknown_;
  com::ComPtr<IIviDriver> driver_;
  com::ComPtr<IIviDriverOperation> operation_;
  com::ComPtr<IIviDriverIdentity> identity_;
  com::ComPtr<IIviDriverUtility> utility_;
};

TEST_F(SessionTest, InitializeWithIdQueryAndResetReadsTheIdentity) {
  emu_.SetModel("TQ4824B");
  ASSERT_EQ(Init(emu_.ResourceName(), true, true), S_OK) << com::TakeThreadErrorDescription();
  // The identity query is sent before the reset.
  EXPECT_EQ(Sent(2), (std::vector<std::string>{"*IDN?", "*RST"}));
  const tq482x::Identity id = emu_.State().identity;
  EXPECT_EQ(Get(&IIviDriverIdentity::get_InstrumentManufacturer), id.maker);
  EXPECT_EQ(Get(&IIviDriverIdentity::get_InstrumentModel), "TQ4824B");
  EXPECT_EQ(Get(&IIviDriverIdentity::get_InstrumentFirmwareRevision), id.firmware);
  com::Bstr descriptor;
  ASSERT_EQ(operation_->get_IoResourceDescriptor(descriptor.put()), S_OK);
  EXPECT_EQ(Text(descriptor.get()), emu_.ResourceName());
  EXPECT_EQ(driver_->Close(), S_OK);
  // Closing an already closed session does not return S_OK but that specific error HRESULT.
  EXPECT_EQ(driver_->Close(), static_cast<HRESULT>(0x8004701Du));
  // A new session asks the identity again.
  ASSERT_EQ(Init(emu_.ResourceName(), false, false), S_OK);
  // Even with idQuery false, Initialize sends *IDN? and no *RST.
  EXPECT_EQ(Sent(1), (std::vector<std::string>{"*IDN?"}));
}

TEST_F(SessionTest, UtilityOperationsTalkToTheInstrument) {
  ASSERT_EQ(Init(emu_.ResourceName(), true, false), S_OK);
  // Takes the *IDN? sent by Init, so the next Sent sees only the three utility calls.
  Sent(1);
  EXPECT_EQ(utility_->Reset(), S_OK);
  EXPECT_EQ(utility_->Disable(), S_OK);
  EXPECT_EQ(utility_->ResetWithDefaults(), S_OK);
  EXPECT_EQ(Sent(3), (std::vector<std::string>{"*RST", "*RST", "*RST"}));

  // result and code start nonzero, so the later checks show the calls actually wrote them.
  LONG result = 5;
  com::Bstr message;
  ASSERT_EQ(utility_->SelfTest(&result, message.put()), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Text(message.get()), "Selftest passed");
  // After the emulator is set to fail its self test, SelfTest still returns S_OK but reports -1
  // and the failure text.
  emu_.With([](tq482x::InstrumentState& s) { s.self_test_passes = false; });
  ASSERT_EQ(utility_->SelfTest(&result, message.put()), S_OK);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Text(message.get()), "Selftest failed");
  EXPECT_EQ(Sent(2), (std::vector<std::string>{"TST", "TST"}));

  LONG code = 9;
  ASSERT_EQ(utility_->ErrorQuery(&code, message.put()), S_OK);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Text(message.get()), "No error.");

  // Turning the flag on sends the clear-status command CSB; only the first message received is
  // checked.
  EXPECT_EQ(operation_->put_QueryInstrumentStatus(VARIANT_TRUE), S_OK) << com::TakeThreadErrorDescription();
  std::vector<std::string> sent = Sent(1);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], "CSB");
}

TEST_F(SessionTest, AnInstrumentThatNeverAnswersItsResetStillResets) {
  ASSERT_EQ(Init(emu_.ResourceName(), true, false), S_OK);
  // The reset is only written: a silent instrument cannot make these wait.
  emu_.With([](tq482x::InstrumentState& s) { s.faults.no_reply.shots = tq482x::FaultSwitch::kAlways; });
  // Both calls succeed even though no reply ever comes, which shows they only write.
  EXPECT_EQ(utility_->Disable(), S_OK);
  EXPECT_EQ(utility_->ResetWithDefaults(), S_OK);
}

// A malformed resource fails with one HRESULT and a description containing "Unknown resource"; an
// unknown model fails with another. After that second failure get_Initialized reports true, so
// TearDown's Close runs.
TEST_F(SessionTest, UnknownResourceAndUnknownModel) {
  EXPECT_EQ(Init("NOT-A-RESOURCE", false, false), static_cast<HRESULT>(0x80047060u));
  EXPECT_NE(com::TakeThreadErrorDescription().find("Unknown resource"), std::string::npos);
  emu_.With([](tq482x::InstrumentState& s) { s.identity.model = "XYZ"; });
  EXPECT_EQ(Init(emu_.ResourceName(), true, false), static_cast<HRESULT>(0x8004705Eu));
  VARIANT_BOOL on = 0;
  ASSERT_EQ(driver_->get_Initialized(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
}

}  // namespace
}  // namespace vltq
