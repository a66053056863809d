// Driver sessions on GPIB0::5::INSTR through each controller VLTQ_GPIB0 can name (the
// emulator's "++" adapter on TCP and on a pty, its gateway, linux-gpib's library as the
// stand-in of it, a VISA library over the gateway): initialization, the same bytes as over
// the raw socket, the status check, time-outs with the device clear that follows them, and
// an address where nothing listens; a system library's reason for a failed open.
#include "tests/driver/instrument/instrument_fixture.h"
#include "tests/platform/visa/gpib_controllers.h"

namespace vltq::testing {
namespace {

using visa::testing::Via;

constexpr HRESULT kUnknownResource = static_cast<HRESULT>(0x80047060u);  // message 44

// What one run of frequency, table and setup members sent and got back.
struct Exchange {
  std::vector<std::string> sent;
  double frequency = 0;
  std::string setups;  // what ReceiveAllSetups handed out
  std::vector<std::string> sent_back;  // what SendAllSetups sent of them
};

class GpibDriverTest : public InstrumentTest, public ::testing::WithParamInterface<Via> {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    visa::testing::NameController(emu_, GetParam());
  }
  void TearDown() override {
    InstrumentTest::TearDown();
    visa::testing::ForgetController();
  }

  HRESULT InitGpib(IIviDriver* session, const char* resource, bool id_query = false, bool reset = false) {
    com::Bstr r = com::Bstr::FromUtf8(resource);
    com::Bstr o = com::Bstr::FromUtf8("");
    return session->Initialize(r.get(), id_query ? VARIANT_TRUE : VARIANT_FALSE, reset ? VARIANT_TRUE : VARIANT_FALSE,
                               o.get());
  }

  // The setups come back only where END marks where they end, so not over the raw socket.
  Exchange Run(bool receive_setups) {
    Exchange x;
    auto cw = Get<IVelmoraTQ482XCWFrequency>();
    EXPECT_EQ(cw->SetOutputFrequency(VelmoraTQ482XFrequencyParameterEnum(1), 1.25e9), S_OK);
    EXPECT_EQ(cw->GetFrequencyParameter(VelmoraTQ482XFrequencyParameterEnum(1), &x.frequency), S_OK);
    // Values whose bytes are a carriage return, a line feed, ESC and '+'.
    com::SafeArrayPtr table(SafeArrayCreateVector(VT_I2, 0, 2));
    {
      com::SafeArrayAccess access(table.get());
      access.data<SHORT>()[0] = 0x0A0D;
      access.data<SHORT>()[1] = 0x2B1B;
    }
    SAFEARRAY* arg = table.get();
    EXPECT_EQ(Get<IVelmoraTQ482XPowerOffsetTable>()->LoadPowerOffsetTable(&arg), S_OK)
        << com::TakeThreadErrorDescription();
    x.sent = Received();
    if (!receive_setups) return x;
    SAFEARRAY* setups = nullptr;
    EXPECT_EQ(Get<IVelmoraTQ482XStoredSetup>()->ReceiveAllSetups(&setups), S_OK) << com::TakeThreadErrorDescription();
    com::SafeArrayPtr owned(setups);
    if (setups) {
      com::SafeArrayAccess access(setups);
      LONG lower = 0, upper = -1;
      SafeArrayGetLBound(setups, 1, &lower);
      SafeArrayGetUBound(setups, 1, &upper);
      x.setups.assign(access.data<char>(), size_t(upper - lower + 1));
    }
    EXPECT_EQ(Received(), Lines("SAM\n"));
    // Sent back as they came, a binary image with every byte value in it.
    SAFEARRAY* image = owned.get();
    EXPECT_EQ(Get<IVelmoraTQ482XStoredSetup>()->SendAllSetups(&image), S_OK) << com::TakeThreadErrorDescription();
    x.sent_back = Received();
    return x;
  }
};

TEST_P(GpibDriverTest, InitializesWithIdQueryAndResetAndCloses) {
  ASSERT_EQ(InitGpib(session_.get(), "GPIB0::5::INSTR", true, true), S_OK) << com::TakeThreadErrorDescription();
  ASSERT_TRUE(emu_.WaitForMessages(2, std::chrono::seconds(5)));
  const std::vector<tq482x::TranscriptEntry> entries = emu_.Entries();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].bytes, "*IDN?\n");
  EXPECT_EQ(entries[1].bytes, "*RST\n");
  for (const tq482x::TranscriptEntry& e : entries) {
    EXPECT_TRUE(e.end) << e.bytes;
    EXPECT_EQ(e.device, "gpib0,5") << e.bytes;
  }
  EXPECT_EQ(emu_.State().resets, 1u);
  com::Bstr model;
  ASSERT_EQ(Get<IIviDriverIdentity>()->get_InstrumentModel(model.put()), S_OK);
  EXPECT_EQ(Text(model.get()), emu_.State().identity.model);
  EXPECT_EQ(session_->Close(), S_OK);
}

