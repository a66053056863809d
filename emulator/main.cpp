// tq482x-emulator: serves one emulated TQ482X instrument on the loopback interface until
// interrupted. Prints the raw socket's port alone on the first line once it is ready,
// then "vxi11 PORT", "portmapper PORT", "gpib-adapter PORT", "gpib-adapter-pty PATH" and
// "serial PATH" for the front ends asked for; with --log, writes the conversation (each
// message received, each reply made, each event of the serial line, with the front end
// it came by) to a file as it happens.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "emulator/emulator.h"

namespace {

// The model names come from `kModels` between the two fprintf calls, so a new model appears in the
// help text with no change here.
void PrintUsage(std::FILE* out, const char* self) {
  std::fprintf(out,
               "usage: %s [--port N] [--vxi11-port N] [--portmapper-port N] [--model MODEL] [--log FILE]\n"
               "          [--transcript-limit N] [--gpib-adapter-port N] [--gpib-adapter-pty]\n"
               "          [--serial-pty]\n"
               "       %s --help | --version\n"
               "Serves one emulated TQ482X instrument on 127.0.0.1 until SIGINT or SIGTERM.\n"
               "  --version            print the driver revision of this build and exit.\n"
               "  --port N             the raw socket listener (TCPIP::127.0.0.1::N::SOCKET); N 0, the\n"
               "                       default, picks a free port. Its port is printed alone on line 1.\n"
               "  --vxi11-port N       also serve VXI-11 (TCPIP::127.0.0.1::inst0::INSTR, and the gateway\n"
               "                       devices gpib0,ADDRESS); prints \"vxi11 PORT\".\n"
               "  --portmapper-port N  also answer portmapper GETPORT for the VXI-11 listener (needs\n"
               "                       --vxi11-port); prints \"portmapper PORT\".\n"
               "  --gpib-adapter-port N  also serve a \"++\" GPIB adapter with the instrument at address\n"
               "                       5; prints \"gpib-adapter PORT\".\n"
               "  --gpib-adapter-pty   the same adapter on a pty; prints \"gpib-adapter-pty PATH\".\n"
               "  --model MODEL        the model the identity names; one of",
               self, self);
  for (std::string_view m : tq482x::kModels) std::fprintf(out, " %.*s", static_cast<int>(m.size()), m.data());
  std::fprintf(out,
               "\n"
               "  --serial-pty         also serve the program's serial line on a pseudo-terminal; prints\n"
               "                       \"serial PATH\", the slave end to name as the program's COM port.\n"
               "  --transcript-limit N how many of the newest messages the transcript keeps (default\n"
               "                       10000); all are counted.\n"
               "  --log FILE           append each message received (\"-> \"), each reply (\"<- \") and each\n"
               "                       event of the serial line (\"-- \") to FILE as it happens, one line\n"
               "                       each after the front end's name, bytes outside printable ASCII\n"
               "                       escaped.\n"
               "Fault switches (no reply, delayed, held, short or split reply, dropped connection, forced\n"
               "status, device errors, the serial greeting's answer) are set by tests through the\n"
               "emulator library, not here.\n");
}

// A bad command line exits with status 2, while a failure to start or to open the log exits with
// 1.
int Usage(const char* self) {
  PrintUsage(stderr, self);
  return 2;
}

// One log line: printable ASCII as it is, the rest as C escapes.
std::string Escaped(std::string_view bytes) {
  std::string out;
  // Each byte is taken as unsigned char, so bytes from 0x80 reach the hex branch as 128 to 255
  // rather than as negative values.
  for (unsigned char c : bytes) {
    switch (c) {
      // Line breaks are escaped so that every message stays on a single log line.
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Backslashes are doubled, so a literal backslash followed by "n" cannot be read back as an
      // escaped newline.
      case '\\': out += "\\\\"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else {
          // Five bytes hold exactly a backslash, an x, two hex digits and the terminator; byte
          // 0x1B becomes "\x1B".
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        }
    }
  }
  return out;
}

// What follows the front end's name on a log line.
std::string LogLine(tq482x::Engine::Said said, std::string_view text) {
  switch (said) {
    case tq482x::Engine::Said::kReceived: return "-> " + Escaped(text);
    case tq482x::Engine::Said::kReplied: return "<- " + Escaped(text);
    case tq482x::Engine::Said::kLineEvent: break;
  }
  // Line events leave the switch and are written without escaping.
  return "-- " + std::string(text);
}

}  // namespace

// A port number argument: 0 to 65535.
bool ParsePort(const char* text, long& port) {
  char* end = nullptr;
  port = std::strtol(text, &end, 10);
  // An empty argument and trailing characters are rejected ("80x" stops at the x), as are values
  // outside the range ("-1", "65536"). strtol still accepts leading blanks and a "+".
  return *text != '\0' && *end == '\0' && port >= 0 && port <= 65535;
}

