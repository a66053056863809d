// IVelmoraTQ482XSystem and IVelmoraTQ482XTrigger: the bytes each member sends, the
// trigger mode the driver keeps, the direct I/O object and the session's timeout.
#include <functional>

#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {
namespace {

// Checks what the system and trigger interfaces send to the emulated instrument and what trigger
// mode the driver tracks afterwards. The fixture builds one table of cases: each pairs a call with
// the lines the instrument should receive and the tracked mode expected once it returns. The same
// table is run live, in simulation and before initialization. Other tests cover refused Configure
// values, failed writes keeping the tracked mode, the frequency limits, the direct I/O object and
// the session timeout.
class SystemTriggerTest : public InstrumentTest {
 protected:
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    std::vector<std::string> sent;
    // -2 is the value the live test seeds before each call, so cases other than the Mode ones
    // expect it to be left untouched.
    LONG triggerMode;  // afterwards
  };
  std::vector<Case> Cases() {
    auto system = Get<IVelmoraTQ482XSystem>();
    auto trigger = Get<IVelmoraTQ482XTrigger>();
    // Both lambdas take a plain LONG and cast it to the enum, so cases can pass table positions
    // such as 1 to 8 as raw numbers.
    auto configure = [trigger](LONG v) { return trigger->Configure(VelmoraTQ482XTriggerConfigurationEnum(v)); };
    auto mode = [trigger](LONG v) { return trigger->put_Mode(VelmoraTQ482XTriggerModeEnum(v)); };
    // Order matters for the live test's final emulator checks: the last Mode case leaves "MNT",
    // the last Configure case leaves "GTO", the last SecureMode case sends "DS1", and the single
    // GroupExecuteTrigger case counts one group trigger.
    return {
        {"FrontPanelControl", [=] { return system->FrontPanelControl(); }, Lines("RL\n"), -2},
        {"SecureMode true", [=] { return system->put_SecureModeEnabled(VARIANT_TRUE); }, Lines("DS0\n"), -2},
        {"SecureMode 1", [=] { return system->put_SecureModeEnabled(1); }, Lines("DS0\n"), -2},
        {"SecureMode false", [=] { return system->put_SecureModeEnabled(VARIANT_FALSE); }, Lines("DS1\n"), -2},
        {"SendSoftwareTrigger", [=] { return trigger->SendSoftwareTrigger(); }, Lines("TRG\n"), -2},
        {"ResetSweep", [=] { return trigger->ResetSweep(); }, Lines("RSS\n"), -2},
        {"GroupExecuteTrigger", [=] { return trigger->GroupExecuteTrigger(); }, Lines("Y\n"), -2},
        {"Configure 1", [=] { return configure(1); }, Lines("GTC\n"), -2},
        {"Configure 2", [=] { return configure(2); }, Lines("GTD\n"), -2},
        {"Configure 3", [=] { return configure(3); }, Lines("GTF\n"), -2},
        {"Configure 4", [=] { return configure(4); }, Lines("GTL\n"), -2},
        {"Configure 5", [=] { return configure(5); }, Lines("GTS\n"), -2},
        {"Configure 6", [=] { return configure(6); }, Lines("GTT\n"), -2},
        {"Configure 7", [=] { return configure(7); }, Lines("GTU\n"), -2},
        {"Configure 8", [=] { return configure(8); }, Lines("GTO\n"), -2},
        {"Mode 1", [=] { return mode(1); }, Lines("AUT\n"), 1},
        {"Mode 2", [=] { return mode(2); }, Lines("HWT\n"), 2},
        {"Mode 3", [=] { return mode(3); }, Lines("EXT\n"), 3},
        {"Mode 4", [=] { return mode(4); }, Lines("MNT\n"), 4},
    };
  }
};

TEST_F(SystemTriggerTest, EachMemberSendsItsCommand) {
  InitLive();
  for (const Case& c : Cases()) {
    // Reseeding before every case means a non-Mode case that follows "Mode 3" must still show -2,
    // not 3.
    driver_->Shadow().TriggerMode = -2;
    EXPECT_EQ(c.call(), S_OK) << c.what;
    EXPECT_EQ(Received(), c.sent) << c.what;
    EXPECT_EQ(driver_->ShadowState().TriggerMode, c.triggerMode) << c.what;
  }
  // The emulator's settings reflect only the last command of each kind the table sent.
  const tq482x::InstrumentState s = emu_.State();
  EXPECT_EQ(s.settings.trigger_mode, "MNT");
  EXPECT_EQ(s.settings.trigger_configuration, "GTO");
  EXPECT_FALSE(s.settings.secure_mode);
  EXPECT_EQ(s.events.group_triggers, 1u);
}

TEST_F(SystemTriggerTest, InSimulationNothingIsSentAndNothingTracked) {
  InitSimulated();
  for (const Case& c : Cases()) {
    EXPECT_EQ(c.call(), S_OK) << c.what;
    // Nothing seeds the mode here, yet every case, the Mode ones included, must leave it at -2, so
    // simulation records no mode.
    EXPECT_EQ(driver_->ShadowState().TriggerMode, -2) << c.what;
  }
  // Value 9 is refused live, but in simulation Configure still returns S_OK.
  EXPECT_EQ(Get<IVelmoraTQ482XTrigger>()->Configure(VelmoraTQ482XTriggerConfigurationEnum(9)), S_OK);
  EXPECT_TRUE(emu_.Transcript().empty());
}

