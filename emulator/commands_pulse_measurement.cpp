// The emulated instrument's pulse modulation and internal pulse generator, its built-in
// measurements and scan modulation, with the queries that read them back.
#include <array>
#include <functional>
#include <string>

#include "emulator/commands.h"
#include "emulator/query_replies.h"

namespace tq482x {

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kMegahertzPerHertz = 1e-6;

// "OMD" names the modes of "PMD1".."PMD4"; the instrument has no word of its own for the
// quadruple mode.
constexpr std::array<const char*, 4> kModeWords = {"SINGLE", "DOUBLET", "TRIPLET", "UNDEFINED"};
// "OPT" names the triggers of "PTG1".."PTG5".
constexpr std::array<const char*, 5> kTriggerWords = {"FREE RUN", "GATED", "DELAYED", "TRIGGERED",
                                                      "TRIG WITH DELAY"};

using Field = std::function<double&(Settings&)>;

// A command that sets one field to a fixed value.
template <class T, class S>
void AddSwitch(CommandTable& t, const std::string& command, T S::*field, S Settings::*group, T value) {
  t.Add(command, [field, group, value](InstrumentState& s, const Captures&) {
    (s.settings.*group).*field = value;
    return Reply::Nothing();
  });
}

// A time or frequency: `set` takes the value in its command's unit, `query` answers it
// times `scale` (the query's unit).
void AddValue(CommandTable& t, const std::string& set, const std::string& query, Field field, double scale) {
  t.Add(set, [field](InstrumentState& s, const Captures& a) {
    field(s.settings) = a.Real(0);
    return Reply::Nothing();
  });
  t.Add(query, [query, field, scale](InstrumentState& s, const Captures&) {
    return Answer(s, query, Number(field(s.settings) * scale));
  });
}

Field PulseValue(double PulseSettings::*field) {
  return [field](Settings& s) -> double& { return s.pulse.*field; };
}

void AddPulseCommands(CommandTable& t) {
  for (const char* c : {"IP", "XP", "P0"}) AddSwitch(t, c, &PulseSettings::configuration, &Settings::pulse, std::string(c));
  AddSwitch(t, "P3", &PulseSettings::port, &Settings::pulse, 1);
  AddSwitch(t, "P4", &PulseSettings::port, &Settings::pulse, 2);
  AddSwitch(t, "PTR", &PulseSettings::edge, &Settings::pulse, 1);
  AddSwitch(t, "PTF", &PulseSettings::edge, &Settings::pulse, 2);
  AddSwitch(t, "PC1", &PulseSettings::clock_mhz, &Settings::pulse, 10);
  AddSwitch(t, "PC4", &PulseSettings::clock_mhz, &Settings::pulse, 40);
  AddSwitch(t, "EP1", &PulseSettings::polarity_high, &Settings::pulse, true);
  AddSwitch(t, "EP0", &PulseSettings::polarity_high, &Settings::pulse, false);
  AddSwitch(t, "SD1", &PulseSettings::stepped_delay, &Settings::pulse, true);
  AddSwitch(t, "SD0", &PulseSettings::stepped_delay, &Settings::pulse, false);
  // One row per digit, so a digit out of range is an unknown command.
  for (int n = 1; n <= 4; ++n) {
    AddSwitch(t, "PMD" + std::to_string(n), &PulseSettings::mode, &Settings::pulse, n);
    AddSwitch(t, "SW" + std::to_string(n), &PulseSettings::square_wave_preset, &Settings::pulse, n);
  }
  for (int n = 1; n <= 5; ++n) AddSwitch(t, "PTG" + std::to_string(n), &PulseSettings::trigger, &Settings::pulse, n);

  for (size_t i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    AddValue(t, "W" + n + " %f SEC", "OW" + n, [i](Settings& s) -> double& { return s.pulse.widths[i]; },
             kMicrosecondsPerSecond);
    AddValue(t, "D" + n + " %f SEC", "OD" + n, [i](Settings& s) -> double& { return s.pulse.delays[i]; },
             kMicrosecondsPerSecond);
  }
  AddValue(t, "SDS %f SEC", "ODS", PulseValue(&PulseSettings::delay1_start), kMicrosecondsPerSecond);
  AddValue(t, "SDE %f SEC", "ODE", PulseValue(&PulseSettings::delay1_stop), kMicrosecondsPerSecond);
  AddValue(t, "SDL %f SEC", "ODL", PulseValue(&PulseSettings::dwell_per_step), kMicrosecondsPerSecond);
  AddValue(t, "SDD %f SEC", "ODD", PulseValue(&PulseSettings::step_size), kMicrosecondsPerSecond);
  AddValue(t, "PER %f SEC", "OPP", PulseValue(&PulseSettings::period), kMicrosecondsPerSecond);
  AddValue(t, "PR %f HZ", "OPR", PulseValue(&PulseSettings::frequency_hz), kMegahertzPerHertz);

  t.Add("OMD", [](InstrumentState& s, const Captures&) {
    return Answer(s, "OMD", kModeWords.at(static_cast<size_t>(s.settings.pulse.mode - 1)));
  });
  t.Add("OPT", [](InstrumentState& s, const Captures&) {
    return Answer(s, "OPT", kTriggerWords.at(static_cast<size_t>(s.settings.pulse.trigger - 1)));
  });
  t.Add("OP5", [](InstrumentState& s, const Captures&) {
    return Answer(s, "OP5", s.settings.pulse.polarity_high ? "HIGH" : "LOW");
  });
  t.Add("OPC", [](InstrumentState& s, const Captures&) {
    return Answer(s, "OPC", Number(static_cast<int64_t>(s.settings.pulse.clock_mhz)));
  });
}

void AddMeasurementCommands(CommandTable& t) {
  for (const char* c : {"AMI", "FMD", "MOM"}) {
    AddSwitch(t, c, &MeasurementSettings::mode, &Settings::measurement, std::string(c));
  }
  AddSwitch(t, "PM1", &MeasurementSettings::power_meter, &Settings::measurement, true);
  AddSwitch(t, "PM0", &MeasurementSettings::power_meter, &Settings::measurement, false);
  AddSwitch(t, "SC1", &MeasurementSettings::scan, &Settings::measurement, true);
  AddSwitch(t, "SC0", &MeasurementSettings::scan, &Settings::measurement, false);
  // The reading of the selected measurement: AM depth in percent, FM deviation in hertz,
  // nothing while measurement is off.
  t.Add("OMM", [](InstrumentState& s, const Captures&) {
    const MeasurementSettings& m = s.settings.measurement;
    const double reading = m.mode == "AMI" ? m.am_depth_percent : m.mode == "FMD" ? m.fm_deviation_hz : 0.0;
    return Answer(s, "OMM", Number(reading));
  });
  t.Add("OPM", [](InstrumentState& s, const Captures&) {
    return Answer(s, "OPM", Number(s.settings.measurement.power_dbm));
  });
}

}  // namespace

void AddPulseMeasurementCommands(CommandTable& t) {
  AddPulseCommands(t);
  AddMeasurementCommands(t);
}

}  // namespace tq482x
