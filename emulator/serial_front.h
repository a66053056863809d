// The emulator's serial front end: a pseudo-terminal pair whose slave end is the program's
// COM port. It answers the greeting and hands the decoded messages to the instrument.
#pragma once

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "emulator/engine.h"
#include "emulator/serial_decoder.h"

namespace tq482x {

// What the serial line did besides carrying messages for the instrument.
struct LineEvent {
  enum class Kind { kGreeting, kHighSpeed, kNormalSpeed, kEndSession, kClosed };
  Kind kind = Kind::kGreeting;
  int line_speed = 0;          // the baud rate the program's end had set at that moment
  size_t messages_before = 0;  // messages the instrument had received before it
};

// The line is made raw from the master side (no echo, no flow control, no line-end
// changes) so every byte value passes both ways as it is; the front end holds the slave end open as well, so the
// pair outlives each of the program's opens and closes. The line's speed is what the
// program's end set on the slave, read from the master side.
class SerialFront {
 public:
  explicit SerialFront(Engine& engine);
  ~SerialFront();
  SerialFront(const SerialFront&) = delete;
  SerialFront& operator=(const SerialFront&) = delete;

  // Opens the pair and serves it on a thread of its own; returns the slave end's path.
  // Throws std::system_error when the pair cannot be had.
  std::string Start();
  // Wakes and joins the thread and closes the pair. Safe to call twice.
  void Stop();
  const std::string& path() const { return path_; }

  // Guarded by the engine's lock:
  const std::vector<LineEvent>& events() const { return events_; }
  void ClearEvents() { events_.clear(); }
  size_t bytes_taken() const { return taken_; }  // bytes read and handled so far
  bool closed() const { return closed_; }

 private:
  void Serve();
  // Handles one item; false when the line was closed instead.
  bool Handle(const SerialItem& item);
  // Writes the greeting's answer, in two pieces for the split fault.
  void Answer(std::string_view answer, Faults::Greeting how);
  bool Pause(std::chrono::milliseconds d) const;  // false when stopping
  void WriteMaster(std::string_view bytes) const;
  int LineSpeed() const;
  void CloseLine();

  Engine& engine_;
  int master_ = -1;
  int slave_ = -1;
  int wake_[2] = {-1, -1};
  std::string path_;
  std::thread thread_;
  // Guarded by the engine's lock:
  std::vector<LineEvent> events_;
  size_t taken_ = 0;
  bool closed_ = false;
};

}  // namespace tq482x