TEST_P(GpibDriverTest, FrequencyTablesAndSetupsGoAsOverTheRawSocket) {
  InitLive();
  const Exchange socket = Run(false);
  ASSERT_EQ(session_->Close(), S_OK);
  ASSERT_EQ(InitGpib(session_.get(), "GPIB0::5::INSTR"), S_OK) << com::TakeThreadErrorDescription();
  Received();
  const Exchange gpib = Run(true);
  EXPECT_EQ(gpib.sent, socket.sent);
  EXPECT_EQ(gpib.frequency, 1.25e9);
  EXPECT_EQ(gpib.frequency, socket.frequency);
  // Compared whole, and shown by size only: a setup block is thousands of bytes.
  EXPECT_EQ(gpib.setups.size(), emu_.State().settings.all_setups.size());
  EXPECT_TRUE(gpib.setups == emu_.State().settings.all_setups);
  ASSERT_EQ(gpib.sent_back.size(), 1u);
  EXPECT_EQ(gpib.sent_back[0].size(), 3 + gpib.setups.size());
  EXPECT_TRUE(gpib.sent_back[0] == "RCM" + gpib.setups);
}

TEST_P(GpibDriverTest, TheStatusCheckSeesWhatTheInstrumentRefused) {
  ASSERT_EQ(InitGpib(session_.get(), "GPIB0::5::INSTR"), S_OK) << com::TakeThreadErrorDescription();
  ASSERT_EQ(Get<IIviDriverOperation>()->put_QueryInstrumentStatus(VARIANT_TRUE), S_OK);
  Received();
  EXPECT_EQ(Get<IVelmoraTQ482XListSweep>()->put_ListIndex(12345), kInstrumentError);
  LONG code = 0;
  com::Bstr message;
  EXPECT_EQ(Get<IIviDriverUtility>()->ErrorQuery(&code, message.put()), S_OK);
  EXPECT_EQ(code, -120);
  EXPECT_EQ(Text(message.get()), "Parameter range error.");
}

// The driver clears the device after a failed transfer; the session answers after it.
TEST_P(GpibDriverTest, AReadThatTimesOutIsReportedAndTheSessionWorksAfter) {
  ASSERT_EQ(InitGpib(session_.get(), "GPIB0::5::INSTR"), S_OK) << com::TakeThreadErrorDescription();
  ASSERT_EQ(Get<IVelmoraTQ482XSystem>()->put_TimeoutMilliseconds(200), S_OK);
  emu_.With([](tq482x::InstrumentState& s) {
    s.settings.frequencies[2] = 1.5e9;
    s.faults.no_reply.shots = 1;
  });
  auto cw = Get<IVelmoraTQ482XCWFrequency>();
  double d = 5;
  EXPECT_EQ(cw->GetFrequencyParameter(VelmoraTQ482XFrequencyParameterEnum(3), &d), kIOTimeout);
  bool timed_out = false;
  EXPECT_EQ(driver_->IsTimeout(&timed_out), S_OK);
  EXPECT_TRUE(timed_out);
  EXPECT_EQ(cw->GetFrequencyParameter(VelmoraTQ482XFrequencyParameterEnum(3), &d), S_OK)
      << com::TakeThreadErrorDescription();
  EXPECT_EQ(d, 1.5e9);
  EXPECT_EQ(emu_.State().events.device_clears, 1u);
}