TEST_F(SystemTriggerTest, ConfigureRefusesValuesOutsideItsTable) {
  InitLive();
  auto trigger = Get<IVelmoraTQ482XTrigger>();
  // 0 and 9 lie just outside the accepted 1 to 8, and -1 checks a negative value.
  for (LONG v : {0, 9, -1}) {
    EXPECT_EQ(trigger->Configure(VelmoraTQ482XTriggerConfigurationEnum(v)), kInvalidValue);
    // The description carries the value in decimal; for 9 it reads "Invalid value (9) for method
    // Configure, parameter Configuration."
    EXPECT_NE(com::TakeThreadErrorDescription().find("Invalid value (" + std::to_string(v) +
                                                     ") for method Configure, parameter Configuration."),
              std::string::npos);
    EXPECT_TRUE(Received().empty());
  }
}

TEST_F(SystemTriggerTest, AFailedModeWriteKeepsTheTrackedMode) {
  InitLive();
  auto trigger = Get<IVelmoraTQ482XTrigger>();
  ASSERT_EQ(trigger->put_Mode(VelmoraTQ482XTriggerModeExternal), S_OK);
  // Only a write of exactly "AUT\n" is made to fail, which gives kIOError.
  driver_->failWriteOf = "AUT\n";
  EXPECT_EQ(trigger->put_Mode(VelmoraTQ482XTriggerModeAuto), kIOError);
  // The tracked mode is still the one from the earlier successful put.
  EXPECT_EQ(driver_->ShadowState().TriggerMode, 2);
  // The instrument's own error found by the status check counts as a failure too.
  driver_->failWriteOf.clear();
  driver_->SetQueryInstrumentStatus(true);
  // With this status and the check on, the write goes out but the call still fails with
  // kInstrumentError, and the mode is not updated.
  SetStatus(0x10);
  EXPECT_EQ(trigger->put_Mode(VelmoraTQ482XTriggerModeManual), kInstrumentError);
  EXPECT_EQ(driver_->ShadowState().TriggerMode, 2);
}

TEST_F(SystemTriggerTest, FrequencyLimitsAsTheInstrumentAnswers) {
  InitLive();
  auto system = Get<IVelmoraTQ482XSystem>();
  double high = 0, low = 0;
  EXPECT_EQ(system->get_HighEndFrequency(&high), S_OK);
  EXPECT_EQ(system->get_LowEndFrequency(&low), S_OK);
  EXPECT_EQ(high, 20000.0);
  EXPECT_EQ(low, 10.0);
  EXPECT_EQ(Received(), Lines("OFH\n", "OFL\n"));
  // After closing and re-initializing in simulation, the same interface pointer answers 0.0 for
  // both limits.
  ASSERT_EQ(session_->Close(), S_OK);
  InitSimulated();
  EXPECT_EQ(system->get_HighEndFrequency(&high), S_OK);
  EXPECT_EQ(system->get_LowEndFrequency(&low), S_OK);
  EXPECT_EQ(high, 0.0);
  EXPECT_EQ(low, 0.0);
}

TEST_F(SystemTriggerTest, DirectIOHandsOutTheSessionsFormattedIO) {
  InitLive();
  auto system = Get<IVelmoraTQ482XSystem>();
  com::ComPtr<IFormattedIO488> first, second;
  EXPECT_EQ(system->get_DirectIO(first.put()), S_OK);
  EXPECT_EQ(system->get_DirectIO(second.put()), S_OK);
  ASSERT_TRUE(first);
  // Both calls hand out the same object, and a write through it reaches the instrument like the
  // driver's own.
  EXPECT_EQ(first.get(), second.get());
  com::Bstr text = com::Bstr::FromUtf8("RL\n");
  EXPECT_EQ(first->WriteString(text.get(), VARIANT_TRUE), S_OK);
  EXPECT_EQ(Received(), Lines("RL\n"));
  ASSERT_EQ(session_->Close(), S_OK);
  InitSimulated();
  com::ComPtr<IFormattedIO488> none;
  // Simulation has no I/O object, so the call returns S_FALSE and leaves the pointer null.
  EXPECT_EQ(system->get_DirectIO(none.put()), S_FALSE);
  EXPECT_FALSE(none);
}

TEST_F(SystemTriggerTest, TimeoutIsTheSessionsOwn) {
  InitLive();
  auto system = Get<IVelmoraTQ482XSystem>();
  LONG timeout = 0;
  EXPECT_EQ(system->put_TimeoutMilliseconds(10000), S_OK);
  EXPECT_EQ(system->get_TimeoutMilliseconds(&timeout), S_OK);
  EXPECT_EQ(timeout, 10000);
  LONG session = 0;
  // Reading through the provider base shows that the put changed the session's own timeout, and no
  // bytes were sent for it.
  EXPECT_EQ(driver_->CDriverIOProvider::GetIOTimeout(&session), S_OK);
  EXPECT_EQ(session, 10000);
  EXPECT_TRUE(Received().empty());
  ASSERT_EQ(session_->Close(), S_OK);
  InitSimulated();
  EXPECT_EQ(system->get_TimeoutMilliseconds(&timeout), S_OK);
  // In simulation the timeout starts at 0 and keeps whatever value is put.
  EXPECT_EQ(timeout, 0);
  EXPECT_EQ(system->put_TimeoutMilliseconds(5000), S_OK);
  EXPECT_EQ(system->get_TimeoutMilliseconds(&timeout), S_OK);
  EXPECT_EQ(timeout, 5000);
}

TEST_F(SystemTriggerTest, BeforeInitializeEveryMemberIsRefused) {
  // Without an Init call, every member returns kNotInitialized and the emulator receives nothing.
  com::ComPtr<IFormattedIO488> fio;
  EXPECT_EQ(Get<IVelmoraTQ482XSystem>()->get_DirectIO(fio.put()), kNotInitialized);
  for (const Case& c : Cases()) EXPECT_EQ(c.call(), kNotInitialized) << c.what;
  EXPECT_TRUE(emu_.Transcript().empty());
}

}  // namespace
}  // namespace vltq::testing
