/*
 * Registers the commands shared by every configuration of the emulated instrument: identity,
 * reset, self test, the event register, the three status bytes, their service-request masks and
 * the service-request switch. Every handler reads or changes the one InstrumentState it is given,
 * and the status queries report a forced status from the test faults in place of the real bytes
 * when one is set. DefaultCommandTable builds the complete table by adding this set and then each
 * command family in turn.
 */
#include <array>
#include <initializer_list>
#include <string>

#include "emulator/commands.h"

namespace tq482x {
namespace {

// A forced status from the faults replaces all three real bytes, for both "OES" and "OSB".
std::array<uint8_t, 3> StatusBytes(const InstrumentState& s) {
  if (s.faults.forced_status) return *s.faults.forced_status;
  return {s.status.primary, s.status.extended1, s.status.extended2};
}

std::string AsBytes(std::initializer_list<uint8_t> bytes) {
  std::string out;
  for (uint8_t b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// "MB0" and its mask byte are four bytes, then the line feed, which the driver leaves out
// when the mask byte is itself a line feed.
std::optional<Frame> MaskByteFrame(std::string_view pending) {
  // With fewer than four bytes, the mask byte has not arrived yet, so framing waits for more
  // input.
  if (pending.size() < 4) return std::nullopt;
  // A mask byte that is itself a line feed ends the frame at four bytes, so "MB0\n" gives Frame{4,
  // 4}.
  if (pending[3] == '\n') return Frame{4, 4};
  if (pending.size() < 5) return std::nullopt;
  // "MB0\x05\n" gives Frame{5, 4}, counting the terminator in the first value; "MB0\x05X" gives
  // Frame{4, 4}, leaving the next byte for the next command.
  return Frame{pending[4] == '\n' ? size_t{5} : size_t{4}, 4};
}

}  // namespace

void AddGenericCommands(CommandTable& t) {
  t.Add("*IDN?", [](InstrumentState& s, const Captures&) { return Reply::Text(s.identity.Reply()); });
  t.Add("*RST", [](InstrumentState& s, const Captures&) {
    s.Reset();
    return Reply::Nothing();
  });
  t.Add("TST", [](InstrumentState& s, const Captures&) {
    if (s.self_test_passes) return Reply::Text("P");
    // A failed self test sets the summary bit in the primary byte together with the failure bit in
    // the first extended byte; a pass leaves the status untouched.
    s.status.primary |= primary::kExtended1Summary;
    s.status.extended1 |= extended1::kSelfTestFailed;
    return Reply::Text("F");
  });
  t.Add("*ESR?", [](InstrumentState& s, const Captures&) {
    uint8_t event = s.status.event;
    s.status.event = 0;  // reading the event register clears it
    return Reply::Text(std::to_string(event));
  });
  t.Add("OES", [](InstrumentState& s, const Captures&) {
    auto b = StatusBytes(s);
    return Reply::Bytes(AsBytes({b[0], b[1], b[2]}));
  });
  t.Add("OEM", [](InstrumentState& s, const Captures&) {
    const auto& m = s.status.srq_masks;
    return Reply::Bytes(AsBytes({m[0], m[1], m[2]}));
  });
  // Only the primary byte, or the first forced byte, is returned here.
  t.Add("OSB", [](InstrumentState& s, const Captures&) { return Reply::Bytes(AsBytes({StatusBytes(s)[0]})); });
  t.Add("CSB", [](InstrumentState& s, const Captures&) {
    s.status.Clear();
    return Reply::Nothing();
  });
  for (int n = 0; n < 3; ++n) {
    std::string mnemonic = "MB" + std::to_string(n);
    t.AddFraming(mnemonic, MaskByteFrame);
    // Each n is captured by value, so "MB0".."MB2" write masks 0..2 with the raw byte that the
    // "%c" capture holds.
    t.Add(mnemonic + "%c", [n](InstrumentState& s, const Captures& a) {
      s.status.srq_masks[static_cast<size_t>(n)] = a.Byte(0);
      return Reply::Nothing();
    });
  }
  t.Add("SQ1", [](InstrumentState& s, const Captures&) {
    s.status.srq_enabled = true;
    return Reply::Nothing();
  });
  t.Add("SQ0", [](InstrumentState& s, const Captures&) {
    s.status.srq_enabled = false;
    return Reply::Nothing();
  });
}

CommandTable DefaultCommandTable() {
  CommandTable table;
  AddGenericCommands(table);
  AddSystemCommands(table);
  AddModulationCommands(table);
  AddPulseMeasurementCommands(table);
  AddFrequencyPowerCommands(table);
  AddLevelingSetupCommands(table);
  AddLinkTestCommands(table);
  AddProgramCommands(table);
  return table;
}

}  // namespace tq482x