TEST_P(GpibDriverTest, AnAddressWhereNothingListensFailsAndTheInstrumentsSessionGoesOn) {
  ASSERT_EQ(InitGpib(session_.get(), "GPIB0::5::INSTR"), S_OK) << com::TakeThreadErrorDescription();
  Received();
  com::ComPtr<IIviDriver> other;
  ASSERT_EQ(com::CreateAggregatable<CObjectModelRootNode>(nullptr, IIviDriver::iid, other.put_void()), S_OK);
  // The driver reports every failed open as an unknown resource; the session's own
  // description of it is the stand-in's (its tests read it).
  EXPECT_EQ(InitGpib(other.get(), "GPIB0::7::INSTR"), kUnknownResource);
  other->Close();
  auto cw = Get<IVelmoraTQ482XCWFrequency>();
  EXPECT_EQ(cw->SetOutputFrequency(VelmoraTQ482XFrequencyParameterEnum(1), 2e9), S_OK);
  EXPECT_EQ(Received(), Lines("CF0 2000000000.000000 HZ\n"));
}

INSTANTIATE_TEST_SUITE_P(Controllers, GpibDriverTest, ::testing::ValuesIn(visa::testing::kEveryController),
                         visa::testing::ControllerName());

// A board named to a VISA library: a failed open is the unknown resource still, and the
// library's own words follow the message, whether the library could not be loaded or its
// open found no device.
class GpibVisaLibraryTest : public InstrumentTest {
 protected:
  void TearDown() override {
    InstrumentTest::TearDown();
    visa::testing::ForgetController();
  }
};

TEST_F(GpibVisaLibraryTest, AFailedOpenGivesTheLibrarysReasonAfterTheMessage) {
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu_.StartVxi11()).c_str(), 1);
  const std::string stand_in = VLTQ_VISA_STAND_IN;
  const struct {
    std::string setting;
    const char* resource;
    std::string reason;  // how the text after the message starts
  } cases[] = {
      {"visa:/nonexistent/libvisa.so.0", "GPIB0::5::INSTR",
       "The VISA library /nonexistent/libvisa.so.0 could not be loaded: /nonexistent/libvisa.so.0: "},
      {"visa:" + stand_in, "GPIB0::7::INSTR",
       "viOpen of GPIB0::7::INSTR in the VISA library " + stand_in + " failed with status 0xBFFF0011: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    ::setenv("VLTQ_GPIB0", c.setting.c_str(), 1);
    com::ComPtr<IIviDriver> session;
    ASSERT_EQ(com::CreateAggregatable<CObjectModelRootNode>(nullptr, IIviDriver::iid, session.put_void()), S_OK);
    const com::Bstr resource = com::Bstr::FromUtf8(c.resource);
    const com::Bstr options = com::Bstr::FromUtf8("");
    EXPECT_EQ(session->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()), kUnknownResource);
    const std::string description = com::TakeThreadErrorDescription();
    const std::string expected = "Unknown resource.\r\n" + c.reason;
    EXPECT_NE(description.find(expected), std::string::npos) << description;
    session->Close();
  }
}

// linux-gpib's library named where it cannot be loaded or lacks a call: the driver's
// unknown resource, its description followed by why.
class GpibDriverLinuxGpibTest : public GpibDriverTest {};

TEST_P(GpibDriverLinuxGpibTest, ALibraryOutOfReachIsAnUnknownResourceThatSaysWhy) {
  const struct {
    const char* library;
    std::string says;
  } cases[] = {
      {visa::testing::kNoLibgpib, std::string("The GPIB library ") + visa::testing::kNoLibgpib +
                                      " (linux-gpib) could not be loaded."},
      {VLTQ_TEST_LIBGPIB_LACKING, "The GPIB library " VLTQ_TEST_LIBGPIB_LACKING " (linux-gpib) has no call ibrsp."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    visa::testing::UseLibgpib(c.library);
    EXPECT_EQ(InitGpib(session_.get(), "GPIB0::5::INSTR"), kUnknownResource);
    const std::string description = com::TakeThreadErrorDescription();
    EXPECT_NE(description.find("Unknown resource.\r\n" + c.says), std::string::npos) << description;
  }
  visa::testing::UseLibgpib();
  ASSERT_EQ(InitGpib(session_.get(), "GPIB0::5::INSTR"), S_OK) << com::TakeThreadErrorDescription();
}

INSTANTIATE_TEST_SUITE_P(LinuxGpib, GpibDriverLinuxGpibTest, ::testing::Values(Via::LinuxGpib),
                         visa::testing::ControllerName());

}  // namespace
}  // namespace vltq::testing
