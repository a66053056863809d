// IVelmoraTQ482XModulatePulse, -Measurement and -ModulateScan: the bytes each member
// sends, the pulse settings the driver keeps, and how the replies become values.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "tests/driver/instrument/instrument_fixture.h"
#include "tests/driver/runtime/trace_fixture.h"

namespace vltq::testing {
namespace {

// The result get_PowerMeterMeasurement is expected to return when the emulator holds back its
// reply past the shortened timeout in MeasurementsReturnTheReadingAsRead.
constexpr HRESULT kIOTimeout = static_cast<HRESULT>(0x80044215u);  // message 6

// Casts a plain number to the index enum so cases can pass values outside one to four, such as 0,
// 5 and -1 in IndexesOutsideOneToFourAreRefused.
VelmoraTQ482XPulseDelayEnum Delay(LONG n) { return static_cast<VelmoraTQ482XPulseDelayEnum>(n); }
VelmoraTQ482XPulseWidthEnum Width(LONG n) { return static_cast<VelmoraTQ482XPulseWidthEnum>(n); }

// Both init paths fetch the interfaces only after the base fixture has set up the driver; the
// simulated path leaves scan_ empty, so simulated tests get the scan interface through Get
// instead.
class PulseTest : public InstrumentTest {
 protected:
  void InitLive() {
    InstrumentTest::InitLive();
    pulse_ = Get<IVelmoraTQ482XModulatePulse>();
    measurement_ = Get<IVelmoraTQ482XMeasurement>();
    scan_ = Get<IVelmoraTQ482XModulateScan>();
  }
  void InitSimulated() {
    InstrumentTest::InitSimulated();
    pulse_ = Get<IVelmoraTQ482XModulatePulse>();
    measurement_ = Get<IVelmoraTQ482XMeasurement>();
  }
  // Reads the trigger from the emulator's model rather than the driver, so a test sees what the
  // instrument was actually told.
  int EmulatedTrigger() { return emu_.State().settings.pulse.trigger; }

