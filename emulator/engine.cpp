#include "emulator/engine.h"

#include <algorithm>

namespace tq482x {

Outcome Engine::Process(std::string_view frame, size_t body, bool end, std::string_view device,
                        std::string_view front_end, int line_speed) {
  if (transcript_limit > 0) {
    if (transcript.size() >= transcript_limit) transcript.pop_front();
    transcript.push_back(TranscriptEntry{std::string(frame), end, std::string(device), std::string(front_end),
                                         std::chrono::steady_clock::now(), line_speed});
  }
  ++messages_received;
  changed.notify_all();
  if (conversation) conversation(false, frame);
  Outcome out = Handle(frame, body);
  if (conversation && out.has_reply) conversation(true, out.wire);
  return out;
}

bool Engine::Take(std::string& partial, std::string_view bytes, bool end, std::string_view device,
                  std::string_view front_end, const std::function<bool(Outcome&)>& each) {
  partial.append(bytes);
  auto handle = [&](size_t total, size_t body, bool at_end) {
    Outcome out = Process(std::string_view(partial).substr(0, total), body, at_end, device, front_end);
    partial.erase(0, total);
    return each(out);
  };
  while (std::optional<Frame> frame = table.NextMessage(partial)) {
    if (!handle(frame->total, frame->body, end && frame->total == partial.size())) return false;
  }
  if (end && !partial.empty()) return handle(partial.size(), partial.size(), true);
  return true;
}

Outcome Engine::Handle(std::string_view frame, size_t body) {
  Faults& f = state.faults;
  Outcome out;
  if (f.drop_connection.Take()) {
    out.close = true;
    return out;
  }
  if (f.drop_after) {
    if (*f.drop_after == 0) {
      f.drop_after.reset();
      out.close = true;
      return out;
    }
    --*f.drop_after;
  }
  Reply reply;
  if (auto match = table.Find(frame.substr(0, body))) {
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
