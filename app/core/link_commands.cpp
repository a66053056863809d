// The command table and the configuration send, shared by the GPIB and serial links.
#include "app/core/link_commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace wavorin {
namespace {

// Indexed by Cmd through RowOf, so row i must describe Cmd i. The mnemonic column feeds GPIB text
// and the code column is what CodeOf returns. Mnemonics that take a number end in a space and unit
// mnemonics begin with one, so "FDV " + "5" + " MH" reads "FDV 5 MH". Commands used only by the
// serial link have an empty mnemonic.
constexpr CommandRow kCommands[] = {
    {Cmd::kSR1, "SR1", 1210},    {Cmd::kSR0, "SR0", 1209},    {Cmd::kSC1, "SC1", 658},
    {Cmd::kSC0, "SC0", 657},     {Cmd::kWFS, "WFS", 1208},    {Cmd::kFLW, "FLW", 1195},
    {Cmd::kPLW, "PLW", 1197},    {Cmd::kALW, "ALW", 1193},    {Cmd::kFR1, "FR1", 1205},
    {Cmd::kFR0, "FR0", 1204},    {Cmd::kPMR1, "PMR1", 1207},  {Cmd::kPMR0, "PMR0", 1206},
    {Cmd::kAR1, "AR1", 1203},    {Cmd::kAR0, "AR0", 1202},    {Cmd::kFWV, "FWV", 629},
    {Cmd::kPHV, "PHV", 1189},    {Cmd::kAMW, "AMW", 613},     {Cmd::kFMN, "FMN", 1175},
    {Cmd::kFM9, "FM9", 626},     {Cmd::kFM7, "FM7", 624},     {Cmd::kFM8, "FM8", 625},
    {Cmd::kFMO, "FMO", 1196},    {Cmd::kFDV, "FDV ", 627},    {Cmd::kFMR, "FMR ", 628},
    {Cmd::kFM2, "FM2", 1174},    {Cmd::kFML, "FML", 407},     {Cmd::kFM1, "FM1", 405},
    {Cmd::kFMW, "FMW", 411},     {Cmd::kFMS, "FMS ", 408},    {Cmd::kPH7, "PH7", 1183},
    {Cmd::kPH8, "PH8", 1184},    {Cmd::kPHO, "PHO", 1198},    {Cmd::kPHD, "PHD ", 1185},
    {Cmd::kPHR, "PHR ", 1187},   {Cmd::kPH1, "PH1", 1177},    {Cmd::kPH2, "PH2", 1178},
    {Cmd::kPHS, "PHS ", 1188},   {Cmd::kFM0, "FM0", 404},     {Cmd::kPH0, "PH0", 1176},
    {Cmd::kAM7, "AM7", 608},     {Cmd::kAM8, "AM8", 609},     {Cmd::kAMO, "AMO", 1194},
    {Cmd::kADP1, "ADP1 ", 610},  {Cmd::kADP2, "ADP2 ", 611},  {Cmd::kAMR, "AMR ", 612},
    {Cmd::kAM1, "AM1", 269},     {Cmd::kAM2, "AM2", 895},     {Cmd::kAMS, "AMS ", 273},
    {Cmd::kASD, "ASD ", 614},    {Cmd::kAM0, "AM0", 268},     {Cmd::kIP, "IP", 533},
    {Cmd::kPMD, "PMD", 651},     {Cmd::kPTG, "PTG", 652},     {Cmd::kPC4, "PC4", 656},
    {Cmd::kPC1, "PC1", 655},     {Cmd::kPR, "PR ", 800},      {Cmd::kPER, "PER ", 786},
    {Cmd::kW1, "W1 ", 643},      {Cmd::kW2, "W2 ", 644},      {Cmd::kW3, "W3 ", 645},
    {Cmd::kW4, "W4 ", 646},      {Cmd::kD1, "D1 ", 647},      {Cmd::kD2, "D2 ", 648},
    {Cmd::kD3, "D3 ", 649},      {Cmd::kD4, "D4 ", 650},      {Cmd::kEP1, "EP1", 377},
    {Cmd::kEP0, "EP0", 376},     {Cmd::kPTR, "PTR", 653},     {Cmd::kPTF, "PTF", 654},
    {Cmd::kXP, "XP", 883},       {Cmd::kP0, "P0", 640},       {Cmd::kRST, "RST", 816},
    {Cmd::kMH, " MH", 325},      {Cmd::kKH, " KH", 324},      {Cmd::kRD, " RD", 1191},
    {Cmd::kRV, " RV", 1192},     {Cmd::kPCT, " PCT", 330},    {Cmd::kDB, " DB", 320},
    {Cmd::kPCV, " PCV", 774},    {Cmd::kMS, " MS", 329},      {Cmd::kSEC, " SEC", 326},
    {Cmd::kHighSpeed, "", 1201}, {Cmd::kNormalSpeed, "", 1200}, {Cmd::kEndSession, "", 1199},
};

// Checked at compile time: each row must sit at its enum value, and there must be exactly one row
// per enum value through kEndSession. Adding a command without a row, or out of order, stops the
// build.
constexpr bool TableInEnumOrder() {
  for (size_t i = 0; i < std::size(kCommands); ++i)
    if (size_t(kCommands[i].cmd) != i) return false;
  return std::size(kCommands) == size_t(Cmd::kEndSession) + 1;
}
static_assert(TableInEnumOrder(), "one row per command, in the enum's order");

// The modes of each option group, by member; what a mode member sends.
struct ModeRow {
  // Mode m of the group sends members[m]. Only the first `count` entries are read, so a two-mode
  // row's unused entries are never sent.
  Group group;
  std::array<Cmd, 4> members;
  int count;
};
// For example, internal FM mode 1 selected sends FM9.
constexpr ModeRow kIntFMModes{Group::kIntFMMode, {Cmd::kFMN, Cmd::kFM9, Cmd::kFM7, Cmd::kFM8}, 4};
constexpr ModeRow kExtFMModes{Group::kExtFMMode, {Cmd::kFM2, Cmd::kFML, Cmd::kFM1, Cmd::kFMW}, 4};
constexpr ModeRow kIntPMModes{Group::kIntPMMode, {Cmd::kPH7, Cmd::kPH8}, 2};
constexpr ModeRow kExtPMModes{Group::kExtPMMode, {Cmd::kPH1, Cmd::kPH2}, 2};
constexpr ModeRow kExtAMModes{Group::kExtAMMode, {Cmd::kAM1, Cmd::kAM2}, 2};

// The internal FM and PM groups differ only in their commands and values.
struct InternalAngle {
  // The waveform slot the group downloads and selects: 2 for FM, 1 for PM.
  int slot;
  Cmd randomOn, randomOff;
  const ModeRow& modes;
  int rearMember;           // the rear-panel-only member
  Cmd rearMode, rearOff;    // what it sends
  Cmd deviation;
  // Read through s_.values.*deviationValue, so one routine serves both groups.
  double ModuleValues::*deviationValue;
  Cmd deviationUnit;
  double rearDeviation;     // the serial link's extra deviation for it
  Cmd rearDeviationUnit;
  Cmd rate;
  double ModuleValues::*rateValue;
};
// The rear member is the option just past the mode row's members: index 4 for FM, 2 for PM. Mode()
// therefore never matches it, and InternalAngleGroup tests it separately.
constexpr InternalAngle kIntFM{2, Cmd::kFR1, Cmd::kFR0, kIntFMModes, 4, Cmd::kFM9, Cmd::kFMO,
                               Cmd::kFDV, &ModuleValues::fmDeviationMHz, Cmd::kMH, 1, Cmd::kKH,
                               Cmd::kFMR, &ModuleValues::fmRateKHz};
constexpr InternalAngle kIntPM{1, Cmd::kPMR1, Cmd::kPMR0, kIntPMModes, 2, Cmd::kPH8, Cmd::kPHO,
                               Cmd::kPHD, &ModuleValues::pmDeviationRad, Cmd::kRD, 0.0005,
                               Cmd::kRD, Cmd::kPHR, &ModuleValues::pmRateKHz};

// Turns the settings into an ordered list of steps without sending anything. The Dialect only
// decides pauses, percents, rear-panel values and pulse order. Build moves steps_ out, so it is
// called once per Builder.
class Builder {
 public:
  Builder(const AppState& s, const Dialect& d) : s_(s), d_(d) {}