  com::ComPtr<IVelmoraTQ482XModulatePulse> pulse_;
  com::ComPtr<IVelmoraTQ482XMeasurement> measurement_;
  com::ComPtr<IVelmoraTQ482XModulateScan> scan_;
};

// For index 1, a positive delay first sends PTG5 and then D1; zero, NaN or a negative value sends
// only PTG4 and no delay. Indexes 2 to 4 send only their Dn line and leave the trigger as it is.
TEST_F(PulseTest, DelayOneSelectsTheTriggerModeFirst) {
  InitLive();
  struct Case {
    LONG index;
    double seconds;
    std::vector<std::string> sent;
    int trigger;  // the emulated instrument's trigger afterwards (it starts free running)
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Cases run in order against one emulator, so each expected trigger follows from the case
  // before. For example, the -2e-6 case leaves it at 4, and the index 2 to 4 cases keep that 4.
  // Numbers print in short general form with a three-digit exponent, so 4e-7 goes out as 4e-007
  // but 2.5e-3 as 0.0025.
  const Case cases[] = {
      {1, 0.0, {"PTG4\n"}, 4},
      {1, 1.5e-5, {"PTG5\n", "D1 1.5e-005 SEC\n"}, 5},
      {1, 4e-7, {"PTG5\n", "D1 4e-007 SEC\n"}, 5},
      {1, nan, {"PTG4\n"}, 4},
      {1, -2e-6, {"PTG4\n"}, 4},
      {2, 1.5e-5, {"D2 1.5e-005 SEC\n"}, 4},  // the trigger is left as it was
      {3, 5e-8, {"D3 5e-008 SEC\n"}, 4},
      {4, 2.5e-3, {"D4 0.0025 SEC\n"}, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pulse_->put_Delay(Delay(c.index), c.seconds), S_OK) << c.index << " " << c.seconds;
    EXPECT_EQ(Received(), c.sent) << c.index << " " << c.seconds;
    EXPECT_EQ(EmulatedTrigger(), c.trigger) << c.index << " " << c.seconds;
  }
  // delays[0] holds 4e-7, the last index 1 delay that was actually sent; the later 0, NaN and
  // negative calls sent no D1, so they left it alone.
  const tq482x::PulseSettings p = emu_.State().settings.pulse;
  EXPECT_DOUBLE_EQ(p.delays[0], 4e-7);
  EXPECT_DOUBLE_EQ(p.delays[1], 1.5e-5);
  EXPECT_DOUBLE_EQ(p.delays[2], 5e-8);
  EXPECT_DOUBLE_EQ(p.delays[3], 2.5e-3);
}

// The trigger member runs nested, as a client's call would: its own prepared command on
// top of the delay's while it sends, the delay's alone again afterwards, and its trace
// record inside the delay's.
TEST_F(PulseTest, DelayOneCallsTheTriggerMemberNested) {
  InitLive();
  TempCurrentDirectory cwd;
  ASSERT_EQ(driver_->TraceOwner().Enable(true), S_OK);
  ASSERT_EQ(driver_->TraceOwner().StartTraceFile(*driver_, "VelmoraTQ482X"), S_OK);
  std::vector<std::pair<std::string, size_t>> depths;
  // Records each write with the command depth at that moment. Depth 2 during PTG5 shows the
  // trigger's command stacked on the delay's, and depth 1 during D1 shows the delay's command
  // alone again.
  driver_->onWrite = [&](const std::string& text) { depths.emplace_back(text, driver_->CommandDepth()); };
  ASSERT_EQ(pulse_->put_Delay(Delay(1), 1.5e-5), S_OK);
  // The hook captures depths by reference, so it is cleared before depths goes out of scope.
  driver_->onWrite = nullptr;
  EXPECT_EQ(depths, (std::vector<std::pair<std::string, size_t>>{{"PTG5\n", 2}, {"D1 1.5e-005 SEC\n", 1}}));
  // Once put_Delay returns, no prepared command is left on the stack.
  EXPECT_EQ(driver_->CommandDepth(), 0u);

  // The last top-level method record is the put_Delay call made above, because the trace was
  // started just before it.
  std::vector<xml::Element> calls = Methods(driver_->TraceOwner().GetDocument()->DocumentElement());
  ASSERT_FALSE(calls.empty());
  const xml::Element& outer = calls.back();
  EXPECT_EQ(Attr(outer, "Name"), "put_Delay");
  std::vector<std::string> nested;
  // Only the method children are kept; their order shows the trigger member ran before the delay
  // line was printed.
  for (const std::string& child : Children(outer)) {
    if (child.starts_with("Method:")) nested.push_back(child);
  }
  EXPECT_EQ(nested, Lines("Method:IVelmoraTQ482XModulatePulse.put_InternalTrigger",
                          "Method:CDriverIOManager.InstrPrintf"));
  // inner[0] is the nested put_InternalTrigger record, and its own write of PTG5 must appear
  // inside it.
  const std::vector<xml::Element> inner = Methods(outer);
  ASSERT_FALSE(inner.empty());
  std::vector<std::string> innerChildren = Children(inner[0]);
  EXPECT_NE(std::find(innerChildren.begin(), innerChildren.end(), "Method:CDriverIOManager.InstrWrite"),
            innerChildren.end());
  // Takes the two writes off the received list; their content was already checked through depths.
  Received();
}

TEST_F(PulseTest, DelayOneFailures) {
  InitLive();
  // Sets a known delay of 2e-6, so each later failure can be checked for leaving it untouched in
  // both the driver and the emulator.
  ASSERT_EQ(pulse_->put_Delay(Delay(1), 2e-6), S_OK);
  Received();
  // The trigger change fails (the instrument reports an error after "PTG5"): no delay.
  driver_->SetQueryInstrumentStatus(true);
  // A primary status byte of 0x10 is one the status check turns into an instrument error (queued
  // as -120 in StatusTest). So the check after PTG5 fails and put_Delay returns before any D1
  // line.
  SetStatus(0x10);
  EXPECT_EQ(pulse_->put_Delay(Delay(1), 1.5e-5), kInstrumentError);
  const std::vector<std::string> sent = Received();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "PTG5\n");
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& m) { return m.starts_with("D1"); }), 0);
  // The shadow delay is written only after a delay is sent, so the failed call leaves 2e-6.
  EXPECT_DOUBLE_EQ(driver_->ShadowState().PulseDelay1, 2e-6);
  driver_->SetQueryInstrumentStatus(false);
  // The flag is turned off and the forced status is dropped, so the second half runs without
  // status checks.
  emu_.With([](tq482x::InstrumentState& s) { s.faults.forced_status.reset(); });

  // The trigger goes through, the delay does not: the trigger stays changed.
  ASSERT_EQ(pulse_->put_InternalTrigger(VelmoraTQ482XPulseTriggerEnum(1)), S_OK);
  // Only the write of this exact line fails; PTG5 before it goes through.
  driver_->failWriteOf = "D1 3e-005 SEC\n";
  EXPECT_EQ(pulse_->put_Delay(Delay(1), 3e-5), kIOError);
  driver_->failWriteOf.clear();
  EXPECT_EQ(Received(), (std::vector<std::string>{"PTG1\n", "PTG5\n"}));  // handled before the state is read
  // The trigger change that already went out is not rolled back when the delay write fails.
  EXPECT_EQ(EmulatedTrigger(), 5);
  EXPECT_DOUBLE_EQ(driver_->ShadowState().PulseDelay1, 2e-6);
  // The emulator never received D1, so its model keeps the earlier delay too.
  EXPECT_DOUBLE_EQ(emu_.State().settings.pulse.delays[0], 2e-6);
}

