// The emulated instrument's state: identity, settings, status and mask bytes, and the
// fault switches a test sets. Open structs: each command family adds its own fields.
#pragma once

#include <array>
#include <chrono>
#include <vector>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/program_link.h"

namespace tq482x {

// The twelve models of the series.
inline constexpr std::array<std::string_view, 12> kModels = {
    "TQ4821A", "TQ4822A", "TQ4823A", "TQ4824A", "TQ4825A", "TQ4826A",
    "TQ4821B", "TQ4822B", "TQ4823B", "TQ4824B", "TQ4825B", "TQ4826B",
};
inline bool IsKnownModel(std::string_view model) {
  for (std::string_view m : kModels) {
    if (m == model) return true;
  }
  return false;
}

// The "*IDN?" reply is "maker,model,serial,firmware".
struct Identity {
  std::string maker = "Velmora";
  std::string model = "TQ4821A";
  std::string serial = "4821A00001";
  std::string firmware = "2.1";
  std::string Reply() const { return maker + "," + model + "," + serial + "," + firmware; }
};

// Bits of the primary status byte, as the driver decodes them.
namespace primary {
inline constexpr uint8_t kExtended1Summary = 0x01;  // see extended status byte 1
inline constexpr uint8_t kLockError = 0x08;
inline constexpr uint8_t kRangeError = 0x10;
inline constexpr uint8_t kSyntaxError = 0x20;
inline constexpr uint8_t kRequestService = 0x40;
inline constexpr uint8_t kExtended2Summary = 0x80;  // see extended status byte 2
}  // namespace primary
namespace extended1 {
inline constexpr uint8_t kSelfTestFailed = 0x01;
}  // namespace extended1
namespace extended2 {
inline constexpr uint8_t kCalibrationFailed = 0x04;
inline constexpr uint8_t kOvenFailure = 0x08;
inline constexpr uint8_t kRfUnlocked = 0x10;
inline constexpr uint8_t kParameterChanged = 0x80;
}  // namespace extended2
// Bits of the IEEE 488.2 standard event status register ("*ESR?").
namespace event {
inline constexpr uint8_t kQueryError = 0x04;
inline constexpr uint8_t kDeviceError = 0x08;
inline constexpr uint8_t kExecutionError = 0x10;
inline constexpr uint8_t kCommandError = 0x20;
}  // namespace event

// Status and service-request registers. "*RST" leaves them alone; "CSB" clears the
// status bytes and the event register.
struct Status {
  uint8_t primary = 0;
  uint8_t extended1 = 0;
  uint8_t extended2 = 0;
  uint8_t event = 0;                         // standard event status register
  std::array<uint8_t, 3> srq_masks{};        // "MB0".."MB2"
  bool srq_enabled = false;                  // "SQ1" / "SQ0"
  void Clear() { primary = extended1 = extended2 = event = 0; }
};

// One of the AM, FM and PM channels: the configuration command last received, the
// external input and the internal generator's waveform, as its query answers them.
struct ModulationSettings {
  std::string configuration;     // the command itself: "AM0", "FML", "PH8", ...
  int port = 1;                  // 1 front, 2 rear
  int impedance_ohms = 50;       // 50 or 600
  std::string waveform = "SINE"; // the upper-case word of the waveform query
};
// The internal pulse generator and pulse modulation. Times are held in seconds (the
// commands' unit) and answered in microseconds; the frequency is answered in megahertz.
struct PulseSettings {
  std::string configuration = "P0";      // "IP", "XP" or "P0"
  int port = 1;                          // "P3" front, "P4" rear
  std::array<double, 4> widths{1e-6, 1e-6, 1e-6, 1e-6};  // "W1".."W4 <s> SEC"
  std::array<double, 4> delays{};        // "D1".."D4 <s> SEC"
  double delay1_start = 0;               // "SDS <s> SEC"
  double delay1_stop = 0;                // "SDE <s> SEC"
  double dwell_per_step = 0;             // "SDL <s> SEC"
  double step_size = 0;                  // "SDD <s> SEC"
  double period = 0.001;                 // "PER <s> SEC"
  double frequency_hz = 1000;            // "PR <f> HZ"
  int mode = 1;                          // "PMD1".."PMD4"
  int trigger = 1;                       // "PTG1".."PTG5"
  int edge = 1;                          // "PTR" 1 rising, "PTF" 2 falling
  bool polarity_high = true;             // "EP1" / "EP0"
  int clock_mhz = 10;                    // "PC1" 10, "PC4" 40
  int square_wave_preset = 0;            // "SW1".."SW4"; 0 none chosen
  bool stepped_delay = false;            // "SD1" / "SD0"
};
// The built-in measurements and scan modulation. The readings are what the instrument
// measures, so a test sets them.
struct MeasurementSettings {
  std::string mode = "MOM";              // "AMI" AM depth, "FMD" FM deviation, "MOM" off
  double am_depth_percent = 30;          // "OMM" in AM mode
  double fm_deviation_hz = 25000;        // "OMM" in FM mode
  bool power_meter = false;              // "PM1" / "PM0"
  double power_dbm = -10;                // "OPM"
  bool scan = false;                     // "SC1" / "SC0"
};

// A block of opaque instrument data as the instrument first holds it: a repeating byte
// pattern that includes 0x00, line feed and carriage return, as real tables and setups do.
inline std::string PatternBlob(size_t size, unsigned step) {
  std::string blob(size, '\0');
  for (size_t i = 0; i < size; ++i) blob[i] = static_cast<char>((i * step) % 256);
  return blob;
}

// The sizes of the instrument's stored images, as it hands them out and takes them back.
inline constexpr size_t kCalibrationTablesSize = 2560;  // "LUS" / "LUR"
inline constexpr size_t kCurrentSetupSize = 1200;       // "SAF" / "RCF"
inline constexpr size_t kAllSetupsSize = 4000;          // "SAM" / "RCM"

// The instrument's settings: what "*RST" returns to its defaults. Each command family
// adds its settings here with their power-on values as member initializers.
struct Settings {
  // System and trigger.
  bool secure_mode = false;          // "DS0" on, "DS1" off
  std::string trigger_configuration = "GTO";
  std::string trigger_mode = "AUT";  // "AUT", "HWT", "EXT" or "MNT"
  // AM, FM and PM modulation. Numbers are kept in the units their commands carry.
  ModulationSettings am{"AM0"};
  ModulationSettings fm{"FM0"};
  ModulationSettings pm{"PH0"};
  int64_t am_sensitivity_db = 0;       // "ASD %d DV"
  int64_t am_sensitivity_percent = 0;  // "AMS %d PCV"
  int64_t am_depth_db = 0;             // "ADP2 %d DB"
  int64_t am_depth_percent = 0;        // "ADP1 %d PCT"
  double am_rate_hz = 1000.0;          // "AMR %f HZ"
  double fm_sensitivity_kv = 0.0;      // "FMS %f KV"
  double fm_deviation_khz = 0.0;       // "FDV %f KH"
  double fm_rate_hz = 1000.0;          // "FMR %f HZ"
  double pm_sensitivity_rv = 0.0;      // "PHS %f RV"
  double pm_deviation_rd = 0.0;        // "PHD %f RD"
  double pm_rate_hz = 1000.0;          // "PHR %f HZ"
  std::string fm_lock = "LOCKED";      // "OFK", follows the FM configuration
  std::string pm_mode = "NARROW";      // "OPHM", follows the PM configuration
  PulseSettings pulse;
  MeasurementSettings measurement;

