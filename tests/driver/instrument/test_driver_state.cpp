// What the instrument interfaces share: the driver-tracked state and its resets, the
// root getters, the shared hooks, the refusal of values a command table does not hold,
// the guarded reset operations, and the command-convention helpers.
#include <cstring>
#include <functional>

#include "driver/instrument/conventions.h"
#include "platform/com/safearray.h"
#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {
namespace {

// Reading the error info with GetErrorInfo clears it, so it is put back afterwards. A later
// TakeThreadErrorDescription still sees it. Returns GUID_NULL when no error info is set.
GUID ErrorInterface() {
  com::ComPtr<IErrorInfo> info;
  GUID g = GUID_NULL;
  if (GetErrorInfo(0, info.put()) == S_OK) {
    info->GetGUID(&g);
    SetErrorInfo(0, info.get());
  }
  return g;
}

// Every field away from its reset value.
void Disturb(InstrumentShadowState& s) {
  s.SettleStartTick = 1234;
  s.SettlingPeriodBegun = true;
  // Every value here differs from the reset value; for example, FMMode is 1 against 0.
  s.TriggerMode = s.AMSource = s.AMScaling = s.AMExternalPort = s.FMSource = s.FMMode = s.FMExternalPort = 1;
  // PowerScaling is 0 against a reset value of 1, and the port and source fields are 0 against -2.
  s.PMSource = s.PMExternalPort = s.PulseSource = s.PulseExternalPort = s.ALCSource = s.PowerScaling = 0;
  // SweepSpacing is 2 against 1, and the other fields are 2 against -2.
  s.SweepSpacing = s.PulseTriggerEdge = s.ListNumber = s.FrequencyMode = s.PowerMode = 2;
  s.AMEnabled = s.FMEnabled = s.PMEnabled = s.PulseEnabled = s.RFOutputEnabled = s.ALCEnabled = VARIANT_TRUE;
  s.ActiveLFGenerator = "PHASE";
  s.ListDwellTime = 0.5;
  s.PulseDelay1 = 1e-6;
}

// Most enum fields and all six booleans reset to -2. For the booleans that is neither VARIANT_TRUE
// (-1) nor VARIANT_FALSE (0). Only the first few fields have ordinary defaults.
void ExpectResetValues(const InstrumentShadowState& s) {
  EXPECT_FALSE(s.SettlingPeriodBegun);
  EXPECT_EQ(s.FMMode, 0);
  EXPECT_EQ(s.PowerScaling, 1);
  EXPECT_EQ(s.SweepSpacing, 1);
  EXPECT_EQ(s.ActiveLFGenerator, "AM");
  EXPECT_EQ(s.ListDwellTime, -2.0);
  EXPECT_EQ(s.PulseDelay1, 0.0);
  for (LONG v : {s.TriggerMode, s.AMSource, s.AMScaling, s.AMExternalPort, s.FMSource, s.FMExternalPort, s.PMSource,
                 s.PMExternalPort, s.PulseSource, s.PulseExternalPort, s.ALCSource, s.PulseTriggerEdge, s.ListNumber,
                 s.FrequencyMode, s.PowerMode}) {
    EXPECT_EQ(v, -2);
  }
  for (VARIANT_BOOL b : {s.AMEnabled, s.FMEnabled, s.PMEnabled, s.PulseEnabled, s.RFOutputEnabled, s.ALCEnabled}) {
    EXPECT_EQ(b, -2);
  }
}

using DriverStateTest = InstrumentTest;

TEST_F(DriverStateTest, InitializeAndResetGiveTheResetValuesAndKeepTheNamedLists) {
  // Checked before any session, so the constructor alone must produce these values.
  ExpectResetValues(driver_->ShadowState());  // a new object
  InitLive();
  Disturb(driver_->Shadow());
  // A named list is added before Close; it must survive both a new Initialize and Reset.
  ASSERT_TRUE(driver_->NamedLists().Append("Sweep A", 2));
  ASSERT_EQ(session_->Close(), S_OK);
  InitLive();
  ExpectResetValues(driver_->ShadowState());
  // Initialize resets the tracked state but keeps the named list as it was.
  ASSERT_EQ(driver_->NamedLists().Count(), 1u);
  EXPECT_EQ(driver_->NamedLists().Entries()[0].Name, "Sweep A");

  Disturb(driver_->Shadow());
  // Reset sends *RST and restores the tracked state, and the named list count stays at 1.
  ASSERT_EQ(Get<IIviDriverUtility>()->Reset(), S_OK);
  EXPECT_EQ(Received(), Lines("*RST\n"));
  ExpectResetValues(driver_->ShadowState());
  EXPECT_EQ(driver_->NamedLists().Count(), 1u);
}

TEST_F(DriverStateTest, RootGettersWorkBeforeInitializeAndHandOutTheSameObject) {
  com::ComPtr<IVelmoraTQ482X> root = Get<IVelmoraTQ482X>();
  com::ComPtr<IVelmoraTQ482XStatus> status;
  // get_Status succeeds before Initialize and returns an object.
  ASSERT_EQ(root->get_Status(status.put()), S_OK);
  ASSERT_TRUE(status);
  com::ComPtr<IUnknown> a, b;
  ASSERT_EQ(status.As(a), S_OK);
  ASSERT_EQ(root.As(b), S_OK);
  // Equal IUnknown pointers mean, under COM identity rules, that the status interface belongs to
  // the root object itself.
  EXPECT_EQ(a.get(), b.get());
  BYTE value = 7;
  // The status members themselves still refuse before a session, and the error info names the
  // status interface.
  EXPECT_EQ(status->get_PrimaryGPIBStatusByte(&value), kNotInitialized);
  EXPECT_EQ(ErrorInterface(), IVelmoraTQ482XStatus::iid);
}

// Disable and ResetWithDefaults are guarded like every utility member: outside a session
// they answer message 27 for their interface and touch nothing.
TEST_F(DriverStateTest, DisableAndResetWithDefaultsNeedASession) {
  com::ComPtr<IIviDriverUtility> utility = Get<IIviDriverUtility>();
  auto expectRefused = [&] {
    EXPECT_EQ(utility->Disable(), kNotInitialized);
    EXPECT_EQ(ErrorInterface(), IIviDriverUtility::iid);
    EXPECT_EQ(utility->ResetWithDefaults(), kNotInitialized);
    EXPECT_EQ(ErrorInterface(), IIviDriverUtility::iid);
  };
  expectRefused();
  // A refusal writes nothing to the emulator.
  EXPECT_TRUE(emu_.Transcript().empty());
  // The members are refused again after a simulated session closes and after a live one closes.
  InitSimulated();
  ASSERT_EQ(session_->Close(), S_OK);
  expectRefused();
  InitLive();
  ASSERT_EQ(session_->Close(), S_OK);
  expectRefused();
  EXPECT_TRUE(emu_.Transcript().empty());
}

TEST_F(DriverStateTest, SharedQueryHooksScaleTheReplyOnEveryPath) {
  InitLive();
  // The emulator now answers OFH with "250". Each hook below scales this one reply.
  emu_.With([](tq482x::InstrumentState& s) { s.limits.high_end = "250"; });
  // The scope prepares OFH for the hooks, and each hook call sends it once.
  PreparedCommandScope prepared(*driver_, "OFH");
  // The expected values come from 250: as is, times 1e6 = 2.5e8, times 1e-6 = 2.5e-4, and times
  // 1e-3 = 0.25.
  struct Case {
    HRESULT (VelmoraTQ482X::*hook)(double*);
    double expected;
  } cases[] = {{&VelmoraTQ482X::QueryPreparedDouble, 250.0},
               {&VelmoraTQ482X::QueryPreparedMegahertz, 2.5e8},
               {&VelmoraTQ482X::QueryPreparedMicroseconds, 2.5e-4},
               {&VelmoraTQ482X::QueryPreparedMilliseconds, 0.25}};
  for (const Case& c : cases) {
    double value = 0.0;
    EXPECT_EQ((driver_->*c.hook)(&value), S_OK);
    EXPECT_DOUBLE_EQ(value, c.expected);
    EXPECT_EQ(Received(), Lines("OFH\n"));
  }
  // A failed status check after a good read: the reply stays, scaled.
  driver_->SetQueryInstrumentStatus(true);
  // Bit 0x10 in the primary status byte makes the status check fail. The check adds OES and CSB
  // after the query.
  SetStatus(0x10);
  for (const Case& c : cases) {
    double value = 0.0;
    EXPECT_EQ((driver_->*c.hook)(&value), kInstrumentError);
    EXPECT_DOUBLE_EQ(value, c.expected);
    EXPECT_EQ(Received(), Lines("OFH\n", "OES\n", "CSB\n"));
  }
  // The integer form truncates toward zero.
  driver_->SetQueryInstrumentStatus(false);
  emu_.With([](tq482x::InstrumentState& s) { s.limits.high_end = "12.7"; });
  LONG steps = 0;
  EXPECT_EQ(driver_->QueryPreparedLong(&steps), S_OK);
  // With a reply of "12.7", rounding would give 13.
  EXPECT_EQ(steps, 12);
  EXPECT_EQ(Received(), Lines("OFH\n"));
}

TEST_F(DriverStateTest, AFailedQueryThroughAMemberGivesZero) {
  InitLive();
  driver_->failWriteOf = "OSD\n";  // the sweep dwell time, in milliseconds
  // The value starts nonzero, so the zero seen afterwards was written by the member.
  double dwell = 5.0;
  EXPECT_EQ(Get<IVelmoraTQ482XFrequencySweep>()->get_DwellTime(&dwell), kIOError);
  EXPECT_EQ(dwell, 0.0);
  // The failed write reached nothing, so the emulator received nothing.
  EXPECT_TRUE(Received().empty());
}

TEST_F(DriverStateTest, SendPreparedCommandSendsItUnchanged) {
  InitLive();
  PreparedCommandScope prepared(*driver_, "RL");
  EXPECT_EQ(driver_->SendPreparedCommand(), S_OK);
  EXPECT_EQ(driver_->SendPreparedActionCommand(), S_OK);
  // Both members send the prepared text with a line feed, once each.
  EXPECT_EQ(Received(), Lines("RL\n", "RL\n"));
}

// Every table-driven setter refuses a value its command table does not hold: message 23
// with the value, the member and the parameter; nothing is sent and nothing recorded.
TEST_F(DriverStateTest, TableDrivenSettersRefuseValuesOutsideTheirTable) {
  InitLive();
  struct Case {
    const char* member;
    const char* parameter;
    std::function<HRESULT()> call;
  };
  // 99 is outside every table below.
  const LONG v = 99;
  const std::vector<Case> cases = {
      {"put_ActiveTable", "val",
       [&] { return Get<IVelmoraTQ482XCalibration>()->put_ActiveTable(VelmoraTQ482XUserLevelCalTableEnum(v)); }},
      {"put_BlankingOutput", "val",
       [&] { return Get<IVelmoraTQ482XConfiguration>()->put_BlankingOutput(VelmoraTQ482XBlankingOutputEnum(v)); }},
      {"put_PenliftContacts", "val",
       [&] { return Get<IVelmoraTQ482XConfiguration>()->put_PenliftContacts(VelmoraTQ482XPenliftContactsEnum(v)); }},
      {"put_RfOffAttenuation", "val",
       [&] {
         return Get<IVelmoraTQ482XConfiguration>()->put_RfOffAttenuation(VelmoraTQ482XRfOffAttenuationEnum(v));
       }},
      {"SetOutputFrequency", "FrequencyParameter",
       [&] {
         return Get<IVelmoraTQ482XCWFrequency>()->SetOutputFrequency(VelmoraTQ482XFrequencyParameterEnum(v), 1e9);
       }},
      {"SetFrequencyParameter", "FrequencyParameter",
       [&] {
         return Get<IVelmoraTQ482XFrequencySweep>()->SetFrequencyParameter(VelmoraTQ482XFrequencyParameterEnum(v),
                                                                              1e9);
       }},
      {"put_AlternateRange", "val",
       [&] {
         return Get<IVelmoraTQ482XFrequencySweep>()->put_AlternateRange(VelmoraTQ482XAlternateSweepRangeEnum(v));
       }},
      {"put_Mode", "val", [&] { return Get<IVelmoraTQ482XFrequencySweep>()->put_Mode(VelmoraTQ482XSweepModeEnum(v)); }},
      {"put_Range", "val",
       [&] { return Get<IVelmoraTQ482XFrequencySweep>()->put_Range(VelmoraTQ482XSweepRangeEnum(v)); }},
      {"put_ListNumber", "val",
       [&] { return Get<IVelmoraTQ482XListSweep>()->put_ListNumber(VelmoraTQ482XListNumberEnum(v)); }},
      {"put_ActiveFrequency", "val",
       [&] { return Get<IVelmoraTQ482XMarker>()->put_ActiveFrequency(VelmoraTQ482XFrequencyParameterEnum(v)); }},
      {"put_Mode", "val", [&] { return Get<IVelmoraTQ482XMarker>()->put_Mode(VelmoraTQ482XMarkerModeEnum(v)); }},
      {"put_ModulationMeasurementMode", "val",
       [&] {
         return Get<IVelmoraTQ482XMeasurement>()->put_ModulationMeasurementMode(VelmoraTQ482XMeasurementModeEnum(v));
       }},
      {"put_Configuration", "val",
       [&] { return Get<IVelmoraTQ482XModulateAM>()->put_Configuration(VelmoraTQ482XAMConfigurationEnum(v)); }},
      {"put_Configuration", "val",
       [&] { return Get<IVelmoraTQ482XModulateFM>()->put_Configuration(VelmoraTQ482XFMConfigurationEnum(v)); }},
      {"put_Configuration", "val",
       [&] { return Get<IVelmoraTQ482XModulatePM>()->put_Configuration(VelmoraTQ482XPMConfigurationEnum(v)); }},
      {"put_Configuration", "val",
       [&] {
         return Get<IVelmoraTQ482XModulatePulse>()->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(v));
       }},
      {"put_Mode", "val", [&] { return Get<IVelmoraTQ482XTrigger>()->put_Mode(VelmoraTQ482XTriggerModeEnum(v)); }},
  };
  // Guards the count, so that a case dropped from the list does not go unnoticed.
  ASSERT_EQ(cases.size(), 18u);
  // The whole tracked state is compared after each refusal, so no field may be written.
  const InstrumentShadowState before = driver_->ShadowState();
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), kInvalidValue) << c.member;
    const std::string expected =
        std::string("Invalid value (99) for method ") + c.member + ", parameter " + c.parameter + ".";
    EXPECT_NE(com::TakeThreadErrorDescription().find(expected), std::string::npos) << expected;
    EXPECT_TRUE(Received().empty()) << c.member;
    EXPECT_TRUE(driver_->ShadowState() == before) << c.member;
  }
}