TEST_F(PulseTest, IndexesOutsideOneToFourAreRefused) {
  InitLive();
  struct Case {
    std::function<HRESULT(double*)> call;
    const char* report;
    // A getter resets its output to 0 before refusing the index, while a setter never touches it;
    // hence 7 for setters and 0 for getters.
    double after;  // a getter's output afterwards; a setter leaves it alone
  };
  auto p = pulse_;
  const Case cases[] = {
      {[p](double*) { return p->put_Width(Width(0), 1e-6); }, "Invalid value (0) for method put_Width, parameter PulseWidth.", 7},
      {[p](double*) { return p->put_Width(Width(5), 1e-6); }, "Invalid value (5) for method put_Width, parameter PulseWidth.", 7},
      {[p](double*) { return p->put_Delay(Delay(0), 1e-6); }, "Invalid value (0) for method put_Delay, parameter PulseDelay.", 7},
      {[p](double* v) { return p->get_Delay(Delay(5), v); }, "Invalid value (5) for method get_Delay, parameter PulseDelay.", 0},
      {[p](double* v) { return p->get_Width(Width(-1), v); }, "Invalid value (-1) for method get_Width, parameter PulseWidth.", 0},
  };
  for (const Case& c : cases) {
    // Preset to 7 so the case can tell whether the call wrote to its output.
    double value = 7;
    EXPECT_EQ(c.call(&value), kInvalidValue) << c.report;
    EXPECT_TRUE(com::TakeThreadErrorDescription().ends_with(c.report)) << c.report;
    // The index is refused before any I/O, so nothing reaches the instrument.
    EXPECT_TRUE(Received().empty()) << c.report;
    EXPECT_EQ(value, c.after) << c.report;
  }
}

