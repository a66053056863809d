// The class-compliant tests' session (the instrument tests' fixture) and the texts of the
// reports class members make, so a test states the whole text the client reads.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace vltq::testing
