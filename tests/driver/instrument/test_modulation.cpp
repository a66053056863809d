// IVelmoraTQ482XModulateAM, -FM and -PM: the bytes each member sends, the modulation
// settings the driver keeps, and how word and number replies become values.
#include <functional>
#include <limits>

#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {
namespace {

// The tracked fields one configuration setter writes; -100 marks a field it has not.
struct Tracked {
  // third is AMScaling for AM and FMMode for FM, and it is always -100 for PM. In the tables,
  // enabled reads -1 after any "on" value and 0 after the off value.
  LONG enabled, source, third;
  // The defaulted comparison lets EXPECT_EQ compare all three fields at once against a row's
  // expected triple.
  bool operator==(const Tracked&) const = default;
};

class ModulationTest : public InstrumentTest {
 protected:
  // One interface's configuration setter and the fields it writes (AM: scaling, FM: the
  // lock mode, PM: none).
  struct ConfigurationSetter {
    const char* name;
    // put casts the raw LONG to the interface's own configuration enum, so values outside the enum
    // can be passed on purpose.
    std::function<HRESULT(LONG)> put;
    // tracked reads the driver's shadow fields at the moment it is called, not when the setter
    // list was built.
    std::function<Tracked()> tracked;
    std::function<void()> reset;
  };
  // The lambdas capture the shadow state by reference. The returned setters are only valid while
  // driver_ and its shadow live.
  std::vector<ConfigurationSetter> ConfigurationSetters() {
    auto am = Get<IVelmoraTQ482XModulateAM>();
    auto fm = Get<IVelmoraTQ482XModulateFM>();
    auto pm = Get<IVelmoraTQ482XModulatePM>();
    InstrumentShadowState& s = driver_->Shadow();
    return {
        {"AM", [am](LONG v) { return am->put_Configuration(VelmoraTQ482XAMConfigurationEnum(v)); },
         [&s] { return Tracked{s.AMEnabled, s.AMSource, s.AMScaling}; },
         [&s] { s.AMEnabled = -2, s.AMSource = -2, s.AMScaling = -2; }},
        {"FM", [fm](LONG v) { return fm->put_Configuration(VelmoraTQ482XFMConfigurationEnum(v)); },
         [&s] { return Tracked{s.FMEnabled, s.FMSource, s.FMMode}; },
         [&s] { s.FMEnabled = -2, s.FMSource = -2, s.FMMode = 0; }},
        {"PM", [pm](LONG v) { return pm->put_Configuration(VelmoraTQ482XPMConfigurationEnum(v)); },
         [&s] { return Tracked{s.PMEnabled, s.PMSource, -100}; },
         [&s] { s.PMEnabled = -2, s.PMSource = -2; }},
    };
  }

