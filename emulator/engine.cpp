/*
 * Records and dispatches each message for every front end: Take cuts incoming bytes into frames,
 * Process logs each frame into the bounded transcript and the conversation log, and Handle applies
 * the faults before running the matched handler. The caller holds mutex throughout, and each
 * outcome goes back to the front end to send or close.
 */
#include "emulator/engine.h"

#include <algorithm>

namespace tq482x {

Outcome Engine::Process(std::string_view frame, size_t body, bool end, std::string_view device,
                        std::string_view front_end, int line_speed, bool malformed) {
  if (transcript_limit > 0) {
    // The oldest entry goes first, so the size stays at the limit; e.g. with a limit of 2 and
    // entries A, B, a new C drops A.
    if (transcript.size() >= transcript_limit) transcript.pop_front();
    transcript.push_back(TranscriptEntry{std::string(frame), end, std::string(device), std::string(front_end),
                                         std::chrono::steady_clock::now(), line_speed});
  }
  ++messages_received;
  changed.notify_all();
  if (conversation) conversation(front_end, Said::kReceived, frame);
  Outcome out = Handle(frame, body, malformed);
  if (conversation && out.has_reply) conversation(front_end, Said::kReplied, out.wire);
  return out;
}

bool Engine::Take(std::string& partial, MessageScan& scan, std::string_view bytes, bool end,
                  std::string_view device, std::string_view front_end,
                  const std::function<bool(Outcome&)>& each) {
  partial.append(bytes);
  while (std::optional<Frame> frame = table.NextMessage(partial, scan, end)) {
    // Only the message ending exactly at the last byte received gets END; earlier ones in the same
    // chunk get false.
    const bool at_end = end && frame->total == partial.size();
    Outcome out = Process(std::string_view(partial).substr(0, frame->total), frame->body, at_end, device,
                          front_end, 0, frame->malformed);
    // Erased only after Process, since the frame view points into partial.
    partial.erase(0, frame->total);
    if (!each(out)) return false;
  }
  return true;
}

Outcome Engine::Handle(std::string_view frame, size_t body, bool malformed) {
  Faults& f = state.faults;
  Outcome out;
  if (f.drop_connection.Take()) {
    out.close = true;
    return out;
  }
  // Counts messages down: with 2, two messages are handled and the third closes the connection and
  // clears the fault.
  if (f.drop_after) {
    if (*f.drop_after == 0) {
      f.drop_after.reset();
      out.close = true;
      return out;
    }
    --*f.drop_after;
  }
  // Post-decrement compare: with 1 this message is still handled and then stop_answering is set;
  // with 3, the third message sets it.
  if (f.stop_after && (*f.stop_after)-- <= 1) {
    f.stop_after.reset();
    f.stop_answering = true;
  }
  Reply reply;
  std::optional<CommandTable::Match> match;
  const std::string_view command = frame.substr(0, body);
  // The command named by this fault is treated as unknown even if the table has a row for it.
  const bool refused = !f.unknown_command.empty() && command == f.unknown_command;
  if (!malformed && !refused) match = table.Find(command);
  if (match) {
    reply = (*match->handler)(state, match->args);
  } else {
    state.status.primary |= primary::kSyntaxError;
    state.status.event |= event::kCommandError;
  }
  // no_reply is used up only by a message that has a reply, since the check short-circuits.
  if (reply.kind == Reply::Kind::None || f.no_reply.Take()) return out;
  out.has_reply = true;
  out.wire = reply.Wire();
  if (f.delay_reply.Take()) out.delay = f.reply_delay;
  if (f.split_reply.Take()) {
    out.delay = f.reply_delay;
    out.at_once = std::min(out.wire.size(), f.short_length);
  }
  if (f.short_reply.Take()) out.wire.resize(std::min(out.wire.size(), f.short_length));
  out.held = f.hold_reply.Take();
  return out;
}

void Engine::Notify() {
  std::lock_guard lock(mutex);
  changed.notify_all();
}

}  // namespace tq482x
