// The emulator's serial front end: the program's byte stream (greeting, numeric codes,
// numbers, downloads) is decoded into messages, and each runs through the command table
// against one instrument state as the front end does.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "emulator/commands.h"
#include "emulator/instrument_state.h"
#include "emulator/serial_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tq482x::CommandTable table = tq482x::DefaultCommandTable();
  tq482x::InstrumentState state;
  tq482x::SerialDecoder decoder;
  std::string pending(reinterpret_cast<const char*>(data), size);
  while (auto item = decoder.Next(pending)) {
    if (pending.size() > size) std::abort();  // the decoder only takes bytes off
    if (item->kind != tq482x::SerialItem::Kind::kMessage) continue;
    if (auto match = table.Find(item->message)) {
      const tq482x::Reply reply = (*match->handler)(state, match->args);
      if (reply.data.size() > 8 * 1024 * 1024) std::abort();
    }
  }
  return 0;
}
