// IIviRFSigGenFrequencySweep and -FrequencyStep: the instrument exchanges behind each
// member, the step size worked out from the instrument's step count and back, and what
// simulation keeps.
#include <cmath>
#include <functional>
#include <limits>

#include "tests/driver/instrument/instrument_fixture.h"
#include "tests/driver/runtime/trace_fixture.h"

namespace vltq::testing {
namespace {

// Fixture for the frequency sweep and step interfaces. Both interface pointers are fetched only in
// Open, so each test calls Open before using them.
class FrequencySweepStepTest : public InstrumentTest {
 protected:
  // Initializes live or simulated first and only then fetches both interfaces, so one fixture
  // serves both modes through its argument.
  void Open(bool simulated) {
    InitLiveOrSimulated(simulated);
    sweep_ = Get<IIviRFSigGenFrequencySweep>();
    step_ = Get<IIviRFSigGenFrequencyStep>();
  }
  // The instrument's F3, F4 and step count, set behind the driver's back.
  void PlantStep(double start, double stop, double steps) {
    // Writes the emulator's state directly. The driver's shadow never learns these values, so the
    // driver must query OF3, OF4 and the count itself.
    emu_.With([&](tq482x::InstrumentState& s) {
      s.settings.frequencies[3] = start;
      s.settings.frequencies[4] = stop;
      s.settings.sweep_steps = steps;
    });
  }

  com::ComPtr<IIviRFSigGenFrequencySweep> sweep_;
  com::ComPtr<IIviRFSigGenFrequencyStep> step_;
};

TEST_F(FrequencySweepStepTest, PropertiesGoToTheirInstrumentParameters) {
  Open(false);
  // Local copies let the by-value lambdas below hold the interface pointers themselves rather than
  // the fixture.
  auto sweep = sweep_;
  auto step = step_;
  struct Case {
    const char* what;
    std::function<HRESULT()> put;
    const char* sent;
    std::function<HRESULT(double*)> get;
    const char* query;
    double value;
  };
  // Each case pairs a setter with its getter. A setter sends exactly one command, with frequencies
  // printed to six decimals in HZ and times as written in SEC, and the getter sends one query. The
  // value read back must match within a relative 1e-12.
  const Case cases[] = {
      {"sweep Start", [=] { return sweep->put_Start(1.5e9); }, "F1 1500000000.000000 HZ\n",
       [=](double* v) { return sweep->get_Start(v); }, "OF1\n", 1.5e9},
      {"sweep Stop", [=] { return sweep->put_Stop(2.5e9); }, "F2 2500000000.000000 HZ\n",
       [=](double* v) { return sweep->get_Stop(v); }, "OF2\n", 2.5e9},
      {"sweep Time", [=] { return sweep->put_Time(0.25); }, "SWT 0.25 SEC\n",
       [=](double* v) { return sweep->get_Time(v); }, "OST\n", 0.25},
      {"step Start", [=] { return step->put_Start(1e9); }, "F3 1000000000.000000 HZ\n",
       [=](double* v) { return step->get_Start(v); }, "OF3\n", 1e9},
      {"step Stop", [=] { return step->put_Stop(3e9); }, "F4 3000000000.000000 HZ\n",
       [=](double* v) { return step->get_Stop(v); }, "OF4\n", 3e9},
      {"step Dwell", [=] { return step->put_Dwell(0.01); }, "SDT 0.01 SEC\n",
       [=](double* v) { return step->get_Dwell(v); }, "OSD\n", 0.01},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.put(), S_OK) << c.what;
    EXPECT_EQ(Received(), Lines(c.sent)) << c.what;
    double v = 0;
    EXPECT_EQ(c.get(&v), S_OK) << c.what;
    EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-12) << c.what;
    EXPECT_EQ(Received(), Lines(c.query)) << c.what;
  }
}

