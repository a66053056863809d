// IIviRFSigGenLFGenerator and -Output: the active generator and its routing onto the
// instrument's AM, FM and phase modulation, the waveform map and the amplitude as AM
// depth, as the bytes the instrument receives, in simulation, and in the trace.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/ivi/config_store.h"
#include "tests/driver/classcompliant/class_fixture.h"
#include "tests/driver/runtime/trace_fixture.h"

namespace vltq::testing {
namespace {

using Sent = std::vector<std::string>;

// Casts any LONG, including values outside the enum, so tests can pass the instrument's extra
// shapes and rejected values.
IviRFSigGenLFGeneratorWaveformEnum Waveform(LONG v) { return static_cast<IviRFSigGenLFGeneratorWaveformEnum>(v); }

// Fixture that fetches the generator and its output interface in SetUp, before any Initialize;
// each test then initializes live or simulated.
class LFGeneratorTest : public InstrumentTest {
 protected:
  void SetUp() override {
    InstrumentTest::SetUp();
    lf_ = Get<IIviRFSigGenLFGenerator>();
    output_ = Get<IIviRFSigGenLFGeneratorOutput>();
  }
  // Passes the name as a BSTR built from UTF-8, so non-ASCII names reach the driver as written.
  HRESULT Select(const char* name) { return lf_->put_ActiveLFGenerator(com::Bstr::FromUtf8(name).get()); }
  // Reads the active generator name, failing the test if the read does not return S_OK.
  std::string Active() {
    com::Bstr name;
    EXPECT_EQ(lf_->get_ActiveLFGenerator(name.put()), S_OK);
    return Text(name.get());
  }
  // The instrument's stored level L0 as it reports it (dBm, or volts after "LIN").
  void SetLevel0(double level) {
    // Changes only the emulator, so the driver must query OL0 to see the new level.
    emu_.With([&](tq482x::InstrumentState& s) { s.settings.levels[0] = level; });
  }