  void Command(Cmd c) { steps_.push_back({Step::kCommand, c}); }
  void Valued(Cmd c, double v, Cmd unit) { steps_.push_back({Step::kValued, c, v, unit}); }
  // The value and unit here are placeholders so that the count lands in Step::count.
  void Counted(Cmd c, int n) { steps_.push_back({Step::kCounted, c, 0, Cmd::kMH, n}); }
  void ModePause() {
    // The cmd and unit are placeholders, since RunStep reads only `pause` for a kPause step.
    if (d_.modePauses) steps_.push_back({Step::kPause, Cmd::kRST, 0, Cmd::kMH, 0, kModePause});
  }
  // The percentage travels in Step::count.
  void Percent(int p) { steps_.push_back({Step::kPercent, Cmd::kRST, 0, Cmd::kMH, p}); }
  void PulsePercent(int p) {
    if (d_.pulsePercents) Percent(p);
  }
  // Called at the start and end of an internal group, so a checked Synch brackets the group with
  // WFS.
  void Synch() {
    if (s_.check(Check::kSynch).checked) Command(Cmd::kWFS);
  }
  // Member `m` of `g` picks from `on`/`off` (member 0 / 1).
  void Choice(Group g, Cmd member0, Cmd member1) {
    if (s_.selected(g, 0)) Command(member0);
    else if (s_.selected(g, 1)) Command(member1);
  }
  // The selected mode's command, or nothing.
  bool Mode(const ModeRow& row) {
    for (int m = 0; m < row.count; ++m) {
      if (s_.selected(row.group, m)) {
        Command(row.members[size_t(m)]);
        return true;
      }
    }
    return false;
  }
  // Applies only when the slot's list shows the user-defined wave. The download step, carrying the
  // slot in `count`, is added only for a slot marked changed. The random on/off choice follows
  // either way.
  void UserWaveform(int slot, Cmd randomOn, Cmd randomOff) {
    if (s_.list(WaveList(slot)) != kUserDefinedWave) return;
    if (s_.slot(slot).changed)
      steps_.push_back({Step::kDownload, DownloadCommand(slot), 0, Cmd::kMH, slot});
    Command(s_.check(RandomWfm(slot)).checked ? randomOn : randomOff);
  }

