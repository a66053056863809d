#include "emulator/engine.h"

#include <algorithm>

namespace tq482x {

Outcome Engine::Process(std::string_view frame, size_t body, bool end, std::string_view device,
                        std::string_view front_end, bool malformed) {
  if (transcript_limit > 0) {
    if (transcript.size() >= transcript_limit) transcript.pop_front();
    transcript.push_back(TranscriptEntry{std::string(frame), end, std::string(device),
                                         std::string(front_end), std::chrono::steady_clock::now()});
  }
  ++messages_received;
  changed.notify_all();
  if (conversation) conversation(false, frame);
  Outcome out = Handle(frame, body, malformed);
  if (conversation && out.has_reply) conversation(true, out.wire);
  return out;
}

Outcome Engine::Handle(std::string_view frame, size_t body, bool malformed) {
  Faults& f = state.faults;
  Outcome out;
  if (f.drop_connection.Take()) {
    out.close = true;
    return out;
  }
  Reply reply;
  std::optional<CommandTable::Match> match;
  if (!malformed) match = table.Find(frame.substr(0, body));
  if (match) {
    reply = (*match->handler)(state, match->args);
  } else {
    state.status.primary |= primary::kSyntaxError;
    state.status.event |= event::kCommandError;
  }
  if (reply.kind == Reply::Kind::None || f.no_reply.Take()) return out;
  out.has_reply = true;
  out.wire = reply.Wire();
  if (f.delay_reply.Take()) out.delay = f.reply_delay;
  if (f.short_reply.Take()) out.wire.resize(std::min(out.wire.size(), f.short_length));
  out.held = f.hold_reply.Take();
  return out;
}

void Engine::Notify() {
  std::lock_guard lock(mutex);
  changed.notify_all();
}

}  // namespace tq482x
