// The emulated instrument's AM, FM and PM commands: configurations, external inputs,
// internal generators and the queries that read them back, each overridable by a test.
#include <cmath>
#include <string>
#include <type_traits>

#include "emulator/commands.h"
#include "emulator/query_replies.h"

namespace tq482x {

namespace {

// The waveform words in the order of the digit of "AMW1".."AMW7" (and "FWV", "PHV").
constexpr const char* kWaveformWords[] = {"SINE",           "SQUARE",        "RAMP UP", "RAMP DOWN",
                                          "GAUSSIAN NOISE", "UNIFORM NOISE", "TRIANGLE"};

using Channel = ModulationSettings Settings::*;

// The commands every channel has: front/rear input, 50/600 ohm, the seven waveforms and
// the queries of the last two.
void AddChannel(CommandTable& t, Channel channel, const std::string& front, const std::string& rear,
                const std::string& ohms50, const std::string& ohms600, const std::string& waveform,
                const std::string& impedanceQuery, const std::string& waveformQuery) {
  t.Add(front, [channel](InstrumentState& s, const Captures&) {
    (s.settings.*channel).port = 1;
    return Reply::Nothing();
  });
  t.Add(rear, [channel](InstrumentState& s, const Captures&) {
    (s.settings.*channel).port = 2;
    return Reply::Nothing();
  });
  t.Add(ohms50, [channel](InstrumentState& s, const Captures&) {
    (s.settings.*channel).impedance_ohms = 50;
    return Reply::Nothing();
  });
  t.Add(ohms600, [channel](InstrumentState& s, const Captures&) {
    (s.settings.*channel).impedance_ohms = 600;
    return Reply::Nothing();
  });
  for (int i = 0; i < 7; ++i) {
    const char* word = kWaveformWords[i];
    t.Add(waveform + std::to_string(i + 1), [channel, word](InstrumentState& s, const Captures&) {
      (s.settings.*channel).waveform = word;
      return Reply::Nothing();
    });
  }
  t.Add(impedanceQuery, [channel, impedanceQuery](InstrumentState& s, const Captures&) {
    return Answer(s, impedanceQuery, std::to_string((s.settings.*channel).impedance_ohms));
  });
  t.Add(waveformQuery, [channel, waveformQuery](InstrumentState& s, const Captures&) {
    return Answer(s, waveformQuery, (s.settings.*channel).waveform);
  });
}

// A configuration command; `effect` updates what the configuration decides besides.
template <class Effect>
void AddConfiguration(CommandTable& t, Channel channel, const std::string& command, Effect effect) {
  t.Add(command, [channel, command, effect](InstrumentState& s, const Captures&) {
    (s.settings.*channel).configuration = command;
    effect(s.settings);
    return Reply::Nothing();
  });
}

template <class T>
void AddNumber(CommandTable& t, const std::string& pattern, T Settings::*field) {
  t.Add(pattern, [field](InstrumentState& s, const Captures& a) {
    if constexpr (std::is_same_v<T, double>) s.settings.*field = a.Real(0);
    else s.settings.*field = a.Int(0);
    return Reply::Nothing();
  });
}

// A number query; the reply is the setting times `scale` (the query's unit).
template <class T>
void AddNumberQuery(CommandTable& t, const std::string& query, T Settings::*field, double scale = 1.0) {
  if constexpr (std::is_same_v<T, double>) {
    t.Add(query, [query, field, scale](InstrumentState& s, const Captures&) {
      return Answer(s, query, Number(s.settings.*field * scale));
    });
  } else {
    (void)scale;  // integer settings are answered in their own unit
    t.Add(query, [query, field](InstrumentState& s, const Captures&) {
      return Answer(s, query, Number(s.settings.*field));
    });
  }
}

void NoEffect(Settings&) {}

}  // namespace

void AddModulationCommands(CommandTable& t) {
  // AM.
  for (const char* c : {"AM1", "AM2", "AM7", "AM8", "AM0"}) AddConfiguration(t, &Settings::am, c, NoEffect);
  AddChannel(t, &Settings::am, "AM3", "AM4", "AM5", "AM6", "AMW", "OAI", "OAW");
  AddNumber(t, "ASD %d DV", &Settings::am_sensitivity_db);
  AddNumber(t, "AMS %d PCV", &Settings::am_sensitivity_percent);
  AddNumber(t, "ADP2 %d DB", &Settings::am_depth_db);
  AddNumber(t, "ADP1 %d PCT", &Settings::am_depth_percent);
  AddNumber(t, "AMR %f HZ", &Settings::am_rate_hz);
  AddNumberQuery(t, "OAB", &Settings::am_sensitivity_db);
  AddNumberQuery(t, "OAS", &Settings::am_sensitivity_percent);
  AddNumberQuery(t, "OAD2", &Settings::am_depth_db);
  AddNumberQuery(t, "OAD1", &Settings::am_depth_percent);
  AddNumberQuery(t, "OAR", &Settings::am_rate_hz);

  // FM: each configuration but "off" also sets the lock mode "OFK" reports.
  struct FMRow {
    const char* command;
    const char* lock;
  };
  for (FMRow row : {FMRow{"FM1", "UNLOCKED NARROW"}, FMRow{"FM2", "LOCKED LOW NOISE"}, FMRow{"FML", "LOCKED"},
                    FMRow{"FMW", "UNLOCKED WIDE"}, FMRow{"FM7", "UNLOCKED NARROW"}, FMRow{"FMN", "LOCKED LOW NOISE"},
                    FMRow{"FM9", "LOCKED"}, FMRow{"FM8", "UNLOCKED WIDE"}}) {
    const std::string lock = row.lock;
    AddConfiguration(t, &Settings::fm, row.command, [lock](Settings& s) { s.fm_lock = lock; });
  }
  AddConfiguration(t, &Settings::fm, "FM0", NoEffect);
  AddChannel(t, &Settings::fm, "FM3", "FM4", "FM5", "FM6", "FWV", "OFI", "OFW");
  AddNumber(t, "FMS %f KV", &Settings::fm_sensitivity_kv);
  AddNumber(t, "FDV %f KH", &Settings::fm_deviation_khz);
  AddNumber(t, "FMR %f HZ", &Settings::fm_rate_hz);
  // The sensitivity is answered a thousand times smaller than "FMS" takes it, the
  // deviation in hertz.
  AddNumberQuery(t, "OFS", &Settings::fm_sensitivity_kv, 0.001);
  t.Add("OFD", [](InstrumentState& s, const Captures&) {
    return Answer(s, "OFD", Number(static_cast<int64_t>(std::llround(s.settings.fm_deviation_khz * 1000.0))));
  });
  AddNumberQuery(t, "OFR", &Settings::fm_rate_hz);
  t.Add("OFK", [](InstrumentState& s, const Captures&) { return Answer(s, "OFK", s.settings.fm_lock); });

  // PM: the narrow or wide mode follows the configuration; "off" keeps it.
  for (const char* c : {"PH1", "PH7"}) {
    AddConfiguration(t, &Settings::pm, c, [](Settings& s) { s.pm_mode = "NARROW"; });
  }
  for (const char* c : {"PH2", "PH8"}) {
    AddConfiguration(t, &Settings::pm, c, [](Settings& s) { s.pm_mode = "WIDE"; });
  }
  AddConfiguration(t, &Settings::pm, "PH0", NoEffect);
  AddChannel(t, &Settings::pm, "PH3", "PH4", "PH5", "PH6", "PHV", "OPHI", "OPHW");
  AddNumber(t, "PHS %f RV", &Settings::pm_sensitivity_rv);
  AddNumber(t, "PHD %f RD", &Settings::pm_deviation_rd);
  AddNumber(t, "PHR %f HZ", &Settings::pm_rate_hz);
  AddNumberQuery(t, "OPHS", &Settings::pm_sensitivity_rv);
  AddNumberQuery(t, "OPHD", &Settings::pm_deviation_rd);
  AddNumberQuery(t, "OPHR", &Settings::pm_rate_hz);
  t.Add("OPHM", [](InstrumentState& s, const Captures&) { return Answer(s, "OPHM", s.settings.pm_mode); });
}

}  // namespace tq482x
