// The emulated instrument's query replies and their overrides.
#include "emulator/query_replies.h"

#include <cstdio>

namespace tq482x {

// An override must match the query text exactly. It replaces the reply but keeps its Reply::Text
// form.
Reply Answer(const InstrumentState& s, const std::string& query, std::string reply) {
  auto it = s.faults.reply_overrides.find(query);
  return Reply::Text(it != s.faults.reply_overrides.end() ? it->second : std::move(reply));
}

std::string Number(double v) {
  char buffer[64];
  // "%.15g" prints 0.1 as "0.1" and 1e20 as "1e+20", with trailing zeros dropped.
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

std::string Number(int64_t v) { return std::to_string(v); }

}  // namespace tq482x