// The centre and span become start and stop, set by ConfigureStartStop's own wrapper:
// its trace record sits inside ConfigureCenterSpan's, with the frequency members in it.
TEST_F(FrequencySweepStepTest, CenterSpanConfiguresStartAndStopNested) {
  Open(false);
  TempCurrentDirectory cwd;
  ASSERT_EQ(driver_->TraceOwner().Enable(true), S_OK);
  ASSERT_EQ(driver_->TraceOwner().StartTraceFile(*driver_, "VelmoraTQ482X"), S_OK);
  // Centre 1e9 and span 2e8 give start 1e9 - 1e8 = 9e8 and stop 1e9 + 1e8 = 1.1e9, sent as F1 and
  // F2.
  ASSERT_EQ(sweep_->ConfigureCenterSpan(1e9, 2e8), S_OK);
  EXPECT_EQ(Received(), Lines("F1 900000000.000000 HZ\n", "F2 1100000000.000000 HZ\n"));

  const std::vector<xml::Element> calls = Methods(driver_->TraceOwner().GetDocument()->DocumentElement());
  ASSERT_FALSE(calls.empty());
  // The call just made is the last top-level method record in the trace document.
  const xml::Element& outer = calls.back();
  EXPECT_EQ(Attr(outer, "Name"), "ConfigureCenterSpan");
  const std::vector<xml::Element> inner = Methods(outer);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(Attr(inner[0], "Interface") + "." + Attr(inner[0], "Name"),
            "IIviRFSigGenFrequencySweep.ConfigureStartStop");
  std::vector<std::string> members;
  // Children also hold parameter entries; only those starting with Method: are nested member
  // calls.
  for (const std::string& child : Children(inner[0])) {
    if (child.starts_with("Method:")) members.push_back(child);
  }
  EXPECT_EQ(members,
            Lines("Method:IIviRFSigGenFrequencySweep.put_Start", "Method:IIviRFSigGenFrequencySweep.put_Stop"));
}

TEST_F(FrequencySweepStepTest, SizeComesFromTheStepCountAndTheLimits) {
  Open(false);
  // Log spacing measures the step in decades: log10(2e9) - log10(1e9) is about 0.301, so ten steps
  // give about 0.0301 each, as checked after the loop.
  const double decades = std::log10(2e9) - std::log10(1e9);
  struct Case {
    LONG spacing;
    double start, stop;
    double size;
  };
  // Spacing 1 is linear: (2e9 - 1e9) / 10 = 1e8. Reversed limits give the same positive size, so
  // the span is taken without its sign.
  const Case cases[] = {
      {1, 1e9, 2e9, 1e8},
      {1, 2e9, 1e9, 1e8},
      {2, 1e9, 2e9, decades / 10},
      {2, 2e9, 1e9, decades / 10},
  };
  for (const Case& c : cases) {
    // The spacing comes only from the driver's shadow; the read exchange is OSS, OF3, OF4 and
    // never asks the instrument for it.
    driver_->Shadow().SweepSpacing = c.spacing;
    PlantStep(c.start, c.stop, 10);
    double size = 0;
    EXPECT_EQ(step_->get_Size(&size), S_OK);
    EXPECT_NEAR(size, c.size, 1e-9 * c.size) << c.spacing << " " << c.start;
    EXPECT_EQ(Received(), Lines("OSS\n", "OF3\n", "OF4\n"));
  }
  EXPECT_NEAR(decades / 10, 0.0301, 1e-4);

  driver_->Shadow().SweepSpacing = 1;
  PlantStep(1e9, 2e9, 10);
  // The limits are read back first, then 1e9 / 3e8 = 3.33 becomes a count of 3, sent as SNS and
  // stored by the emulator.
  EXPECT_EQ(step_->put_Size(3e8), S_OK);
  EXPECT_EQ(Received(), Lines("OF3\n", "OF4\n", "SNS 3 SPS\n"));
  EXPECT_EQ(emu_.State().settings.sweep_steps, 3);
}

