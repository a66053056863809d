// IIviRFSigGenPulseGenerator, -Double and -Output: the class pulse generator on the
// instrument's pulse 1, pulse trigger, edge and doublet mode, as the bytes the instrument
// receives, and in simulation.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/driver/classcompliant/class_fixture.h"

namespace vltq::testing {
namespace {

using Sent = std::vector<std::string>;

IviRFSigGenPulseGeneratorTriggerSourceEnum Source(LONG v) {
  return static_cast<IviRFSigGenPulseGeneratorTriggerSourceEnum>(v);
}
IviRFSigGenPulseGeneratorExternalTriggerSlopeEnum Slope(LONG v) {
  return static_cast<IviRFSigGenPulseGeneratorExternalTriggerSlopeEnum>(v);
}
IviRFSigGenPulseGeneratorOutputPolarityEnum Polarity(LONG v) {
  return static_cast<IviRFSigGenPulseGeneratorOutputPolarityEnum>(v);
}

class PulseGeneratorTest : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    pulse_ = Get<IIviRFSigGenPulseGenerator>();
    double_ = Get<IIviRFSigGenPulseGeneratorDouble>();
    output_ = Get<IIviRFSigGenPulseGeneratorOutput>();
  }
  // The emulated pulse generator's trigger (1 free run .. 5 triggered with delay) and
  // pulse-1 delay in seconds.
  void SetPulse(int trigger, double delay1 = 0.0) {
    emu_.With([&](tq482x::InstrumentState& s) {
      s.settings.pulse.trigger = trigger;
      s.settings.pulse.delays[0] = delay1;
    });
  }
  int EmulatedTrigger() { return emu_.State().settings.pulse.trigger; }

  com::ComPtr<IIviRFSigGenPulseGenerator> pulse_;
  com::ComPtr<IIviRFSigGenPulseGeneratorDouble> double_;
  com::ComPtr<IIviRFSigGenPulseGeneratorOutput> output_;
};

// How the instrument's five trigger modes read as the class trigger source and gating.
TEST_F(PulseGeneratorTest, TriggerModesReadAsSourceAndGating) {
  InitLive();
  struct Case {
    int trigger;
    LONG source;
    VARIANT_BOOL gating;
  };
  const Case cases[] = {
      {1, 0, VARIANT_FALSE},  // free run: internal
      {2, 0, VARIANT_TRUE},   // gated: no class source, the preset stands
      {3, 0, VARIANT_FALSE},  // delayed: likewise
      {4, 1, VARIANT_FALSE},  // triggered
      {5, 1, VARIANT_FALSE},  // triggered with delay
  };
  for (const Case& c : cases) {
    SetPulse(c.trigger);
    auto source = Source(9);
    EXPECT_EQ(pulse_->get_TriggerSource(&source), S_OK) << c.trigger;
    EXPECT_EQ(source, c.source) << c.trigger;
    VARIANT_BOOL gating = 7;
    EXPECT_EQ(pulse_->get_GatingEnabled(&gating), S_OK) << c.trigger;
    EXPECT_EQ(gating, c.gating) << c.trigger;
    EXPECT_EQ(Received(), Sent({"OPT\n", "OPT\n"})) << c.trigger;
  }
}

