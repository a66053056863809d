// What both links send: the instrument's commands (GPIB mnemonic and serial code), the
// steps of a configuration send, the number texts and the waveform block.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/app_state.h"

namespace wavorin {

enum class Cmd {
  kSR1, kSR0, kSC1, kSC0, kWFS, kFLW, kPLW, kALW, kFR1, kFR0, kPMR1, kPMR0, kAR1, kAR0,
  kFWV, kPHV, kAMW, kFMN, kFM9, kFM7, kFM8, kFMO, kFDV, kFMR, kFM2, kFML, kFM1, kFMW, kFMS,
  kPH7, kPH8, kPHO, kPHD, kPHR, kPH1, kPH2, kPHS, kFM0, kPH0, kAM7, kAM8, kAMO, kADP1, kADP2,
  kAMR, kAM1, kAM2, kAMS, kASD, kAM0, kIP, kPMD, kPTG, kPC4, kPC1, kPR, kPER,
  kW1, kW2, kW3, kW4, kD1, kD2, kD3, kD4, kEP1, kEP0, kPTR, kPTF, kXP, kP0, kRST,
  // units
  kMH, kKH, kRD, kRV, kPCT, kDB, kPCV, kMS, kSEC,
  // serial only
  kHighSpeed, kNormalSpeed, kEndSession,
};

struct CommandRow {
  Cmd cmd;
  const char* mnemonic;  // "" where the GPIB link has none
  int32_t code;
};
const CommandRow& RowOf(Cmd c);
inline const char* Mnemonic(Cmd c) { return RowOf(c).mnemonic; }
inline int32_t CodeOf(Cmd c) { return RowOf(c).code; }

// One step of a send. kValued is the command, a number and a unit; kCounted the
// command and a small count; kDownload a slot's waveform download under `cmd`.
struct Step {
  enum Kind { kCommand, kValued, kCounted, kDownload, kPause, kPercent } kind;
  Cmd cmd = Cmd::kRST;
  double value = 0;
  Cmd unit = Cmd::kMH;
  int count = 0;  // kCounted: the count; kDownload: the slot; kPercent: the percent
  std::chrono::milliseconds pause{0};
};

// How the two links' sends differ, one row each.
struct Dialect {
  bool modePauses;        // 500 ms after mode codes, "IP" and "XP"
  bool rearPanelValues;   // rear-panel modes also send a deviation or depth
  bool widthsThenDelays;  // W1..W4 then D1..D4, else W1 D1 W2 D2 ...
  bool pulsePercents;     // the percent steps inside the pulse group
  int afterFmPm;          // percent after the FM/PM group
  int afterAm;            // percent after the AM group
};
extern const Dialect kGpibDialect;
extern const Dialect kSerialDialect;

inline constexpr std::chrono::milliseconds kModePause{500};

// Every step of a configuration send for the settings in `state`, up to the last
// pulse command (the links add their own ending).
std::vector<Step> ConfigurationSteps(const AppState& state, const Dialect& d);

// True when a configuration send would download a user waveform: a slot marked changed
// whose shape is User Defined Wave in a modulation that is sent as internal.
bool SendWouldDownload(const AppState& state);

// The download command and waveform selection of slot 1 (PM), 2 (FM) or 3 (AM).
Cmd DownloadCommand(int slot);
Cmd SelectCommand(int slot);
// The waveform list position plus 1 that a selection command carries.
int ShapeNumber(const AppState& state, int slot);

// Number texts: GPIB's general format ("5E-05") and the serial link's positional one
// (".000025"). Both use 15 significant digits, "." and no locale; -0 is "0". Nothing
// when the value has no such text (not finite).
std::optional<std::string> GpibNumber(double v);
std::optional<std::string> SerialNumber(double v);

// The two count bytes of a slot's waveform block, and the two bytes of point k.
std::string BlockHeader(const WaveformSlot& slot);
void AppendPoint(std::string& out, int32_t point);

}  // namespace wavorin
