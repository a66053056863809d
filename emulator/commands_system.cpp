// The emulated instrument's system and trigger commands: local control, the frequency
// limits, secure mode, the sweep triggers, the trigger configuration and mode.
#include <string>

#include "emulator/commands.h"

namespace tq482x {

namespace {
// Bumps one event counter of the state and gives no reply; RL, TRG, RSS and Y each count into a
// field of their own, which State() reads back.
Reply Count(uint64_t& counter) {
  ++counter;
  return Reply::Nothing();
}
}  // namespace

void AddSystemCommands(CommandTable& t) {
  t.Add("RL", [](InstrumentState& s, const Captures&) { return Count(s.events.local_returns); });
  t.Add("OFH", [](InstrumentState& s, const Captures&) { return Reply::Text(s.limits.high_end); });
  t.Add("OFL", [](InstrumentState& s, const Captures&) { return Reply::Text(s.limits.low_end); });
  // DS0 turns secure mode on and DS1 turns it off; neither answers.
  t.Add("DS0", [](InstrumentState& s, const Captures&) {
    s.settings.secure_mode = true;
    return Reply::Nothing();
  });
  t.Add("DS1", [](InstrumentState& s, const Captures&) {
    s.settings.secure_mode = false;
    return Reply::Nothing();
  });
  t.Add("TRG", [](InstrumentState& s, const Captures&) { return Count(s.events.sweep_triggers); });
  t.Add("RSS", [](InstrumentState& s, const Captures&) { return Count(s.events.sweep_resets); });
  t.Add("Y", [](InstrumentState& s, const Captures&) { return Count(s.events.group_triggers); });
  // Each command stores its own name as the trigger configuration, so the last one sent wins; the
  // captured pointer is to a string literal and stays valid.
  for (const char* command : {"GTC", "GTD", "GTF", "GTL", "GTS", "GTT", "GTU", "GTO"}) {
    t.Add(command, [command](InstrumentState& s, const Captures&) {
      s.settings.trigger_configuration = command;
      return Reply::Nothing();
    });
  }
  // Same scheme for the trigger mode: the latest of AUT, HWT, EXT or MNT is kept as given.
  for (const char* command : {"AUT", "HWT", "EXT", "MNT"}) {
    t.Add(command, [command](InstrumentState& s, const Captures&) {
      s.settings.trigger_mode = command;
      return Reply::Nothing();
    });
  }
}

}  // namespace tq482x