// External triggering and the end of gating choose "triggered" or "triggered with delay"
// by the pulse-1 delay the instrument reports.
TEST_F(PulseGeneratorTest, TriggerSourceAndGatingWrites) {
  InitLive();
  struct Case {
    const char* what;
    std::function<HRESULT(IIviRFSigGenPulseGenerator*)> call;
    int triggerBefore;
    double delay1;
    Sent sent;
    int triggerAfter;
  };
  const Case cases[] = {
      {"source internal", [](auto* p) { return p->put_TriggerSource(Source(0)); }, 4, 0.0, {"PTG1\n"}, 1},
      {"source external, no delay", [](auto* p) { return p->put_TriggerSource(Source(1)); }, 1, 0.0,
       {"OD1\n", "PTG4\n"}, 4},
      {"source external, delay", [](auto* p) { return p->put_TriggerSource(Source(1)); }, 1, 250e-6,
       {"OD1\n", "PTG5\n"}, 5},
      {"source software", [](auto* p) { return p->put_TriggerSource(Source(2)); }, 3, 0.0, {}, 3},
      {"source outside the class", [](auto* p) { return p->put_TriggerSource(Source(-1)); }, 3, 0.0, {}, 3},
      {"gating on", [](auto* p) { return p->put_GatingEnabled(VARIANT_TRUE); }, 1, 0.0, {"PTG2\n"}, 2},
      {"gating on, any non-zero", [](auto* p) { return p->put_GatingEnabled(1); }, 1, 0.0, {"PTG2\n"}, 2},
      {"gating off, not gated", [](auto* p) { return p->put_GatingEnabled(VARIANT_FALSE); }, 3, 250e-6, {"OPT\n"},
       3},
      {"gating off, no delay", [](auto* p) { return p->put_GatingEnabled(VARIANT_FALSE); }, 2, 0.0,
       {"OPT\n", "OD1\n", "PTG4\n"}, 4},
      {"gating off, delay", [](auto* p) { return p->put_GatingEnabled(VARIANT_FALSE); }, 2, 250e-6,
       {"OPT\n", "OD1\n", "PTG5\n"}, 5},
  };
  for (const Case& c : cases) {
    SetPulse(c.triggerBefore, c.delay1);
    EXPECT_EQ(c.call(pulse_.get()), S_OK) << c.what;
    EXPECT_EQ(Received(), c.sent) << c.what;
    EXPECT_EQ(EmulatedTrigger(), c.triggerAfter) << c.what;
  }
}

// A read that fails stops a write before any trigger goes out, and the boolean getters
// answer false with the failure.
TEST_F(PulseGeneratorTest, FailedReads) {
  InitLive();
  SetPulse(2);
  driver_->failWriteOf = "OD1\n";
  EXPECT_EQ(pulse_->put_TriggerSource(Source(1)), kIOError);
  EXPECT_EQ(pulse_->put_GatingEnabled(VARIANT_FALSE), kIOError);
  driver_->failWriteOf.clear();
  EXPECT_EQ(Received(), Sent({"OPT\n"}));
  EXPECT_EQ(EmulatedTrigger(), 2);

  Override("OPT", "SOMETIMES");
  Override("OMD", "QUAD");
  VARIANT_BOOL gating = VARIANT_TRUE;
  EXPECT_EQ(pulse_->get_GatingEnabled(&gating), kUnexpectedResponse);
  EXPECT_EQ(gating, VARIANT_FALSE);
  VARIANT_BOOL doubled = VARIANT_TRUE;
  EXPECT_EQ(double_->get_Enabled(&doubled), kUnexpectedResponse);
  EXPECT_EQ(doubled, VARIANT_FALSE);
  auto source = Source(9);
  EXPECT_EQ(pulse_->get_TriggerSource(&source), kUnexpectedResponse);
  EXPECT_EQ(source, 0);
  EXPECT_EQ(pulse_->put_GatingEnabled(VARIANT_FALSE), kUnexpectedResponse);
  EXPECT_EQ(Received(), Sent({"OPT\n", "OMD\n", "OPT\n", "OPT\n"}));
}

TEST_F(PulseGeneratorTest, PulseOneTimesAndPeriod) {
  InitLive();
  emu_.With([](tq482x::InstrumentState& s) {
    s.settings.pulse.widths[0] = 2e-6;
    s.settings.pulse.delays[0] = 3e-6;
    s.settings.pulse.period = 0.002;
  });
  double width = 0, delay = 0, period = 0;
  EXPECT_EQ(pulse_->get_Width(&width), S_OK);
  EXPECT_EQ(pulse_->get_ExternalTriggerDelay(&delay), S_OK);
  EXPECT_EQ(pulse_->get_InternalTriggerPeriod(&period), S_OK);
  EXPECT_DOUBLE_EQ(width, 2e-6);
  EXPECT_DOUBLE_EQ(delay, 3e-6);
  EXPECT_DOUBLE_EQ(period, 0.002);
  EXPECT_EQ(Received(), Sent({"OW1\n", "OD1\n", "OPP\n"}));

  EXPECT_EQ(pulse_->put_Width(4e-6), S_OK);
  EXPECT_EQ(pulse_->put_InternalTriggerPeriod(0.0025), S_OK);
  EXPECT_EQ(pulse_->put_ExternalTriggerDelay(1.5e-5), S_OK);  // delay 1 brings its trigger
  EXPECT_EQ(pulse_->put_ExternalTriggerDelay(0.0), S_OK);
  EXPECT_EQ(Received(), Sent({"W1 4e-006 SEC\n", "PER 0.0025 SEC\n", "PTG5\n", "D1 1.5e-005 SEC\n", "PTG4\n"}));
}