TEST_F(PulseTest, Replies) {
  InitLive();
  auto p = pulse_;
  using Getter = std::function<HRESULT(double*)>;
  // Adapts an enum getter to the double-based Getter so one table covers every member; the LONG is
  // copied out even on failure, so the table sees the wrapper's preset.
  auto asEnum = [](auto get) {
    return [get](double* out) {
      LONG v = 0;
      HRESULT hr = get(&v);
      *out = v;
      return hr;
    };
  };
  const Getter delay2 = [p](double* v) { return p->get_Delay(Delay(2), v); };
  const Getter width4 = [p](double* v) { return p->get_Width(Width(4), v); };
  const Getter frequency = [p](double* v) { return p->get_InternalFrequency(v); };
  const Getter start = [p](double* v) { return p->get_Delay1Start(v); };
  const Getter period = [p](double* v) { return p->get_InternalPeriod(v); };
  const Getter mode = asEnum([p](LONG* v) { return p->get_InternalMode(reinterpret_cast<VelmoraTQ482XPulseModeEnum*>(v)); });
  const Getter trigger =
      asEnum([p](LONG* v) { return p->get_InternalTrigger(reinterpret_cast<VelmoraTQ482XPulseTriggerEnum*>(v)); });
  const Getter polarity =
      asEnum([p](LONG* v) { return p->get_Polarity(reinterpret_cast<VelmoraTQ482XPulsePolarityEnum*>(v)); });
  const Getter rate = asEnum([p](LONG* v) { return p->get_InternalRate(reinterpret_cast<VelmoraTQ482XClockRateEnum*>(v)); });
  struct Case {
    const char* query;
    std::string reply;
    Getter get;
    HRESULT hr;
    double value;          // the output afterwards (the wrapper's preset on a refusal)
    std::string sentence;  // the error text's end; "." for the message alone
  };
  // Time replies are in microseconds and are scaled by 1e-6: "250" gives 0.00025. OPR's reply is
  // inverted: "0.001" gives 1000. Text replies are trimmed of spaces, tabs and CR and matched
  // case-insensitively against whole words, so " doublet " maps to 2 while "QUAD" is refused. A
  // numeric rate reply is parsed as a number, so "4e1" maps like "40". A refused rate is echoed in
  // fixed six-decimal form, as "10.500000".
  const Case cases[] = {
      {"OD2", "250", delay2, S_OK, 0.00025, ""},
      {"OW4", "0.5", width4, S_OK, 5e-7, ""},
      {"OPR", "0.001", frequency, S_OK, 1000, ""},
      {"ODS", "15", start, S_OK, 1.5e-5, ""},
      {"OPP", "1000", period, S_OK, 0.001, ""},
      {"OMD", " doublet ", mode, S_OK, 2, ""},
      {"OMD", "UNDEFINED", mode, S_OK, 4, ""},
      {"OMD", "QUAD", mode, kUnexpectedResponse, 1, "Internal mode of QUAD is not expected."},
      {"OMD", "QUADRUPLET", mode, kUnexpectedResponse, 1, "Internal mode of QUADRUPLET is not expected."},
      {"OMD", "50%s", mode, kUnexpectedResponse, 1, "Internal mode of 50%s is not expected."},
      {"OPT", "Trig With Delay", trigger, S_OK, 5, ""},
      {"OPT", "\tfree run\r", trigger, S_OK, 1, ""},
      {"OPT", "TRIGGER", trigger, kUnexpectedResponse, 1, "."},
      {"OPT", "GAT\xc9""D", trigger, kUnexpectedResponse, 1, "."},  // only ASCII letters fold
      {"OP5", "low", polarity, S_OK, 2, ""},
      {"OP5", "\xa0HIGH", polarity, kUnexpectedResponse, 1, "Pulse polarity of \xc2\xa0HIGH is not expected."},
      {"OP5", "NEGATIVE", polarity, kUnexpectedResponse, 1, "Pulse polarity of NEGATIVE is not expected."},
      {"OPC", "10", rate, S_OK, 1, ""},
      {"OPC", "40", rate, S_OK, 2, ""},
      {"OPC", "4e1", rate, S_OK, 2, ""},
      {"OPC", "10.5", rate, kUnexpectedResponse, 1, "Internal rate of 10.500000 is not expected."},
      {"OPC", "20", rate, kUnexpectedResponse, 1, "Internal rate of 20.000000 is not expected."},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.query) + " '" + c.reply + "'";
    Override(c.query, c.reply);
    // Preset to -7 so every case proves the getter overwrote it.
    double value = -7;
    EXPECT_EQ(c.get(&value), c.hr) << what;
    EXPECT_DOUBLE_EQ(value, c.value) << what;
    const std::string description = com::TakeThreadErrorDescription();
    // Mode, polarity and rate refusals append a sentence naming the reply after the generic
    // message; trigger refusals carry the generic message alone.
    if (c.hr == kUnexpectedResponse) {
      if (c.sentence == ".") {
        EXPECT_TRUE(description.ends_with("Unexpected response from instrument.")) << what << ": " << description;
      } else {
        EXPECT_TRUE(description.ends_with("Unexpected response from instrument.\r\n" + c.sentence))
            << what << ": " << description;
      }
    }
    // Each getter sends exactly its one query line, whatever the reply.
    EXPECT_EQ(Received(), Lines(std::string(c.query) + "\n")) << what;
  }

  // A failed query leaves the wrapper's preset.
  driver_->failWriteOf = "OPC\n";
  double value = -7;
  EXPECT_EQ(rate(&value), kIOError);
  // The enum wrapper's preset of 1 stays when the query write fails.
  EXPECT_EQ(value, 1);
  driver_->failWriteOf = "OW4\n";
  EXPECT_EQ(width4(&value), kIOError);
  // The double getter's preset is 0, so the earlier 1 is overwritten even though the query fails.
  EXPECT_EQ(value, 0.0);
}