  // A setter that maps its value to a command itself.
  struct MappedSetter {
    const char* member;
    std::function<HRESULT(LONG)> put;
    // commands[i] is the line expected for the value i + 1, so commands[0] answers to 1.
    std::vector<std::string> commands;  // for 1, 2, ...
    // The member pointer is applied to driver_->ShadowState() to read the external port that the
    // driver recorded. It is null for impedance and waveform, which the tests do not track in the
    // shadow.
    LONG InstrumentShadowState::*port;  // the tracked field it writes, or null
  };
  std::vector<MappedSetter> MappedSetters() {
    auto am = Get<IVelmoraTQ482XModulateAM>();
    auto fm = Get<IVelmoraTQ482XModulateFM>();
    auto pm = Get<IVelmoraTQ482XModulatePM>();
    // Each factory takes any interface pointer with the named member and returns a LONG setter, so
    // one factory serves AM, FM and PM alike.
    auto source = [](auto p) { return [p](LONG v) { return p->put_ExternalSource(VelmoraTQ482XExternalSourceEnum(v)); }; };
    auto impedance = [](auto p) {
      return [p](LONG v) { return p->put_InputImpedance(VelmoraTQ482XInputImpedanceEnum(v)); };
    };
    auto waveform = [](auto p) { return [p](LONG v) { return p->put_Waveform(VelmoraTQ482XFunctionShapeEnum(v)); }; };
    // shapes("AMW") gives "AMW1" to "AMW7", one command for each waveform value 1 to 7.
    auto shapes = [](std::string prefix) {
      std::vector<std::string> out;
      for (int i = 1; i <= 7; ++i) out.push_back(prefix + std::to_string(i));
      return out;
    };
    // External source 1 and 2 send the 3 and 4 commands, and impedance 1 and 2 send the 5 and 6
    // commands. PM's port and impedance lines use the PH prefix, while its waveform uses PHV.
    return {
        {"put_ExternalSource", source(am), {"AM3", "AM4"}, &InstrumentShadowState::AMExternalPort},
        {"put_ExternalSource", source(fm), {"FM3", "FM4"}, &InstrumentShadowState::FMExternalPort},
        {"put_ExternalSource", source(pm), {"PH3", "PH4"}, &InstrumentShadowState::PMExternalPort},
        {"put_InputImpedance", impedance(am), {"AM5", "AM6"}, nullptr},
        {"put_InputImpedance", impedance(fm), {"FM5", "FM6"}, nullptr},
        {"put_InputImpedance", impedance(pm), {"PH5", "PH6"}, nullptr},
        {"put_Waveform", waveform(am), shapes("AMW"), nullptr},
        {"put_Waveform", waveform(fm), shapes("FWV"), nullptr},
        {"put_Waveform", waveform(pm), shapes("PHV"), nullptr},
    };
  }
};

struct ConfigurationRow {
  LONG value;
  const char* command;
  // after is the whole Tracked triple the shadow must hold once this row's command has been sent.
  Tracked after;
};

// In table order, so "off" follows an "on" whose source (and scaling or lock mode) it keeps.
const std::vector<ConfigurationRow> kAMRows = {
    {1, "AM1", {-1, 1, 0}}, {2, "AM2", {-1, 1, 1}}, {3, "AM7", {-1, 0, 0}},
    {4, "AM8", {-1, 0, 1}}, {5, "AM0", {0, 0, 1}},
};
// Values 1 to 4 enable FM with source 1 and lock modes 2, 1, 0, 3, and values 5 to 8 repeat those
// modes with source 0. Row 9 sends FM0. It sets enabled to 0 and keeps source 0 and mode 3 from
// row 8, which comes just before it.
const std::vector<ConfigurationRow> kFMRows = {
    {1, "FM1", {-1, 1, 2}}, {2, "FM2", {-1, 1, 1}}, {3, "FML", {-1, 1, 0}}, {4, "FMW", {-1, 1, 3}},
    {5, "FM7", {-1, 0, 2}}, {6, "FMN", {-1, 0, 1}}, {7, "FM9", {-1, 0, 0}}, {8, "FM8", {-1, 0, 3}},
    {9, "FM0", {0, 0, 3}},
};
// PM has no third field, so every row expects -100, which tracked() returns as a constant for PM.
const std::vector<ConfigurationRow> kPMRows = {
    {1, "PH1", {-1, 1, -100}}, {2, "PH2", {-1, 1, -100}}, {3, "PH7", {-1, 0, -100}},
    {4, "PH8", {-1, 0, -100}}, {5, "PH0", {0, 0, -100}},
};

// Each setter walks its own table in order. The shadow is checked after every row, so each row's
// expectation depends on the row before it.
TEST_F(ModulationTest, ConfigurationSendsItsCommandAndRecordsTheModulation) {
  InitLive();
  // The array's order must match the order ConfigurationSetters returns (AM, FM, PM), since both
  // are indexed by i.
  const std::vector<ConfigurationRow>* tables[] = {&kAMRows, &kFMRows, &kPMRows};
  const std::vector<ConfigurationSetter> setters = ConfigurationSetters();
  for (size_t i = 0; i < setters.size(); ++i) {
    const ConfigurationSetter& c = setters[i];
    for (const ConfigurationRow& row : *tables[i]) {
      EXPECT_EQ(c.put(row.value), S_OK) << c.name << " " << row.value;
      EXPECT_EQ(Received(), Lines(std::string(row.command) + "\n")) << c.name << " " << row.value;
      EXPECT_EQ(c.tracked(), row.after) << c.name << " " << row.value;
    }
  }
  // Each table ends with its off row, so the emulator's last configurations are AM0, FM0 and PH0.
  const tq482x::InstrumentState s = emu_.State();
  EXPECT_EQ(s.settings.am.configuration, "AM0");
  EXPECT_EQ(s.settings.fm.configuration, "FM0");
  EXPECT_EQ(s.settings.pm.configuration, "PH0");
}

TEST_F(ModulationTest, ConfigurationOffFirstLeavesTheSourceUnknown) {
  InitLive();
  for (const ConfigurationSetter& c : ConfigurationSetters()) {
    // FM's off value is 9, the last of its nine rows. AM and PM switch off with 5.
    const LONG off = std::string(c.name) == "FM" ? 9 : 5;
    ASSERT_EQ(c.put(off), S_OK) << c.name;
    const Tracked t = c.tracked();
    EXPECT_EQ(t.enabled, 0) << c.name;
    EXPECT_EQ(t.source, -2) << c.name;
  }
  // No "on" value was sent before, so the off commands leave FM's mode at 0 and AM's scaling at
  // -2.
  EXPECT_EQ(driver_->ShadowState().FMMode, 0);
  EXPECT_EQ(driver_->ShadowState().AMScaling, -2);
}

TEST_F(ModulationTest, ConfigurationFailuresAndRefusalsKeepEveryField) {
  InitLive();
  for (const ConfigurationSetter& c : ConfigurationSetters()) {
    // Value 2 first puts known values in every tracked field, such as {-1, 1, 1} for AM. The later
    // checks compare against that.
    ASSERT_EQ(c.put(2), S_OK) << c.name;
    // This drains the "on" line, so the checks that follow see only what the failing calls send.
    Received();
    const Tracked before = c.tracked();
    const LONG none = std::string(c.name) == "FM" ? 9 : 5;
    // A send that fails on the link.
    const std::string offCommand = std::string(c.name) == "AM" ? "AM0\n" : std::string(c.name) == "FM" ? "FM0\n" : "PH0\n";
    // The line must match exactly, terminator included, so each interface's own off command is
    // named.
    driver_->failWriteOf = offCommand;
    EXPECT_EQ(c.put(none), kIOError) << c.name;
    // Clearing it lets the next attempt reach the instrument, so that the status path can be
    // tested.
    driver_->failWriteOf.clear();
    EXPECT_EQ(c.tracked(), before) << c.name;
    // The instrument's own error, found by the status check after the send.
    driver_->SetQueryInstrumentStatus(true);
    SetStatus(0x10);
    EXPECT_EQ(c.put(none), kInstrumentError) << c.name;
    driver_->SetQueryInstrumentStatus(false);
    // Both the query switch and the forced status are undone, so the next setter starts from a
    // plain link.
    emu_.With([](tq482x::InstrumentState& s) { s.faults.forced_status.reset(); });
    EXPECT_EQ(c.tracked(), before) << c.name;
    // This drains whatever the two failing attempts left, so the refusal loop sees only its own
    // output.
    Received();
    // Values outside the table: refused before anything goes out.
    for (LONG v : {0, none + 1, -1}) {
      EXPECT_EQ(c.put(v), kInvalidValue) << c.name << " " << v;
      EXPECT_NE(com::TakeThreadErrorDescription().find("Invalid value (" + std::to_string(v) +
                                                       ") for method put_Configuration, parameter val."),
                std::string::npos)
          << c.name << " " << v;
      EXPECT_TRUE(Received().empty()) << c.name << " " << v;
      EXPECT_EQ(c.tracked(), before) << c.name << " " << v;
    }
  }
}

TEST_F(ModulationTest, MappedSettersSendTheirCommandsAndRefuseOtherValues) {
  InitLive();
  // For each setter, values 1 to n must send their commands. Then 0, 3 and 8 must be refused with
  // nothing sent, and any tracked port must keep its value.
  for (const MappedSetter& m : MappedSetters()) {
    for (size_t i = 0; i < m.commands.size(); ++i) {
      const LONG v = static_cast<LONG>(i + 1);
      EXPECT_EQ(m.put(v), S_OK) << m.commands[i];
      EXPECT_EQ(Received(), Lines(m.commands[i] + "\n"));
      if (m.port) {
        EXPECT_EQ(driver_->ShadowState().*m.port, v) << m.commands[i];
      }
    }
    // After the accepting loop, the port holds 2, the last value accepted. Setters without a port
    // use 0 only as a placeholder.
    const LONG kept = m.port ? driver_->ShadowState().*m.port : 0;
    for (LONG v : {0, 3, 8}) {
      // The test identifies a waveform setter by its seven commands, and 3 lies inside a
      // waveform's accepted range 1 to 7.
      if (v == 3 && m.commands.size() == 7) continue;  // a waveform
      EXPECT_EQ(m.put(v), kInvalidValue) << m.member << " " << v;
      EXPECT_NE(com::TakeThreadErrorDescription().find("Invalid value (" + std::to_string(v) + ") for method " +
                                                       m.member + ", parameter val."),
                std::string::npos)
          << m.member << " " << v;
      EXPECT_TRUE(Received().empty()) << m.member << " " << v;
      if (m.port) {
        EXPECT_EQ(driver_->ShadowState().*m.port, kept);
      }
    }
  }
  // Each emulator field shows the last accepted command of its member. FM's port is 2 from FM4,
  // PM's impedance is 600 from PH6, and AM's waveform is "TRIANGLE" from AMW7.
  const tq482x::InstrumentState s = emu_.State();
  EXPECT_EQ(s.settings.fm.port, 2);
  EXPECT_EQ(s.settings.pm.impedance_ohms, 600);
  EXPECT_EQ(s.settings.am.waveform, "TRIANGLE");
}

// The port is first set to 2. Then the write for value 1 (FM3) fails, and the recorded port must
// still read 2, which shows that a failed send leaves the shadow alone.
TEST_F(ModulationTest, AFailedPortWriteKeepsTheTrackedPort) {
  InitLive();
  auto fm = Get<IVelmoraTQ482XModulateFM>();
  ASSERT_EQ(fm->put_ExternalSource(VelmoraTQ482XExternalSourceEnum(2)), S_OK);
  driver_->failWriteOf = "FM3\n";
  EXPECT_EQ(fm->put_ExternalSource(VelmoraTQ482XExternalSourceEnum(1)), kIOError);
  EXPECT_EQ(driver_->ShadowState().FMExternalPort, 2);
}

// A getter of an enumeration, whatever its interface.
using EnumGetter = std::function<HRESULT(LONG*)>;

TEST_F(ModulationTest, WordAndNumberReplies) {
  InitLive();
  auto am = Get<IVelmoraTQ482XModulateAM>();
  auto fm = Get<IVelmoraTQ482XModulateFM>();
  auto pm = Get<IVelmoraTQ482XModulatePM>();
  // The cast lets every getter share the EnumGetter type, writing its result through the LONG the
  // test passes in.
  const EnumGetter amWaveform = [am](LONG* v) { return am->get_Waveform(reinterpret_cast<VelmoraTQ482XFunctionShapeEnum*>(v)); };
  const EnumGetter fmWaveform = [fm](LONG* v) { return fm->get_Waveform(reinterpret_cast<VelmoraTQ482XFunctionShapeEnum*>(v)); };
  const EnumGetter pmWaveform = [pm](LONG* v) { return pm->get_Waveform(reinterpret_cast<VelmoraTQ482XFunctionShapeEnum*>(v)); };
  const EnumGetter amImpedance = [am](LONG* v) { return am->get_InputImpedance(reinterpret_cast<VelmoraTQ482XInputImpedanceEnum*>(v)); };
  const EnumGetter fmImpedance = [fm](LONG* v) { return fm->get_InputImpedance(reinterpret_cast<VelmoraTQ482XInputImpedanceEnum*>(v)); };
  const EnumGetter pmImpedance = [pm](LONG* v) { return pm->get_InputImpedance(reinterpret_cast<VelmoraTQ482XInputImpedanceEnum*>(v)); };
  const EnumGetter lock = [fm](LONG* v) { return fm->get_LockStatus(reinterpret_cast<VelmoraTQ482XFMLockStatusEnum*>(v)); };
  const EnumGetter mode = [pm](LONG* v) { return pm->get_Mode(reinterpret_cast<VelmoraTQ482XPMModeEnum*>(v)); };
  struct Case {
    const char* query;
    std::string reply;
    EnumGetter get;
    HRESULT hr;
    LONG value;             // the output afterwards (1, the wrapper's preset, on a refusal)
    // A sentence of "." means the description must end with the generic message itself, with
    // nothing appended.
    std::string sentence;   // the error text's end; empty: no text after the message
  };
  // Waveform words match regardless of ASCII case, and surrounding ASCII blanks, tabs, vertical
  // tabs and form feeds are trimmed. Lock status and PM mode need the exact word, so "locked" and
  // " LOCKED" are refused. A refused reply is quoted literally in the text, as "100%s%1" shows.
  // For impedance, 600 gives 2 and 50.9 gives 1, while 75 and -50 are refused.
  const Case cases[] = {
      {"OAW", " \tramp down \t", amWaveform, S_OK, 4, ""},
      {"OFW", "Sine", fmWaveform, S_OK, 1, ""},
      {"OPHW", "GAUSSIAN NOISE", pmWaveform, S_OK, 5, ""},
      {"OAW", "\x0bSquare\x0c", amWaveform, S_OK, 2, ""},
      {"OAW", "uniform NOISE", amWaveform, S_OK, 6, ""},
      {"OFW", "SAWTOOTH", fmWaveform, kUnexpectedResponse, 1, "Waveform shape of SAWTOOTH is not expected."},
      {"OPHW", "100%s%1", pmWaveform, kUnexpectedResponse, 1, "Waveform shape of 100%s%1 is not expected."},
      // Only ASCII folds and only ASCII blanks are trimmed: a Latin-1 no-break space or
      // accented letter is a different word.
      {"OAW", "\xa0SINE", amWaveform, kUnexpectedResponse, 1, ""},
      {"OFW", "SIN\xc9", fmWaveform, kUnexpectedResponse, 1, ""},
      {"OPHW", "\xe9", pmWaveform, kUnexpectedResponse, 1, ""},
      {"OAI", "600", amImpedance, S_OK, 2, ""},
      {"OFI", "50.9", fmImpedance, S_OK, 1, ""},
      {"OPHI", "600", pmImpedance, S_OK, 2, ""},
      {"OAI", "75", amImpedance, kUnexpectedResponse, 1, "Input impedance value of 75 is not expected."},
      {"OPHI", "-50", pmImpedance, kUnexpectedResponse, 1, "Input impedance value of -50 is not expected."},
      {"OFK", "LOCKED LOW NOISE", lock, S_OK, 4, ""},
      {"OFK", "LOCKED", lock, S_OK, 2, ""},
      {"OFK", "UNLOCKED WIDE", lock, S_OK, 3, ""},
      {"OFK", "locked", lock, kUnexpectedResponse, 1, "."},
      {"OFK", " LOCKED", lock, kUnexpectedResponse, 1, "."},
      {"OPHM", "WIDE", mode, S_OK, 2, ""},
      {"OPHM", "", mode, kUnexpectedResponse, 1, "."},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.query) + " '" + c.reply + "'";
    // Override makes the emulator answer this query with the given reply instead of its own model.
    Override(c.query, c.reply);
    // Starting from -7 shows that the getter always writes its output. A refusal leaves 1, not the
    // caller's value.
    LONG value = -7;
    EXPECT_EQ(c.get(&value), c.hr) << what;
    EXPECT_EQ(value, c.value) << what;
    const std::string description = com::TakeThreadErrorDescription();
    if (c.hr == kUnexpectedResponse) {
      EXPECT_NE(description.find("Unexpected response from instrument."), std::string::npos) << what;
      if (c.sentence == ".") {
        EXPECT_TRUE(description.ends_with("Unexpected response from instrument.")) << what << ": " << description;
      } else if (!c.sentence.empty()) {
        // Any extra sentence follows the generic message after a "\r\n", which this check
        // requires.
        EXPECT_TRUE(description.ends_with("\r\n" + c.sentence)) << what << ": " << description;
      }
    }
    // Every case, refused or not, sends its query exactly once.
    EXPECT_EQ(Received(), Lines(std::string(c.query) + "\n")) << what;
  }
}

