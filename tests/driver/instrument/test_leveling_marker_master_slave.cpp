// The write-only members of leveling, the offset table switch, marker, configuration,
// master-slave, the calibration table and the setup memories: the bytes each sends, the
// values each refuses, and simulation.
#include <functional>

#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {
namespace {

class WriteOnlyMembersTest : public InstrumentTest {
 protected:
  // One call to check: what labels any failure message, call makes the driver call, and sent is
  // the single line that call must produce.
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    // EachMemberSendsItsCommand appends "\n" to this before comparing it with what the emulator
    // received.
    const char* sent;  // without the terminator
  };
  // Each interface pointer is fetched once and captured by value in the lambdas, so the calls stay
  // usable after Cases returns. Row order matters to EachMemberSendsItsCommand's final checks.
  // LevelingMode 4 comes after 2, so leveling_mode ends as "LV0". ActiveTable 1 comes last, so
  // calibration_table ends as "LU1".
  std::vector<Case> Cases() {
    auto leveling = Get<IVelmoraTQ482XPowerLeveling>();
    auto offsets = Get<IVelmoraTQ482XPowerOffsetTable>();
    auto marker = Get<IVelmoraTQ482XMarker>();
    auto config = Get<IVelmoraTQ482XConfiguration>();
    auto slave = Get<IVelmoraTQ482XMasterSlave>();
    auto calibration = Get<IVelmoraTQ482XCalibration>();
    auto setups = Get<IVelmoraTQ482XStoredSetup>();
    // The ActiveFrequency rows show how the number is split: 1 to 10 send F0 to F9, so 1 sends F0
    // and 10 sends F9. 11 to 20 send M0 to M9, so 11 sends M0 and 20 sends M9.
    auto active = [marker](LONG v) { return marker->put_ActiveFrequency(VelmoraTQ482XFrequencyParameterEnum(v)); };
    // The parameter is numbered the same way as ActiveFrequency but prefixed with SL. 1 sends
    // SLF0, 11 sends SLM0 and 20 sends SLM9. The frequency goes out with six decimals and HZ, so
    // 1.5e9 becomes "1500000000.000000 HZ".
    auto slaveFrequency = [slave](LONG p, double f) {
      return slave->SetFrequency(VelmoraTQ482XSlaveFrequencyParameterEnum(p), f);
    };
    // The number formats differ from member to member. SlopePivotPointFrequency and the slave
    // levels print plain numbers ("2500000000", "3.25"), while FrequencyMultiplier prints six
    // decimals with "tms". The digits do not follow the value in a fixed way: RFStateAfterReset On
    // sends RO0 and Off sends RO1, RFStateDuringFrequencyChange Off sends RC0, and ActiveTable 6
    // sends LU0.
    return {
        {"ALCPowerSlopeEnabled 1", [=] { return leveling->put_ALCPowerSlopeEnabled(1); }, "SL1"},
        {"ALCPowerSlopeEnabled 0", [=] { return leveling->put_ALCPowerSlopeEnabled(0); }, "SL0"},
        {"ALCStepAttenuatorDeCoupledEnabled", [=] { return leveling->put_ALCStepAttenuatorDeCoupledEnabled(VARIANT_TRUE); }, "AT1"},
        {"ExternalSource 1", [=] { return leveling->put_ExternalSource(VelmoraTQ482XExternalSourceEnum(1)); }, "ELF"},
        {"ExternalSource 2", [=] { return leveling->put_ExternalSource(VelmoraTQ482XExternalSourceEnum(2)); }, "ELR"},
        {"LevelingMode 2", [=] { return leveling->put_LevelingMode(VelmoraTQ482XPowerLevelingModeEnum(2)); }, "DL1"},
        {"LevelingMode 4", [=] { return leveling->put_LevelingMode(VelmoraTQ482XPowerLevelingModeEnum(4)); }, "LV0"},
        {"SlopePivotPointFrequency", [=] { return leveling->put_SlopePivotPointFrequency(2.5e9); }, "PVT 2500000000 HZ"},
        {"SlopeValue", [=] { return leveling->put_SlopeValue(-3); }, "SLP -3 SPS"},
        {"PowerOffsetTable Enabled", [=] { return offsets->put_Enabled(VARIANT_FALSE); }, "PT0"},
        {"ActiveFrequency 1", [=] { return active(1); }, "F0"},
        {"ActiveFrequency 10", [=] { return active(10); }, "F9"},
        {"ActiveFrequency 11", [=] { return active(11); }, "M0"},
        {"ActiveFrequency 20", [=] { return active(20); }, "M9"},
        {"ActiveFrequencyEnabled 2", [=] { return marker->put_ActiveFrequencyEnabled(2); }, "ME1"},
        {"Marker Mode 2", [=] { return marker->put_Mode(VelmoraTQ482XMarkerModeEnum(2)); }, "IM1"},
        {"RfOffAttenuation 2", [=] { return config->put_RfOffAttenuation(VelmoraTQ482XRfOffAttenuationEnum(2)); }, "TR1"},
        {"BlankingOutput 1", [=] { return config->put_BlankingOutput(VelmoraTQ482XBlankingOutputEnum(1)); }, "BPN"},
        {"PenliftContacts 2", [=] { return config->put_PenliftContacts(VelmoraTQ482XPenliftContactsEnum(2)); }, "PPC"},
        {"FrequencyMultiplier", [=] { return config->put_FrequencyMultiplier(3); }, "FRS 3.000000 tms"},
        {"RFStateAfterReset On", [=] { return config->put_RFStateAfterReset(VelmoraTQ482XStateOn); }, "RO0"},
        {"RFStateAfterReset Off", [=] { return config->put_RFStateAfterReset(VelmoraTQ482XStateOff); }, "RO1"},
        {"RFStateDuringFrequencyChange Off", [=] { return config->put_RFStateDuringFrequencyChange(VelmoraTQ482XStateOff); }, "RC0"},
        {"RFStateDuringRetrace On", [=] { return config->put_RFStateDuringRetrace(VelmoraTQ482XStateOn); }, "RT1"},
        {"SetFrequency 1", [=] { return slaveFrequency(1, 1.5e9); }, "SLF0 1500000000.000000 HZ"},
        {"SetFrequency 20", [=] { return slaveFrequency(20, 2e9); }, "SLM9 2000000000.000000 HZ"},
        {"SetFrequency 11", [=] { return slaveFrequency(11, 0); }, "SLM0 0.000000 HZ"},
        {"PowerLevel", [=] { return slave->put_PowerLevel(-5); }, "SLV -5 DM"},
        {"AlternateSweepPowerLevel", [=] { return slave->put_AlternateSweepPowerLevel(3.25); }, "SLL2 3.25 DM"},
        {"FrequencyRange", [=] { return slave->put_FrequencyRange(1e6); }, "SLDF 1000000 HZ"},
        {"FrequencyOffset", [=] { return slave->put_FrequencyOffset(-1000); }, "SOF -1000 HZ"},
        {"MasterSlave Enabled 1", [=] { return slave->put_Enabled(1); }, "S1"},
        {"MasterSlave Enabled 0", [=] { return slave->put_Enabled(0); }, "S0"},
        {"SaveCurrentSetup 9", [=] { return setups->SaveCurrentSetup(VelmoraTQ482XMemoryLocationEnum(9)); }, "SSN9"},
        {"RecallSetup 1", [=] { return setups->RecallSetup(VelmoraTQ482XMemoryLocationEnum(1)); }, "RSN1"},
        {"RecallNextSetup", [=] { return setups->RecallNextSetup(); }, "SM"},
        {"ActiveTable 6", [=] { return calibration->put_ActiveTable(VelmoraTQ482XUserLevelCalTableEnum(6)); }, "LU0"},
        {"ActiveTable 1", [=] { return calibration->put_ActiveTable(VelmoraTQ482XUserLevelCalTableEnum(1)); }, "LU1"},
    };
  }