TEST_F(PulseTest, SettersSendTheirCommands) {
  InitLive();
  auto p = pulse_;
  auto m = measurement_;
  auto s = scan_;
  // A setter of a value that maps to a command of its own, or to a table row.
  struct Mapped {
    const char* member;
    std::function<HRESULT(LONG)> put;
    std::vector<std::string> commands;  // for 1, 2, ...
  };
  const Mapped mapped[] = {
      {"put_Configuration", [p](LONG v) { return p->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(v)); },
       {"IP", "XP", "P0"}},
      {"put_ExternalSource", [p](LONG v) { return p->put_ExternalSource(VelmoraTQ482XExternalSourceEnum(v)); },
       {"P3", "P4"}},
      {"put_InternalEdge", [p](LONG v) { return p->put_InternalEdge(VelmoraTQ482XPulseEdgeEnum(v)); }, {"PTR", "PTF"}},
      {"put_InternalMode", [p](LONG v) { return p->put_InternalMode(VelmoraTQ482XPulseModeEnum(v)); },
       {"PMD1", "PMD2", "PMD3", "PMD4"}},
      {"put_InternalRate", [p](LONG v) { return p->put_InternalRate(VelmoraTQ482XClockRateEnum(v)); }, {"PC1", "PC4"}},
      {"put_InternalTrigger", [p](LONG v) { return p->put_InternalTrigger(VelmoraTQ482XPulseTriggerEnum(v)); },
       {"PTG1", "PTG2", "PTG3", "PTG4", "PTG5"}},
      {"put_Polarity", [p](LONG v) { return p->put_Polarity(VelmoraTQ482XPulsePolarityEnum(v)); }, {"EP1", "EP0"}},
      {"put_SquareWavePreset", [p](LONG v) { return p->put_SquareWavePreset(VelmoraTQ482XSquareWavePresetEnum(v)); },
       {"SW1", "SW2", "SW3", "SW4"}},
      {"put_ModulationMeasurementMode",
       [m](LONG v) { return m->put_ModulationMeasurementMode(VelmoraTQ482XMeasurementModeEnum(v)); },
       {"AMI", "FMD", "MOM"}},
  };
  for (const Mapped& c : mapped) {
    for (size_t i = 0; i < c.commands.size(); ++i) {
      EXPECT_EQ(c.put(static_cast<LONG>(i + 1)), S_OK) << c.commands[i];
      EXPECT_EQ(Received(), Lines(c.commands[i] + "\n"));
    }
    // Zero, one past the last command and -1 are refused with the parameter named val, and nothing
    // is sent; for put_Configuration that means 0, 4 and -1.
    const LONG above = static_cast<LONG>(c.commands.size()) + 1;
    for (LONG v : {0, above, -1}) {
      EXPECT_EQ(c.put(v), kInvalidValue) << c.member << " " << v;
      EXPECT_TRUE(com::TakeThreadErrorDescription().ends_with(
          "Invalid value (" + std::to_string(v) + ") for method " + c.member + ", parameter val."))
          << c.member << " " << v;
      EXPECT_TRUE(Received().empty()) << c.member << " " << v;
    }
  }

  // Switches: any non-zero value is on. Numbers print as their command's format says.
  struct Sent {
    std::function<HRESULT()> put;
    const char* sent;
  };
  const Sent sent[] = {
      {[p] { return p->put_InternalSteppedDelayEnabled(1); }, "SD1\n"},
      {[p] { return p->put_InternalSteppedDelayEnabled(VARIANT_FALSE); }, "SD0\n"},
      {[m] { return m->put_PowerMeterEnabled(1); }, "PM1\n"},
      {[m] { return m->put_PowerMeterEnabled(VARIANT_TRUE); }, "PM1\n"},
      {[m] { return m->put_PowerMeterEnabled(VARIANT_FALSE); }, "PM0\n"},
      {[s] { return s->put_Enabled(VARIANT_TRUE); }, "SC1\n"},
      {[s] { return s->put_Enabled(VARIANT_FALSE); }, "SC0\n"},
      {[p] { return p->put_Width(Width(1), 1.5e-6); }, "W1 1.5e-006 SEC\n"},
      {[p] { return p->put_Width(Width(2), 5e-8); }, "W2 5e-008 SEC\n"},
      {[p] { return p->put_Width(Width(3), 2.5e-7); }, "W3 2.5e-007 SEC\n"},
      {[p] { return p->put_Width(Width(4), 0.0025); }, "W4 0.0025 SEC\n"},
      {[p] { return p->put_Delay1Start(1.5e-5); }, "SDS 1.5e-005 SEC\n"},
      {[p] { return p->put_Delay1Stop(2e-5); }, "SDE 2e-005 SEC\n"},
      {[p] { return p->put_StepSize(1e-6); }, "SDD 1e-006 SEC\n"},
      {[p] { return p->put_DwellTimePerStep(0.25); }, "SDL 0.25 SEC\n"},
      {[p] { return p->put_InternalPeriod(0.001); }, "PER 0.001 SEC\n"},
      {[p] { return p->put_InternalFrequency(1000); }, "PR 1000 HZ\n"},
  };
  for (const Sent& c : sent) {
    EXPECT_EQ(c.put(), S_OK) << c.sent;
    EXPECT_EQ(Received(), Lines(c.sent));
  }
  // The emulator keeps the last value each setter sent. For example, configuration ends at "P0"
  // from the final mapped value 3, and the power meter ends off after the last "PM0".
  const tq482x::InstrumentState st = emu_.State();
  EXPECT_EQ(st.settings.pulse.configuration, "P0");
  EXPECT_EQ(st.settings.pulse.mode, 4);
  EXPECT_EQ(st.settings.pulse.square_wave_preset, 4);
  EXPECT_FALSE(st.settings.pulse.stepped_delay);
  EXPECT_EQ(st.settings.measurement.mode, "MOM");
  EXPECT_FALSE(st.settings.measurement.power_meter);
  EXPECT_FALSE(st.settings.measurement.scan);
  EXPECT_DOUBLE_EQ(st.settings.pulse.step_size, 1e-6);
}