// No Override is set here, so the replies come from the emulator's own model of the state these
// setters leave. FM configuration 6 (FMN) reads back as lock status 4, and PM configuration 4
// (PH8) as mode 2.
TEST_F(ModulationTest, RepliesOfTheEmulatorsModel) {
  InitLive();
  auto fm = Get<IVelmoraTQ482XModulateFM>();
  auto pm = Get<IVelmoraTQ482XModulatePM>();
  ASSERT_EQ(fm->put_Configuration(VelmoraTQ482XFMConfigurationEnum(6)), S_OK);
  ASSERT_EQ(pm->put_Configuration(VelmoraTQ482XPMConfigurationEnum(4)), S_OK);
  ASSERT_EQ(pm->put_Waveform(VelmoraTQ482XFunctionShapeEnum(3)), S_OK);
  ASSERT_EQ(fm->put_InputImpedance(VelmoraTQ482XInputImpedanceEnum(2)), S_OK);
  VelmoraTQ482XFMLockStatusEnum lock{};
  EXPECT_EQ(fm->get_LockStatus(&lock), S_OK);
  EXPECT_EQ(lock, 4);
  VelmoraTQ482XPMModeEnum mode{};
  EXPECT_EQ(pm->get_Mode(&mode), S_OK);
  EXPECT_EQ(mode, 2);
  VelmoraTQ482XFunctionShapeEnum shape{};
  EXPECT_EQ(pm->get_Waveform(&shape), S_OK);
  EXPECT_EQ(shape, 3);
  VelmoraTQ482XInputImpedanceEnum impedance{};
  EXPECT_EQ(fm->get_InputImpedance(&impedance), S_OK);
  EXPECT_EQ(impedance, 2);
}

