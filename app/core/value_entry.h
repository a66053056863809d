// Value entry: the numeric entry box with its range clamp, and the table of which
// button enters which value, under which title, prompt, pattern and limits.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/core/app_state.h"
#include "app/core/ui.h"

namespace wavorin {

// Asks for one number ("Enter the <name> in <units>", titled <name>, the default text
// pre-filled) and returns it clamped to [minimum, maximum]: below shows "Entry too
// small", above "Entry too large", a limit itself is taken silently. Text that is not a
// number (including "nan", "inf" and numbers beyond a double) shows "Invalid Entry";
// empty text and Cancel are silent. Those three return the default text's number.
double EnterValue(Ui& ui, std::string_view name, std::string_view units,
                  std::string_view defaultText, double minimum, double maximum);

// The buttons that enter a value: the main window's ten and the width/delay window's
// two columns (with a row 0 to 3).
enum class EntryButton {
  kAMDepth,
  kAMSens,
  kAMRate,
  kFMRate,
  kPMRate,
  kFMDev,
  kFMSens,
  kPMDev,
  kPMSens,
  kIntPulsePeriod,
  kPulseWidth,
  kPulseDelay,
};

// One use of the entry box, as the state selects it.
struct EntryUse {
  std::string name;   // title, and the prompt's subject
  std::string units;
  int decimals;       // pattern of the default text (and of a plain button's caption)
  double minimum;
  double maximum;
  double value;       // the current value
};

// The use a click on `button` makes now; false when the button enters nothing in the
// current mode (AMDepth and PMDev in their rear-panel modes).
bool EntryUseOf(const AppState& state, EntryButton button, int row, EntryUse& use);

// Whether the entry box can leave `v` in a module value (`value`, or row `row` of
// `series`): inside the range of one of the value's uses, within half a digit of its
// pattern (what Cancel stores, the shown text taken back), or, for the PRF and the
// period, the inverse of what the other's entry leaves. An opened file holds nothing
// the entry box could not have put there.
bool EntryCanLeave(double ModuleValues::*value, double v);
bool EntryCanLeave(std::array<double, 4> ModuleValues::*series, double v);

// A click on an entry button: the entry, the value stored (with the PRF/period
// companion), the caption and unit refreshed, and Send on, also after a Cancel.
void ClickEntryButton(AppState& state, Ui& ui, EntryButton button, int row = 0);

}  // namespace wavorin