  // CW frequency and fast switching: F0..F9 then M0..M9, in hertz.
  std::array<double, 20> frequencies{};
  std::string frequency_mode = "CF0";  // the last mode command: "CF3", "SWP", "LST", ...
  bool cw_ramp = false;                 // "CS1" / "CS0"
  std::map<uint32_t, double> fast_table;  // "ZTL": location -> hertz
  uint32_t table_pointer = 0;             // "ZPN"
  // Frequency sweep; times in seconds, the delta frequency in hertz.
  double sweep_dwell = 0.001;
  double sweep_time = 0.05;
  double sweep_delta = 1e6;
  double sweep_steps = 100;  // a count; held as a number so a test can plant any reply
  std::string sweep_range = "FUL";
  std::string alternate_range;
  bool dual_step = false;          // "DU1" / "DU0"
  bool non_equal_steps = false;    // "SP1" / "SP0"
  std::string sweep_spacing = "LIS";  // "LIS" or "LGS"
  // List sweep: four lists of up to 10000 points, each point a frequency and a level.
  std::array<std::map<int64_t, double>, 4> list_frequencies;
  std::array<std::map<int64_t, double>, 4> list_levels;
  int64_t list_number = 0;  // "ELN0".."ELN3"
  int64_t list_index = 0;   // "ELI"
  int64_t list_start = 0;   // "LIB"
  int64_t list_stop = 0;    // "LIE"
  double list_dwell = 0.001;
  // Power: L0..L9 in the unit they were given in, the active level and the output.
  std::array<double, 10> levels{};
  std::array<std::string, 10> level_units{"DM", "DM", "DM", "DM", "DM", "DM", "DM", "DM", "DM", "DM"};
  std::string power_mode = "XL0";  // the last level mode command: "XL3", "LSP", "LST"
  bool rf_on = true;               // "RF1" / "RF0"
  bool level_offset_on = false;    // "LO1" / "LO0"
  double level_offset = 0.0;       // dB
  int64_t attenuator = 0;          // "ATTnn", tens of dB
  bool linear_scaling = false;     // "LIN" / "LOG"
  double power_dwell = 0.001;      // seconds
  double power_steps = 100;
  std::string alternate_level = "AL0";

