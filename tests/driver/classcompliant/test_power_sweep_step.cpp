// IIviRFSigGenPowerStep (and the power sweep the instrument does not offer): levels in
// dBm at the class whatever unit the instrument holds them in, the step size worked out
// from the instrument's step count and back, and what simulation keeps.
#include <cmath>
#include <functional>
#include <limits>

#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {
namespace {

// Fixture for the class power-step interface. Each test first calls Open, which sets up the driver
// live or simulated and then fetches both interfaces, so step_ and power_ are only usable after
// it.
class PowerSweepStepTest : public InstrumentTest {
 protected:
  void Open(bool simulated) {
    InitLiveOrSimulated(simulated);
    step_ = Get<IIviRFSigGenPowerStep>();
    power_ = Get<IVelmoraTQ482XPower>();
  }
  // The instrument's L1, L2 and power step count, set behind the driver's back.
  void PlantStep(double start, double stop, double steps) {
    // Writes straight into the emulator's state. The transcripts that follow show only the
    // driver's own queries, so planting levels sends the driver nothing.
    emu_.With([&](tq482x::InstrumentState& s) {
      s.settings.levels[1] = start;
      s.settings.levels[2] = stop;
      s.settings.power_steps = steps;
    });
  }

  // step_ is the class interface under test. power_ is used only to switch the instrument's
  // scaling behind it.
  com::ComPtr<IIviRFSigGenPowerStep> step_;
  com::ComPtr<IVelmoraTQ482XPower> power_;
};

// The unit is read afresh at each access: a scaling change through the instrument
// interface applies from the next one on.
TEST_F(PowerSweepStepTest, LevelsAreDbmWhateverTheInstrumentsScaling) {
  Open(false);
  EXPECT_EQ(step_->put_Start(-10), S_OK);
  EXPECT_EQ(step_->put_Stop(5), S_OK);
  // dBm levels go out with six decimals and the DM unit.
  EXPECT_EQ(Received(), Lines("XL1 -10.000000 DM\n", "XL2 5.000000 DM\n"));
  double v = 0;
  EXPECT_EQ(step_->get_Start(&v), S_OK);
  EXPECT_DOUBLE_EQ(v, -10);
  EXPECT_EQ(Received(), Lines("OL1\n"));

  // Switching to linear scaling goes out as LIN, ahead of the next level writes in the transcript.
  ASSERT_EQ(power_->put_Scaling(VelmoraTQ482XPowerScalingLinear), S_OK);
  EXPECT_EQ(step_->put_Start(-10), S_OK);
  EXPECT_EQ(step_->put_Stop(0), S_OK);
  // The same dBm arguments now go out as volts. These values match V = sqrt(50 Ω · 10^(dBm/10)
  // mW): -10 dBm is 0.1 mW, giving 0.0707 V, and 0 dBm is 1 mW, giving 0.2236 V.
  EXPECT_EQ(Received(), Lines("LIN\n", "XL1 0.0707106781186548 VT\n", "XL2 0.223606797749979 VT\n"));
  EXPECT_EQ(step_->get_Start(&v), S_OK);
  // Volts come back through the conversion, so the dBm reading is checked within 1e-4 rather than
  // exactly.
  EXPECT_NEAR(v, -10, 1e-4);
  EXPECT_EQ(step_->get_Stop(&v), S_OK);
  EXPECT_NEAR(v, 0, 1e-4);
  EXPECT_EQ(Received(), Lines("OL1\n", "OL2\n"));
}

// Size is the span between the levels divided by the count: |10 - (-10)| / 4 = 5. The loop runs
// the levels in both orders to show the direction does not change the sign.
TEST_F(PowerSweepStepTest, SizeComesFromTheStepCountAndTheLevels) {
  Open(false);
  for (const auto& [start, stop] : {std::pair{-10.0, 10.0}, std::pair{10.0, -10.0}}) {
    PlantStep(start, stop, 4);
    double size = 0;
    EXPECT_EQ(step_->get_Size(&size), S_OK);
    EXPECT_DOUBLE_EQ(size, 5.0) << start;
    // Each size read queries L1, L2 and then the count.
    EXPECT_EQ(Received(), Lines("OL1\n", "OL2\n", "OPS\n"));
  }

  struct Case {
    double size;
    const char* count;
  };
  // The levels are 0 and 10, so the count sent is the span over the size: 10/3 ≈ 3.33 sends 3,
  // 10/2.5 = 4 sends 4, and 10/20 = 0.5 sends 0.
  const Case cases[] = {{3, "PNS 3 SPS\n"}, {2.5, "PNS 4 SPS\n"}, {20, "PNS 0 SPS\n"}};
  for (const Case& c : cases) {
    // The count is replanted at 100 before each case, so no case depends on the one before.
    // put_Size reads both levels before it writes the count.
    PlantStep(0, 10, 100);
    EXPECT_EQ(step_->put_Size(c.size), S_OK) << c.size;
    EXPECT_EQ(Received(), Lines("OL1\n", "OL2\n", c.count)) << c.size;
  }
}

// Sizes with no whole step count send no count; a count of none gives no size.
TEST_F(PowerSweepStepTest, SizesWithoutAStepCount) {
  Open(false);
  // Each of these sizes makes the span-over-size division give no usable whole count: 0 divides to
  // infinity, NaN stays NaN, and 1e-300 gives about 1e301.
  for (double size : {0.0, std::numeric_limits<double>::quiet_NaN(), 1e-300}) {
    PlantStep(0, 10, 100);
    EXPECT_EQ(step_->put_Size(size), kInvalidValue) << size;
    EXPECT_NE(com::TakeThreadErrorDescription().find("for method put_Size, parameter val."), std::string::npos);
    // The levels are still read, but no PNS goes out, and the emulator's count of 100 is left as
    // it was.
    EXPECT_EQ(Received(), Lines("OL1\n", "OL2\n")) << size;
    EXPECT_EQ(emu_.State().settings.power_steps, 100);
  }
  PlantStep(0, 10, 0);
  double size = -1;
  // A stored count of 0 leaves no size to compute. The call fails, and the -1 preset is
  // overwritten with 0.
  EXPECT_EQ(step_->get_Size(&size), kUnexpectedResponse);
  EXPECT_EQ(size, 0.0);
  EXPECT_EQ(Received(), Lines("OL1\n", "OL2\n", "OPS\n"));
}

TEST_F(PowerSweepStepTest, SingleSteppingDwellAndReset) {
  Open(false);
  // Turning single stepping off is accepted without I/O. Turning it on is refused with the
  // description checked below.
  EXPECT_EQ(step_->put_SingleStepEnabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(step_->put_SingleStepEnabled(VARIANT_TRUE), kUnsupportedValue);
  EXPECT_EQ(com::TakeThreadErrorDescription(),
            "VelmoraTQ482X: Does not support this class-compliant feature:  (enumeration) value "
            "IIviRFSigGenPowerStep passed as the value for parameter val in method put_SingleStepEnabled.\r\n"
            "Single stepping power is not supported");
  // Dwell with single stepping on is refused too. The empty transcript shows that none of these
  // three calls sent anything.
  EXPECT_EQ(step_->ConfigureDwell(VARIANT_TRUE, 0.01), kUnsupportedValue);
  EXPECT_TRUE(Received().empty());
  // The preset is true, so a false reading shows the getter answered without the instrument.
  VARIANT_BOOL on = VARIANT_TRUE;
  EXPECT_EQ(step_->get_SingleStepEnabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);

  // With single stepping off, only the dwell goes out, in seconds.
  EXPECT_EQ(step_->ConfigureDwell(VARIANT_FALSE, 0.01), S_OK);
  EXPECT_EQ(Received(), Lines("PDT 0.01 SEC\n"));
  double dwell = 0;
  EXPECT_EQ(step_->get_Dwell(&dwell), S_OK);
  EXPECT_DOUBLE_EQ(dwell, 0.01);
  EXPECT_EQ(Received(), Lines("OPD\n"));
  EXPECT_EQ(step_->Reset(), S_OK);
  EXPECT_EQ(Received(), Lines("RSS\n"));
}

// The levels are written first and read back. Only then is the count sent, derived from the size
// as put_Size derives it: 10/3 → 3.
TEST_F(PowerSweepStepTest, ConfigureStartStopSetsTheLevelsThenTheCount) {
  Open(false);
  EXPECT_EQ(step_->ConfigureStartStop(0, 10, 3), S_OK);
  EXPECT_EQ(Received(), Lines("XL1 0.000000 DM\n", "XL2 10.000000 DM\n", "OL1\n", "OL2\n", "PNS 3 SPS\n"));

  // If the first level write fails, the call stops, and nothing further reaches the instrument.
  driver_->failWriteOf = "XL1 -5.000000 DM\n";
  EXPECT_EQ(step_->ConfigureStartStop(-5, 5, 1), kIOError);
  driver_->failWriteOf.clear();
  EXPECT_TRUE(Received().empty());
}

TEST_F(PowerSweepStepTest, SimulationKeepsTheValuesAsWritten) {
  Open(true);
  double v = -1;
  // Before any write, a simulated size reads 0.
  EXPECT_EQ(step_->get_Size(&v), S_OK);
  EXPECT_EQ(v, 0.0);
  // In simulation 2.5 is stored as given, with no step count derived from it.
  EXPECT_EQ(step_->ConfigureStartStop(-10, 10, 2.5), S_OK);
  for (const auto& [get, want] : {std::pair{&IIviRFSigGenPowerStep::get_Start, -10.0},
                                  std::pair{&IIviRFSigGenPowerStep::get_Stop, 10.0},
                                  std::pair{&IIviRFSigGenPowerStep::get_Size, 2.5}}) {
    // The loop calls each getter through a member-function pointer on the raw interface.
    EXPECT_EQ((step_.get()->*get)(&v), S_OK);
    EXPECT_EQ(v, want);
  }
  // Single-stepping dwell is accepted here, unlike the live refusal, and the getter reads back the
  // stored true.
  EXPECT_EQ(step_->ConfigureDwell(VARIANT_TRUE, 0.5), S_OK);
  VARIANT_BOOL on = VARIANT_FALSE;
  EXPECT_EQ(step_->get_SingleStepEnabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  EXPECT_EQ(step_->Reset(), S_OK);
  // Simulation leaves the emulator's transcript empty.
  EXPECT_TRUE(emu_.Transcript().empty());
}

// The power sweep the instrument does not offer: every member says so outside
// simulation; in simulation its properties store and its method still refuses.
TEST_F(PowerSweepStepTest, PowerSweepIsNotSupported) {
  Open(false);
  const com::ComPtr<IIviRFSigGenPowerSweep> sweep = Get<IIviRFSigGenPowerSweep>();
  double v = 0;
  // Each case pairs a sweep call with the HRESULT and exact thread error description it must
  // produce.
  struct Case {
    std::function<HRESULT()> call;
    HRESULT hr;
    const char* text;
  };
  const Case cases[] = {
      {[&] { return sweep->ConfigureStartStop(-10, 10); }, kUnsupportedMethod,
       "VelmoraTQ482X: Does not support this class-compliant feature: method ConfigureStartStop"},
      {[&] { return sweep->get_Start(&v); }, kUnsupportedProperty,
       "VelmoraTQ482X: Does not support this class-compliant feature: property Start."},
      {[&] { return sweep->put_Start(1); }, kUnsupportedProperty,
       "VelmoraTQ482X: Does not support this class-compliant feature: property Start."},
      {[&] { return sweep->get_Stop(&v); }, kUnsupportedProperty,
       "VelmoraTQ482X: Does not support this class-compliant feature: property Stop."},
      {[&] { return sweep->put_Stop(1); }, kUnsupportedProperty,
       "VelmoraTQ482X: Does not support this class-compliant feature: property Stop."},
      {[&] { return sweep->get_Time(&v); }, kUnsupportedProperty,
       "VelmoraTQ482X: Does not support this class-compliant feature: property Time."},
      {[&] { return sweep->put_Time(1); }, kUnsupportedProperty,
       "VelmoraTQ482X: Does not support this class-compliant feature: property Time."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.hr) << c.text;
    EXPECT_EQ(com::TakeThreadErrorDescription(), c.text);
  }
  // None of the refused members touched the instrument.
  EXPECT_TRUE(Received().empty());
}

TEST_F(PowerSweepStepTest, PowerSweepPropertiesStoreInSimulation) {
  Open(true);
  const com::ComPtr<IIviRFSigGenPowerSweep> sweep = Get<IIviRFSigGenPowerSweep>();
  double v = -1;
  // An untouched simulated sweep property reads 0.
  EXPECT_EQ(sweep->get_Start(&v), S_OK);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(sweep->put_Start(-10), S_OK);
  EXPECT_EQ(sweep->put_Stop(10), S_OK);
  EXPECT_EQ(sweep->put_Time(0.5), S_OK);
  EXPECT_EQ(sweep->get_Start(&v), S_OK);
  EXPECT_EQ(v, -10.0);
  EXPECT_EQ(sweep->get_Stop(&v), S_OK);
  EXPECT_EQ(v, 10.0);
  EXPECT_EQ(sweep->get_Time(&v), S_OK);
  EXPECT_EQ(v, 0.5);
  // In simulation the properties store, but the method is still refused.
  EXPECT_EQ(sweep->ConfigureStartStop(-10, 10), kUnsupportedMethod);
}

}  // namespace
}  // namespace vltq::testing