TEST_F(DriverStateTest, SimulationStoresTableDrivenValuesUnchecked) {
  InitSimulated();
  auto trigger = Get<IVelmoraTQ482XTrigger>();
  // In simulation, values outside the table are accepted, yet TriggerMode keeps its reset value of
  // -2.
  EXPECT_EQ(trigger->put_Mode(VelmoraTQ482XTriggerModeEnum(99)), S_OK);
  EXPECT_EQ(Get<IVelmoraTQ482XMarker>()->put_Mode(VelmoraTQ482XMarkerModeEnum(7)), S_OK);
  EXPECT_EQ(driver_->ShadowState().TriggerMode, -2);
}

TEST(Conventions, ParameterNames) {
  // Frequency values 1-10 give F0-F9 and 11-20 give M0-M9. Values 0, 21 and negatives give an
  // empty name.
  const std::pair<LONG, const char*> frequencies[] = {{1, "F0"}, {10, "F9"}, {11, "M0"}, {20, "M9"}, {0, ""}, {21, ""},
                                                       {-1, ""}};
  for (const auto& [value, name] : frequencies) EXPECT_EQ(FrequencyParameterName(value), name) << value;
  // Level values 1-10 give L0-L9, and anything outside that gives an empty name.
  const std::pair<LONG, const char*> levels[] = {{1, "L0"}, {10, "L9"}, {0, ""}, {11, ""}};
  for (const auto& [value, name] : levels) EXPECT_EQ(LevelParameterName(value), name) << value;
  EXPECT_EQ(BooleanDigit(VARIANT_TRUE), '1');
  // Any nonzero VARIANT_BOOL, even 2, gives '1'.
  EXPECT_EQ(BooleanDigit(2), '1');
  EXPECT_EQ(BooleanDigit(VARIANT_FALSE), '0');
}