  // Power leveling and the power offset table.
  bool alc_power_slope = false;              // "SL1" / "SL0"
  bool alc_attenuator_decoupled = false;     // "AT1" / "AT0"
  std::string external_leveling = "ELF";     // "ELF" or "ELR"
  std::string leveling_mode = "IL1";         // "IL1", "DL1", "PL1" or "LV0"
  double slope_pivot_hz = 0;                 // "PVT <f> HZ"
  int64_t slope_value = 0;                   // "SLP <n> SPS"
  std::vector<int16_t> power_offset_table;   // "PTL" block
  int32_t power_offset_word = 0;             // "PTC" block
  bool power_offset_table_on = false;        // "PT1" / "PT0"
  // Marker and configuration.
  std::string active_frequency = "F0";       // "F0".."F9", "M0".."M9"
  bool marker_on = false;                    // "ME1" / "ME0"
  std::string marker_mode = "MK0";           // "MK0", "IM1" or "VM1"
  std::string blanking_output = "BPN";       // "BPN" or "BPP"
  double frequency_multiplier = 1;           // "FRS <f> tms"
  std::string penlift_contacts = "PPO";      // "PPO" or "PPC"
  std::string rf_off_attenuation = "TR0";    // "TR0" or "TR1"
  bool rf_on_after_reset = true;             // "RO0" on, "RO1" off
  bool rf_on_during_frequency_change = true; // "RC1" / "RC0"
  bool rf_on_during_retrace = true;          // "RT1" / "RT0"
  // Master-slave operation: the slave's F0..F9 then M0..M9, levels in dBm.
  bool master_slave = false;                 // "S1" / "S0"
  std::array<double, 20> slave_frequencies_hz{};
  double slave_level_dbm = 0;                // "SLV <f> DM"
  double slave_alternate_level_dbm = 0;      // "SLL2 <f> DM"
  double slave_offset_hz = 0;                // "SOF <f> HZ"
  double slave_range_hz = 0;                 // "SLDF <f> HZ"
  // Calibration tables and setups, opaque to the instrument's clients.
  std::string calibration_table = "LU0";     // "LU0".."LU5"
  std::string calibration_tables = PatternBlob(kCalibrationTablesSize, 5);  // "LUR" / "LUS"
  std::string current_setup = PatternBlob(kCurrentSetupSize, 3);            // "RCF" / "SAF"
  std::string all_setups = PatternBlob(kAllSetupsSize, 7);                  // "RCM" / "SAM"
  std::array<std::string, 9> stored_setups;  // "SSN1".."SSN9" / "RSN1".."RSN9"
};

// What the instrument counts rather than keeps: actions a test checks happened.
struct Events {
  uint64_t local_returns = 0;   // "RL"
  uint64_t sweep_triggers = 0;  // "TRG"
  uint64_t sweep_resets = 0;    // "RSS"
  uint64_t group_triggers = 0;  // "Y"
  uint64_t next_setup_recalls = 0;  // "SM"
  uint64_t device_clears = 0;  // device clears: VXI-11 device_clear, the adapter's "++clr"
  uint64_t device_reads = 0;   // VXI-11 device_read calls on a valid link, with data or without
  // Raw-socket connections served, counted before their first message is handled: a
  // client's device clear on a raw socket is a new connection.
  uint64_t socket_connections = 0;
};

// The frequency range of the model, as "OFH" and "OFL" answer it (megahertz).
struct FrequencyLimits {
  std::string high_end = "20000";
  std::string low_end = "10";
};

// One fault switch: 0 off, a positive count arms it for that many more occasions,
// kAlways keeps it on until it is switched off.
struct FaultSwitch {
  static constexpr int kAlways = -1;
  int shots = 0;
  // True when the fault applies to this occasion (and uses one shot).
  bool Take() {
    if (shots == 0) return false;
    if (shots > 0) --shots;
    return true;
  }
};

struct Faults {
  FaultSwitch no_reply;          // the reply is computed but never sent
  FaultSwitch delay_reply;       // the reply goes out after `reply_delay`
  std::chrono::milliseconds reply_delay{0};
  FaultSwitch short_reply;       // only the first `short_length` bytes of the reply go out
  size_t short_length = 0;
  // The first `short_length` bytes of the reply go out at once and the rest after
  // `reply_delay`, as from an instrument that stalls part-way (the raw socket and the "++"
  // adapter; the other front ends send the whole reply after the delay).
  FaultSwitch split_reply;
  FaultSwitch drop_connection;   // the connection is closed instead of handling the message
  // The reply is held back until ReleaseHeldReplies; a VXI-11 device clear drops it. The
  // raw socket, which has no such clear, never sends a held reply.
  FaultSwitch hold_reply;
  // VXI-11 only: the next core call (device_write, _read, _readstb, _clear) answers this
  // device error instead of doing its work...
  FaultSwitch device_error;
  int32_t device_error_code = 17;
  // ... the next core call of any procedure is read and never answered...
  FaultSwitch swallow_call;
  // ... and device_write accepts at most this many bytes of a call.
  FaultSwitch short_write;
  uint32_t short_write_length = 0;
  // VXI-11 and the GPIB adapter: while set, the server takes no call and the adapter no
  // line, as a server process that was stopped: they wait unanswered in the order they came
  // and are handled once it is cleared. Set it with Emulator::StopAnswering, which wakes
  // the waiting calls.
  bool stop_answering = false;
  // When set, this many more messages are handled, and stop_answering goes on after the
  // last of them (the switch is off again).
  std::optional<size_t> stop_after;
  // When set, "OES" and "OSB" answer these bytes instead of the real status.
  std::optional<std::array<uint8_t, 3>> forced_status;
  // A query found here answers this text (CR LF is appended) instead of its real
  // reply: replies the instrument should never give, for the driver's parsing.
  std::map<std::string, std::string, std::less<>> reply_overrides;
  // When set, this command (without its terminator) is taken as unknown: it sets the
  // syntax-error status as a command the instrument lacks would, so a driver polling the
  // status sees a failure at exactly that command.
  std::string unknown_command;
  // When set, this many more messages are handled and the next one closes its connection
  // (the serial front end: its line) instead; then the switch is off again.
  std::optional<size_t> drop_after;
  // How the serial front end answers the program's greeting: in one piece, in two pieces
  // with a pause between, followed by stray bytes, with the wrong text, or not at all.
  enum class Greeting { kWhole, kSplit, kExtraBytes, kWrong, kNever };
  Greeting serial_greeting = Greeting::kWhole;
};

struct InstrumentState {
  Identity identity;
  Settings settings;
  Status status;
  Faults faults;
  Events events;
  FrequencyLimits limits;
  bool self_test_passes = true;  // "TST" answers "P", else "F" and the self-test status bits
  uint64_t resets = 0;  // "*RST" count, so tests can see a reset happened
  ProgramLink program;  // the modulation-control program's commands
  void Reset() { settings = Settings{}; ++resets; }
};

}  // namespace tq482x
