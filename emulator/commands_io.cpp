// Link-test commands: replies of a chosen text or length and stored formatted data, so
// the driver's I/O layer can be exercised against the emulator beyond the native set.
#include <memory>
#include <string>

#include "emulator/commands.h"

namespace tq482x {

namespace {

// The longest reply "RPT" makes. A count comes from the client: unchecked, one line
// could make the emulator allocate without limit and take the whole process down.
constexpr int64_t kMaxRepeatCount = 4 * 1024 * 1024;

}  // namespace

void AddLinkTestCommands(CommandTable& t) {
  // "ECHO <text>" answers the text as it came; "RPT <n>" answers n characters, and a
  // count beyond the limit is refused as an out-of-range parameter, with no reply.
  t.Add("ECHO %t", [](InstrumentState&, const Captures& a) { return Reply::Text(a.Text(0)); });
  t.Add("RPT %d", [](InstrumentState& state, const Captures& a) {
    int64_t n = a.Int(0);
    if (n > kMaxRepeatCount) {
      state.status.primary |= primary::kRangeError;
      state.status.event |= event::kExecutionError;
      return Reply::Nothing();
    }
    return Reply::Text(std::string(n > 0 ? static_cast<size_t>(n) : 0, 'A'));
  });
  // A definite-length block or a list is kept and given back by the query form.
  auto stored = std::make_shared<std::string>();
  t.Add("DATA %b", [stored](InstrumentState&, const Captures& a) {
    *stored = a.Text(0);
    return Reply::Nothing();
  });
  t.Add("DATA?", [stored](InstrumentState&, const Captures&) {
    std::string length = std::to_string(stored->size());
    return Reply::Bytes("#" + std::to_string(length.size()) + length + *stored + "\n");
  });
  auto list = std::make_shared<std::string>();
  t.Add("LIST %t", [list](InstrumentState&, const Captures& a) {
    *list = a.Text(0);
    return Reply::Nothing();
  });
  t.Add("LIST?", [list](InstrumentState&, const Captures&) { return Reply::Text(*list); });
}

}  // namespace tq482x
