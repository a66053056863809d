// The emulated instrument's frequency and power commands: the stored frequencies and
// levels, the fast switching table and pointer, the frequency, list and power sweeps.
// Frequencies are kept in hertz and answered in megahertz, times kept in seconds and
// answered in milliseconds, levels answered in the unit they were stored in.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "emulator/commands.h"

namespace tq482x {

namespace {

constexpr int64_t kListIndexLimit = 9999;
constexpr size_t kTableHeader = 11;  // "ZTL", location, count

std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.12g", v);
  return text;
}

Reply RangeError(InstrumentState& s) {
  s.status.primary |= primary::kRangeError;
  return Reply::Nothing();
}

Reply SyntaxError(InstrumentState& s) {
  s.status.primary |= primary::kSyntaxError;
  return Reply::Nothing();
}

// A command that sets one flag or text and answers nothing.
template <class T>
void AddSetting(CommandTable& t, const char* command, T Settings::*field, T value) {
  t.Add(command, [field, value](InstrumentState& s, const Captures&) {
    s.settings.*field = value;
    return Reply::Nothing();
  });
}

// "F%d": the digit names one of ten stored values; anything else is out of range.
bool ValidDigit(int64_t digit) { return digit >= 0 && digit <= 9; }

uint32_t BigEndian32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

double BigEndianDouble(std::string_view bytes, size_t at) {
  uint64_t bits = 0;
  for (size_t i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<uint8_t>(bytes[at + i]);
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// "ZTL" carries its own length in its count field; "ZPN" is always seven bytes. Their
// bytes may hold a line feed, so neither can be framed by one. Where END comes as well
// (VXI-11), a block whose END is not where its length ends is a syntax error.
std::optional<Frame> TableFrame(std::string_view pending) {
  if (pending.size() < kTableHeader) return std::nullopt;
  const size_t total = kTableHeader + 8 * static_cast<size_t>(BigEndian32(pending, 7));
  if (pending.size() < total) return std::nullopt;
  return Frame{total, total};
}

std::optional<Frame> PointerFrame(std::string_view pending) {
  if (pending.size() < 7) return std::nullopt;
  return Frame{7, 7};
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One list item, "<blanks><number><blanks><unit>", as the instrument's number parser
// reads it: a leading '+' is allowed, and what follows the unit word is not looked at.
std::optional<double> ListItem(std::string_view item, std::string_view unit) {
  size_t at = 0;
  while (at < item.size() && IsSpace(item[at])) ++at;
  if (at < item.size() && item[at] == '+' && at + 1 < item.size() && item[at + 1] != '-') ++at;
  double value = 0;
  const auto [end, ec] = std::from_chars(item.data() + at, item.data() + item.size(), value);
  if (ec != std::errc()) return std::nullopt;
  at = static_cast<size_t>(end - item.data());
  while (at < item.size() && IsSpace(item[at])) ++at;
  size_t word = at;
  while (word < item.size() && !IsSpace(item[word])) ++word;
  if (item.substr(at, word - at) != unit) return std::nullopt;
  return value;
}

// "1.0 HZ, 2.0 HZ": the items of a list text, or nullopt when one cannot be read. Lists
// run to thousands of values, so the text is read in one pass without copying its items.
std::optional<std::vector<double>> ListValues(std::string_view text, std::string_view unit) {
  std::vector<double> values;
  values.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    const std::optional<double> value = ListItem(text.substr(at, end - at), unit);
    if (!value) return std::nullopt;
    values.push_back(*value);
    at = end + 1;
  }
  return values;
}

// The values go to the list from the current index on; past the last index is a range
// error. The indices run on one by one: each goes in next to the one before, not by a search.
Reply StoreValues(InstrumentState& s, std::map<int64_t, double>& list, const std::vector<double>& values) {
  int64_t index = s.settings.list_index;
  auto next = list.lower_bound(index);
  for (double v : values) {
    if (index > kListIndexLimit) return RangeError(s);
    next = std::next(list.insert_or_assign(next, index++, v));
  }
  return Reply::Nothing();
}

// "LF 1.0 HZ, 2.0 HZ" / "LP -10.0 DM, 0.5 DM": a list with an item it cannot read
// stores nothing.
Reply StoreList(InstrumentState& s, std::map<int64_t, double>& list, std::string_view text, std::string_view unit) {
  const std::optional<std::vector<double>> values = ListValues(text, unit);
  if (!values) return SyntaxError(s);
  return StoreValues(s, list, *values);
}

// "LF 1.0 HZ, 2.0 HZ LP -10.0 DM, 0.5 DM": the frequencies and the levels of the current
// list in one message, each from the current index on; stores nothing unless both read.
Reply StoreFrequencyPowerList(InstrumentState& s, std::string_view frequencies, std::string_view levels) {
  const std::optional<std::vector<double>> f = ListValues(frequencies, "HZ");
  const std::optional<std::vector<double>> l = ListValues(levels, "DM");
  if (!f || !l) return SyntaxError(s);
  const size_t number = static_cast<size_t>(s.settings.list_number);
  StoreValues(s, s.settings.list_frequencies[number], *f);
  return StoreValues(s, s.settings.list_levels[number], *l);
}

}  // namespace

void AddFrequencyPowerCommands(CommandTable& t) {
  // Stored frequencies: "F" is 0..9, "M" 10..19 of the one array.
  // Plain variables, not structured bindings: the lambdas capture them, which C++20
  // allows but clang 14 (the fuzz build's compiler) refuses.
  for (const auto& stored : {std::pair{"F", 0}, std::pair{"M", 10}}) {
    const std::string r = stored.first;
    const int base = stored.second;
    t.Add("C" + r + "%d %f HZ", [base, r](InstrumentState& s, const Captures& a) {
      if (!ValidDigit(a.Int(0))) return RangeError(s);
      s.settings.frequencies[static_cast<size_t>(base + a.Int(0))] = a.Real(1);
      s.settings.frequency_mode = "C" + r + a.Text(0);
      return Reply::Nothing();
    });
    t.Add("C" + r + "%d", [r](InstrumentState& s, const Captures& a) {
      if (!ValidDigit(a.Int(0))) return RangeError(s);
      s.settings.frequency_mode = "C" + r + a.Text(0);
      return Reply::Nothing();
    });
    t.Add(r + "%d %f HZ", [base](InstrumentState& s, const Captures& a) {
      if (!ValidDigit(a.Int(0))) return RangeError(s);
      s.settings.frequencies[static_cast<size_t>(base + a.Int(0))] = a.Real(1);
      return Reply::Nothing();
    });
    t.Add("O" + r + "%d", [base](InstrumentState& s, const Captures& a) {
      if (!ValidDigit(a.Int(0))) return RangeError(s);
      return Reply::Text(Number(s.settings.frequencies[static_cast<size_t>(base + a.Int(0))] / 1e6));
    });
  }
  t.Add("SQF", [](InstrumentState&, const Captures&) { return Reply::Nothing(); });
  t.Add("SQD", [](InstrumentState&, const Captures&) { return Reply::Nothing(); });
  AddSetting(t, "CS1", &Settings::cw_ramp, true);
  AddSetting(t, "CS0", &Settings::cw_ramp, false);

  t.AddCountedFraming("ZTL", TableFrame);
  t.Add("ZTL%t", [](InstrumentState& s, const Captures& a) {
    const std::string& block = a.Text(0);
    const std::string_view whole = std::string_view(block);
    if (whole.size() < kTableHeader - 3) return SyntaxError(s);
    const uint32_t location = BigEndian32(whole, 0);
    const uint32_t count = BigEndian32(whole, 4);
    if (whole.size() != kTableHeader - 3 + 8 * static_cast<size_t>(count)) return SyntaxError(s);
    for (uint32_t i = 0; i < count; ++i) s.settings.fast_table[location + i] = BigEndianDouble(whole, 8 + 8 * i);
    return Reply::Nothing();
  });
  t.AddCountedFraming("ZPN", PointerFrame);
  t.Add("ZPN%t", [](InstrumentState& s, const Captures& a) {
    if (a.Text(0).size() != 4) return SyntaxError(s);
    s.settings.table_pointer = BigEndian32(a.Text(0), 0);
    return Reply::Nothing();
  });

  // Frequency sweep.
  t.Add("TSS", [](InstrumentState&, const Captures&) { return Reply::Nothing(); });
  for (const char* mode : {"SWP", "SSP", "MAN"}) AddSetting(t, mode, &Settings::frequency_mode, std::string(mode));
  for (const char* range : {"SF1", "SF3", "FUL", "DF0", "DF1", "DF5", "DF6"}) {
    AddSetting(t, range, &Settings::sweep_range, std::string(range));
  }
  for (const char* range : {"AF1", "AF3", "AFU", "AD1", "AD5", "AD6"}) {
    AddSetting(t, range, &Settings::alternate_range, std::string(range));
  }
  AddSetting(t, "DU1", &Settings::dual_step, true);
  AddSetting(t, "DU0", &Settings::dual_step, false);
  AddSetting(t, "SP1", &Settings::non_equal_steps, true);
  AddSetting(t, "SP0", &Settings::non_equal_steps, false);
  AddSetting(t, "LIS", &Settings::sweep_spacing, std::string("LIS"));
  AddSetting(t, "LGS", &Settings::sweep_spacing, std::string("LGS"));
  t.Add("SDT %f SEC", [](InstrumentState& s, const Captures& a) {
    s.settings.sweep_dwell = a.Real(0);
    return Reply::Nothing();
  });
  t.Add("OSD", [](InstrumentState& s, const Captures&) { return Reply::Text(Number(s.settings.sweep_dwell * 1e3)); });
  t.Add("SWT %f SEC", [](InstrumentState& s, const Captures& a) {
    s.settings.sweep_time = a.Real(0);
    return Reply::Nothing();
  });
  t.Add("OST", [](InstrumentState& s, const Captures&) { return Reply::Text(Number(s.settings.sweep_time * 1e3)); });
  t.Add("DLF %f HZ", [](InstrumentState& s, const Captures& a) {
    s.settings.sweep_delta = a.Real(0);
    return Reply::Nothing();
  });
  t.Add("ODF", [](InstrumentState& s, const Captures&) { return Reply::Text(Number(s.settings.sweep_delta / 1e6)); });
  t.Add("SNS %d SPS", [](InstrumentState& s, const Captures& a) {
    s.settings.sweep_steps = static_cast<double>(a.Int(0));
    return Reply::Nothing();
  });
  t.Add("OSS", [](InstrumentState& s, const Captures&) { return Reply::Text(Number(s.settings.sweep_steps)); });

  // List sweep.
  t.Add("LF %t", [](InstrumentState& s, const Captures& a) {
    const std::string_view text = a.Text(0);
    if (const size_t levels = text.find(" LP "); levels != std::string_view::npos) {
      return StoreFrequencyPowerList(s, text.substr(0, levels), text.substr(levels + 4));
    }
    auto& list = s.settings.list_frequencies[static_cast<size_t>(s.settings.list_number)];
    return StoreList(s, list, text, "HZ");
  });
  t.Add("LP %t", [](InstrumentState& s, const Captures& a) {
    auto& list = s.settings.list_levels[static_cast<size_t>(s.settings.list_number)];
    return StoreList(s, list, a.Text(0), "DM");
  });
  for (const char* action : {"LEA", "UP", "DN", "CTL"}) {
    t.Add(action, [](InstrumentState&, const Captures&) { return Reply::Nothing(); });
  }
  AddSetting(t, "LST", &Settings::frequency_mode, std::string("LST"));
  for (const auto& setting : {std::pair{"ELI%d", &Settings::list_index}, std::pair{"LIB%d", &Settings::list_start},
                              std::pair{"LIE%d", &Settings::list_stop}}) {
    const auto field = setting.second;  // captured: no structured binding (as above)
    t.Add(setting.first, [field](InstrumentState& s, const Captures& a) {
      if (a.Int(0) < 0 || a.Int(0) > kListIndexLimit) return RangeError(s);
      s.settings.*field = a.Int(0);
      return Reply::Nothing();
    });
  }
  t.Add("ELN%d", [](InstrumentState& s, const Captures& a) {
    if (a.Int(0) < 0 || a.Int(0) > 3) return RangeError(s);
    s.settings.list_number = a.Int(0);
    return Reply::Nothing();
  });
  t.Add("LDT %f SEC", [](InstrumentState& s, const Captures& a) {
    s.settings.list_dwell = a.Real(0);
    return Reply::Nothing();
  });

  // Power.
  t.Add("L%d %f %s", [](InstrumentState& s, const Captures& a) {
    if (!ValidDigit(a.Int(0)) || (a.Text(2) != "DM" && a.Text(2) != "VT")) return RangeError(s);
    s.settings.levels[static_cast<size_t>(a.Int(0))] = a.Real(1);
    s.settings.level_units[static_cast<size_t>(a.Int(0))] = a.Text(2);
    s.settings.power_mode = "XL" + a.Text(0);
    return Reply::Nothing();
  });
  t.Add("XL%d %f %s", [](InstrumentState& s, const Captures& a) {
    if (!ValidDigit(a.Int(0)) || (a.Text(2) != "DM" && a.Text(2) != "VT")) return RangeError(s);
    s.settings.levels[static_cast<size_t>(a.Int(0))] = a.Real(1);
    s.settings.level_units[static_cast<size_t>(a.Int(0))] = a.Text(2);
    return Reply::Nothing();
  });
  t.Add("XL%d", [](InstrumentState& s, const Captures& a) {
    if (!ValidDigit(a.Int(0))) return RangeError(s);
    s.settings.power_mode = "XL" + a.Text(0);
    return Reply::Nothing();
  });
  t.Add("OL%d", [](InstrumentState& s, const Captures& a) {
    if (!ValidDigit(a.Int(0))) return RangeError(s);
    return Reply::Text(Number(s.settings.levels[static_cast<size_t>(a.Int(0))]));
  });
  t.Add("LOS %f DB", [](InstrumentState& s, const Captures& a) {
    s.settings.level_offset = a.Real(0);
    return Reply::Nothing();
  });
  t.Add("OLO", [](InstrumentState& s, const Captures&) { return Reply::Text(Number(s.settings.level_offset)); });
  AddSetting(t, "RF1", &Settings::rf_on, true);
  AddSetting(t, "RF0", &Settings::rf_on, false);
  AddSetting(t, "LO1", &Settings::level_offset_on, true);
  AddSetting(t, "LO0", &Settings::level_offset_on, false);
  AddSetting(t, "LIN", &Settings::linear_scaling, true);
  AddSetting(t, "LOG", &Settings::linear_scaling, false);
  t.Add("ATT%d", [](InstrumentState& s, const Captures& a) {
    if (a.Int(0) < 0 || a.Int(0) > 99) return RangeError(s);
    s.settings.attenuator = a.Int(0);
    return Reply::Nothing();
  });
  AddSetting(t, "LSP", &Settings::power_mode, std::string("LSP"));
  t.Add("PDT %f SEC", [](InstrumentState& s, const Captures& a) {
    s.settings.power_dwell = a.Real(0);
    return Reply::Nothing();
  });
  t.Add("OPD", [](InstrumentState& s, const Captures&) { return Reply::Text(Number(s.settings.power_dwell * 1e3)); });
  t.Add("PNS %d SPS", [](InstrumentState& s, const Captures& a) {
    s.settings.power_steps = static_cast<double>(a.Int(0));
    return Reply::Nothing();
  });
  t.Add("OPS", [](InstrumentState& s, const Captures&) { return Reply::Text(Number(s.settings.power_steps)); });
  t.Add("AL%d", [](InstrumentState& s, const Captures& a) {
    if (!ValidDigit(a.Int(0))) return RangeError(s);
    s.settings.alternate_level = "AL" + a.Text(0);
    return Reply::Nothing();
  });
}

}  // namespace tq482x
