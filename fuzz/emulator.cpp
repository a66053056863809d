// The emulator's side of the link: a byte stream from a client is framed into messages
// and each runs through the command table against one instrument state, as a
// connection does. No message may crash the emulator or make a reply without bound.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "emulator/commands.h"
#include "emulator/instrument_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tq482x::CommandTable table = tq482x::DefaultCommandTable();
  tq482x::InstrumentState state;
  std::string pending(reinterpret_cast<const char*>(data), size);
  while (auto frame = table.NextMessage(pending)) {
    if (frame->total == 0 || frame->total > pending.size() || frame->body > frame->total) std::abort();
    const std::string_view message = std::string_view(pending).substr(0, frame->body);
    if (auto match = table.Find(message)) {
      const tq482x::Reply reply = (*match->handler)(state, match->args);
      if (reply.data.size() > 8 * 1024 * 1024) std::abort();
    }
    pending.erase(0, frame->total);
  }
  return 0;
}
