// The settings model: every module value and every control of the main window and the
// width/delay window as plain data. Rules read visibility and enabled state from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wavorin {

// ---- Option groups ---------------------------------------------------------------

enum class Group {
  kScan,              // optScan: On, Off
  kAM,                // optAM: Internal, External, Off
  kFMPM,              // optFMPM: Internal FM, External FM, Internal PM, External PM, Off
  kPulse,             // optPulse: Internal, External, Off
  kIntAMMode,         // Linear, Log, rear panel only
  kExtAMMode,         // Linear, Log
  kIntFMMode,         // Locked Low Noise, Locked, Unlocked Narrow, Unlocked Wide, rear panel
  kExtFMMode,         // Locked Low Noise, Locked, Unlocked Narrow, Unlocked Wide
  kIntPMMode,         // Narrow, Wide, rear panel only
  kExtPMMode,         // Narrow, Wide
  kIntPulseClock,     // 40 MHz, 10 MHz
  kIntPulsePer,       // PRF, Period
  kIntPulsePolarity,  // High RF On, Low RF On
  kExtPulsePolarity,  // High RF On, Low RF On
  kIntPulseTrigEdg,   // Rising, Falling
};
inline constexpr size_t kGroupCount = 15;
inline constexpr int kMaxMembers = 5;

struct GroupInfo {
  const char* name;         // the control's name
  const char* frame;        // title of the frame holding it, or ""
  int count;                // members
  int initial;              // member selected in the window's design
  std::array<const char*, kMaxMembers> members;
};
const GroupInfo& Describe(Group g);

// Selected member (-1: none, which only a configuration file can leave behind) and the
// enabled state of each member.
struct OptionGroup {
  int selected = -1;
  std::array<bool, kMaxMembers> enabled{true, true, true, true, true};
  bool operator==(const OptionGroup&) const = default;
};

// ---- Check boxes -----------------------------------------------------------------

enum class Check {
  kRandomWfm1,  // "Random Data Access" of slot 1 (PM)
  kRandomWfm2,  // slot 2 (FM)
  kRandomWfm3,  // slot 3 (AM)
  kSynch,       // "Synchronize Function Generators"
  kSynchRnd,    // "Synchronize Randomizers"
};
inline constexpr size_t kCheckCount = 5;
Check RandomWfm(int slot);  // slot 1 to 3
const char* CaptionOf(Check c);

struct CheckBox {
  bool checked = false;
  bool enabled = false;
  bool operator==(const CheckBox&) const = default;
};

// ---- Lists -----------------------------------------------------------------------

enum class List {
  kIntPulseMode,     // Single, Doublet, Triplet, Quadruplet
  kIntPulseTrigger,  // Free Run, Gated, Delayed, Triggered, Triggered w/delay, Composite
  kWaveList1,        // shape of slot 1 (PM)
  kWaveList2,        // slot 2 (FM)
  kWaveList3,        // slot 3 (AM)
};
inline constexpr size_t kListCount = 5;
List WaveList(int slot);  // slot 1 to 3
int ItemCount(List l);
// The fixed item texts; item 7 of a shape list is AppState::userWaveItem instead.
const char* ItemText(List l, int position);

inline constexpr int kUserDefinedWave = 7;  // the shape lists' last item
inline constexpr const char* kUserDefinedWaveText = "User Defined Wave";

// ---- Option frames ---------------------------------------------------------------

enum class Frame { kIntAM, kExtAM, kIntFM, kExtFM, kIntPM, kExtPM, kIntPulse, kExtPulse };
inline constexpr size_t kFrameCount = 8;
const char* TitleOf(Frame f);

// ---- Values and captions ---------------------------------------------------------

// Numbers in fixed units, with their defaults. Index i of the pulse arrays is pulse i+1.
struct ModuleValues {
  double pmDeviationRad = 1;
  double pmRateKHz = 100;
  double pmSensRadPerVolt = 1;
  double fmDeviationMHz = 1;
  double fmRateKHz = 100;
  double fmSensMHzPerVolt = 1;
  double amDepthPercent = 50;
  double amDepthDB = 3;
  double amRateKHz = 10;
  double amSensPercentPerVolt = 100;
  double amSensDBPerVolt = 25;
  double pulsePeriodMs = 1;
  double pulsePRFkHz = 1;  // always 1 / pulsePeriodMs
  std::array<double, 4> pulseWidthMs{0.1, 0.1, 0.1, 0.1};
  std::array<double, 4> pulseDelayMs{0.1, 0.1, 0.1, 0.1};
  bool operator==(const ModuleValues&) const = default;
};

