// The instrument behind every server of the emulator: its command table, state,
// transcript and counters, with the one lock and condition that guard them all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/command_table.h"
#include "emulator/instrument_state.h"

namespace tq482x {

// One message as the instrument received it.
struct TranscriptEntry {
  std::string bytes;   // the raw bytes of its frame (terminator included)
  bool end = false;    // its last byte carried END (VXI-11 only; a raw socket has none)
  std::string device;  // the VXI-11 device it was sent to ("inst0", "gpib0,5"); empty on the raw socket
  std::string front_end;  // the way it came in: "socket", "vxi11", "adapter", "serial"
  std::chrono::steady_clock::time_point arrived;  // when its last byte was read
  int line_speed = 0;  // serial only: the baud rate the sender's end had set (0 elsewhere)
};

// What handling one message gave: a reply for the link or connection it came on.
struct Outcome {
  bool close = false;                  // drop the connection instead of answering
  bool has_reply = false;
  std::string wire;                    // the reply's bytes
  std::chrono::milliseconds delay{0};  // the reply goes out after this
  size_t at_once = 0;                  // ... but for its first bytes, which the raw socket sends at once
  bool held = false;                   // the reply stays held until released or cleared (VXI-11)
};

inline constexpr size_t kDefaultTranscriptLimit = 10000;

struct Engine {
  explicit Engine(CommandTable commands) : table(std::move(commands)) {}

  // The command engine of every server: records the message, applies the faults and
  // runs its command's handler. Called with `mutex` held. A `malformed` message (see
  // Frame) sets the syntax-error bits instead of running its command.
  Outcome Process(std::string_view frame, size_t body, bool end, std::string_view device,
                  std::string_view front_end, int line_speed = 0, bool malformed = false);
  // Takes bytes sent to `device` into its unfinished message `partial` (searched on from
  // `scan`) and processes every message they complete: where a framing rule or a line
  // feed ends one, and at END, which also checks the length of counted messages. `each`
  // gets each outcome and returns false when the connection must close; Take then stops
  // and returns false. Called with `mutex` held.
  bool Take(std::string& partial, MessageScan& scan, std::string_view bytes, bool end, std::string_view device,
            std::string_view front_end, const std::function<bool(Outcome&)>& each);
  // Applies the faults and runs the command's handler (part of Process).
  Outcome Handle(std::string_view frame, size_t body, bool malformed = false);
  // Wakes every waiter (takes the lock).
  void Notify();

  // Told of every message received, every reply made and what a front end's line did
  // by itself (the serial line's greeting and speed codes), in order, with the front end
  // it happened on (called with `mutex` held); the emulator program writes them to its
  // conversation log.
  enum class Said { kReceived, kReplied, kLineEvent };
  using ConversationLog = std::function<void(std::string_view front_end, Said said, std::string_view text)>;
  ConversationLog conversation;
  // Tells the conversation of a line event (called with `mutex` held).
  void NoteLineEvent(std::string_view front_end, std::string_view what) {
    if (conversation) conversation(front_end, Said::kLineEvent, what);
  }

  CommandTable table;
  InstrumentState state;
  // The newest messages only, so that a long-running emulator stays the same size; the
  // count goes on over every message since the transcript was last cleared.
  std::deque<TranscriptEntry> transcript;
  size_t transcript_limit = kDefaultTranscriptLimit;
  size_t messages_received = 0;
  size_t replies_sent = 0;
  uint32_t vxi11_max_recv_size = 4096;  // what create_link announces
  // How long the VXI-11 server holds each answer to a core call, as over a slow link.
  std::chrono::milliseconds vxi11_reply_delay{0};
  int32_t gpib_address = 5;             // where the instrument listens behind the gateway
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
};

}  // namespace tq482x