// What the setters sent, the getters read back from the emulator's model in the
// instrument's units.
TEST_F(PulseTest, GettersReadBackWhatWasSet) {
  InitLive();
  ASSERT_EQ(pulse_->put_Width(Width(1), 5e-8), S_OK);  // 50 ns, read back as 0.05 us
  ASSERT_EQ(pulse_->put_Width(Width(2), 2.5e-5), S_OK);
  ASSERT_EQ(pulse_->put_Delay(Delay(3), 0.00125), S_OK);
  ASSERT_EQ(pulse_->put_Delay1Stop(3e-5), S_OK);
  ASSERT_EQ(pulse_->put_DwellTimePerStep(0.5), S_OK);
  ASSERT_EQ(pulse_->put_InternalPeriod(0.002), S_OK);
  ASSERT_EQ(pulse_->put_InternalFrequency(2500), S_OK);
  ASSERT_EQ(pulse_->put_InternalMode(VelmoraTQ482XPulseModeEnum(4)), S_OK);
  ASSERT_EQ(pulse_->put_InternalTrigger(VelmoraTQ482XPulseTriggerEnum(3)), S_OK);
  ASSERT_EQ(pulse_->put_Polarity(VelmoraTQ482XPulsePolarityEnum(2)), S_OK);
  ASSERT_EQ(pulse_->put_InternalRate(VelmoraTQ482XClockRateEnum(2)), S_OK);
  // Drains the setter writes, so the final check sees only the getters' queries.
  Received();
  // Each getter reads the emulator's model, which the emulator reports in the instrument's units.
  // The driver converts those units back: the 5e-8 width returns as 5e-8 although the reply was
  // 0.05.
  double d = 0;
  EXPECT_EQ(pulse_->get_Width(Width(1), &d), S_OK);
  EXPECT_DOUBLE_EQ(d, 5e-8);
  EXPECT_EQ(pulse_->get_Width(Width(2), &d), S_OK);
  EXPECT_DOUBLE_EQ(d, 2.5e-5);
  EXPECT_EQ(pulse_->get_Delay(Delay(3), &d), S_OK);
  EXPECT_DOUBLE_EQ(d, 0.00125);
  EXPECT_EQ(pulse_->get_Delay1Stop(&d), S_OK);
  EXPECT_DOUBLE_EQ(d, 3e-5);
  EXPECT_EQ(pulse_->get_DwellTimePerStep(&d), S_OK);
  EXPECT_DOUBLE_EQ(d, 0.5);
  EXPECT_EQ(pulse_->get_InternalPeriod(&d), S_OK);
  EXPECT_DOUBLE_EQ(d, 0.002);
  EXPECT_EQ(pulse_->get_InternalFrequency(&d), S_OK);
  EXPECT_DOUBLE_EQ(d, 2500);
  VelmoraTQ482XPulseModeEnum mode{};
  EXPECT_EQ(pulse_->get_InternalMode(&mode), S_OK);
  EXPECT_EQ(mode, 4);
  VelmoraTQ482XPulseTriggerEnum trigger{};
  EXPECT_EQ(pulse_->get_InternalTrigger(&trigger), S_OK);
  EXPECT_EQ(trigger, 3);
  VelmoraTQ482XPulsePolarityEnum polarity{};
  EXPECT_EQ(pulse_->get_Polarity(&polarity), S_OK);
  EXPECT_EQ(polarity, 2);
  VelmoraTQ482XClockRateEnum rate{};
  EXPECT_EQ(pulse_->get_InternalRate(&rate), S_OK);
  EXPECT_EQ(rate, 2);
  // One query per getter, in call order; Delay1Stop is asked with ODE and DwellTimePerStep with
  // ODL.
  EXPECT_EQ(Received(), Lines("OW1\n", "OW2\n", "OD3\n", "ODE\n", "ODL\n", "OPP\n", "OPR\n", "OMD\n", "OPT\n", "OP5\n", "OPC\n"));
}

