// How the emulated instrument answers its queries: a number as the instrument prints it,
// and the reply a test may put in place of the real one.
#pragma once

#include <cstdint>
#include <string>

#include "emulator/command_table.h"

namespace tq482x {

// The reply to `query`, unless `Faults::reply_overrides` holds another text for it.
Reply Answer(const InstrumentState& s, const std::string& query, std::string reply);

// A number with up to 15 significant digits, as the instrument prints its readings.
std::string Number(double v);
std::string Number(int64_t v);

}  // namespace tq482x