// Captions of the main window's value buttons and changing labels. They are settings
// in their own right: configuration files store them as shown.
struct Captions {
  std::string amDepth = "50";
  std::string amDepthUnit = "%";
  std::string amSens = "100";
  std::string amSensUnit = "%/V";
  std::string amRate = "10.0000";
  std::string fmDev = "1.000";
  std::string fmRate = "100.0000";
  std::string fmSens = "1.000";
  std::string pmDev = "1.0000";
  std::string pmRate = "100.0000";
  std::string pmSens = "1.0000";
  std::string intPulsePeriod = "1.000";
  std::string intPulsePerUnit = "ms";
  std::string periodPRF = "Period";
  bool operator==(const Captions&) const = default;
};

// The width/delay window: its eight buttons and their captions. The captions exist
// whether or not the window has been shown.
struct WidthDelayWindow {
  bool loaded = false;
  std::array<bool, 4> widthEnabled{true, true, true, true};
  std::array<bool, 4> delayEnabled{true, true, true, true};
  std::array<std::string, 4> widthCaption{"100.000", "100.000", "100.000", "100.000"};
  std::array<std::string, 4> widthUnit{"us", "us", "us", "us"};
  std::array<std::string, 4> delayCaption{"100.000", "100.000", "100.000", "100.000"};
  std::array<std::string, 4> delayUnit{"us", "us", "us", "us"};
  bool operator==(const WidthDelayWindow&) const = default;
};

// ---- User waveforms --------------------------------------------------------------

inline constexpr int kWaveColumns = 8;
inline constexpr int kWaveRows = 8192;
inline constexpr int kWavePoints = kWaveColumns * kWaveRows;

// One slot (1 PM, 2 FM, 3 AM). Point k lives in row k / 8, column k % 8: the table
// fills row by row, so `points` holds them in point order.
struct WaveformSlot {
  std::vector<int32_t> points = std::vector<int32_t>(kWavePoints, 0);
  int32_t lastIndex = 0;       // number of valid points minus one
  bool changed = false;        // to be downloaded again
  std::string fileName = std::string(12, ' ');  // bare name, 12 characters
  bool operator==(const WaveformSlot&) const = default;
};

struct Progress {
  bool visible = false;
  int percent = 0;
  bool operator==(const Progress&) const = default;
};

inline constexpr const char* kMainCaption = "Velmora Tessaline";

// The whole model. A default-constructed AppState is the main window as designed,
// before its loading fills the lists (positions -1) and turns Send on.
struct AppState {
  ModuleValues values;
  std::array<OptionGroup, kGroupCount> groups = InitialGroups();
  std::array<CheckBox, kCheckCount> checks{};
  std::array<int, kListCount> lists{-1, -1, -1, -1, -1};
  std::array<std::string, 3> userWaveItem{kUserDefinedWaveText, kUserDefinedWaveText,
                                          kUserDefinedWaveText};  // item 7 per slot
  std::array<bool, kFrameCount> frames{};  // visible
  Captions captions;
  bool amDepthEnabled = true;
  bool fmDevEnabled = true;
  bool pmDevEnabled = true;
  bool sendEnabled = false;
  bool settingsUnsent = false;  // a setting changed since the last complete send
  bool linkActionsEnabled = true;  // false while a link operation runs
  std::string statusText = "Normal Operation";
  Progress progress;
  std::string windowCaption = kMainCaption;
  WidthDelayWindow widthDelay;

  std::string configurationName = std::string(12, ' ');
  bool uiReady = false;  // false until the window has loaded and while a file loads
  std::array<int16_t, 3> previousWaveIndex{0, 0, 0};  // by slot - 1
  bool serialLinkOK = false;
  int waveDataTag = 0;  // slot shown by the waveform data window
  std::string waveDataLabel = "(None)";  // its lblFilename
  int wavePlotTag = 0;  // slot drawn by the plot window

  std::array<WaveformSlot, 3> slots{};  // by slot - 1

  OptionGroup& group(Group g) { return groups[size_t(g)]; }
  const OptionGroup& group(Group g) const { return groups[size_t(g)]; }
  // The member that rules depending on a mode or the clock go by: the selected one,
  // or member 0 when a configuration file left none selected.
  int mode(Group g) const {
    const int selected = groups[size_t(g)].selected;
    return selected < 0 ? 0 : selected;
  }
  bool selected(Group g, int member) const { return groups[size_t(g)].selected == member; }
  CheckBox& check(Check c) { return checks[size_t(c)]; }
  const CheckBox& check(Check c) const { return checks[size_t(c)]; }
  int& list(List l) { return lists[size_t(l)]; }
  int list(List l) const { return lists[size_t(l)]; }
  bool& frame(Frame f) { return frames[size_t(f)]; }
  bool frame(Frame f) const { return frames[size_t(f)]; }
  WaveformSlot& slot(int k) { return slots[size_t(k - 1)]; }
  const WaveformSlot& slot(int k) const { return slots[size_t(k - 1)]; }
  // A setting changed: Send goes on, and the settings count as unsent until a
  // complete send.
  void SettingChanged() { sendEnabled = settingsUnsent = true; }

  bool operator==(const AppState&) const = default;

  static std::array<OptionGroup, kGroupCount> InitialGroups();
};

}  // namespace wavorin