TEST_F(PulseTest, TrackedStateIsWrittenOnlyAfterSuccess) {
  InitLive();
  const InstrumentShadowState& s = driver_->ShadowState();
  // Configuration 2 ("XP") turns pulse on with external source 1; 3 ("P0") turns it off but keeps
  // the source; 1 ("IP") turns it on with source 0.
  EXPECT_EQ(pulse_->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(2)), S_OK);
  EXPECT_EQ(s.PulseEnabled, -1);
  EXPECT_EQ(s.PulseSource, 1);
  EXPECT_EQ(pulse_->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(3)), S_OK);
  EXPECT_EQ(s.PulseEnabled, 0);
  EXPECT_EQ(s.PulseSource, 1);  // kept for the next "on"
  EXPECT_EQ(pulse_->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(1)), S_OK);
  EXPECT_EQ(s.PulseEnabled, -1);
  EXPECT_EQ(s.PulseSource, 0);

  EXPECT_EQ(pulse_->put_InternalEdge(VelmoraTQ482XPulseEdgeEnum(2)), S_OK);
  EXPECT_EQ(s.PulseTriggerEdge, 2);
  // A refused edge value leaves the previously recorded edge.
  EXPECT_EQ(pulse_->put_InternalEdge(VelmoraTQ482XPulseEdgeEnum(3)), kInvalidValue);
  EXPECT_EQ(s.PulseTriggerEdge, 2);
  EXPECT_EQ(pulse_->put_ExternalSource(VelmoraTQ482XExternalSourceEnum(2)), S_OK);
  EXPECT_EQ(s.PulseExternalPort, 2);

  EXPECT_EQ(pulse_->put_Delay(Delay(1), 1.5e-5), S_OK);
  EXPECT_DOUBLE_EQ(s.PulseDelay1, 1.5e-5);
  // A zero delay sends only PTG4, so PulseDelay1 keeps 1.5e-5.
  EXPECT_EQ(pulse_->put_Delay(Delay(1), 0.0), S_OK);  // no delay sent: nothing recorded
  EXPECT_DOUBLE_EQ(s.PulseDelay1, 1.5e-5);
  // Delays other than index 1 are not tracked in PulseDelay1.
  EXPECT_EQ(pulse_->put_Delay(Delay(2), 7e-6), S_OK);
  EXPECT_DOUBLE_EQ(s.PulseDelay1, 1.5e-5);
  // get_Delay(1) returns the reply scaled to seconds but records the raw reply, so 250 lands in
  // the shadow field.
  Override("OD1", "250");
  double d = 0;
  EXPECT_EQ(pulse_->get_Delay(Delay(1), &d), S_OK);
  EXPECT_DOUBLE_EQ(d, 0.00025);
  EXPECT_DOUBLE_EQ(s.PulseDelay1, 250);  // as the instrument answered, in microseconds
  Received();

  // Each send that fails keeps its field.
  const InstrumentShadowState before = s;
  struct Failing {
    std::function<HRESULT()> call;
    const char* line;
  };
  auto p = pulse_;
  // Each entry names the line that call would write, so failWriteOf breaks that call's own send;
  // the get_Delay entry shows a failed query does not record either.
  const Failing failing[] = {
      {[p] { return p->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(3)); }, "P0\n"},
      {[p] { return p->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(2)); }, "XP\n"},
      {[p] { return p->put_InternalEdge(VelmoraTQ482XPulseEdgeEnum(1)); }, "PTR\n"},
      {[p] { return p->put_ExternalSource(VelmoraTQ482XExternalSourceEnum(1)); }, "P3\n"},
      {[p] { return p->put_Delay(Delay(1), 9e-6); }, "D1 9e-006 SEC\n"},
      {[p] {
         double v = 0;
         return p->get_Delay(Delay(1), &v);
       },
       "OD1\n"},
  };
  for (const Failing& f : failing) {
    driver_->failWriteOf = f.line;
    EXPECT_EQ(f.call(), kIOError) << f.line;
    EXPECT_EQ(s, before) << f.line;
  }
  driver_->failWriteOf.clear();
  // A refused configuration records nothing and sends nothing.
  EXPECT_EQ(pulse_->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(4)), kInvalidValue);
  EXPECT_EQ(s, before);
  Received();
}

