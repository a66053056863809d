// What the modulation interfaces share: the waveform word and the input impedance in
// ohms read back as enumeration values, and setters that map a value to its own command.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/types.h"

namespace vltq {

class VelmoraTQ482X;

// Queries a waveform word (at most 20 characters) and stores its function-shape value
// (1 "SINE" .. 7 "TRIANGLE"); the word is trimmed and compared without regard to case.
// Any other word reports an unexpected response naming it, and the output is left alone.
HRESULT QueryFunctionShape(VelmoraTQ482X& driver, std::string_view query, LONG* shape);

// Queries the input impedance in ohms: 50 stores 1, 600 stores 2. Any other number
// reports an unexpected response naming it, and the output is left alone.
HRESULT QueryInputImpedance(VelmoraTQ482X& driver, std::string_view query, LONG* impedance);

// Writes commands[value - 1]; a value without a command sends nothing and reports an
// invalid value of the member's "val".
HRESULT WriteMappedCommand(VelmoraTQ482X& driver, std::string_view member, LONG value,
                           std::span<const char* const> commands);

}  // namespace vltq
