// The class-compliant tests' session: the instrument fixture with the class interfaces at
// hand, an instrument that refuses one chosen command, and the error a call left.
#pragma once

#include <string>

#include "emulator/emulator.h"
#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {

class ClassTest : public InstrumentTest {
 protected:
  // From now on the instrument takes `command` (without terminator) as unknown, and the
  // driver checks the status after every transfer: the call that sends it fails with
  // message 18 after the calls before it went through.
  void Refuse(const std::string& command) {
    emu_.With([&](tq482x::InstrumentState& s) { s.faults.unknown_command = command; });
    driver_->SetQueryInstrumentStatus(true);
  }
  // The description of the error the last call left on the thread ("" when none).
  static std::string ErrorText() { return com::TakeThreadErrorDescription(); }
};

}  // namespace vltq::testing