TEST_F(PulseTest, MeasurementsReturnTheReadingAsRead) {
  InitLive();
  emu_.With([](tq482x::InstrumentState& st) { st.settings.measurement.power_dbm = -12.5; });
  double d = 0;
  EXPECT_EQ(measurement_->get_PowerMeterMeasurement(&d), S_OK);
  // The power reading is passed through unchanged, with no scaling.
  EXPECT_EQ(d, -12.5);
  ASSERT_EQ(measurement_->put_ModulationMeasurementMode(VelmoraTQ482XMeasurementModeEnum(1)), S_OK);
  EXPECT_EQ(measurement_->get_ModulationMeasurement(&d), S_OK);
  EXPECT_EQ(d, 30);  // AM depth in percent
  ASSERT_EQ(measurement_->put_ModulationMeasurementMode(VelmoraTQ482XMeasurementModeEnum(2)), S_OK);
  EXPECT_EQ(measurement_->get_ModulationMeasurement(&d), S_OK);
  EXPECT_EQ(d, 25000);  // FM deviation in hertz, unscaled
  // Each mode setter sends its mode command, and each modulation read sends OMM.
  EXPECT_EQ(Received(), Lines("OPM\n", "AMI\n", "OMM\n", "FMD\n", "OMM\n"));

  // A 100 ms timeout makes the held reply fail quickly.
  ASSERT_EQ(Get<IVelmoraTQ482XSystem>()->put_TimeoutMilliseconds(100), S_OK);
  // Holds back exactly one reply, the next one, which belongs to the power meter query.
  emu_.With([](tq482x::InstrumentState& st) { st.faults.hold_reply.shots = 1; });
  d = 5;
  EXPECT_EQ(measurement_->get_PowerMeterMeasurement(&d), kIOTimeout);
  // The preset of 5 is replaced by 0 even though the call timed out.
  EXPECT_EQ(d, 0.0);
}

TEST_F(PulseTest, InSimulationTheCacheAnswersAndNothingIsSent) {
  InitSimulated();
  const InstrumentShadowState reset = driver_->ShadowState();
  double d = -1;
  EXPECT_EQ(pulse_->put_Width(Width(2), 3e-6), S_OK);
  // In simulation all four widths share one cached value, so width 3 reads back what width 2
  // stored.
  EXPECT_EQ(pulse_->get_Width(Width(3), &d), S_OK);  // one value for every index
  EXPECT_EQ(d, 3e-6);
  // Simulation does no range check here: 9 is stored and read back as is.
  EXPECT_EQ(pulse_->put_InternalMode(VelmoraTQ482XPulseModeEnum(9)), S_OK);
  VelmoraTQ482XPulseModeEnum mode{};
  EXPECT_EQ(pulse_->get_InternalMode(&mode), S_OK);
  EXPECT_EQ(mode, 9);
  VelmoraTQ482XPulsePolarityEnum polarity{};
  EXPECT_EQ(pulse_->get_Polarity(&polarity), S_OK);
  // Untouched caches answer with defaults: polarity 1 and period 0.
  EXPECT_EQ(polarity, 1);
  EXPECT_EQ(pulse_->get_InternalPeriod(&d), S_OK);
  EXPECT_EQ(d, 0.0);

  // Delay 1 is stored as a delay: the simulated trigger keeps what was put there.
  EXPECT_EQ(pulse_->put_InternalTrigger(VelmoraTQ482XPulseTriggerEnum(2)), S_OK);
  // A positive delay 1 stores only the delay; unlike the live path, it does not move the trigger.
  EXPECT_EQ(pulse_->put_Delay(Delay(1), 1.5e-5), S_OK);
  VelmoraTQ482XPulseTriggerEnum trigger{};
  EXPECT_EQ(pulse_->get_InternalTrigger(&trigger), S_OK);
  EXPECT_EQ(trigger, 2);
  EXPECT_EQ(pulse_->get_Delay(Delay(4), &d), S_OK);
  // Delays also share one cached value, so delay 4 reads back delay 1's value.
  EXPECT_EQ(d, 1.5e-5);
  EXPECT_EQ(pulse_->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(1)), S_OK);
  EXPECT_EQ(pulse_->put_InternalEdge(VelmoraTQ482XPulseEdgeEnum(2)), S_OK);

  EXPECT_EQ(measurement_->put_PowerMeterEnabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(measurement_->put_ModulationMeasurementMode(VelmoraTQ482XMeasurementModeEnum(1)), S_OK);
  EXPECT_EQ(measurement_->get_PowerMeterMeasurement(&d), S_OK);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(measurement_->get_ModulationMeasurement(&d), S_OK);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(Get<IVelmoraTQ482XModulateScan>()->put_Enabled(VARIANT_TRUE), S_OK);

  // Setters in simulation update only the cache, never the tracked shadow state.
  EXPECT_EQ(driver_->ShadowState(), reset);
  // The emulator saw no traffic at all in simulation.
  EXPECT_TRUE(emu_.Transcript().empty());
}

}  // namespace
}  // namespace vltq::testing