  // Sends, in this order: sync, the user waveform, the shape selection, then either the rear-panel
  // codes or the mode with its pause and deviation, then the rate and sync again. For example,
  // serial FM with mode 0 gives FWV n, FMN, pause, FDV dev MH, FMR rate KH.
  void InternalAngleGroup(const InternalAngle& a) {
    Synch();
    UserWaveform(a.slot, a.randomOn, a.randomOff);
    Counted(SelectCommand(a.slot), ShapeNumber(s_, a.slot));
    if (s_.selected(a.modes.group, a.rearMember)) {
      Command(a.rearMode);
      Command(a.rearOff);
      // Only the serial dialect adds the fixed rear deviation, e.g. FDV 1 KH for FM.
      if (d_.rearPanelValues) Valued(a.deviation, a.rearDeviation, a.rearDeviationUnit);
    } else if (Mode(a.modes)) {
      ModePause();
      Valued(a.deviation, s_.values.*a.deviationValue, a.deviationUnit);
    }
    Valued(a.rate, s_.values.*a.rateValue, Cmd::kKH);
    Synch();
  }

  // The five FM/PM options are internal FM, external FM, internal PM, external PM and off. For the
  // external ones, the sensitivity is sent even when no mode is selected.
  void FmPm() {
    const ModuleValues& v = s_.values;
    if (s_.selected(Group::kFMPM, 0)) {
      InternalAngleGroup(kIntFM);
    } else if (s_.selected(Group::kFMPM, 1)) {
      Mode(kExtFMModes);
      ModePause();
      Valued(Cmd::kFMS, v.fmSensMHzPerVolt, Cmd::kMH);
    } else if (s_.selected(Group::kFMPM, 2)) {
      InternalAngleGroup(kIntPM);
    } else if (s_.selected(Group::kFMPM, 3)) {
      Mode(kExtPMModes);
      ModePause();
      Valued(Cmd::kPHS, v.pmSensRadPerVolt, Cmd::kRV);
    } else if (s_.selected(Group::kFMPM, 4)) {
      Command(Cmd::kFM0);
      Command(Cmd::kPH0);
    }
  }