TEST(Conventions, ByteOrderAppenders) {
  std::vector<BYTE> bytes;
  AppendBigEndian(bytes, uint32_t{0x01020304});
  AppendBigEndian(bytes, 1.0);
  AppendLittleEndian(bytes, int16_t{-2});
  AppendLittleEndian(bytes, int32_t{0x0A0B0C0D});
  // 0x01020304 gives 01 02 03 04 in big-endian order. The double 1.0 takes the next eight bytes.
  // In little-endian order, int16 -2 gives FE FF and 0x0A0B0C0D gives 0D 0C 0B 0A.
  const std::vector<BYTE> expected = {0x01, 0x02, 0x03, 0x04, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,
                                      0xFE, 0xFF, 0x0D, 0x0C, 0x0B, 0x0A};
  EXPECT_EQ(bytes, expected);
}

class ArrayArgumentTest : public InstrumentTest {};

TEST_F(ArrayArgumentTest, RefusalsAndCounts) {
  // Lower bound 5 with three elements: the count is 3 regardless of the bound.
  com::SafeArrayPtr doubles(SafeArrayCreateVector(VT_R8, 5, 3));
  com::SafeArrayPtr longs(SafeArrayCreateVector(VT_I4, 0, 3));
  com::SafeArrayPtr empty(SafeArrayCreateVector(VT_R8, 0, 0));
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  com::SafeArrayPtr square(SafeArrayCreate(VT_R8, 2, bounds));
  SAFEARRAY* none = nullptr;
  SAFEARRAY* a = doubles.get();
  SAFEARRAY* l = longs.get();
  SAFEARRAY* e = empty.get();
  SAFEARRAY* s = square.get();
  struct Case {
    // A pointer to the caller's SAFEARRAY*, so both a null pointer and a null array can be tested.
    SAFEARRAY* const* array;
    ArrayRefusal refusal;
    int64_t count;
  } cases[] = {{nullptr, ArrayRefusal::Missing, 0},        {&none, ArrayRefusal::Missing, 0},
               {&l, ArrayRefusal::WrongType, 0},           {&s, ArrayRefusal::NotOneDimension, 0},
               {&e, ArrayRefusal::Empty, 0},               {&a, ArrayRefusal::None, 3}};
  for (const Case& c : cases) {
    ArrayArgument arg(c.array, VT_R8);
    EXPECT_EQ(arg.refusal(), c.refusal);
    EXPECT_EQ(arg.count(), c.count);
  }
  // The helper wraps its argument as "The <name> array cannot be empty."
  EXPECT_EQ(EmptyArrayText("frequency data"), "The frequency data array cannot be empty.");
}