  // value is the number the error text must quote, and method and parameter are the names it must
  // give. OutOfRangeValuesAreRefusedAndNothingIsSent builds the expected sentence from these
  // three.
  struct Refusal {
    const char* what;
    std::function<HRESULT()> call;
    LONG value;
    const char* method;
    const char* parameter;
  };
  // Most rows sit just outside an accepted range, the Cases rows being inside it. ActiveFrequency
  // 0 and 21 bound 1 to 20, the setup memories 0 and 10 bound 1 to 9, and ActiveTable 0 and 7
  // bound 1 to 6. SetFrequency's rows quote "Frequency" as the parameter even though the bad
  // number is the frequency parameter.
  std::vector<Refusal> Refusals() {
    auto leveling = Get<IVelmoraTQ482XPowerLeveling>();
    auto marker = Get<IVelmoraTQ482XMarker>();
    auto config = Get<IVelmoraTQ482XConfiguration>();
    auto slave = Get<IVelmoraTQ482XMasterSlave>();
    auto calibration = Get<IVelmoraTQ482XCalibration>();
    auto setups = Get<IVelmoraTQ482XStoredSetup>();
    return {
        {"ActiveFrequency 0", [=] { return marker->put_ActiveFrequency(VelmoraTQ482XFrequencyParameterEnum(0)); }, 0, "put_ActiveFrequency", "val"},
        {"ActiveFrequency 21", [=] { return marker->put_ActiveFrequency(VelmoraTQ482XFrequencyParameterEnum(21)); }, 21, "put_ActiveFrequency", "val"},
        {"RFStateDuringFrequencyChange 0", [=] { return config->put_RFStateDuringFrequencyChange(VelmoraTQ482XStateEnum(0)); }, 0, "put_RFStateDuringFrequencyChange", "val"},
        {"RFStateAfterReset 7", [=] { return config->put_RFStateAfterReset(VelmoraTQ482XStateEnum(7)); }, 7, "put_RFStateAfterReset", "val"},
        {"RFStateDuringRetrace 3", [=] { return config->put_RFStateDuringRetrace(VelmoraTQ482XStateEnum(3)); }, 3, "put_RFStateDuringRetrace", "val"},
        {"LevelingMode 5", [=] { return leveling->put_LevelingMode(VelmoraTQ482XPowerLevelingModeEnum(5)); }, 5, "put_LevelingMode", "val"},
        {"ExternalSource 3", [=] { return leveling->put_ExternalSource(VelmoraTQ482XExternalSourceEnum(3)); }, 3, "put_ExternalSource", "val"},
        {"SetFrequency 0", [=] { return slave->SetFrequency(VelmoraTQ482XSlaveFrequencyParameterEnum(0), 1e9); }, 0, "SetFrequency", "Frequency"},
        {"SetFrequency 21", [=] { return slave->SetFrequency(VelmoraTQ482XSlaveFrequencyParameterEnum(21), 1e9); }, 21, "SetFrequency", "Frequency"},
        {"SaveCurrentSetup 0", [=] { return setups->SaveCurrentSetup(VelmoraTQ482XMemoryLocationEnum(0)); }, 0, "SaveCurrentSetup", "MemoryLocation"},
        {"SaveCurrentSetup 10", [=] { return setups->SaveCurrentSetup(VelmoraTQ482XMemoryLocationEnum(10)); }, 10, "SaveCurrentSetup", "MemoryLocation"},
        {"RecallSetup 10", [=] { return setups->RecallSetup(VelmoraTQ482XMemoryLocationEnum(10)); }, 10, "RecallSetup", "MemoryLocation"},
        // The table-driven members: the wrapper refuses what their tables do not hold.
        {"Marker Mode 4", [=] { return marker->put_Mode(VelmoraTQ482XMarkerModeEnum(4)); }, 4, "put_Mode", "val"},
        {"BlankingOutput 3", [=] { return config->put_BlankingOutput(VelmoraTQ482XBlankingOutputEnum(3)); }, 3, "put_BlankingOutput", "val"},
        {"PenliftContacts 0", [=] { return config->put_PenliftContacts(VelmoraTQ482XPenliftContactsEnum(0)); }, 0, "put_PenliftContacts", "val"},
        {"RfOffAttenuation 3", [=] { return config->put_RfOffAttenuation(VelmoraTQ482XRfOffAttenuationEnum(3)); }, 3, "put_RfOffAttenuation", "val"},
        {"ActiveTable 0", [=] { return calibration->put_ActiveTable(VelmoraTQ482XUserLevelCalTableEnum(0)); }, 0, "put_ActiveTable", "val"},
        {"ActiveTable 7", [=] { return calibration->put_ActiveTable(VelmoraTQ482XUserLevelCalTableEnum(7)); }, 7, "put_ActiveTable", "val"},
    };
  }
};