TEST_F(PulseGeneratorTest, ConfigureMethods) {
  InitLive();
  struct Case {
    const char* what;
    std::function<HRESULT(IIviRFSigGenPulseGenerator*)> call;
    double delay1;
    Sent sent;
    int triggerAfter;
  };
  const Case cases[] = {
      // Gating last: the instrument ends gated whatever source was given.
      {"internal, gated", [](auto* p) { return p->Configure(Source(0), 2.5e-6, VARIANT_TRUE); }, 0.0,
       {"PTG1\n", "W1 2.5e-006 SEC\n", "PTG2\n"}, 2},
      // The first call has just ended gating, so the third only reads.
      {"external, not gated", [](auto* p) { return p->Configure(Source(1), 1e-6, VARIANT_FALSE); }, 0.0,
       {"OD1\n", "PTG4\n", "W1 1e-006 SEC\n", "OPT\n"}, 4},
      {"external with delay, not gated", [](auto* p) { return p->Configure(Source(1), 1e-6, VARIANT_FALSE); },
       2e-5, {"OD1\n", "PTG5\n", "W1 1e-006 SEC\n", "OPT\n"}, 5},
      {"rising, no delay", [](auto* p) { return p->ConfigureExternalTrigger(Slope(0), 0.0); }, 0.0,
       {"PTR\n", "PTG4\n"}, 4},
      {"falling, delay", [](auto* p) { return p->ConfigureExternalTrigger(Slope(1), 1.5e-5); }, 0.0,
       {"PTF\n", "PTG5\n", "D1 1.5e-005 SEC\n"}, 5},
  };
  for (const Case& c : cases) {
    SetPulse(1, c.delay1);
    EXPECT_EQ(c.call(pulse_.get()), S_OK) << c.what;
    EXPECT_EQ(Received(), c.sent) << c.what;
    EXPECT_EQ(EmulatedTrigger(), c.triggerAfter) << c.what;
  }

  // The first failure ends a Configure: the instrument refuses the trigger, so the
  // width is never sent.
  driver_->failWriteOf = "PTG1\n";
  EXPECT_EQ(pulse_->Configure(Source(0), 1e-6, VARIANT_TRUE), kIOError);
  driver_->failWriteOf = "PTR\n";
  EXPECT_EQ(pulse_->ConfigureExternalTrigger(Slope(0), 1e-6), kIOError);
  driver_->failWriteOf.clear();
  EXPECT_TRUE(Received().empty());
}

// The instrument cannot report its trigger edge: the slope is the one last set, and
// positive before any.
TEST_F(PulseGeneratorTest, SlopeFollowsTheEdgeLastSet) {
  InitLive();
  auto slope = Slope(9);
  EXPECT_EQ(pulse_->get_ExternalTriggerSlope(&slope), S_OK);
  EXPECT_EQ(slope, 0);
  EXPECT_TRUE(Received().empty());

  struct Case {
    LONG put;
    Sent sent;
    LONG read;
  };
  const Case cases[] = {
      {1, {"PTF\n"}, 1},
      {7, {}, 1},  // outside the class's slopes: accepted, nothing sent, nothing changed
      {-1, {}, 1},
      {0, {"PTR\n"}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pulse_->put_ExternalTriggerSlope(Slope(c.put)), S_OK) << c.put;
    EXPECT_EQ(pulse_->get_ExternalTriggerSlope(&slope), S_OK) << c.put;
    EXPECT_EQ(slope, c.read) << c.put;
    EXPECT_EQ(Received(), c.sent) << c.put;
  }
  EXPECT_EQ(emu_.State().settings.pulse.edge, 1);

  // A slope the instrument refused leaves the last one read.
  driver_->failWriteOf = "PTF\n";
  EXPECT_EQ(pulse_->put_ExternalTriggerSlope(Slope(1)), kIOError);
  driver_->failWriteOf.clear();
  EXPECT_EQ(pulse_->get_ExternalTriggerSlope(&slope), S_OK);
  EXPECT_EQ(slope, 0);
}