int main(int argc, char** argv) {
  // Port 0 is the default, and Start then picks an ephemeral port.
  long port = 0;
  long vxi11_port = -1;       // -1: not served
  long portmapper_port = -1;
  long gpib_adapter_port = -1;  // -1: not served
  bool gpib_adapter_pty = false;
  std::string model;
  const char* log_path = nullptr;
  long transcript_limit = -1;  // -1: the default
  bool serial_pty = false;
  // An option that needs a value and is last on the line fails its `i + 1 < argc` test, falls
  // through to the final branch and prints usage.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintUsage(stdout, argv[0]);
      return 0;
    } else if (a == "--version") {
      // The revision macro is joined to the literal at compile time.
      std::puts("tq482x-emulator " VLTQ_DRIVER_REVISION);
      return 0;
    } else if (a == "--log" && i + 1 < argc) {
      log_path = argv[++i];
    } else if (a == "--port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], port)) return Usage(argv[0]);
    } else if (a == "--vxi11-port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], vxi11_port)) return Usage(argv[0]);
    } else if (a == "--portmapper-port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], portmapper_port)) return Usage(argv[0]);
    } else if (a == "--gpib-adapter-port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], gpib_adapter_port)) return Usage(argv[0]);
    } else if (a == "--gpib-adapter-pty") {
      gpib_adapter_pty = true;
    } else if (a == "--transcript-limit" && i + 1 < argc) {
      char* end = nullptr;
      transcript_limit = std::strtol(argv[++i], &end, 10);
      // The limit gets the same checks as a port but has no upper bound.
      if (*argv[i] == '\0' || *end != '\0' || transcript_limit < 0) return Usage(argv[0]);
    } else if (a == "--serial-pty") {
      serial_pty = true;
    } else if (a == "--model" && i + 1 < argc) {
      model = argv[++i];
      if (!tq482x::IsKnownModel(model)) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }
  // The portmapper answers with the VXI-11 core port, so it cannot run without `--vxi11-port`.
  if (portmapper_port >= 0 && vxi11_port < 0) return Usage(argv[0]);

  // Wait for the end signal synchronously instead of in a handler.
  sigset_t stop;
  // Blocked, SIGINT and SIGTERM stay pending instead of ending the process, and sigwait below
  // collects them.
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts, so all inherit it

  tq482x::Emulator emulator;
  if (!model.empty()) emulator.SetModel(model);
  // The log is closed on every return path. Because it is declared after `emulator`, it is
  // destroyed before it.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(nullptr, std::fclose);
  if (log_path) {
    // Mode "a" appends, so several runs can share one log file.
    log.reset(std::fopen(log_path, "a"));
    if (!log) {
      std::fprintf(stderr, "tq482x-emulator: cannot open the log %s: %s\n", log_path, std::strerror(errno));
      return 1;
    }
    // The lambda holds only the raw FILE pointer, so it must be cleared before `log` closes the
    // file.
    emulator.SetConversationLog([file = log.get()](std::string_view front_end, tq482x::Engine::Said said,
                                                   std::string_view text) {
      // "%-7.*s" pads the front end's name to at least seven columns, so "vxi11" gets two extra
      // blanks and the arrows line up.
      std::fprintf(file, "%-7.*s %s\n", static_cast<int>(front_end.size()), front_end.data(),
                   LogLine(said, text).c_str());
      // Each line is flushed at once, so the log can be followed live and keeps every line already
      // written if the process is killed.
      std::fflush(file);
    });
  }
  // -1 leaves the emulator's own default in place.
  if (transcript_limit >= 0) emulator.SetTranscriptLimit(static_cast<size_t>(transcript_limit));
  try {
    // Every listener is up before the first line, which tells a script the emulator is ready.
    const unsigned socket_port = emulator.Start(static_cast<uint16_t>(port));
    if (vxi11_port >= 0) emulator.StartVxi11(static_cast<uint16_t>(vxi11_port));
    if (portmapper_port >= 0) emulator.StartPortmapper(static_cast<uint16_t>(portmapper_port));
    if (gpib_adapter_port >= 0) emulator.StartGpibAdapter(static_cast<uint16_t>(gpib_adapter_port));
    // The pty path is kept so it can be printed after the port lines.
    const std::string adapter_pty = gpib_adapter_pty ? emulator.StartGpibAdapterPty() : std::string();
    if (serial_pty) emulator.StartSerial();
    std::printf("%u\n", socket_port);
    if (vxi11_port >= 0) std::printf("vxi11 %u\n", static_cast<unsigned>(emulator.vxi11_port()));
    if (portmapper_port >= 0) std::printf("portmapper %u\n", static_cast<unsigned>(emulator.portmapper_port()));
    if (gpib_adapter_port >= 0) std::printf("gpib-adapter %u\n", static_cast<unsigned>(emulator.gpib_adapter_port()));
    if (gpib_adapter_pty) std::printf("gpib-adapter-pty %s\n", adapter_pty.c_str());
    if (serial_pty) std::printf("serial %s\n", emulator.SerialPath().c_str());
    // When stdout is a pipe it is fully buffered; without this flush, a script waiting for the
    // first line would never see it.
    std::fflush(stdout);
  } catch (const std::exception& e) {
    // Any exception from the Start calls, such as a system_error for a port in use, ends the
    // process before the ready line is printed.
    std::fprintf(stderr, "tq482x-emulator: %s\n", e.what());
    return 1;
  }
  int signal_number = 0;
  // Returns when SIGINT or SIGTERM arrives; which of the two it was is not used.
  sigwait(&stop, &signal_number);
  emulator.Stop();
  // The conversation callback is cleared here, because `log` closes its file before `emulator` is
  // destroyed.
  emulator.SetConversationLog(nullptr);
  return 0;
}