  com::ComPtr<IIviRFSigGenLFGenerator> lf_;
  com::ComPtr<IIviRFSigGenLFGeneratorOutput> output_;
};

TEST_F(LFGeneratorTest, NamesAndCount) {
  InitLive();
  const char* names[] = {"AM", "FM", "Phase"};
  // Names are indexed from 1: 1 to 3 give AM, FM and Phase.
  for (LONG i = 1; i <= 3; ++i) {
    com::Bstr name;
    EXPECT_EQ(lf_->get_Name(i, name.put()), S_OK);
    EXPECT_EQ(Text(name.get()), names[i - 1]);
  }
  // Out-of-range indices fail with the name left null and a report naming the Index parameter.
  for (LONG index : {0, 4, -1}) {
    com::Bstr name;
    EXPECT_EQ(lf_->get_Name(index, name.put()), kInvalidValue) << index;
    EXPECT_EQ(name.get(), nullptr);
    EXPECT_EQ(com::TakeThreadErrorDescription(), InvalidValueText(std::to_string(index), "get_Name", "Index") +
                                                     "\r\nIndex must be either 1, 2, or 3.");
  }
  LONG count = 0;
  EXPECT_EQ(lf_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  // Names and count come from the driver alone; nothing was sent.
  EXPECT_TRUE(Received().empty());
}

TEST_F(LFGeneratorTest, SelectingTheActiveGenerator) {
  InitLive();
  EXPECT_EQ(Active(), "AM");  // after Initialize
  struct Case {
    const char* name;
    HRESULT hr;
    const char* active;  // afterwards
  };
  // Matching ignores case and reports the name uppercased, so phase becomes PHASE. There is no
  // trimming, so AM with a trailing space fails. PM, the empty name and a non-ASCII letter fail
  // too, each leaving the previous generator active.
  const Case cases[] = {
      {"phase", S_OK, "PHASE"}, {"fM", S_OK, "FM"},      {"PM", kInvalidValue, "FM"}, {"", kInvalidValue, "FM"},
      {"AM ", kInvalidValue, "FM"}, {"Am", S_OK, "AM"}, {"Phasé", kInvalidValue, "AM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Select(c.name), c.hr) << c.name;
    if (FAILED(c.hr)) {
      EXPECT_EQ(com::TakeThreadErrorDescription(), InvalidValueText(c.name, "put_ActiveLFGenerator", "val"));
    }
    EXPECT_EQ(Active(), c.active) << c.name;
  }
  // Selecting happens in the driver only; no command goes out.
  EXPECT_TRUE(Received().empty());
}

// Each generator's rate and waveform are those of its own modulation.
TEST_F(LFGeneratorTest, RoutesToTheActiveModulation) {
  InitLive();
  struct Case {
    const char* active;
    const char* putRate;
    const char* rateQuery;
    const char* triangle;  // class waveform 2
    const char* waveformQuery;
  };
  // AM and phase rates go out as whole numbers and FM's with six decimals. Class triangle (2) is
  // the instrument's shape 7 for all three.
  const Case cases[] = {
      {"AM", "AMR 1500 HZ\n", "OAR\n", "AMW7\n", "OAW\n"},
      {"FM", "FMR 1500.000000 HZ\n", "OFR\n", "FWV7\n", "OFW\n"},
      {"Phase", "PHR 1500 HZ\n", "OPHR\n", "PHV7\n", "OPHW\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Select(c.active), S_OK);
    EXPECT_EQ(lf_->put_Frequency(1500), S_OK) << c.active;
    double rate = 0;
    EXPECT_EQ(lf_->get_Frequency(&rate), S_OK) << c.active;
    EXPECT_DOUBLE_EQ(rate, 1500) << c.active;
    EXPECT_EQ(lf_->put_Waveform(Waveform(2)), S_OK) << c.active;
    auto waveform = Waveform(9);
    EXPECT_EQ(lf_->get_Waveform(&waveform), S_OK) << c.active;
    EXPECT_EQ(waveform, 2) << c.active;
    EXPECT_EQ(Received(), Sent({c.putRate, c.rateQuery, c.triangle, c.waveformQuery})) << c.active;
  }
  // The other two generators were left alone by each.
  const tq482x::Settings s = emu_.State().settings;
  EXPECT_EQ(s.am.waveform, "TRIANGLE");
  EXPECT_EQ(s.fm.waveform, "TRIANGLE");
  EXPECT_EQ(s.pm.waveform, "TRIANGLE");
}

TEST_F(LFGeneratorTest, WaveformMap) {
  InitLive();
  struct PutCase {
    LONG waveform;
    const char* sent;
  };
  // The class's five, then values beyond them passed on as the instrument's own shapes.
  const PutCase puts[] = {{0, "AMW1\n"}, {1, "AMW2\n"}, {2, "AMW7\n"}, {3, "AMW3\n"},
                          {4, "AMW4\n"}, {5, "AMW5\n"}, {6, "AMW6\n"}, {7, "AMW7\n"}};
  for (const PutCase& c : puts) {
    EXPECT_EQ(lf_->put_Waveform(Waveform(c.waveform)), S_OK) << c.waveform;
    EXPECT_EQ(Received(), Sent({c.sent})) << c.waveform;
  }
  // Values outside 0 to 7 are refused before anything is sent.
  for (LONG bad : {9, -1}) {
    EXPECT_EQ(lf_->put_Waveform(Waveform(bad)), kInvalidValue) << bad;
    EXPECT_EQ(com::TakeThreadErrorDescription(), InvalidValueText(std::to_string(bad), "put_Waveform", "val"));
    EXPECT_TRUE(Received().empty());
  }

  struct GetCase {
    const char* word;
    LONG waveform;
  };
  // Both noise shapes have no class value and read back as sine (0).
  const GetCase gets[] = {{"SINE", 0},     {"SQUARE", 1},         {"TRIANGLE", 2},      {"RAMP UP", 3},
                          {"RAMP DOWN", 4}, {"GAUSSIAN NOISE", 0}, {"UNIFORM NOISE", 0}};
  for (const GetCase& c : gets) {
    emu_.With([&](tq482x::InstrumentState& s) { s.settings.am.waveform = c.word; });
    auto waveform = Waveform(9);
    EXPECT_EQ(lf_->get_Waveform(&waveform), S_OK) << c.word;
    EXPECT_EQ(waveform, c.waveform) << c.word;
    EXPECT_EQ(Received(), Sent({"OAW\n"})) << c.word;
  }
  // A word outside the map is an unexpected response, and the output is set to 0 over the 9
  // sentinel.
  Override("OAW", "SAWTOOTH");
  auto waveform = Waveform(9);
  EXPECT_EQ(lf_->get_Waveform(&waveform), kUnexpectedResponse);
  EXPECT_EQ(waveform, 0);
}

// The amplitude is the AM depth in percent of the carrier's volts, whichever generator is
// active.
TEST_F(LFGeneratorTest, AmplitudeIsTheAMDepth) {
  InitLive();
  ASSERT_EQ(Select("FM"), S_OK);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct PutCase {
    double level0;  // dBm
    double amplitude;
    Sent sent;
  };
  // Depth is amplitude over carrier volts, cut to a whole percent. 0.1 / 0.2236 = 44.7 sends 44
  // and 0.05 / 0.0707 = 70.7 sends 70, so the fraction is dropped rather than rounded up.
  const PutCase puts[] = {
      {0, 0.1, {"OL0\n", "ADP1 44 PCT\n"}},    // 0 dBm is 0.2236 V
      {0, 0.3, {"OL0\n", "ADP1 100 PCT\n"}},   // more than the carrier: full depth
      {0, 0.0, {"OL0\n", "ADP1 0 PCT\n"}},
      {-10, 0.05, {"OL0\n", "ADP1 70 PCT\n"}},  // -10 dBm is 0.0707 V
      {0, -1, {"OL0\n"}},                       // no amplitude: the level is read, nothing set
      {0, nan, {"OL0\n"}},
  };
  for (const PutCase& c : puts) {
    SetLevel0(c.level0);
    // Each put starts from a planted depth of 33, so a case that sends no depth leaves 33 in
    // place.
    emu_.With([](tq482x::InstrumentState& s) { s.settings.am_depth_percent = 33; });
    EXPECT_EQ(output_->put_Amplitude(c.amplitude), S_OK) << c.amplitude;
    EXPECT_EQ(Received(), c.sent) << c.amplitude;
  }
  // The last case sent no depth, so the 33 planted before it remains.
  EXPECT_EQ(emu_.State().settings.am_depth_percent, 33);

  struct GetCase {
    double level0;
    int depth;
    double amplitude;
  };
  // The reverse direction: 50% of 0.2236 V is 0.1118 and 50% of 0.0707 V is 0.0354. Each read
  // sends OL0, then OAD1.
  for (const GetCase& c : {GetCase{0, 50, 0.1118}, GetCase{-10, 50, 0.0354}, GetCase{0, 0, 0.0}}) {
    SetLevel0(c.level0);
    emu_.With([&](tq482x::InstrumentState& s) { s.settings.am_depth_percent = c.depth; });
    double amplitude = -1;
    EXPECT_EQ(output_->get_Amplitude(&amplitude), S_OK) << c.level0;
    EXPECT_NEAR(amplitude, c.amplitude, 5e-5) << c.level0;
    EXPECT_EQ(Received(), Sent({"OL0\n", "OAD1\n"})) << c.level0;
  }
}

TEST_F(LFGeneratorTest, AmplitudeOnALinearCarrier) {
  InitLive();
  // Scaling 0 sends LIN; from then on L0 is reported in volts and used directly as the carrier's
  // volts.
  ASSERT_EQ(Get<IVelmoraTQ482XPower>()->put_Scaling(VelmoraTQ482XPowerScalingEnum(0)), S_OK);
  EXPECT_EQ(Received(), Sent({"LIN\n"}));
  SetLevel0(0.5);  // volts
  // 0.1 V of a 0.5 V carrier is 20%.
  EXPECT_EQ(output_->put_Amplitude(0.1), S_OK);
  EXPECT_EQ(Received(), Sent({"OL0\n", "ADP1 20 PCT\n"}));
  emu_.With([](tq482x::InstrumentState& s) { s.settings.am_depth_percent = 40; });
  double amplitude = 0;
  // A depth of 40% of 0.5 V reads back as 0.2.
  EXPECT_EQ(output_->get_Amplitude(&amplitude), S_OK);
  EXPECT_DOUBLE_EQ(amplitude, 0.2);
  // Drains the get's queries so each case below sees only its own exchange.
  Received();

  // A carrier of 0 V has no depth for any amplitude, and a quotient below the depth's
  // range has no integer value: both are refused and no depth goes out.
  struct Case {
    double level0;
    double amplitude;
    const char* shown;  // the amplitude as the report prints it
  };
  // A 0 V carrier leaves nothing to divide by, and -1e-12 V gives 0.1 / -1e-12, far below any
  // depth. The report prints the amplitude with six decimals.
  const Case cases[] = {{0.0, 0.1, "0.100000"}, {0.0, 0.0, "0.000000"}, {-1e-12, 0.1, "0.100000"}};
  for (const Case& c : cases) {
    SetLevel0(c.level0);
    EXPECT_EQ(output_->put_Amplitude(c.amplitude), kInvalidValue) << c.level0 << " " << c.amplitude;
    EXPECT_EQ(com::TakeThreadErrorDescription(), InvalidValueText(c.shown, "put_Amplitude", "val"));
    EXPECT_EQ(Received(), Sent({"OL0\n"})) << c.level0 << " " << c.amplitude;
  }
  // No refused case changed the depth planted as 40.
  EXPECT_EQ(emu_.State().settings.am_depth_percent, 40);
}

TEST_F(LFGeneratorTest, FailedLevelReadSendsNothing) {
  InitLive();
  // The level query fails to go out, so put_Amplitude sends no depth and get_Amplitude zeroes its
  // output over the -1 sentinel.
  driver_->failWriteOf = "OL0\n";
  EXPECT_EQ(output_->put_Amplitude(0.1), kIOError);
  double amplitude = -1;
  EXPECT_EQ(output_->get_Amplitude(&amplitude), kIOError);
  EXPECT_EQ(amplitude, 0.0);
  // Now OL0 goes out but the depth query fails; the output is still zeroed.
  driver_->failWriteOf = "OAD1\n";
  amplitude = -1;
  EXPECT_EQ(output_->get_Amplitude(&amplitude), kIOError);
  EXPECT_EQ(amplitude, 0.0);
  driver_->failWriteOf.clear();
  // Only the last OL0 reached the instrument; the first two writes of it failed.
  EXPECT_EQ(Received(), Sent({"OL0\n"}));
}

// The output's on/off state is the enable of the active generator's class modulation.
TEST_F(LFGeneratorTest, OutputEnableIsTheActiveModulationEnable) {
  InitLive();
  // Nothing yet says which AM the output would turn on: the class AM member's report.
  EXPECT_EQ(output_->put_Enabled(VARIANT_TRUE), kValueNotSet);
  EXPECT_EQ(com::TakeThreadErrorDescription(), ValueNotSetText("IIviRFSigGenAM.Source", "put_Enabled"));
  VARIANT_BOOL enabled = VARIANT_TRUE;
  // Reading is refused too until a configuration exists, and neither call sends anything.
  EXPECT_EQ(output_->get_Enabled(&enabled), kValueNotSet);
  EXPECT_TRUE(Received().empty());

  auto am = Get<IVelmoraTQ482XModulateAM>();
  auto fm = Get<IVelmoraTQ482XModulateFM>();
  auto pm = Get<IVelmoraTQ482XModulatePM>();
  struct Case {
    const char* active;
    std::function<HRESULT()> configureInternal;
    Sent off;
    Sent on;  // the internal configuration again, as the class member derives it
  };
  // Each case first sets an internal configuration through the instrument-specific member;
  // disabling sends the zero configuration. Enabling sends the configuration again: AM7, FM9, and
  // for phase a query OPHM before PH7.
  const Case cases[] = {
      {"AM", [am] { return am->put_Configuration(VelmoraTQ482XAMConfigurationInternalLinear); }, {"AM0\n"},
       {"AM7\n"}},
      {"FM", [fm] { return fm->put_Configuration(VelmoraTQ482XFMConfigurationInternalLocked); }, {"FM0\n"},
       {"FM9\n"}},
      {"phase", [pm] { return pm->put_Configuration(VelmoraTQ482XPMConfigurationInternalNarrow); }, {"PH0\n"},
       {"OPHM\n", "PH7\n"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Select(c.active), S_OK);
    ASSERT_EQ(c.configureInternal(), S_OK) << c.active;
    // Drains the configuration's own commands.
    Received();
    enabled = VARIANT_FALSE;
    // Reads true from the configuration just set, without a query, since the disable's exchange
    // below holds only its own command.
    EXPECT_EQ(output_->get_Enabled(&enabled), S_OK) << c.active;
    EXPECT_EQ(enabled, VARIANT_TRUE) << c.active;
    EXPECT_EQ(output_->put_Enabled(VARIANT_FALSE), S_OK) << c.active;
    EXPECT_EQ(Received(), c.off) << c.active;
    EXPECT_EQ(output_->get_Enabled(&enabled), S_OK) << c.active;
    EXPECT_EQ(enabled, VARIANT_FALSE) << c.active;
    EXPECT_EQ(output_->put_Enabled(VARIANT_TRUE), S_OK) << c.active;
    EXPECT_EQ(Received(), c.on) << c.active;
  }

  // Configure: the amplitude first, then the enable of the active generator.
  ASSERT_EQ(Select("FM"), S_OK);
  SetLevel0(0);
  // FM is active, but the amplitude is still the AM depth: 44% of the 0 dBm carrier, followed by
  // FM0 to disable FM.
  EXPECT_EQ(output_->Configure(0.1, VARIANT_FALSE), S_OK);
  EXPECT_EQ(Received(), Sent({"OL0\n", "ADP1 44 PCT\n", "FM0\n"}));
}

// Configure stops at the first failure; what went out before it stays.
TEST_F(LFGeneratorTest, ConfigureStopsAtTheFirstFailure) {
  InitLive();
  // The rate goes out and stays in the emulator; the invalid waveform then fails, and Configure
  // returns that failure.
  EXPECT_EQ(lf_->Configure(1000, Waveform(9)), kInvalidValue);
  EXPECT_TRUE(com::TakeThreadErrorDescription().ends_with("for method put_Waveform, parameter val."));
  EXPECT_EQ(Received(), Sent({"AMR 1000 HZ\n"}));
  EXPECT_DOUBLE_EQ(emu_.State().settings.am_rate_hz, 1000);

  ASSERT_EQ(Select("PHASE"), S_OK);
  // Shape 4 goes out as PHV4.
  EXPECT_EQ(lf_->Configure(250, Waveform(4)), S_OK);
  EXPECT_EQ(Received(), Sent({"PHR 250 HZ\n", "PHV4\n"}));

  // The rate write fails, so PHV0 never goes out.
  driver_->failWriteOf = "PHR 300 HZ\n";
  EXPECT_EQ(lf_->Configure(300, Waveform(0)), kIOError);
  driver_->failWriteOf.clear();
  SetLevel0(0);
  // The depth write fails after OL0, so no enable follows; only that OL0 is received.
  driver_->failWriteOf = "ADP1 44 PCT\n";
  EXPECT_EQ(output_->Configure(0.1, VARIANT_TRUE), kIOError);
  driver_->failWriteOf.clear();
  EXPECT_EQ(Received(), Sent({"OL0\n"}));
}

TEST_F(LFGeneratorTest, OutputBeforeInitializeIsTheSameObject) {
  // get_Output works before Initialize and returns the same object the fixture fetched, on every
  // call.
  com::ComPtr<IIviRFSigGenLFGeneratorOutput> a, b;
  ASSERT_EQ(lf_->get_Output(a.put()), S_OK);
  ASSERT_EQ(lf_->get_Output(b.put()), S_OK);
  EXPECT_EQ(a.get(), output_.get());
  EXPECT_EQ(b.get(), output_.get());
}

// In simulation each property is its own store, whichever generator is active.
TEST_F(LFGeneratorTest, SimulationStoresEachProperty) {
  InitSimulated();
  LONG count = 7;
  // Simulated, the count reads 0 and every name, even at index 9, reads empty with S_OK.
  EXPECT_EQ(lf_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  for (LONG index : {1, 9}) {
    com::Bstr name;
    EXPECT_EQ(lf_->get_Name(index, name.put()), S_OK);
    EXPECT_EQ(Text(name.get()), "");
  }
  EXPECT_EQ(Active(), "");
  ASSERT_EQ(lf_->put_Frequency(2500), S_OK);
  ASSERT_EQ(Select("fm"), S_OK);
  EXPECT_EQ(Active(), "fm");
  EXPECT_EQ(Select("nonsense"), S_OK);  // stored as written; nothing checks it
  double frequency = 0;
  // The rate written before switching reads back unchanged: one store is shared whichever
  // generator is active.
  EXPECT_EQ(lf_->get_Frequency(&frequency), S_OK);
  EXPECT_DOUBLE_EQ(frequency, 2500);

  // Waveform 9, refused live, is stored and read back.
  ASSERT_EQ(lf_->Configure(1000, Waveform(9)), S_OK);
  auto waveform = Waveform(0);
  EXPECT_EQ(lf_->get_Waveform(&waveform), S_OK);
  EXPECT_EQ(waveform, 9);
  ASSERT_EQ(output_->Configure(0.25, VARIANT_TRUE), S_OK);
  double amplitude = 0;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(output_->get_Amplitude(&amplitude), S_OK);
  EXPECT_EQ(output_->get_Enabled(&enabled), S_OK);
  EXPECT_DOUBLE_EQ(amplitude, 0.25);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  // The driver's shadow still holds AM; simulated selections stay in their own store.
  EXPECT_EQ(driver_->ShadowState().ActiveLFGenerator, "AM");
  // Nothing reached the instrument.
  EXPECT_TRUE(Received().empty());
}

// A routed call runs the whole member it reaches: its record nests in the class call's.
TEST_F(LFGeneratorTest, RoutedCallIsTracedInsideTheClassCall) {
  InitLive();
  ASSERT_EQ(Select("FM"), S_OK);
  TempCurrentDirectory cwd;
  ASSERT_EQ(driver_->TraceOwner().Enable(true), S_OK);
  ASSERT_EQ(driver_->TraceOwner().StartTraceFile(*driver_, "VelmoraTQ482X"), S_OK);
  // Class waveform 3 goes to FM's own put_Waveform and is sent as FWV3.
  ASSERT_EQ(lf_->put_Waveform(Waveform(3)), S_OK);
  std::vector<xml::Element> calls = Methods(driver_->TraceOwner().GetDocument()->DocumentElement());
  ASSERT_FALSE(calls.empty());
  const xml::Element& outer = calls.back();
  EXPECT_EQ(Attr(outer, "Interface"), "IIviRFSigGenLFGenerator");
  EXPECT_EQ(Attr(outer, "Name"), "put_Waveform");
  // The outer record holds its parameter, then exactly one nested method record, which carries the
  // same value.
  EXPECT_EQ(Children(outer), Sent({"val/In=3", "Method:IVelmoraTQ482XModulateFM.put_Waveform"}));
  const std::vector<xml::Element> inner = Methods(outer);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(Children(inner[0]).front(), "val/In=3");
  EXPECT_EQ(Received(), Sent({"FWV3\n"}));
}

// A configuration-store session's virtual name selects a generator.
class LFGeneratorStoreTest : public LFGeneratorTest {
 protected:
  // Unsets the store variable after the base teardown so later tests in the process do not read
  // this store.
  void TearDown() override {
    LFGeneratorTest::TearDown();
    ::unsetenv(ivi::kProcessStoreVariable);
  }
};

TEST_F(LFGeneratorStoreTest, VirtualNameSelectsAGenerator) {
  ASSERT_EQ(ivi::RegisterConfigStoreComponent(), S_OK);
  const std::filesystem::path store = root_.dir() / "lf-store.xml";
  // One hardware asset at the emulator's resource, and a session LFBench whose virtual name Gen2
  // maps to FM.
  std::ofstream(store) << "<IviConfigStore><HardwareAsset name=\"Bench\" ioResourceDescriptor=\"" +
                              emu_.ResourceName() +
                              "\"/><DriverSession name=\"LFBench\" hardwareAsset=\"Bench\">"
                              "<VirtualName name=\"Gen2\" mapTo=\"FM\"/></DriverSession></IviConfigStore>";
  ::setenv(ivi::kProcessStoreVariable, store.c_str(), 1);
  com::Bstr resource = com::Bstr::FromUtf8("LFBench");
  com::Bstr options = com::Bstr::FromUtf8("");
  // Initializes by session name, so the driver reaches the emulator through the store.
  ASSERT_EQ(session_->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()), S_OK)
      << com::TakeThreadErrorDescription();
  // Drains the initialization exchange.
  Received();
  // gen2 matches Gen2 regardless of case and selects FM, whose rate then goes out in FM's
  // six-decimal format.
  EXPECT_EQ(Select("gen2"), S_OK);
  EXPECT_EQ(Active(), "FM");
  EXPECT_EQ(lf_->put_Frequency(2000), S_OK);
  EXPECT_EQ(Received(), Sent({"FMR 2000.000000 HZ\n"}));
  EXPECT_EQ(Select("gen3"), kInvalidValue);  // no such name: compared as it is
  EXPECT_EQ(Active(), "FM");
}

}  // namespace
}  // namespace vltq::testing
