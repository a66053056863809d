// What the instrument keeps for the modulation-control program: its answers to the
// program's identity and option queries and the user waveforms it was sent.
#pragma once

#include <array>
#include <string>

namespace tq482x {

struct ProgramLink {
  // "oi": a TQ482xA answers with its series code first; older series put theirs at
  // character 36. "oo": the installed options, "61," among them for the modulation one.
  std::string identity = "48210A,Velmora Synthesizer,S/N 00001,7,2.1";
  std::string options = "1,61,";
  std::array<std::string, 3> waveforms;  // the last block of FLW, PLW, ALW (count bytes first)
  int resets = 0;                        // "RST"
};

}  // namespace tq482x
