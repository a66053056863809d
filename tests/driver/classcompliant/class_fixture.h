// The class-compliant tests' session (the instrument tests' fixture) with an instrument
// that can refuse one chosen command, and the texts of the reports class members make, so
// a test states the whole text the client reads.
#pragma once

#include <string>
#include <string_view>

#include "emulator/emulator.h"
#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {

// Message 10.
inline std::string ValueNotSetText(std::string_view value, std::string_view operation) {
  return "VelmoraTQ482X: The value " + std::string(value) + " must be set before operation " + std::string(operation) +
         " can be performed.";
}
// Message 23.
inline std::string InvalidValueText(std::string_view value, std::string_view method, std::string_view parameter) {
  return "VelmoraTQ482X: Invalid value (" + std::string(value) + ") for method " + std::string(method) +
         ", parameter " + std::string(parameter) + ".";
}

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
