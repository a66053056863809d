// The modulation-control program's commands that the driver's families lack: the
// modulation, waveform and pulse mnemonics, its identity and option queries, its reset,
// and the user waveform downloads with their binary blocks.
#include <array>
#include <memory>

#include "emulator/commands.h"

namespace tq482x {
namespace {

// Commands that only set a mode: accepted as they stand.
constexpr const char* kSwitches[] = {
    "SR1", "SR0", "SC1", "SC0", "WFS", "FR1", "FR0", "PMR1", "PMR0", "AR1", "AR0", "FMN",
    "FM9", "FM7", "FM8", "FMO", "FM2", "FML", "FM1", "FMW", "PH7", "PH8", "PHO", "PH1",
    "PH2", "FM0", "PH0", "AM7", "AM8", "AMO", "AM1", "AM2", "AM0", "IP",  "PC4", "PC1",
    "EP1", "EP0", "PTR", "PTF", "XP",  "P0",
};

// Commands with a number and a unit, and those with a small count appended. Over the
// serial line a rear-panel-only FM mode also sets its deviation, in kilohertz.
constexpr const char* kValued[] = {
    "FDV %f MH", "FDV %f KH", "FMR %f KH", "FMS %f MH",   "PHD %f RD",  "PHR %f KH",  "PHS %f RV",
    "ADP1 %f PCT", "ADP2 %f DB", "AMR %f KH", "AMS %f PCV", "ASD %f DB", "PR %f KH",
    "PER %f MS", "W1 %f SEC", "W2 %f SEC",   "W3 %f SEC",  "W4 %f SEC",  "D1 %f SEC",
    "D2 %f SEC", "D3 %f SEC", "D4 %f SEC",
};
constexpr const char* kCounted[] = {"FWV%d", "PHV%d", "AMW%d", "PMD%d", "PTG%d"};

// The downloads, by slot: PM, FM, AM.
constexpr std::array<const char*, 3> kDownloads = {"PLW", "FLW", "ALW"};

// A download is its 3 letters, the point count minus one in two bytes (high first) and
// two bytes per point; no terminator ends it.
std::optional<Frame> DownloadFrame(std::string_view pending) {
  if (pending.size() < 5) return std::nullopt;
  const size_t points = size_t(uint8_t(pending[3])) * 256 + uint8_t(pending[4]) + 1;
  const size_t total = 5 + 2 * points;
  if (pending.size() < total) return std::nullopt;
  return Frame{total, total};
}

}  // namespace

void AddProgramCommands(CommandTable& t) {
  auto accept = [](InstrumentState&, const Captures&) { return Reply::Nothing(); };
  // The program writes these without a terminator, and during a waveform exchange
  // without END: the instrument tells one from the next by the mnemonics alone.
  auto add = [&t](const char* pattern, Handler handler) {
    t.Add(pattern, std::move(handler));
    t.AddMnemonic(pattern);
  };
  for (const char* c : kSwitches) add(c, accept);
  for (const char* c : kValued) add(c, accept);
  for (const char* c : kCounted) add(c, accept);
  add("RST", [](InstrumentState& s, const Captures&) {
    s.Reset();
    ++s.program.resets;
    return Reply::Nothing();
  });
  add("oi", [](InstrumentState& s, const Captures&) { return Reply::Text(s.program.identity); });
  add("oo", [](InstrumentState& s, const Captures&) { return Reply::Text(s.program.options); });
  for (size_t slot = 0; slot < kDownloads.size(); ++slot) {
    const std::string prefix = kDownloads[slot];
    t.AddFraming(prefix, DownloadFrame);
    t.Add(prefix + "%t", [slot](InstrumentState& s, const Captures& a) {
      s.program.waveforms[slot] = a.Text(0);
      return Reply::Nothing();
    });
  }
}

}  // namespace tq482x
