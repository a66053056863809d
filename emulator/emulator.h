// The TQ482X instrument emulator: a raw-socket server on the loopback interface, and on
// request a VXI-11 server, a portmapper and a serial line, that answers the native command set from its
// command table and records what it received.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/command_table.h"
#include "emulator/commands.h"
#include "emulator/engine.h"
#include "emulator/instrument_state.h"
#include "emulator/listener.h"
#include "emulator/serial_front.h"

namespace tq482x {

class Vxi11Server;
class Portmapper;
class GpibAdapter;

// One instrument: one state, one transcript, however many connections are open.
// Messages are handled one at a time in the order they arrive on each connection; a
// delayed reply holds back the messages behind it on that connection, as on the device.
// An unknown command sets the syntax-error bit of the primary status byte and the
// command-error bit of the event register and gets no reply.
// The longest message the raw socket gathers by default; a longer one closes its
// connection.
inline constexpr size_t kMaxMessageBytes = 8u << 20;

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
  // Closes every connection of every listener and joins every thread. Safe to call twice.
  void Stop();
  uint16_t port() const { return socket_.port(); }
  // "TCPIP0::127.0.0.1::<port>::SOCKET"
  std::string ResourceName() const;

  // Serves the VXI-11 core channel on 127.0.0.1:port (0: ephemeral) with the devices
  // "inst0" and, as a LAN-to-GPIB gateway, "gpib0,N" (the instrument answers at
  // GpibAddress(); another address has no listener). Returns the port.
  uint16_t StartVxi11(uint16_t port = 0);
  uint16_t vxi11_port() const;
  // "TCPIP0::127.0.0.1::<device>::INSTR"; the port comes from the portmapper or a setting.
  std::string Vxi11ResourceName(std::string_view device = "inst0") const;
  // A minimal portmapper (NULL and GETPORT over TCP and UDP) that maps the VXI-11 core
  // channel to its port. Start the VXI-11 server first. Returns the port.
  uint16_t StartPortmapper(uint16_t port = 0);
  uint16_t portmapper_port() const;
  // Serves a "++" GPIB adapter on 127.0.0.1:port (0: ephemeral) with the instrument at
  // GpibAddress() on its bus. Returns the port.
  uint16_t StartGpibAdapter(uint16_t port = 0);
  uint16_t gpib_adapter_port() const;
  // The same adapter on a pty, with or without the port; returns the path a client opens.
  std::string StartGpibAdapterPty();
  // What the adapter answers "++ver" and "++ver real" with (a line, its line end added), as
  // a firmware of that version would; its own by default. The open-source firmware's
  // ("AR488 GPIB controller, ver. ...") also puts a data line of 128 bytes on the bus as it
  // is, as a message of its own under "++eoi 1". Set it before a client connects.
  void SetGpibAdapterVersion(std::string version);
  // Serves the program's serial line on a pseudo-terminal pair; its messages reach the
  // instrument from the front end "serial". Returns the slave end's path, the program's
  // COM port. Throws std::system_error when no pair can be had.
  std::string StartSerial();
  std::string SerialPath() const;
  // What the serial line did besides carrying messages, in order (cleared with the
  // transcript).
  std::vector<LineEvent> SerialEvents() const;
  // Waits until the serial front end has handled `count` bytes since it started, or its
  // line has closed; false on timeout.
  bool WaitForSerialBytes(size_t count, std::chrono::milliseconds timeout) const;

  // maxRecvSize that create_link announces (4096 at start) and the GPIB address at which
  // the instrument listens behind the gateway (5 at start).
  void SetVxi11MaxRecvSize(uint32_t size);
  void SetGpibAddress(int32_t address);
  // How long each answer of the VXI-11 server to a core call is held before it goes out
  // (0 at start), as over a slow link; the call's work is done at once.
  void SetVxi11ReplyDelay(std::chrono::milliseconds delay);

  // More rows for this emulator alone (tests add commands of their own).
  void AddCommand(std::string_view pattern, Handler handler);
  void AddFraming(std::string_view prefix, FrameLength length);

  // Runs `f` on the state under the instrument's lock; its result is returned.
  template <class F>
  auto With(F&& f) {
    std::lock_guard lock(engine_.mutex);
    return f(engine_.state);
  }
  InstrumentState State() const;
  // Sets the model of the identity reply; one of kModels, else std::invalid_argument.
  void SetModel(std::string_view model);
  // The longest message the raw socket gathers (tests make it small).
  void SetMessageLimit(size_t bytes) { message_limit_ = bytes; }
  // Hands every message received and every reply made to `log`, in order (null: none).
  void SetConversationLog(Engine::ConversationLog log);

  // The messages received, in order, as the raw bytes of their frames (terminator
  // included): the newest TranscriptLimit() of them (kDefaultTranscriptLimit at start).
  std::vector<std::string> Transcript() const;
  // The same messages with their END flag and the device they were sent to.
  std::vector<TranscriptEntry> Entries() const;
  // Empties the transcript and sets the count of messages received back to 0.
  void ClearTranscript();
  // Every message received since the start or the last ClearTranscript, kept or not.
  size_t MessagesReceived() const;
  // How many of the newest messages the transcript keeps (0: none); older ones go now.
  void SetTranscriptLimit(size_t messages);
  // Waits until at least `count` messages have been received; false on timeout.
  bool WaitForMessages(size_t count, std::chrono::milliseconds timeout) const;
  // Replies that went out in full (or cut by the short-reply fault), and a wait for them.
  size_t RepliesSent() const;
  bool WaitForReplies(size_t count, std::chrono::milliseconds timeout) const;

  // Makes the replies held by the hold_reply fault readable (VXI-11, GPIB adapter).
  void ReleaseHeldReplies();
  // Sets the stop_answering fault (the VXI-11 server takes no call and the GPIB adapter no
  // line while it is on) and wakes the calls waiting for it to go off.
  void StopAnswering(bool stopped);

  // Closes every accepted connection now (raw socket, VXI-11, GPIB adapter), as a device that drops
  // off the network. A client's connect can complete before the emulator accepts it:
  // WaitForConnections first.
  void DropConnections();
  // Open connections of the raw socket, the VXI-11 server and the GPIB adapter (not the
  // portmapper's).
  size_t ConnectionCount() const;
  bool WaitForConnections(size_t count, std::chrono::milliseconds timeout) const;

 private:
  void Serve(int fd, int wake_fd);
  // Handles one framed message from the raw socket; false when the connection must close.
  bool Handle(int fd, int wake_fd, std::string_view frame, size_t body);

  std::atomic<size_t> message_limit_{kMaxMessageBytes};
  Engine engine_;  // its lock also guards the VXI-11 server's links

  Listener socket_;
  std::unique_ptr<Vxi11Server> vxi11_;
  std::unique_ptr<Portmapper> portmapper_;
  std::unique_ptr<GpibAdapter> gpib_adapter_;
  std::unique_ptr<SerialFront> serial_;
};

}  // namespace tq482x