  void Am() {
    const ModuleValues& v = s_.values;
    if (s_.selected(Group::kAM, 0)) {
      Synch();
      UserWaveform(3, Cmd::kAR1, Cmd::kAR0);
      Counted(Cmd::kAMW, ShapeNumber(s_, 3));
      if (s_.selected(Group::kIntAMMode, 0)) {
        Command(Cmd::kAM7);
        ModePause();
        Valued(Cmd::kADP1, v.amDepthPercent, Cmd::kPCT);
      } else if (s_.selected(Group::kIntAMMode, 1)) {
        ModePause();  // before the Log code, as the instrument expects
        Command(Cmd::kAM8);
        Valued(Cmd::kADP2, v.amDepthDB, Cmd::kDB);
      } else if (s_.selected(Group::kIntAMMode, 2)) {
        Command(Cmd::kAM7);
        Command(Cmd::kAMO);
        // A rear-panel AM in the serial dialect also sends a depth of 0 percent.
        if (d_.rearPanelValues) Valued(Cmd::kADP1, 0, Cmd::kPCT);
      }
      Valued(Cmd::kAMR, v.amRateKHz, Cmd::kKH);
      Synch();
    } else if (s_.selected(Group::kAM, 1)) {
      Mode(kExtAMModes);
      ModePause();
      Valued(Cmd::kAMS, v.amSensPercentPerVolt, Cmd::kPCV);
      Valued(Cmd::kASD, v.amSensDBPerVolt, Cmd::kDB);
    } else if (s_.selected(Group::kAM, 2)) {
      Command(Cmd::kAM0);
    }
  }

  void Pulse() {
    const ModuleValues& v = s_.values;
    if (s_.selected(Group::kPulse, 0)) {
      Command(Cmd::kIP);
      ModePause();
      // The instrument counts list positions from 1, so list position 0 is sent as 1.
      Counted(Cmd::kPMD, s_.list(List::kIntPulseMode) + 1);
      Counted(Cmd::kPTG, s_.list(List::kIntPulseTrigger) + 1);
      PulsePercent(60);
      Choice(Group::kIntPulseClock, Cmd::kPC4, Cmd::kPC1);
      if (s_.selected(Group::kIntPulsePer, 0)) Valued(Cmd::kPR, v.pulsePRFkHz, Cmd::kKH);
      else if (s_.selected(Group::kIntPulsePer, 1)) Valued(Cmd::kPER, v.pulsePeriodMs, Cmd::kMS);
      PulsePercent(63);
      WidthsAndDelays();
      Choice(Group::kIntPulsePolarity, Cmd::kEP1, Cmd::kEP0);
      PulsePercent(90);
      // The trigger edge is sent only while its first option is enabled.
      if (s_.group(Group::kIntPulseTrigEdg).enabled[0])
        Choice(Group::kIntPulseTrigEdg, Cmd::kPTR, Cmd::kPTF);
    } else if (s_.selected(Group::kPulse, 1)) {
      Command(Cmd::kXP);
      ModePause();
      PulsePercent(75);
      Choice(Group::kExtPulsePolarity, Cmd::kEP1, Cmd::kEP0);
    } else if (s_.selected(Group::kPulse, 2)) {
      Command(Cmd::kP0);
    }
  }

  // Values are stored in ms and sent in seconds, e.g. 0.5 ms becomes 0.0005 SEC. The percent steps
  // appear only where the dialect asks for them.
  void WidthsAndDelays() {
    static constexpr Cmd kWidth[] = {Cmd::kW1, Cmd::kW2, Cmd::kW3, Cmd::kW4};
    static constexpr Cmd kDelay[] = {Cmd::kD1, Cmd::kD2, Cmd::kD3, Cmd::kD4};
    static constexpr int kWidthPercent[] = {65, 68, 70, 73};
    static constexpr int kDelayPercent[] = {75, 78, 80, 85};
    const ModuleValues& v = s_.values;
    auto width = [&](size_t i) {
      Valued(kWidth[i], v.pulseWidthMs[i] / 1000, Cmd::kSEC);
      PulsePercent(kWidthPercent[i]);
    };
    auto delay = [&](size_t i) {
      Valued(kDelay[i], v.pulseDelayMs[i] / 1000, Cmd::kSEC);
      PulsePercent(kDelayPercent[i]);
    };
    if (d_.widthsThenDelays) {
      for (size_t i = 0; i < 4; ++i) width(i);
      for (size_t i = 0; i < 4; ++i) delay(i);
    } else {
      for (size_t i = 0; i < 4; ++i) {
        width(i);
        delay(i);
      }
    }
  }

  // Sends the synch-random and scan codes first, then percent 3, FM/PM, AM and pulse. The dialect
  // sets the percentages between the groups.
  std::vector<Step> Build() {
    Command(s_.check(Check::kSynchRnd).checked ? Cmd::kSR1 : Cmd::kSR0);
    Choice(Group::kScan, Cmd::kSC1, Cmd::kSC0);
    Percent(3);
    FmPm();
    Percent(d_.afterFmPm);
    Am();
    Percent(d_.afterAm);
    Pulse();
    return std::move(steps_);
  }

