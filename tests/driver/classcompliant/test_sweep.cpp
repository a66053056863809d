// The class sweep mode and trigger source: the instrument calls each value makes, the
// modes read back from what the instrument members tracked, the values refused or
// ignored, and the answers in simulation.
#include "tests/driver/classcompliant/class_fixture.h"

namespace vltq::testing {
namespace {

// These casts let a test pass raw values that have no enumerator, such as 6, -1, 9 or -100.
IviRFSigGenSweepModeEnum Mode(LONG v) { return IviRFSigGenSweepModeEnum(v); }
IviRFSigGenSweepTriggerSourceEnum Source(LONG v) { return IviRFSigGenSweepTriggerSourceEnum(v); }

constexpr char kPowerSweepRefused[] =
    "VelmoraTQ482X: Does not support this class-compliant feature:  (enumeration) value IviRFSigGenSweepModePowerSweep "
    "passed as the value for parameter val in method put_Mode.\r\n"
    "Power level can only be swept in step sweep or list sweep mode.";
constexpr char kModesUnexpected[] =
    "VelmoraTQ482X: An unexpected error occurred.\r\nUnexpected frequency and power mode settings.";

class SweepTest : public ClassTest {
 protected:
  void SetUp() override {
    ClassTest::SetUp();
    sweep_ = Get<IIviRFSigGenSweep>();
  }
  // The mode the class reads back, or -100 when the read fails.
  LONG ModeRead() {
    // Any failing HRESULT maps to -100, so a failed read is distinct from every class mode.
    IviRFSigGenSweepModeEnum mode = Mode(-100);
    return sweep_->get_Mode(&mode) == S_OK ? LONG(mode) : -100;
  }
  LONG TriggerSourceRead() {
    IviRFSigGenSweepTriggerSourceEnum source = Source(-100);
    // Unlike ModeRead, this read is expected to succeed every time.
    EXPECT_EQ(sweep_->get_TriggerSource(&source), S_OK);
    return source;
  }
  com::ComPtr<IIviRFSigGenSweep> sweep_;
};

TEST_F(SweepTest, EachModeSendsItsInstrumentCallsAndReadsBack) {
  InitLive();
  const struct {
    LONG mode;
    std::vector<std::string> sent;
  } cases[] = {
      {1, Lines("SWP\n", "SF1\n", "XL0\n")},
      {0, Lines("CF0\n", "XL0\n")},
      {3, Lines("SSP\n", "SF3\n", "XL0\n")},
      {4, Lines("CF0\n", "LSP\n")},
      {5, Lines("LST\n")},
      {0, Lines("CF0\n", "XL0\n")},
  };
  // Each mode must send exactly its own commands and then read back. The next case's Received
  // check sees only that case's put traffic, so reading the mode back sends nothing. Mode 4 keeps
  // CF0 but follows it with LSP instead of XL0.
  for (const auto& c : cases) {
    EXPECT_EQ(sweep_->put_Mode(Mode(c.mode)), S_OK) << c.mode << ": " << ErrorText();
    EXPECT_EQ(Received(), c.sent) << c.mode;
    EXPECT_EQ(ModeRead(), c.mode);
  }
}

TEST_F(SweepTest, ModesWithoutAClassValueFailTheRead) {
  InitLive();
  // Nothing tracked yet.
  IviRFSigGenSweepModeEnum mode = Mode(-100);
  EXPECT_EQ(sweep_->get_Mode(&mode), kUnexpected);
  EXPECT_EQ(ErrorText(), kModesUnexpected);
  EXPECT_EQ(mode, 0);  // the wrapper's preset stays
  // The instrument's manual sweep has no class mode.
  ASSERT_EQ(sweep_->put_Mode(IviRFSigGenSweepModeNone), S_OK);
  // After the class None mode, the instrument member switches to manual sweep, a combination that
  // has no class value.
  ASSERT_EQ(Get<IVelmoraTQ482XFrequencySweep>()->put_Mode(VelmoraTQ482XSweepModeManual), S_OK);
  EXPECT_EQ(sweep_->get_Mode(&mode), kUnexpected);
  EXPECT_EQ(ErrorText(), kModesUnexpected);
  // Nor a frequency sweep under a level sweep.
  ASSERT_EQ(sweep_->put_Mode(IviRFSigGenSweepModeFrequencySweep), S_OK);
  // This is a frequency sweep with a level sweep selected on top of it, which also fails the read.
  ASSERT_EQ(Get<IVelmoraTQ482XPowerSweep>()->SelectPowerSweepMode(), S_OK);
  EXPECT_EQ(ModeRead(), -100);
}

TEST_F(SweepTest, PowerSweepIsRefusedAndOtherValuesChangeNothing) {
  InitLive();
  // Received() is drained here, so the checks below see only traffic from the puts that follow.
  ASSERT_EQ(sweep_->put_Mode(IviRFSigGenSweepModeList), S_OK);
  Received();
  EXPECT_EQ(sweep_->put_Mode(IviRFSigGenSweepModePowerSweep), kUnsupportedValue);
  EXPECT_EQ(ErrorText(), kPowerSweepRefused);
  // 6 and -1 return S_OK but send nothing and leave the list mode in place, as the read of 5 below
  // shows.
  for (LONG v : {6, -1}) {
    EXPECT_EQ(sweep_->put_Mode(Mode(v)), S_OK) << v;
  }
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(ModeRead(), 5);
}

TEST_F(SweepTest, AFailedStepEndsTheModeAndKeepsWhatWentBefore) {
  InitLive();
  ASSERT_EQ(sweep_->put_Mode(IviRFSigGenSweepModeNone), S_OK);
  Received();
  Refuse("SF1");
  EXPECT_EQ(sweep_->put_Mode(IviRFSigGenSweepModeFrequencySweep), kInstrumentError);
  // OES follows each command. After the refused SF1, the driver sends CSB and stops, so XL0 never
  // goes out.
  EXPECT_EQ(Received(), Lines("SWP\n", "OES\n", "SF1\n", "OES\n", "CSB\n"));
  // The shadow keeps the frequency mode the accepted SWP set, and the power mode stays 0.
  EXPECT_EQ(driver_->ShadowState().FrequencyMode, 1);
  EXPECT_EQ(driver_->ShadowState().PowerMode, 0);
}

TEST_F(SweepTest, TriggerSourcesMapOntoTheTriggerMode) {
  InitLive();
  EXPECT_EQ(TriggerSourceRead(), 0);  // nothing tracked: the preset, immediate
  const struct {
    LONG source;
    const char* sent;
  } cases[] = {{1, "HWT\n"}, {2, "EXT\n"}, {0, "AUT\n"}, {2, "EXT\n"}};
  // Source 1 maps to HWT, 2 to EXT and 0 to AUT. Each put sends one line, and reading the source
  // back sends nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(sweep_->put_TriggerSource(Source(c.source)), S_OK) << c.source;
    EXPECT_EQ(Received(), Lines(c.sent));
    EXPECT_EQ(TriggerSourceRead(), c.source);
  }
  // Source 3 returns S_OK but sends nothing, and the read keeps the previous source, 2.
  EXPECT_EQ(sweep_->put_TriggerSource(Source(3)), S_OK);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(TriggerSourceRead(), 2);
  // The instrument's manual trigger (the list's single stepping) reads as immediate.
  ASSERT_EQ(Get<IVelmoraTQ482XTrigger>()->put_Mode(VelmoraTQ482XTriggerModeManual), S_OK);
  EXPECT_EQ(Received(), Lines("MNT\n"));
  EXPECT_EQ(TriggerSourceRead(), 0);
}

TEST_F(SweepTest, ConfigureSetsTheModeThenTheTriggerSource) {
  InitLive();
  EXPECT_EQ(sweep_->Configure(IviRFSigGenSweepModeFrequencyStep, IviRFSigGenSweepTriggerSourceExternal), S_OK);
  // The mode's three commands go first, then HWT for the external trigger source.
  EXPECT_EQ(Received(), Lines("SSP\n", "SF3\n", "XL0\n", "HWT\n"));
  // A refused mode sends no trigger command.
  EXPECT_EQ(sweep_->Configure(IviRFSigGenSweepModePowerSweep, IviRFSigGenSweepTriggerSourceExternal), kUnsupportedValue);
  EXPECT_EQ(ErrorText(), kPowerSweepRefused);
  EXPECT_TRUE(Received().empty());
}

TEST_F(SweepTest, InSimulationEveryValueIsStoredAndNothingSent) {
  InitSimulated();
  // In simulation, with nothing written yet, both reads answer the cache's default of 0.
  EXPECT_EQ(ModeRead(), 0);
  EXPECT_EQ(TriggerSourceRead(), 0);
  // Simulation stores values the live path refuses (power sweep, 2) or ignores (9), and reads them
  // back unchanged.
  EXPECT_EQ(sweep_->put_Mode(IviRFSigGenSweepModePowerSweep), S_OK);
  EXPECT_EQ(ModeRead(), 2);
  EXPECT_EQ(sweep_->Configure(Mode(9), Source(2)), S_OK);
  EXPECT_EQ(ModeRead(), 9);
  EXPECT_EQ(TriggerSourceRead(), 2);
  EXPECT_TRUE(Received().empty());
  // Nothing in simulation touches the shadow, so the frequency mode stays unknown.
  EXPECT_EQ(driver_->ShadowState().FrequencyMode, ShadowUnknown);
}

TEST_F(SweepTest, BeforeInitializeTheMembersAreRefused) {
  IviRFSigGenSweepModeEnum mode;
  EXPECT_EQ(sweep_->get_Mode(&mode), kNotInitialized);
  EXPECT_EQ(sweep_->put_TriggerSource(Source(0)), kNotInitialized);
  EXPECT_EQ(sweep_->Configure(Mode(0), Source(0)), kNotInitialized);
}

}  // namespace
}  // namespace vltq::testing
