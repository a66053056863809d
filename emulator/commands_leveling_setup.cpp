// The emulated instrument's leveling, power offset table, marker, configuration,
// master-slave, calibration table and stored setup commands.
#include <cstdint>
#include <optional>
#include <string>

#include "emulator/commands.h"

namespace tq482x {

namespace {
// Both overloads return no reply, which lets each setting handler be a single expression.
Reply Set(std::string& field, std::string value) {
  field = std::move(value);
  return Reply::Nothing();
}
template <class T>
Reply Set(T& field, T value) {
  field = value;
  return Reply::Nothing();
}

// Multi-byte fields of the blocks come low byte first.
uint32_t LittleEndian(std::string_view bytes, size_t at, size_t size) {
  uint32_t value = 0;
  // Reads from the highest byte down, so the first byte lands lowest: bytes 0x34 0x12 with size 2
  // give 0x1234. A size of up to four fits in the result.
  for (size_t i = size; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// "PTL", a 16-bit count, then that many 16-bit values; nothing follows the values.
std::optional<Frame> OffsetTableFrame(std::string_view pending) {
  if (pending.size() < 5) return std::nullopt;
  // The count is the two bytes after "PTL"; a count of 3 needs 5 + 6 = 11 bytes before the frame
  // is complete.
  const size_t total = 5 + 2 * size_t{LittleEndian(pending, 3, 2)};
  if (pending.size() < total) return std::nullopt;
  return Frame{total, total};
}

// "PTC" and a 32-bit word.
std::optional<Frame> OffsetWordFrame(std::string_view pending) {
  // Three letters plus a four-byte word make a fixed seven-byte frame.
  if (pending.size() < 7) return std::nullopt;
  return Frame{7, 7};
}

// Adds "<on>" and "<off>" rows that switch `field` in `settings`.
void AddSwitch(CommandTable& t, const char* on, const char* off, bool Settings::*field) {
  // The pointer to member lets one helper serve any bool field of Settings.
  t.Add(on, [field](InstrumentState& s, const Captures&) { return Set(s.settings.*field, true); });
  t.Add(off, [field](InstrumentState& s, const Captures&) { return Set(s.settings.*field, false); });
}

// Adds one row per command, each storing its own text in `field`.
void AddChoice(CommandTable& t, std::initializer_list<const char*> commands, std::string Settings::*field) {
  for (const char* command : commands) {
    // The stored value is the command's own text, so "ELR" stores "ELR".
    t.Add(command, [command, field](InstrumentState& s, const Captures&) { return Set(s.settings.*field, command); });
  }
}

// Adds "<prefix> %f <unit>" storing the value in `field`.
void AddReal(CommandTable& t, const std::string& prefix, const char* unit, double Settings::*field) {
  t.Add(prefix + " %f " + unit,
        [field](InstrumentState& s, const Captures& a) { return Set(s.settings.*field, a.Real(0)); });
}
}  // namespace

void AddLevelingSetupCommands(CommandTable& t) {
  // Power leveling.
  AddSwitch(t, "SL1", "SL0", &Settings::alc_power_slope);
  AddSwitch(t, "AT1", "AT0", &Settings::alc_attenuator_decoupled);
  AddChoice(t, {"ELF", "ELR"}, &Settings::external_leveling);
  AddChoice(t, {"IL1", "DL1", "PL1", "LV0"}, &Settings::leveling_mode);
  AddReal(t, "PVT", "HZ", &Settings::slope_pivot_hz);
  t.Add("SLP %d SPS", [](InstrumentState& s, const Captures& a) { return Set(s.settings.slope_value, a.Int(0)); });

  // The power offset table.
  t.AddFraming("PTL", OffsetTableFrame);
  // The capture starts at the two count bytes, then holds the values.
  t.Add("PTL%t", [](InstrumentState& s, const Captures& a) {
    const std::string& data = a.Text(0);
    // Clearing first means a new table never keeps entries from an earlier one.
    s.settings.power_offset_table.clear();
    // Starting at 2 skips the count, and "at + 1 < size" reads only whole pairs; with a count of 2
    // the data is six bytes and values come from offsets 2 and 4, each read as a signed 16-bit
    // number.
    for (size_t at = 2; at + 1 < data.size(); at += 2) {
      s.settings.power_offset_table.push_back(static_cast<int16_t>(LittleEndian(data, at, 2)));
    }
    return Reply::Nothing();
  });
  t.AddFraming("PTC", OffsetWordFrame);
  t.Add("PTC%t", [](InstrumentState& s, const Captures& a) {
    // The four bytes after "PTC" are read low byte first and stored as a signed 32-bit word.
    return Set(s.settings.power_offset_word, static_cast<int32_t>(LittleEndian(a.Text(0), 0, 4)));
  });
  AddSwitch(t, "PT1", "PT0", &Settings::power_offset_table_on);

  // Marker.
  AddChoice(t, {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
                "M0", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9"},
            &Settings::active_frequency);
  AddSwitch(t, "ME1", "ME0", &Settings::marker_on);
  AddChoice(t, {"MK0", "IM1", "VM1"}, &Settings::marker_mode);

  // Configuration. "RO0" is the one whose digit runs the other way.
  AddChoice(t, {"BPN", "BPP"}, &Settings::blanking_output);
  AddReal(t, "FRS", "tms", &Settings::frequency_multiplier);
  AddChoice(t, {"PPO", "PPC"}, &Settings::penlift_contacts);
  AddChoice(t, {"TR0", "TR1"}, &Settings::rf_off_attenuation);
  AddSwitch(t, "RO0", "RO1", &Settings::rf_on_after_reset);
  AddSwitch(t, "RC1", "RC0", &Settings::rf_on_during_frequency_change);
  AddSwitch(t, "RT1", "RT0", &Settings::rf_on_during_retrace);

  // Master-slave.
  AddSwitch(t, "S1", "S0", &Settings::master_slave);
  // Indexes 0..9 give "SLF0".."SLF9" and 10..19 give "SLM0".."SLM9", each writing its own slot; i
  // = 13 gives "SLM3" and slot 13.
  for (int i = 0; i < 20; ++i) {
    const std::string name = std::string(i < 10 ? "SLF" : "SLM") + std::to_string(i % 10);
    t.Add(name + " %f HZ", [i](InstrumentState& s, const Captures& a) {
      return Set(s.settings.slave_frequencies_hz[static_cast<size_t>(i)], a.Real(0));
    });
  }
  AddReal(t, "SLV", "DM", &Settings::slave_level_dbm);
  AddReal(t, "SLL2", "DM", &Settings::slave_alternate_level_dbm);
  AddReal(t, "SOF", "HZ", &Settings::slave_offset_hz);
  AddReal(t, "SLDF", "HZ", &Settings::slave_range_hz);

  // Calibration tables.
  AddChoice(t, {"LU0", "LU1", "LU2", "LU3", "LU4", "LU5"}, &Settings::calibration_table);
  // "LUR" takes a block framed by the size kCalibrationTablesSize, and "LUS" returns whatever the
  // last "LUR" stored, as raw bytes.
  t.AddImageFraming("LUR", kCalibrationTablesSize);
  t.Add("LUR%t", [](InstrumentState& s, const Captures& a) { return Set(s.settings.calibration_tables, a.Text(0)); });
  t.Add("LUS", [](InstrumentState& s, const Captures&) { return Reply::Bytes(s.settings.calibration_tables); });

  // Setups.
  for (int n = 1; n <= 9; ++n) {
    // Slot numbers are 1 to 9 in the mnemonic and 0 to 8 in the array, so "SSN1" uses slot 0.
    const size_t slot = static_cast<size_t>(n - 1);
    t.Add("SSN" + std::to_string(n), [slot](InstrumentState& s, const Captures&) {
      return Set(s.settings.stored_setups[slot], s.settings.current_setup);
    });
    t.Add("RSN" + std::to_string(n), [slot](InstrumentState& s, const Captures&) {
      // Recalling a slot that was never saved leaves the current setup as it was.
      if (!s.settings.stored_setups[slot].empty()) s.settings.current_setup = s.settings.stored_setups[slot];
      return Reply::Nothing();
    });
  }
  t.Add("SM", [](InstrumentState& s, const Captures&) {
    // "SM" only counts the request in the events; the setup itself does not change.
    ++s.events.next_setup_recalls;
    return Reply::Nothing();
  });
  t.AddImageFraming("RCF", kCurrentSetupSize);
  t.Add("RCF%t", [](InstrumentState& s, const Captures& a) { return Set(s.settings.current_setup, a.Text(0)); });
  t.AddImageFraming("RCM", kAllSetupsSize);
  t.Add("RCM%t", [](InstrumentState& s, const Captures& a) { return Set(s.settings.all_setups, a.Text(0)); });
  // "SAF" and "SAM" return the raw bytes last stored by "RCF" and "RCM", or empty strings when
  // nothing has been stored.
  t.Add("SAF", [](InstrumentState& s, const Captures&) { return Reply::Bytes(s.settings.current_setup); });
  t.Add("SAM", [](InstrumentState& s, const Captures&) { return Reply::Bytes(s.settings.all_setups); });
}

}  // namespace tq482x