// Sizes with no whole step count send no count; a count of none gives no size.
TEST_F(FrequencySweepStepTest, SizesWithoutAStepCount) {
  Open(false);
  struct Case {
    LONG spacing;
    double start;
    double size;
    const char* value;  // as message 23 shows it
  };
  // Zero and NaN give no count. 1e-300 makes 1e9 / 1e-300 overflow past the largest double. Log
  // spacing with a start of 0 meets log10(0), which is negative infinity.
  const Case cases[] = {
      {1, 1e9, 0.0, "0"},
      {1, 1e9, std::numeric_limits<double>::quiet_NaN(), "nan"},
      {1, 1e9, 1e-300, "1e-300"},
      {2, 0.0, 1e6, "1000000"},
  };
  for (const Case& c : cases) {
    driver_->Shadow().SweepSpacing = c.spacing;
    PlantStep(c.start, 2e9, 10);
    // Refused after the limits are read, so the exchange is OF3 and OF4 alone and the planted
    // count of 10 stays.
    EXPECT_EQ(step_->put_Size(c.size), kInvalidValue) << c.value;
    EXPECT_NE(com::TakeThreadErrorDescription().find("for method put_Size, parameter val."), std::string::npos)
        << c.value;
    EXPECT_EQ(Received(), Lines("OF3\n", "OF4\n")) << c.value;
    EXPECT_EQ(emu_.State().settings.sweep_steps, 10) << c.value;
  }

  driver_->Shadow().SweepSpacing = 1;
  // A count of zero leaves no step to divide the span into.
  PlantStep(1e9, 2e9, 0);
  double size = -1;
  // Reported as an unexpected response, with the output zeroed over its -1 sentinel.
  EXPECT_EQ(step_->get_Size(&size), kUnexpectedResponse);
  EXPECT_EQ(size, 0.0);
  EXPECT_EQ(Received(), Lines("OSS\n", "OF3\n", "OF4\n"));
}

