// One in-process emulator for a whole benchmark program, started on first use and kept
// until the program ends, so that every benchmark's sessions talk to the same one.
#pragma once

#include "emulator/emulator.h"

namespace bench {

inline tq482x::Emulator& SharedEmulator() {
  static tq482x::Emulator* emulator = [] {
    static tq482x::Emulator e;
    e.Start();
    return &e;
  }();
  return *emulator;
}

}  // namespace bench