// Each iteration expects only its own line, so Received() yields just what arrived since it was
// last called. Otherwise the lines of earlier cases would pile up.
TEST_F(WriteOnlyMembersTest, EachMemberSendsItsCommand) {
  InitLive();
  for (const Case& c : Cases()) {
    // The streamed text is evaluated only when the expectation fails, so the thread's error
    // description is taken only for a call that did not return S_OK.
    EXPECT_EQ(c.call(), S_OK) << c.what << ": " << com::TakeThreadErrorDescription();
    EXPECT_EQ(Received(), Lines(std::string(c.sent) + "\n")) << c.what;
  }
  // The instrument understood every one of them.
  const tq482x::InstrumentState s = emu_.State();
  EXPECT_EQ(s.status.primary, 0);
  EXPECT_EQ(s.settings.leveling_mode, "LV0");
  // Index 19 is the 20th slave frequency, which the "SetFrequency 20" row set to 2e9 with SLM9.
  EXPECT_EQ(s.settings.slave_frequencies_hz[19], 2e9);
  EXPECT_EQ(s.settings.slave_alternate_level_dbm, 3.25);
  EXPECT_EQ(s.settings.calibration_table, "LU1");
  // The single RecallNextSetup row, which sends "SM", accounts for this count of 1.
  EXPECT_EQ(s.events.next_setup_recalls, 1u);
}