TEST_F(FrequencySweepStepTest, ScalingFollowsTheSpacingTheDriverSet) {
  Open(false);
  // With the spacing unknown, get_Scaling reports linear. It sends no query, since the first
  // case's exchange below holds only LGS.
  driver_->Shadow().SweepSpacing = ShadowUnknown;
  IviRFSigGenFrequencyStepScalingEnum scaling = IviRFSigGenFrequencyStepScalingLogarithmic;
  EXPECT_EQ(step_->get_Scaling(&scaling), S_OK);
  EXPECT_EQ(scaling, IviRFSigGenFrequencyStepScalingLinear);

  struct Case {
    LONG value;
    std::vector<std::string> sent;
    LONG spacing;  // tracked afterwards
  };
  // Value 1 sends LGS and tracks shadow spacing 2; value 0 sends LIS and tracks 1. Values 2 and -1
  // return S_OK, send nothing and leave the spacing at 1.
  const Case cases[] = {{1, {"LGS\n"}, 2}, {0, {"LIS\n"}, 1}, {2, {}, 1}, {-1, {}, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(step_->put_Scaling(static_cast<IviRFSigGenFrequencyStepScalingEnum>(c.value)), S_OK) << c.value;
    EXPECT_EQ(Received(), c.sent) << c.value;
    EXPECT_EQ(driver_->Shadow().SweepSpacing, c.spacing) << c.value;
  }
  // Scaling is read from the shadow alone: spacing 2 gives logarithmic with nothing sent.
  driver_->Shadow().SweepSpacing = 2;
  EXPECT_EQ(step_->get_Scaling(&scaling), S_OK);
  EXPECT_EQ(scaling, IviRFSigGenFrequencyStepScalingLogarithmic);
  EXPECT_TRUE(Received().empty());
}

TEST_F(FrequencySweepStepTest, SingleSteppingDwellAndReset) {
  Open(false);
  EXPECT_EQ(step_->put_SingleStepEnabled(VARIANT_FALSE), S_OK);
  // Live, only disabling is accepted; enabling is refused with this report.
  EXPECT_EQ(step_->put_SingleStepEnabled(VARIANT_TRUE), kUnsupportedValue);
  EXPECT_EQ(com::TakeThreadErrorDescription(),
            "VelmoraTQ482X: Does not support this class-compliant feature:  (enumeration) value "
            "IIviRFSigGenFrequencyStep passed as the value for parameter val in method put_SingleStepEnabled.\r\n"
            "Single stepping is only supported in list mode.");
  // Dwell with single stepping on is refused the same way and sends nothing.
  EXPECT_EQ(step_->ConfigureDwell(VARIANT_TRUE, 0.02), kUnsupportedValue);
  EXPECT_TRUE(Received().empty());
  VARIANT_BOOL on = VARIANT_TRUE;
  // Whatever trigger mode the shadow holds, this reads as disabled. The read sends no query, since
  // the next exchange holds only SDT.
  driver_->Shadow().TriggerMode = 4;  // whatever the instrument does
  EXPECT_EQ(step_->get_SingleStepEnabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);

  EXPECT_EQ(step_->ConfigureDwell(VARIANT_FALSE, 0.02), S_OK);
  EXPECT_EQ(Received(), Lines("SDT 0.02 SEC\n"));
  // Reset sends RSS, which the emulator counts as one sweep reset.
  EXPECT_EQ(step_->Reset(), S_OK);
  EXPECT_EQ(Received(), Lines("RSS\n"));
  EXPECT_EQ(emu_.State().events.sweep_resets, 1u);
}

TEST_F(FrequencySweepStepTest, ConfigureStartStopSetsTheLimitsThenTheCount) {
  Open(false);
  driver_->Shadow().SweepSpacing = 2;
  // The limits go out first, then LIS because the shadow said logarithmic. The limits are then
  // read back for the count: (2e9 - 1e9) / 2.5e8 = 4.
  EXPECT_EQ(step_->ConfigureStartStop(1e9, 2e9, IviRFSigGenFrequencyStepScalingLinear, 2.5e8), S_OK);
  EXPECT_EQ(Received(), Lines("F3 1000000000.000000 HZ\n", "F4 2000000000.000000 HZ\n", "LIS\n", "OF3\n", "OF4\n",
                              "SNS 4 SPS\n"));

  // The first write fails: nothing after it goes out.
  driver_->failWriteOf = "F3 5000000000.000000 HZ\n";
  // Nothing goes out. The shadow spacing stays at 1 from the earlier LIS, because LGS was never
  // sent.
  EXPECT_EQ(step_->ConfigureStartStop(5e9, 6e9, IviRFSigGenFrequencyStepScalingLogarithmic, 0.1), kIOError);
  driver_->failWriteOf.clear();
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(driver_->Shadow().SweepSpacing, 1);
}

TEST_F(FrequencySweepStepTest, SimulationKeepsTheValuesAsWritten) {
  Open(true);
  double v = -1;
  // In simulation the size starts at 0 and is stored exactly as written.
  EXPECT_EQ(step_->get_Size(&v), S_OK);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(step_->put_Size(1.25e7), S_OK);
  EXPECT_EQ(step_->get_Size(&v), S_OK);
  EXPECT_EQ(v, 1.25e7);

  // Centre and span still become start 9e8 and stop 1.1e9, computed without an instrument.
  EXPECT_EQ(sweep_->ConfigureCenterSpan(1e9, 2e8), S_OK);
  EXPECT_EQ(sweep_->get_Start(&v), S_OK);
  EXPECT_EQ(v, 9e8);
  EXPECT_EQ(sweep_->get_Stop(&v), S_OK);
  EXPECT_EQ(v, 1.1e9);

  // The size 0.05 is kept as given rather than derived from a count.
  EXPECT_EQ(step_->ConfigureStartStop(1e9, 2e9, IviRFSigGenFrequencyStepScalingLogarithmic, 0.05), S_OK);
  EXPECT_EQ(step_->get_Size(&v), S_OK);
  EXPECT_EQ(v, 0.05);
  EXPECT_EQ(driver_->Shadow().SweepSpacing, 1);  // the class property only stores

  // Simulation accepts the single stepping that live mode refuses.
  EXPECT_EQ(step_->put_SingleStepEnabled(VARIANT_TRUE), S_OK);
  VARIANT_BOOL on = VARIANT_FALSE;
  EXPECT_EQ(step_->get_SingleStepEnabled(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  EXPECT_EQ(step_->Reset(), S_OK);
  // The emulator received nothing during the whole test.
  EXPECT_TRUE(emu_.Transcript().empty());
}

}  // namespace
}  // namespace vltq::testing
