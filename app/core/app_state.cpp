// The controls' members, items and titles, and the window's design state.
#include "app/core/app_state.h"

namespace wavorin {
namespace {

// One row per option group, in the order of Group.
const GroupInfo kGroups[kGroupCount] = {
    {"optScan", "SCAN Modes", 2, 1, {"On", "Off"}},
    {"optAM", "AM Modes", 3, 2,
     {"Internal Amplitude Modulation", "External Amplitude Modulation", "Off"}},
    {"optFMPM", "FM/PM Modes", 5, 4,
     {"Internal Frequency Modulation", "External Frequency Modulation",
      "Internal Phase Modulation", "External Phase Modulation", "Off"}},
    {"optPulse", "Pulse Modes", 3, 2, {"Internal", "External", "Off"}},
    {"IntAMMode", "", 3, 0, {"Linear", "Log", "No AM-Rear Panel Signal Only"}},
    {"ExtAMMode", "", 2, 0, {"Linear", "Log"}},
    {"IntFMMode", "", 5, 1,
     {"Locked Low Noise", "Locked", "Unlocked Narrow", "Unlocked Wide",
      "No FM - Rear Panel Signal Only"}},
    {"ExtFMMode", "", 4, 1, {"Locked Low Noise", "Locked", "Unlocked Narrow", "Unlocked Wide"}},
    {"IntPMMode", "", 3, 0, {"Narrow", "Wide", "No PM - Rear Panel Signal Only"}},
    {"ExtPMMode", "", 2, 0, {"Narrow", "Wide"}},
    {"IntPulseClock", "Clock", 2, 0, {"40", "10"}},
    {"IntPulsePer", "", 2, 1, {"PRF", "Period"}},
    {"IntPulsePolarity", "Polarity", 2, 0, {"High RF On", "Low RF On"}},
    {"ExtPulsePolarity", "Polarity", 2, 0, {"High RF On", "Low RF On"}},
    {"IntPulseTrigEdg", "Trigger Edge", 2, 0, {"Rising", "Falling"}},
};

// One caption per Check, in Check order: the three Random Data Access boxes of slots 1 to 3, then
// the two synchronize boxes.
const char* const kCheckCaptions[kCheckCount] = {
    "Random Data Access", "Random Data Access", "Random Data Access",
    "Synchronize Function Generators", "Synchronize Randomizers"};

// Four items, matching ItemCount for kIntPulseMode.
const char* const kPulseModes[] = {"Single", "Doublet", "Triplet", "Quadruplet"};
// Six items, matching ItemCount for kIntPulseTrigger.
const char* const kPulseTriggers[] = {"Free Run",  "Gated",           "Delayed",
                                      "Triggered", "Triggered w/delay", "Composite"};
// The eight shape items of each wave list; index 7 is kUserDefinedWave, so its text is
// kUserDefinedWaveText.
const char* const kShapes[] = {"Sine Wave",      "Square Wave",    "Ramp Up",
                               "Ramp Down",      "Gaussian Noise", "Uniform Noise",
                               "Triangle Wave",  kUserDefinedWaveText};

// One title per Frame, in Frame order.
const char* const kFrameTitles[kFrameCount] = {
    "Internal AM Options", "External AM Options",   "Internal FM Options",
    "External FM Options", "Internal PM Options",   "External PM Options",
    "Internal Pulse Options", "External Pulse Options"};

}  // namespace

// Indexes the table by the enum's value, so kGroups must stay in Group order.
const GroupInfo& Describe(Group g) { return kGroups[size_t(g)]; }

// Slot 1 to 3 counted from kRandomWfm1: slot 2 gives 0 + 2 - 1 = 1, which is kRandomWfm2.
Check RandomWfm(int slot) { return Check(int(Check::kRandomWfm1) + slot - 1); }
const char* CaptionOf(Check c) { return kCheckCaptions[size_t(c)]; }

// Slot 1 to 3 counted from kWaveList1: slot 1 gives 2 + 1 - 1 = 2, which is kWaveList1.
List WaveList(int slot) { return List(int(List::kWaveList1) + slot - 1); }

// The default case covers the three shape lists, all eight items long.
int ItemCount(List l) {
  switch (l) {
    case List::kIntPulseMode: return 4;
    case List::kIntPulseTrigger: return 6;
    default: return 8;
  }
}

const char* ItemText(List l, int position) {
  // A position outside the list, such as the -1 of a list not yet filled, gives an empty text.
  if (position < 0 || position >= ItemCount(l)) return "";
  switch (l) {
    case List::kIntPulseMode: return kPulseModes[position];
    case List::kIntPulseTrigger: return kPulseTriggers[position];
    default: return kShapes[position];
  }
}

const char* TitleOf(Frame f) { return kFrameTitles[size_t(f)]; }

std::array<OptionGroup, kGroupCount> AppState::InitialGroups() {
  std::array<OptionGroup, kGroupCount> groups{};
  // Only the selection comes from the design table; every member stays enabled except the
  // trigger-edge override below.
  for (size_t g = 0; g < kGroupCount; ++g) groups[g].selected = kGroups[g].initial;
  // The trigger edge only matters for the triggered modes; the design starts it off.
  groups[size_t(Group::kIntPulseTrigEdg)].enabled = {false, false, true, true, true};
  // For example, kAM starts at member 2 (Off) and kScan at member 1 (Off).
  return groups;
}

}  // namespace wavorin