// Setting the shadow's PowerScaling to 0 must change neither the number nor the "DM" unit that the
// two slave levels send.
TEST_F(WriteOnlyMembersTest, SlaveLevelsGoInDbmWhateverTheInstrumentsOwnScaling) {
  InitLive();
  driver_->Shadow().PowerScaling = 0;
  auto slave = Get<IVelmoraTQ482XMasterSlave>();
  EXPECT_EQ(slave->put_PowerLevel(-5), S_OK);
  EXPECT_EQ(slave->put_AlternateSweepPowerLevel(3.25), S_OK);
  EXPECT_EQ(Received(), Lines("SLV -5 DM\n", "SLL2 3.25 DM\n"));
}

// Received() is empty after each refusal, which shows that every range check runs before anything
// is written to the link.
TEST_F(WriteOnlyMembersTest, OutOfRangeValuesAreRefusedAndNothingIsSent) {
  InitLive();
  for (const Refusal& r : Refusals()) {
    EXPECT_EQ(r.call(), kInvalidValue) << r.what;
    const std::string expected = "Invalid value (" + std::to_string(r.value) + ") for method " + r.method +
                                 ", parameter " + r.parameter + ".";
    // The expected sentence is searched for, not compared whole, so the description may hold more
    // text around it.
    EXPECT_NE(com::TakeThreadErrorDescription().find(expected), std::string::npos) << r.what;
    EXPECT_TRUE(Received().empty()) << r.what;
  }
}

// Cases and then Refusals run against a simulated driver. In simulation even the out-of-range
// values return S_OK. An empty transcript shows that neither pass wrote a byte.
TEST_F(WriteOnlyMembersTest, InSimulationEverythingSucceedsAndNothingIsSent) {
  InitSimulated();
  for (const Case& c : Cases()) EXPECT_EQ(c.call(), S_OK) << c.what;
  // Simulation stores or accepts what the instrument would refuse.
  for (const Refusal& r : Refusals()) EXPECT_EQ(r.call(), S_OK) << r.what;
  EXPECT_TRUE(emu_.Transcript().empty());
}

// failWriteOf names one exact line, terminator included, whose write fails. The driver must hand
// back the resulting kIOError as it is.
TEST_F(WriteOnlyMembersTest, AFailedTransferIsReturnedUnchanged) {
  InitLive();
  driver_->failWriteOf = "RSN4\n";
  EXPECT_EQ(Get<IVelmoraTQ482XStoredSetup>()->RecallSetup(VelmoraTQ482XMemoryLocationEnum(4)), kIOError);
  // Parameter 3 is the third F slot, so the failing line is SLF2, with the frequency 5 printed as
  // "5.000000".
  driver_->failWriteOf = "SLF2 5.000000 HZ\n";
  EXPECT_EQ(Get<IVelmoraTQ482XMasterSlave>()->SetFrequency(VelmoraTQ482XSlaveFrequencyParameterEnum(3), 5), kIOError);
}

}  // namespace
}  // namespace vltq::testing
