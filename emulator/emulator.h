// The TQ482X instrument emulator: a raw-socket server on the loopback interface that
// answers the native command set from its command table and records what it received.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "emulator/command_table.h"
#include "emulator/commands.h"
#include "emulator/instrument_state.h"

namespace tq482x {

// One instrument: one state, one transcript, however many connections are open.
// Messages are handled one at a time in the order they arrive on each connection; a
// delayed reply holds back the messages behind it on that connection, as on the device.
// An unknown command sets the syntax-error bit of the primary status byte and the
// command-error bit of the event register and gets no reply.
class Emulator {
 public:
  Emulator() : Emulator(DefaultCommandTable()) {}
  explicit Emulator(CommandTable table);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Listens on 127.0.0.1:port (0 picks an ephemeral port) and serves on threads of its
  // own. Returns the port. Throws std::system_error when the socket cannot be set up.
  uint16_t Start(uint16_t port = 0);
  // Closes every connection and joins every thread. Safe to call twice.
  void Stop();
  uint16_t port() const { return port_; }
  // "TCPIP0::127.0.0.1::<port>::SOCKET"
  std::string ResourceName() const;

  // More rows for this emulator alone (tests add commands of their own).
  void AddCommand(std::string_view pattern, Handler handler);
  void AddFraming(std::string_view prefix, FrameLength length);

  // Runs `f` on the state under the instrument's lock; its result is returned.
  template <class F>
  auto With(F&& f) {
    std::lock_guard lock(mutex_);
    return f(state_);
  }
  InstrumentState State() const;
  // Sets the model of the identity reply; one of kModels, else std::invalid_argument.
  void SetModel(std::string_view model);

  // Every message received, in order, as the raw bytes of its frame (terminator included).
  std::vector<std::string> Transcript() const;
  void ClearTranscript();
  // Waits until the transcript holds at least `count` messages; false on timeout.
  bool WaitForMessages(size_t count, std::chrono::milliseconds timeout) const;
  // Replies that went out in full (or cut by the short-reply fault), and a wait for them.
  size_t RepliesSent() const;
  bool WaitForReplies(size_t count, std::chrono::milliseconds timeout) const;

  // Closes every accepted connection now, as a device that drops off the network. A
  // client's connect can complete before the emulator accepts it: WaitForConnections first.
  void DropConnections();
  size_t ConnectionCount() const;
  bool WaitForConnections(size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Connection;
  void AcceptLoop();
  void Serve(Connection& c);
  // Reads and answers messages until the client or Stop ends the connection.
  void ServeMessages(Connection& c);
  // Handles one framed message; false when the connection must close.
  bool Handle(Connection& c, std::string_view frame, size_t body);
  bool SendAll(Connection& c, std::string_view bytes);
  bool Pause(std::chrono::milliseconds d);  // false when stopping
  void ReapFinished();

  CommandTable table_;
  InstrumentState state_;
  std::vector<std::string> transcript_;
  size_t replies_sent_ = 0;
  mutable std::mutex mutex_;  // table, state, transcript, counters
  mutable std::condition_variable changed_;

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};  // written once by Stop; every poll watches the read end
  uint16_t port_ = 0;
  std::thread acceptor_;
  mutable std::mutex connections_mutex_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace tq482x
