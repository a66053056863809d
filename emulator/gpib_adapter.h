// The emulator's "++" GPIB adapter front end: the instrument at its GPIB address behind a
// USB or LAN adapter that takes "++" commands and escaped data lines, on a loopback TCP
// port or a pty.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <thread>

#include "emulator/engine.h"
#include "emulator/front_end.h"

namespace tq482x {

// Start serves one adapter per connection.
class GpibAdapter : public ListeningFrontEnd {
 public:
  explicit GpibAdapter(Engine& engine);
  ~GpibAdapter();

  // Serves it on a pty as well; returns the path of the side a client opens. Throws
  // std::system_error when no pty can be had.
  std::string StartPty();
  void Stop();
  // Makes every held reply readable. Called with the engine's lock held.
  void ReleaseHeld();
  // What "++ver" and "++ver real" answer (without the line end).
  void SetVersion(std::string version);

 private:
  // The adapter's read time-out until a client sets one, as common firmware has it.
  static constexpr std::chrono::milliseconds kDefaultReadTimeout{1200};
  // A reply, or the part of one that goes out at once when the instrument stalls
  // part-way (`continued`: the rest is the next entry, and END comes with that).
  struct PendingReply {
    std::string bytes;
    Clock::time_point ready;
    bool held = false;
    bool continued = false;
  };
  // One adapter: its settings, and the instrument's side of the bus behind it.
  struct Session {
    int address = 0;
    std::string address_set = "0";  // what "++addr" answers: "PAD" or "PAD SAD"
    bool eoi = true;  // END with the last byte of each data line
    int eos = 0;      // what goes after the data: CR LF, CR, LF, nothing
    bool eot = false;     // "++eot_enable": `eot_char` follows the byte that carried END
    char eot_char = 0;
    // "++read_tmo_ms": how long a "++read" waits for the instrument's next byte.
    std::chrono::milliseconds read_timeout{kDefaultReadTimeout};
    std::string partial;  // a message not ended yet (guarded by the engine's lock)
    MessageScan scan;     // how far the search for its end got
    std::deque<PendingReply> replies;  // (guarded by the engine's lock)
    // The open-source firmware's: it reads nothing from the host while it reads from the
    // bus, so no byte from the host ends a "++read".
    bool reads_through = false;
  };

  void Serve(int fd, int wake_fd, bool socket);
  // Waits while the emulator is stopped (the stop_answering fault); false when the front
  // end stops meanwhile.
  bool Answering();
  // Handles one line; false when the connection must close.
  // `more`: the host has sent bytes after this line already.
  bool Line(int fd, int wake_fd, bool socket, Session& session, const std::string& line, bool command, bool more);
  bool Data(Session& session, const std::string& line);
  bool Command(int fd, int wake_fd, bool socket, Session& session, const std::string& line, bool more);
  // Sends the instrument's next reply, when it has one in time and no byte from the host
  // comes first, up to END or to the byte `stop` (-1: none); a reply not sent, or the rest
  // of one the instrument stalled in or that follows `stop`, stays with the instrument.
  bool Read(int fd, int wake_fd, bool socket, Session& session, int stop, bool more);

  std::set<Session*> sessions_;  // guarded by the engine's lock
  std::string version_;          // "++ver"'s answer (guarded by the engine's lock)
  // The pty: its controlling side, the other side kept open so that a client closing it
  // does not hang the line up, and the pipe that stops its thread.
  int pty_master_ = -1;
  int pty_slave_ = -1;
  int pty_wake_[2] = {-1, -1};
  std::thread pty_thread_;
};

}  // namespace tq482x