 private:
  const AppState& s_;
  const Dialect& d_;
  std::vector<Step> steps_;
};

// Decimal digits (no trailing zeros) and exponent of |v| to 15 significant digits:
// v = 0.d1d2d3... * 10^(exp + 1). False when v is not finite.
bool Digits(double v, std::string& digits, int& exp) {
  if (!std::isfinite(v)) return false;
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
  if (ec != std::errc()) return false;
  const std::string_view text(buf, size_t(end - buf));
  const size_t e = text.find('e');
  digits.clear();
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  const std::string_view exponent = text.substr(e + 1);
  const bool negative = exponent.front() == '-';
  // from_chars rejects a leading '+', so the sign character is skipped and applied by hand.
  std::from_chars(exponent.data() + 1, exponent.data() + exponent.size(), exp);
  if (negative) exp = -exp;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return true;
}

}  // namespace

// GPIB sends no pauses and no rear values, interleaves widths and delays, and sends no pulse
// percents. The serial link does the opposite of each.
const Dialect kGpibDialect{false, false, false, false, 23, 48};
const Dialect kSerialDialect{true, true, true, true, 26, 53};

const CommandRow& RowOf(Cmd c) { return kCommands[size_t(c)]; }

std::vector<Step> ConfigurationSteps(const AppState& state, const Dialect& d) {
  return Builder(state, d).Build();
}

// UserWaveform ignores the dialect, so either dialect yields the same download steps.
bool SendWouldDownload(const AppState& state) {
  // Both dialects download the same slots; the steps say which.
  const std::vector<Step> steps = ConfigurationSteps(state, kGpibDialect);
  return std::any_of(steps.begin(), steps.end(),
                     [](const Step& s) { return s.kind == Step::kDownload; });
}

// The slot must be 1 to 3: 1 gives PLW, 2 gives FLW and 3 gives ALW.
Cmd DownloadCommand(int slot) {
  static constexpr Cmd kBySlot[] = {Cmd::kPLW, Cmd::kFLW, Cmd::kALW};
  return kBySlot[size_t(slot - 1)];
}

Cmd SelectCommand(int slot) {
  static constexpr Cmd kBySlot[] = {Cmd::kPHV, Cmd::kFWV, Cmd::kAMW};
  return kBySlot[size_t(slot - 1)];
}

int ShapeNumber(const AppState& state, int slot) { return state.list(WaveList(slot)) + 1; }

// The comparison v == 0 also matches -0, so both print "0". For example, 5e-05 prints "5e-05" and
// becomes "5E-05", while 0.5 stays "0.5".
std::optional<std::string> GpibNumber(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  if (v == 0) return "0";
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  if (ec != std::errc()) return std::nullopt;
  std::string text(buf, end);
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

// Builds the text from Digits. For example, 2.5e-05 (digits "25", exp -5) gives "." + "0000" +
// "25" = ".000025". 1234.5 (digits "12345", exp 3, whole 4) gives "1234.5". 1000 gives "1" padded
// to "1000".
std::optional<std::string> SerialNumber(double v) {
  std::string digits;
  int exp = 0;
  if (!Digits(v, digits, exp)) return std::nullopt;
  // Zero and -0 get no sign.
  if (digits == "0") return "0";
  std::string text = v < 0 ? "-" : "";
  if (exp < 0) {
    text += '.';
    text.append(size_t(-exp - 1), '0');
    text += digits;
    return text;
  }
  const size_t whole = size_t(exp) + 1;
  if (digits.size() <= whole) {
    text += digits;
    text.append(whole - digits.size(), '0');
  } else {
    text += digits.substr(0, whole);
    text += '.';
    text += digits.substr(whole);
  }
  return text;
}

// Sends lastIndex, not the point count, high byte first: lastIndex 1000 gives bytes 3 and 232.
std::string BlockHeader(const WaveformSlot& slot) {
  return {char((slot.lastIndex / 256) & 255), char(slot.lastIndex & 255)};
}

// Each point goes high byte first, so 1000 appends 3 then 232.
void AppendPoint(std::string& out, int32_t point) {
  out += char((point / 256) & 255);
  out += char(point & 255);
}

}  // namespace wavorin