// AM and PM send numbers in their shortest form, up to 15 significant digits: 0.1, -2.5,
// 12345.6789012346 and 0.333333333333333. FM instead divides by 1000 and prints six decimals with
// kilo units. Sensitivity 1 sends "0.001000 KV", 12345 sends "12.345000 KV" and deviation 100000
// sends "100.000000 KH".
TEST_F(ModulationTest, NumberForms) {
  InitLive();
  auto am = Get<IVelmoraTQ482XModulateAM>();
  auto fm = Get<IVelmoraTQ482XModulateFM>();
  auto pm = Get<IVelmoraTQ482XModulatePM>();
  struct Case {
    std::function<HRESULT()> put;
    const char* sent;
  };
  const Case cases[] = {
      {[=] { return am->put_ExternalSensitivitydB(-3); }, "ASD -3 DV\n"},
      {[=] { return am->put_ExternalSensitivityPercent(40); }, "AMS 40 PCV\n"},
      {[=] { return am->put_InternalDepthdB(-20); }, "ADP2 -20 DB\n"},
      {[=] { return am->put_InternalDepthPercent(30); }, "ADP1 30 PCT\n"},
      {[=] { return am->put_InternalRate(1000); }, "AMR 1000 HZ\n"},
      {[=] { return am->put_InternalRate(12345.6789012346); }, "AMR 12345.6789012346 HZ\n"},
      {[=] { return am->put_InternalRate(0.1); }, "AMR 0.1 HZ\n"},
      {[=] { return fm->put_ExternalSensitivity(1); }, "FMS 0.001000 KV\n"},
      {[=] { return fm->put_ExternalSensitivity(-5); }, "FMS -0.005000 KV\n"},
      {[=] { return fm->put_ExternalSensitivity(12345); }, "FMS 12.345000 KV\n"},
      {[=] { return fm->put_InternalDeviation(100000); }, "FDV 100.000000 KH\n"},
      {[=] { return fm->put_InternalRate(1000.5); }, "FMR 1000.500000 HZ\n"},
      {[=] { return pm->put_ExternalSensitivity(-2.5); }, "PHS -2.5 RV\n"},
      {[=] { return pm->put_InternalDeviation(1.0 / 3.0); }, "PHD 0.333333333333333 RD\n"},
      {[=] { return pm->put_InternalRate(1000); }, "PHR 1000 HZ\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.put(), S_OK) << c.sent;
    EXPECT_EQ(Received(), Lines(c.sent));
  }
  // FM's deviation is stored in kilohertz, so the 100000 sent as 100.000000 KH reads 100.0.
  const tq482x::InstrumentState s = emu_.State();
  EXPECT_EQ(s.settings.am_sensitivity_db, -3);
  EXPECT_DOUBLE_EQ(s.settings.fm_deviation_khz, 100.0);
  EXPECT_DOUBLE_EQ(s.settings.pm_rate_hz, 1000.0);

  // Every number getter reads back what went out, as the instrument answers it.
  struct ReadBack {
    const char* query;
    std::function<HRESULT(double*)> get;
    double value;
  };
  // asLong adapts a LONG getter to the double-based ReadBack table. It copies the LONG into the
  // double output even when the call fails.
  auto asLong = [](auto get) {
    return [get](double* out) {
      LONG v = 0;
      HRESULT hr = get(&v);
      *out = v;
      return hr;
    };
  };
  // AM's rate reads back 0.1 because that was the last of its three AMR writes. FM's deviation
  // went out as 100 KH and comes back as the emulator's reply of 100000.
  const ReadBack readBacks[] = {
      {"OAB", asLong([=](LONG* v) { return am->get_ExternalSensitivitydB(v); }), -3},
      {"OAS", asLong([=](LONG* v) { return am->get_ExternalSensitivityPercent(v); }), 40},
      {"OAD2", asLong([=](LONG* v) { return am->get_InternalDepthdB(v); }), -20},
      {"OAD1", asLong([=](LONG* v) { return am->get_InternalDepthPercent(v); }), 30},
      {"OAR", [=](double* v) { return am->get_InternalRate(v); }, 0.1},
      {"OFD", asLong([=](LONG* v) { return fm->get_InternalDeviation(v); }), 100000},
      {"OFR", [=](double* v) { return fm->get_InternalRate(v); }, 1000.5},
      {"OPHS", [=](double* v) { return pm->get_ExternalSensitivity(v); }, -2.5},
      {"OPHD", [=](double* v) { return pm->get_InternalDeviation(v); }, 0.333333333333333},
      {"OPHR", [=](double* v) { return pm->get_InternalRate(v); }, 1000},
  };
  for (const ReadBack& r : readBacks) {
    double value = -1;
    EXPECT_EQ(r.get(&value), S_OK) << r.query;
    EXPECT_DOUBLE_EQ(value, r.value) << r.query;
    EXPECT_EQ(Received(), Lines(std::string(r.query) + "\n"));
  }

  // Getters return the reply as it stands, but the FM sensitivity, which is scaled.
  Override("OAB", "-7");
  LONG db = 0;
  EXPECT_EQ(am->get_ExternalSensitivitydB(&db), S_OK);
  EXPECT_EQ(db, -7);
  Override("OFD", "25000");
  LONG deviation = 0;
  EXPECT_EQ(fm->get_InternalDeviation(&deviation), S_OK);
  EXPECT_EQ(deviation, 25000);
  Override("OPHR", "1234.5");
  double rate = 0;
  EXPECT_EQ(pm->get_InternalRate(&rate), S_OK);
  EXPECT_DOUBLE_EQ(rate, 1234.5);
  EXPECT_EQ(Received(), Lines("OAB\n", "OFD\n", "OPHR\n"));

  struct Sensitivity {
    const char* reply;
    LONG value;
  };
  // An FM sensitivity reply is multiplied up and then truncated toward zero. "0.01" gives 10000,
  // "0.000249" gives 248 rather than 249, and "-0.0000015" gives -1. Replies beyond LONG's range
  // clamp to its minimum or maximum, as ±1e300 show.
  for (const Sensitivity& c : {Sensitivity{"0.01", 10000}, Sensitivity{"0.000249", 248},
                               Sensitivity{"1e300", std::numeric_limits<LONG>::max()},
                               Sensitivity{"-1e300", std::numeric_limits<LONG>::min()},
                               Sensitivity{"-0.0000015", -1}}) {
    Override("OFS", c.reply);
    // Starting from 7 proves that the getter overwrites the output on success.
    LONG value = 7;
    EXPECT_EQ(fm->get_ExternalSensitivity(&value), S_OK) << c.reply;
    EXPECT_EQ(value, c.value) << c.reply;
    EXPECT_EQ(Received(), Lines("OFS\n")) << c.reply;
  }
}

// The getters write a preset before the query goes out. After a failed write the caller sees 0 for
// the sensitivity and 1 for the waveform, not the 7 it passed in.
TEST_F(ModulationTest, AFailedQueryLeavesThePreset) {
  InitLive();
  auto fm = Get<IVelmoraTQ482XModulateFM>();
  driver_->failWriteOf = "OFS\n";
  LONG value = 7;
  EXPECT_EQ(fm->get_ExternalSensitivity(&value), kIOError);
  EXPECT_EQ(value, 0);
  driver_->failWriteOf = "OFW\n";
  VelmoraTQ482XFunctionShapeEnum shape{};
  EXPECT_EQ(fm->get_Waveform(&shape), kIOError);
  EXPECT_EQ(shape, 1);
}

TEST_F(ModulationTest, InSimulationTheCacheAnswersAndNothingIsTracked) {
  InitSimulated();
  // This copy of the whole shadow is compared with the live shadow twice later, to show that
  // simulation records nothing.
  const InstrumentShadowState reset = driver_->ShadowState();
  auto am = Get<IVelmoraTQ482XModulateAM>();
  auto fm = Get<IVelmoraTQ482XModulateFM>();
  auto pm = Get<IVelmoraTQ482XModulatePM>();
  for (const ConfigurationSetter& c : ConfigurationSetters()) EXPECT_EQ(c.put(2), S_OK) << c.name;
  // Only setters that track a port are run, because their effect on the shadow is what the first
  // comparison checks.
  for (const MappedSetter& m : MappedSetters()) {
    if (m.port) {
      EXPECT_EQ(m.put(2), S_OK) << m.member;
    }
  }
  EXPECT_EQ(driver_->ShadowState(), reset);

  // Written by nothing: always the preset 1, whatever the configuration.
  VelmoraTQ482XFMLockStatusEnum lock{};
  EXPECT_EQ(fm->get_LockStatus(&lock), S_OK);
  EXPECT_EQ(lock, 1);
  VelmoraTQ482XPMModeEnum mode{};
  EXPECT_EQ(pm->get_Mode(&mode), S_OK);
  EXPECT_EQ(mode, 1);

  VelmoraTQ482XFunctionShapeEnum shape{};
  VelmoraTQ482XInputImpedanceEnum impedance{};
  EXPECT_EQ(am->get_Waveform(&shape), S_OK);
  EXPECT_EQ(shape, 1);
  EXPECT_EQ(pm->get_InputImpedance(&impedance), S_OK);
  EXPECT_EQ(impedance, 1);
  EXPECT_EQ(am->put_Waveform(VelmoraTQ482XFunctionShapeEnum(6)), S_OK);
  EXPECT_EQ(pm->put_InputImpedance(VelmoraTQ482XInputImpedanceEnum(2)), S_OK);
  EXPECT_EQ(am->get_Waveform(&shape), S_OK);
  EXPECT_EQ(shape, 6);
  EXPECT_EQ(pm->get_InputImpedance(&impedance), S_OK);
  EXPECT_EQ(impedance, 2);
  EXPECT_EQ(fm->get_Waveform(&shape), S_OK);  // another interface's key
  EXPECT_EQ(shape, 1);

  double rate = -1;
  EXPECT_EQ(am->get_InternalRate(&rate), S_OK);
  EXPECT_EQ(rate, 0.0);
  EXPECT_EQ(pm->get_InternalRate(&rate), S_OK);
  EXPECT_EQ(rate, 0.0);
  LONG sensitivity = -1;
  EXPECT_EQ(fm->get_ExternalSensitivity(&sensitivity), S_OK);
  EXPECT_EQ(sensitivity, 0);
  // The simulated cache stores the FM sensitivity as given, so 123 reads back as 123 with none of
  // the live scaling.
  EXPECT_EQ(fm->put_ExternalSensitivity(123), S_OK);
  EXPECT_EQ(fm->get_ExternalSensitivity(&sensitivity), S_OK);
  EXPECT_EQ(sensitivity, 123);
  double pmSensitivity = -1;
  EXPECT_EQ(pm->get_ExternalSensitivity(&pmSensitivity), S_OK);
  EXPECT_EQ(pmSensitivity, 0.0);

  EXPECT_EQ(driver_->ShadowState(), reset);
  EXPECT_TRUE(emu_.Transcript().empty());
}

}  // namespace
}  // namespace vltq::testing