TEST_F(ArrayArgumentTest, LockAndCheckedUnlock) {
  com::SafeArrayPtr doubles(SafeArrayCreateVector(VT_R8, 0, 2));
  LONG index = 1;
  double value = 4.5;
  // Index 1 holds 4.5, so the data seen through the lock can be checked.
  ASSERT_EQ(SafeArrayPutElement(doubles.get(), &index, &value), S_OK);
  SAFEARRAY* a = doubles.get();
  {
    ArrayArgument arg(&a, VT_R8);
    ASSERT_EQ(arg.Lock(*driver_, "FrequencyData"), S_OK);
    EXPECT_EQ(arg.data<double>()[1], 4.5);
    // SafeArrayDestroy fails on a locked array, which shows that Lock really locked it.
    EXPECT_TRUE(FAILED(SafeArrayDestroy(a)));  // held locked until the unlock
    EXPECT_EQ(arg.Unlock(*driver_, "FrequencyData"), S_OK);
  }
  {
    // The array was unlocked behind the argument's back: the unlock reports it.
    ArrayArgument arg(&a, VT_R8);
    ASSERT_EQ(arg.Lock(*driver_, "FrequencyData"), S_OK);
    // Unlocking behind the argument's back drops the lock count to zero, so the argument's own
    // Unlock has nothing to release and fails.
    ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_TRUE(FAILED(arg.Unlock(*driver_, "FrequencyData")));
    EXPECT_NE(com::TakeThreadErrorDescription().find("Failed to unlock SAFEARRAY 'FrequencyData' after data access."),
              std::string::npos);
  }
  {
    SAFEARRAY* none = nullptr;
    // A null array cannot be locked, and the report names the parameter.
    ArrayArgument arg(&none, VT_R8);
    EXPECT_TRUE(FAILED(arg.Lock(*driver_, "PowerData")));
    EXPECT_NE(com::TakeThreadErrorDescription().find("Failed to lock SAFEARRAY 'PowerData' for data access."),
              std::string::npos);
  }
}

}  // namespace
}  // namespace vltq::testing
