// The entry box and the table of its uses.
#include "app/core/value_entry.h"

#include <array>
#include <cmath>

#include "app/core/caption_format.h"
#include "app/core/operator_number.h"

namespace wavorin {
namespace {

// When a row applies: always, or while a group's member (none selected counts as
// member 0) or a list's position has a given value.
struct Condition {
  // kAlways ignores id and value; kGroup compares the id's AppState::mode with value, and kList
  // compares the id's list position with value.
  enum Kind { kAlways, kGroup, kList } kind = kAlways;
  int id = 0;
  int value = 0;
};
// A default Condition is kAlways, so kAny holds in every state; it fills andWhen in one-condition
// rows and makes a button's last row a catch-all.
constexpr Condition kAny{};
// G and L store the enum as an int id, and Holds casts it back to Group or List before asking the
// state.
constexpr Condition G(Group g, int member) { return {Condition::kGroup, int(g), member}; }
constexpr Condition L(List l, int position) { return {Condition::kList, int(l), position}; }

// Where the result goes and how the button shows it.
enum class Shown {
  kPattern,  // the value, and the caption with the row's pattern
  kPRF,      // the PRF, the period as its inverse, the caption scaled as a rate
  kPeriod,   // the period, the PRF as its inverse, the caption scaled as a time
  kWidth,    // a pulse width, the width window's caption scaled as a time
  kDelay,    // a pulse delay, likewise
};

using V = ModuleValues;
using C = Captions;

// In every row either value or series is set, never both: pattern, PRF and period rows use value,
// and width and delay rows use series. Only pattern rows carry a caption.
struct EntryRow {
  EntryButton button;
  Condition when;
  Condition andWhen;
  const char* name;
  const char* units;
  int decimals;
  double minimum;
  double maximum;
  // Store chooses its branch by shown. PRF and period rows write fixed fields and ignore the value
  // and caption pointers.
  Shown shown;
  double V::*value;                     // plain values, PRF and period
  std::array<double, 4> V::*series;     // widths and delays, by row
  std::string C::*caption;              // plain values
};

using B = EntryButton;
using enum Group;
using enum Shown;

// The first row whose conditions hold is the use. A button with no row that holds
// (AMDepth and PMDev in their rear-panel modes, where they are disabled) enters nothing.
const EntryRow kRows[] = {
    {B::kAMDepth, G(kIntAMMode, 0), kAny, "Amplitude Modulation Depth", "percent", 0, 0, 100,
     kPattern, &V::amDepthPercent, nullptr, &C::amDepth},
    {B::kAMDepth, G(kIntAMMode, 1), kAny, "Amplitude Modulation Depth", "dB", 1, 0, 25,
     kPattern, &V::amDepthDB, nullptr, &C::amDepth},
    {B::kAMSens, G(kExtAMMode, 0), kAny, "Amplitude Modulation Sensitivity", "percent/Volt", 0,
     0, 100, kPattern, &V::amSensPercentPerVolt, nullptr, &C::amSens},
    {B::kAMSens, G(kExtAMMode, 1), kAny, "Amplitude Modulation Sensitivity", "dB/Volt", 1, 0,
     25, kPattern, &V::amSensDBPerVolt, nullptr, &C::amSens},
    {B::kAMRate, L(List::kWaveList3, 0), kAny, "Amplitude Modulation Rate", "KHz", 4, 0.0001,
     1000, kPattern, &V::amRateKHz, nullptr, &C::amRate},
    {B::kAMRate, kAny, kAny, "Amplitude Modulation Rate", "KHz", 4, 0.0001, 100, kPattern,
     &V::amRateKHz, nullptr, &C::amRate},
    {B::kFMRate, L(List::kWaveList2, 0), kAny, "Frequency Modulation Rate", "KHz", 4, 0.0001,
     1000, kPattern, &V::fmRateKHz, nullptr, &C::fmRate},
    {B::kFMRate, kAny, kAny, "Frequency Modulation Rate", "KHz", 4, 0.0001, 100, kPattern,
     &V::fmRateKHz, nullptr, &C::fmRate},
    {B::kPMRate, L(List::kWaveList1, 0), kAny, "Phase Modulation Rate", "KHz", 4, 0.0001, 1000,
     kPattern, &V::pmRateKHz, nullptr, &C::pmRate},
    {B::kPMRate, kAny, kAny, "Phase Modulation Rate", "KHz", 4, 0.0001, 100, kPattern,
     &V::pmRateKHz, nullptr, &C::pmRate},
    {B::kFMDev, G(kIntFMMode, 3), kAny, "Frequency Modulation Deviation", "MHz", 3, 0.001, 100,
     kPattern, &V::fmDeviationMHz, nullptr, &C::fmDev},
    {B::kFMDev, kAny, kAny, "Frequency Modulation Deviation", "MHz", 3, 0.001, 20, kPattern,
     &V::fmDeviationMHz, nullptr, &C::fmDev},
    {B::kFMSens, G(kExtFMMode, 3), kAny, "Frequency Modulation Sensitivity", "MHz/Volt", 3, -100,
     100, kPattern, &V::fmSensMHzPerVolt, nullptr, &C::fmSens},
    {B::kFMSens, kAny, kAny, "Frequency Modulation Sensitivity", "MHz/Volt", 3, -20, 20,
     kPattern, &V::fmSensMHzPerVolt, nullptr, &C::fmSens},
    {B::kPMDev, G(kIntPMMode, 0), kAny, "Phase Modulation Deviation", "radians", 4, 0.0005, 5,
     kPattern, &V::pmDeviationRad, nullptr, &C::pmDev},
    {B::kPMDev, G(kIntPMMode, 1), kAny, "Phase Modulation Deviation", "radians", 4, 0.0005, 500,
     kPattern, &V::pmDeviationRad, nullptr, &C::pmDev},
    {B::kPMSens, G(kExtPMMode, 0), kAny, "Phase Modulation Sensitivity", "radians/Volt", 4, -5,
     5, kPattern, &V::pmSensRadPerVolt, nullptr, &C::pmSens},
    {B::kPMSens, G(kExtPMMode, 1), kAny, "Phase Modulation Sensitivity", "radians/Volt", 4, -500,
     500, kPattern, &V::pmSensRadPerVolt, nullptr, &C::pmSens},
    {B::kIntPulsePeriod, G(kIntPulsePer, 0), G(kIntPulseClock, 0), "Pulse PRF", "KHz", 6,
     0.002385, 4000, kPRF, &V::pulsePRFkHz, nullptr, nullptr},
    {B::kIntPulsePeriod, G(kIntPulsePer, 0), G(kIntPulseClock, 1), "Pulse PRF", "KHz", 6, 0.0006,
     2500, kPRF, &V::pulsePRFkHz, nullptr, nullptr},
    {B::kIntPulsePeriod, G(kIntPulsePer, 1), G(kIntPulseClock, 0), "Pulse Period", "mSeconds", 6,
     0.00025, 419.2872, kPeriod, &V::pulsePeriodMs, nullptr, nullptr},
    {B::kIntPulsePeriod, G(kIntPulsePer, 1), G(kIntPulseClock, 1), "Pulse Period", "mSeconds", 6,
     0.0004, 1666.666666, kPeriod, &V::pulsePeriodMs, nullptr, nullptr},
    {B::kPulseWidth, G(kIntPulseClock, 0), kAny, "Pulse Width ", "mSecond", 6, 0.000025,
     419.2872, kWidth, nullptr, &V::pulseWidthMs, nullptr},
    {B::kPulseWidth, G(kIntPulseClock, 1), kAny, "Pulse Width ", "mSecond", 6, 0.0001,
     1666.666666, kWidth, nullptr, &V::pulseWidthMs, nullptr},
    {B::kPulseDelay, G(kIntPulseClock, 0), kAny, "Pulse Delay ", "mSecond", 6, 0, 419.2872,
     kDelay, nullptr, &V::pulseDelayMs, nullptr},
    {B::kPulseDelay, G(kIntPulseClock, 1), kAny, "Pulse Delay ", "mSecond", 6, 0, 1666.666666,
     kDelay, nullptr, &V::pulseDelayMs, nullptr},
};

// The switch covers every Kind, so the trailing false is reached only for a kind outside the enum.
bool Holds(const AppState& s, const Condition& c) {
  switch (c.kind) {
    case Condition::kAlways: return true;
    case Condition::kGroup: return s.mode(Group(c.id)) == c.value;
    case Condition::kList: return s.list(List(c.id)) == c.value;
  }
  return false;
}

// Rows are scanned in table order, so a narrower row must come before its button's kAny row.
// Example: with kWaveList3 at position 0, AMRate gets 0.0001 to 1000; at any other position it
// falls through to the 100 kHz row.
const EntryRow* FindRow(const AppState& s, EntryButton button) {
  for (const EntryRow& r : kRows)
    if (r.button == button && Holds(s, r.when) && Holds(s, r.andWhen)) return &r;
  return nullptr;
}

// Width and delay rows are the only ones with series set, so this alone separates indexed rows
// from plain ones.
bool IsSeries(const EntryRow& r) { return r.series != nullptr; }

// For plain rows the row number is ignored. For series rows the caller must have checked RowFits,
// because row indexes a four-element array.
double CurrentValue(const AppState& s, const EntryRow& r, int row) {
  return IsSeries(r) ? (s.values.*r.series)[size_t(row)] : s.values.*r.value;
}

// Writes the module value and refreshes what shows it. PRF and period are kept as reciprocals:
// entering a PRF of 2 kHz also stores a period of 0.5 ms.
void Store(AppState& s, const EntryRow& r, int row, double v) {
  ModuleValues& m = s.values;
  Captions& c = s.captions;
  WidthDelayWindow& wd = s.widthDelay;
  const size_t i = size_t(row);
  switch (r.shown) {
    case kPattern:
      // The plain button's caption uses the same decimals as the entry's default text.
      m.*r.value = v;
      c.*r.caption = FormatPattern(v, r.decimals);
      break;
    case kPRF: {
      m.pulsePRFkHz = v;
      m.pulsePeriodMs = 1 / v;
      // The PRF and period share one caption and unit, scaled as a rate or as a time depending on
      // which one was entered.
      ScaledCaption shown = ScalePulseCaption(v, PulseKind::kRate);
      c.intPulsePeriod = shown.caption;
      c.intPulsePerUnit = shown.unit;
      break;
    }
    case kPeriod: {
      m.pulsePeriodMs = v;
      m.pulsePRFkHz = 1 / v;
      ScaledCaption shown = ScalePulseCaption(v, PulseKind::kTime);
      c.intPulsePeriod = shown.caption;
      c.intPulsePerUnit = shown.unit;
      break;
    }
    case kWidth: {
      // i is 0 to 3 here, because ClickEntryButton calls Store only after RowFits.
      m.pulseWidthMs[i] = v;
      ScaledCaption shown = ScalePulseCaption(v, PulseKind::kTime);
      wd.widthCaption[i] = shown.caption;
      wd.widthUnit[i] = shown.unit;
      break;
    }
    case kDelay: {
      m.pulseDelayMs[i] = v;
      ScaledCaption shown = ScalePulseCaption(v, PulseKind::kTime);
      wd.delayCaption[i] = shown.caption;
      wd.delayUnit[i] = shown.unit;
      break;
    }
  }
}

}  // namespace

// The comparisons are strict, so an entry equal to a limit returns unchanged. Example: with a
// range of 0 to 100, 150 shows "Entry too large" and returns 100, and 100 returns 100 silently.
double EnterValue(Ui& ui, std::string_view name, std::string_view units,
                  std::string_view defaultText, double minimum, double maximum) {
  const std::string prompt =
      "Enter the " + std::string(name) + " in " + std::string(units);
  // Cancel yields no text and becomes empty text, so it follows the same silent path as an empty
  // entry.
  const std::string text = ui.AskText(name, prompt, defaultText).value_or(std::string());
  if (const std::optional<double> v = ParseOperatorNumber(text)) {
    if (*v < minimum) {
      ui.ShowMessage(kProgramName, "Entry too small");
      return minimum;
    }
    if (*v > maximum) {
      ui.ShowMessage(kProgramName, "Entry too large");
      return maximum;
    }
    return *v;
  }
  // Only non-empty text that fails to parse gets a message; Cancel and empty text fall through
  // silently.
  if (!text.empty()) ui.ShowMessage(kProgramName, "Invalid Entry");
  // The default text is parsed again; if it is not a number either, the result is 0.
  return ParseOperatorNumber(defaultText).value_or(0.0);
}

namespace {

// Plain rows never read the row, so any number fits. Series rows accept only 0 to 3, the indices
// of the four width or delay values.
bool RowFits(const EntryRow& r, int row) { return !IsSeries(r) || (row >= 0 && row <= 3); }

// Copies the row's title, units, decimals and limits, and takes the current value from the state.
// For a width or delay, row 2 gives "Pulse Delay  3".
EntryUse UseOfRow(const AppState& state, const EntryRow& r, int row) {
  EntryUse use;
  use.name = r.name;
  // The row number keeps a blank where a sign would stand: "Pulse Width  1".
  if (IsSeries(r)) {
    use.name += ' ';
    use.name += std::to_string(row + 1);
  }
  use.units = r.units;
  use.decimals = r.decimals;
  use.minimum = r.minimum;
  use.maximum = r.maximum;
  // This value, formatted with the row's decimals, becomes the entry box's default text.
  use.value = CurrentValue(state, r, row);
  return use;
}

}  // namespace

namespace {

// Half a unit of the last digit the row's pattern shows.
double HalfDigit(const EntryRow& r) { return 0.5 * std::pow(10.0, -r.decimals); }

// slack widens both ends alike. Example: a row with 4 decimals accepts values up to 0.00005 beyond
// either limit.
bool Within(double v, double minimum, double maximum, double slack) {
  return v >= minimum - slack && v <= maximum + slack;
}

// The inverse of the row's range: what the companion of its PRF or period becomes.
bool WithinInverse(const EntryRow& r, double v) {
  // The inverse falls as its argument rises, so the upper limit gives the lower bound. Example:
  // the first PRF row (0.002385 to 4000 kHz, 6 decimals) allows a period from about 0.00025 to
  // about 419.4 ms.
  const double slack = HalfDigit(r);
  // The slack is applied before inverting, so Within gets none.
  return Within(v, 1 / (r.maximum + slack), 1 / (r.minimum - slack), 0);
}

}  // namespace

// Any row of the value may accept v, whatever mode it belongs to. The period is also accepted as
// the inverse of a PRF row's range, and the PRF as the inverse of a period row's range.
bool EntryCanLeave(double ModuleValues::*value, double v) {
  for (const EntryRow& r : kRows) {
    if (r.value == value && Within(v, r.minimum, r.maximum, HalfDigit(r))) return true;
    if (r.shown == kPRF && value == &V::pulsePeriodMs && WithinInverse(r, v)) return true;
    if (r.shown == kPeriod && value == &V::pulsePRFkHz && WithinInverse(r, v)) return true;
  }
  return false;
}

// The four rows of a series share one range, so no row index is needed.
bool EntryCanLeave(std::array<double, 4> ModuleValues::*series, double v) {
  for (const EntryRow& r : kRows)
    if (r.series == series && Within(v, r.minimum, r.maximum, HalfDigit(r))) return true;
  return false;
}

// use is written only when true is returned.
bool EntryUseOf(const AppState& state, EntryButton button, int row, EntryUse& use) {
  const EntryRow* r = FindRow(state, button);
  if (!r || !RowFits(*r, row)) return false;
  use = UseOfRow(state, *r, row);
  return true;
}

// The default text is the current value rounded to the row's decimals. A Cancel therefore stores
// that rounded value, which is why EntryCanLeave allows half a digit of slack.
void ClickEntryButton(AppState& state, Ui& ui, EntryButton button, int row) {
  if (const EntryRow* r = FindRow(state, button); r && RowFits(*r, row)) {
    const EntryUse use = UseOfRow(state, *r, row);
    const double v = EnterValue(ui, use.name, use.units, FormatPattern(use.value, use.decimals),
                                use.minimum, use.maximum);
    Store(state, *r, row, v);
  }
  // This runs even when the button enters nothing in the current mode or the entry was cancelled.
  state.SettingChanged();
}

}  // namespace wavorin