TEST_F(PulseGeneratorTest, DoublePulseIsTheDoubletMode) {
  InitLive();
  struct ModeCase {
    int mode;
    VARIANT_BOOL enabled;
  };
  for (const ModeCase& c : {ModeCase{1, VARIANT_FALSE}, ModeCase{2, VARIANT_TRUE}, ModeCase{3, VARIANT_FALSE},
                            ModeCase{4, VARIANT_FALSE}}) {
    emu_.With([&](tq482x::InstrumentState& s) { s.settings.pulse.mode = c.mode; });
    VARIANT_BOOL enabled = 7;
    EXPECT_EQ(double_->get_Enabled(&enabled), S_OK) << c.mode;
    EXPECT_EQ(enabled, c.enabled) << c.mode;
    EXPECT_EQ(Received(), Sent({"OMD\n"})) << c.mode;
  }
  // Off is single, not the mode before.
  EXPECT_EQ(double_->put_Enabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(double_->put_Enabled(2), S_OK);
  EXPECT_EQ(double_->put_Delay(1.5e-5), S_OK);
  EXPECT_EQ(Received(), Sent({"PMD1\n", "PMD2\n", "D2 1.5e-005 SEC\n"}));
  EXPECT_EQ(EmulatedTrigger(), 1);  // delay 2 leaves the trigger alone
  double delay = 0;
  EXPECT_EQ(double_->get_Delay(&delay), S_OK);
  EXPECT_DOUBLE_EQ(delay, 1.5e-5);
  EXPECT_EQ(Received(), Sent({"OD2\n"}));

  EXPECT_EQ(double_->Configure(VARIANT_FALSE, 2e-5), S_OK);
  EXPECT_EQ(Received(), Sent({"PMD1\n", "D2 2e-005 SEC\n"}));
  driver_->failWriteOf = "PMD2\n";
  EXPECT_EQ(double_->Configure(VARIANT_TRUE, 3e-5), kIOError);
  driver_->failWriteOf.clear();
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(emu_.State().settings.pulse.mode, 1);
}

// The output cannot be switched off: on reads true without I/O, off is refused.
TEST_F(PulseGeneratorTest, OutputIsAlwaysOn) {
  InitLive();
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(output_->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(output_->put_Enabled(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(output_->put_Enabled(VARIANT_FALSE), kUnsupportedValue);
  EXPECT_EQ(com::TakeThreadErrorDescription(),
            "VelmoraTQ482X: Does not support this class-compliant feature:  (enumeration) value "
            "IIviRFSigGenPulseGeneratorOutput passed as the value for parameter val in method put_Enabled.\r\n"
            "Pulse generator output cannot be turned off.");
  EXPECT_TRUE(Received().empty());
}

// The output polarity is the pulse modulation's external polarity: any non-zero value
// is inverted, the instrument's low pulse.
TEST_F(PulseGeneratorTest, OutputPolarity) {
  InitLive();
  struct Case {
    LONG put;
    Sent sent;
    LONG read;
  };
  const Case cases[] = {
      {5, {"EP0\n", "OP5\n"}, 1},
      {0, {"EP1\n", "OP5\n"}, 0},
      {1, {"EP0\n", "OP5\n"}, 1},
      {-1, {"EP0\n", "OP5\n"}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_->put_Polarity(Polarity(c.put)), S_OK) << c.put;
    auto polarity = Polarity(9);
    EXPECT_EQ(output_->get_Polarity(&polarity), S_OK) << c.put;
    EXPECT_EQ(polarity, c.read) << c.put;
    EXPECT_EQ(Received(), c.sent) << c.put;
  }
  Override("OP5", "SIDEWAYS");
  auto polarity = Polarity(9);
  EXPECT_EQ(output_->get_Polarity(&polarity), kUnexpectedResponse);
  EXPECT_EQ(polarity, 0);

  // Configure sets the polarity, then fails on the output that cannot be turned off.
  EXPECT_EQ(output_->Configure(Polarity(0), VARIANT_FALSE), kUnsupportedValue);
  EXPECT_EQ(output_->Configure(Polarity(1), VARIANT_TRUE), S_OK);
  EXPECT_EQ(Received(), Sent({"OP5\n", "EP1\n", "EP0\n"}));
  driver_->failWriteOf = "EP1\n";
  EXPECT_EQ(output_->Configure(Polarity(0), VARIANT_TRUE), kIOError);
  driver_->failWriteOf.clear();
  EXPECT_TRUE(Received().empty());
}

// In simulation the class properties are a plain store and nothing is sent.
TEST_F(PulseGeneratorTest, SimulationStoresEachProperty) {
  InitSimulated();
  ASSERT_EQ(pulse_->Configure(Source(1), 2.5e-6, VARIANT_TRUE), S_OK);
  auto source = Source(0);
  double width = 0;
  VARIANT_BOOL gating = VARIANT_FALSE;
  EXPECT_EQ(pulse_->get_TriggerSource(&source), S_OK);
  EXPECT_EQ(pulse_->get_Width(&width), S_OK);
  EXPECT_EQ(pulse_->get_GatingEnabled(&gating), S_OK);
  EXPECT_EQ(source, 1);
  EXPECT_DOUBLE_EQ(width, 2.5e-6);
  EXPECT_EQ(gating, VARIANT_TRUE);

  ASSERT_EQ(pulse_->ConfigureExternalTrigger(Slope(7), 4e-6), S_OK);
  auto slope = Slope(0);
  double delay = 0;
  EXPECT_EQ(pulse_->get_ExternalTriggerSlope(&slope), S_OK);
  EXPECT_EQ(pulse_->get_ExternalTriggerDelay(&delay), S_OK);
  EXPECT_EQ(slope, 7);
  EXPECT_DOUBLE_EQ(delay, 4e-6);

  ASSERT_EQ(double_->Configure(VARIANT_TRUE, 1e-5), S_OK);
  VARIANT_BOOL doubled = VARIANT_FALSE;
  EXPECT_EQ(double_->get_Enabled(&doubled), S_OK);
  EXPECT_EQ(doubled, VARIANT_TRUE);

  EXPECT_EQ(output_->put_Enabled(VARIANT_FALSE), S_OK);
  VARIANT_BOOL enabled = VARIANT_TRUE;
  EXPECT_EQ(output_->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  ASSERT_EQ(output_->Configure(Polarity(5), VARIANT_TRUE), S_OK);
  auto polarity = Polarity(0);
  EXPECT_EQ(output_->get_Polarity(&polarity), S_OK);
  EXPECT_EQ(polarity, 5);
  EXPECT_EQ(driver_->ShadowState().PulseTriggerEdge, ShadowUnknown);
  EXPECT_TRUE(Received().empty());
}

// The sub-interfaces are the same object's, before Initialize too.
TEST_F(PulseGeneratorTest, SubInterfacesBeforeInitialize) {
  com::ComPtr<IIviRFSigGenPulseGeneratorDouble> d1, d2;
  com::ComPtr<IIviRFSigGenPulseGeneratorOutput> out;
  ASSERT_EQ(pulse_->get_Double(d1.put()), S_OK);
  ASSERT_EQ(pulse_->get_Double(d2.put()), S_OK);
  ASSERT_EQ(pulse_->get_Output(out.put()), S_OK);
  EXPECT_EQ(d1.get(), double_.get());
  EXPECT_EQ(d2.get(), double_.get());
  EXPECT_EQ(out.get(), output_.get());
}

TEST_F(PulseGeneratorTest, NoPulseGeneratorHookIsLeftUnimplemented) {
  for (std::string_view hook : UnimplementedHooks()) {
    EXPECT_FALSE(hook.starts_with("IIviRFSigGenPulseGenerator")) << hook;
    EXPECT_FALSE(hook.starts_with("IIviRFSigGenLFGenerator")) << hook;
  }
}

}  // namespace
}  // namespace vltq::testing
