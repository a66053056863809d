// What the modulation interfaces share: word replies and the input impedance in ohms read
// back as enumeration values, and setters that map a value to its own command.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/types.h"

namespace vltq {

class VelmoraTQ482X;

// Queries a word (at most 20 characters), trims it and compares it without regard to
// case with `words` in order: the first equal one stores its position, counted from 1.
// Any other word reports an unexpected response, with `detail` formatted with the word as
// its text (none when `detail` is empty), and the output is left alone.
HRESULT QueryWord(VelmoraTQ482X& driver, std::string_view query, std::span<const std::string_view> words,
                  std::string_view detail, LONG* value);

// The waveform word as its function-shape value (1 "SINE" .. 7 "TRIANGLE").
HRESULT QueryFunctionShape(VelmoraTQ482X& driver, std::string_view query, LONG* shape);

// Queries the input impedance in ohms: 50 stores 1, 600 stores 2. Any other number
// reports an unexpected response naming it, and the output is left alone.
HRESULT QueryInputImpedance(VelmoraTQ482X& driver, std::string_view query, LONG* impedance);

// Writes commands[value - 1]; a value without a command sends nothing and reports an
// invalid value of the member's "val".
HRESULT WriteMappedCommand(VelmoraTQ482X& driver, std::string_view member, LONG value,
                           std::span<const char* const> commands);

}  // namespace vltq
