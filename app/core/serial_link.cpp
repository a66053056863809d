// The serial link over a serial line.
#include "app/core/serial_link.h"

#include <optional>
#include <string>
#include <string_view>

#include "app/core/link_commands.h"
#include "app/core/link_progress.h"
#include "app/core/link_steps.h"

namespace wavorin {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kCodePause{100};
constexpr milliseconds kSpeedPause{500};
constexpr milliseconds kResetPause{1000};
constexpr milliseconds kPollInterval{10};
// The instrument answers the greeting at once; silence this long means it is not there.
constexpr milliseconds kHandshakeLimit{3000};
// A drain may take the queued bytes' line time (10 bits each) and this much more.
constexpr milliseconds kDrainMargin{1000};
// Past this many bytes waiting to go out, Block drains the queue before writing further points.
constexpr int kBlockQueueLimit = 1000;
constexpr int kNormalBaud = 9600;
constexpr int kHighBaud = 19200;

// Digits map to the consecutive codes 304 to 313, '.' to 314 and '-' to 315; any other character
// gives -1, which WriteNumber treats as a failure.
int32_t DigitCode(char c) {
  if (c >= '0' && c <= '9') return 304 + (c - '0');
  if (c == '.') return 314;
  if (c == '-') return 315;
  return -1;
}

// Most significant byte first; e.g. 311 gives the bytes 0, 0, 1, 55.
std::string CodeBytes(int32_t code) {
  const uint32_t u = uint32_t(code);
  return {char(u >> 24), char((u >> 16) & 255), char((u >> 8) & 255), char(u & 255)};
}

}  // namespace

// One open port for one operation. After the first failed write it shows the write
// error once, clears SerialLinkOK, closes the port and sends nothing more.
class SerialLink::Session {
 public:
  Session(SerialLink& link) : l_(link) {}

  bool ok() const { return !failed_; }
  bool highSpeedChosen() const { return l_.setup_.state().baud.selected == 1; }

  // Writes the greeting, then polls until 8 answer bytes wait, pumping events between polls; a
  // negative queue count or the handshake limit refuses the link.
  bool Connect() {
    const int port = l_.setup_.state().commList;
    line_ = l_.open_(port);
    if (!line_) {
      Message(std::string("Could not open serial device ") + CommSetup::CommPortText(port));
      return false;
    }
    if (!line_->Write(kGreeting)) return Fail();
    const auto limit = l_.pacer_.Now() + kHandshakeLimit;
    for (;;) {
      const int waiting = line_->InQueue();
      if (waiting >= 8) break;
      if (waiting < 0 || l_.pacer_.Now() >= limit) return Refused("Synthesizer is not responding");
      l_.pacer_.Pump();
      l_.pacer_.Pause(kPollInterval);
    }
    // Only the first 8 bytes received are compared with the answer.
    if (line_->ReadAll().substr(0, 8) != kAnswer) return Refused("Could not initialize synthesizer");
    return true;
  }

  bool WriteCode(int32_t code) {
    if (failed_ || !line_) return false;
    // Each code is drained and followed by a fixed pause before the next can go.
    if (!line_->Write(CodeBytes(code)) || !Drain()) return Fail();
    l_.pacer_.Pause(kCodePause);
    return true;
  }
  bool WriteNumber(double value) {
    const std::optional<std::string> text = SerialNumber(value);
    if (!text) return Fail();
    // The number goes one code per character; e.g. the text "-2.5" goes as the codes 315, 306,
    // 314, 309.
    for (char c : *text)
      if (DigitCode(c) < 0 || !WriteCode(DigitCode(c))) return Fail();
    return true;
  }
  bool HighSpeed() { return SwitchSpeed(Cmd::kHighSpeed, kHighBaud); }
  bool NormalSpeed() { return SwitchSpeed(Cmd::kNormalSpeed, kNormalBaud); }
  void Disconnect() {
    WriteCode(CodeOf(Cmd::kEndSession));
    line_.reset();
  }

  // The steps of a send, as codes.
  bool Command(Cmd cmd) { return WriteCode(CodeOf(cmd)); }
  bool Valued(Cmd cmd, double value, Cmd unit) {
    return WriteCode(CodeOf(cmd)) && WriteNumber(value) && WriteCode(CodeOf(unit));
  }
  // The count goes as a raw code of its own, not digit by digit.
  bool Counted(Cmd cmd, int count) { return WriteCode(CodeOf(cmd)) && WriteCode(count); }
  // At high speed when the setup chose it, back to normal speed after the block.
  bool Download(Cmd cmd, int slot) {
    const bool high = highSpeedChosen();
    // A failed switch, command or block stops the download at once, without switching back.
    if ((high && !HighSpeed()) || !WriteCode(CodeOf(cmd)) || !Block(slot)) return false;
    return !high || NormalSpeed();
  }
  // Lets the window show the new percentage.
  void PercentShown() { l_.pacer_.Pump(); }
  // Disconnects only after a successful run; a failure in the disconnect's end-session code still
  // makes the result false.
  bool Finish(bool ok) {
    if (ok) Disconnect();
    return ok && this->ok();
  }

  bool Block(int slot) {
    const WaveformSlot& w = l_.state_.slot(slot);
    DownloadProgress progress(l_.state_, l_.ui_);
    if (failed_ || !line_->Write(BlockHeader(w))) return Fail();
    const int n = w.lastIndex + 1;
    std::string point;
    for (int k = 0; k < n; ++k) {
      point.clear();
      AppendPoint(point, w.points[size_t(k)]);
      if (!line_->Write(point)) return Fail();
      if (line_->OutQueue() > kBlockQueueLimit && !Drain()) return Fail();
      progress.PointSent(k, n);
    }
    // A final drain waits for the end of the block; its failure also goes through Fail.
    return Drain() || Fail();
  }

  bool Fail() {
    // Only the first failure shows the message; later calls just return false.
    if (!failed_) Message(kWriteError);
    failed_ = true;
    l_.state_.serialLinkOK = false;
    line_.reset();
    return false;
  }

 private:
  void Message(const std::string& text) { l_.ui_.ShowMessage(kProgramName, text); }

  bool Refused(const char* text) {
    Message(text);
    line_.reset();
    l_.state_.serialLinkOK = false;
    return false;
  }

  bool SwitchSpeed(Cmd code, int baud) {
    if (!WriteCode(CodeOf(code))) return false;
    l_.pacer_.Pause(kSpeedPause);
    if (!line_->SetSpeed(baud)) return Fail();
    // baud_ sets Drain's time limit, so it follows the line's speed after each switch.
    baud_ = baud;
    return true;
  }

  // Lets window events run until the output queue is empty, for at most the queued
  // bytes' line time and a margin.
  bool Drain() {
    int queued = line_->OutQueue();
    // E.g. 960 queued bytes at 9600 baud allow 960 × 10 × 1000 / 9600 = 1000 ms plus the 1000 ms
    // margin, 2 s in all.
    const auto limit = l_.pacer_.Now() + milliseconds(int64_t(queued) * 10 * 1000 / baud_) + kDrainMargin;
    while (queued != 0) {
      // A negative queue count or the passing of the limit counts as a failed drain.
      if (queued < 0 || l_.pacer_.Now() >= limit) return false;
      l_.pacer_.Pump();
      l_.pacer_.Pause(milliseconds(1));
      queued = line_->OutQueue();
    }
    return true;
  }

  SerialLink& l_;
  std::unique_ptr<serial::Line> line_;
  int baud_ = kNormalBaud;
  bool failed_ = false;
};

void SerialLink::SendConfiguration() {
  Session s(*this);
  if (!s.Connect()) return;
  SendConfigurationSteps(s, state_, ui_, pacer_, kSerialDialect);
}

void SerialLink::ResetSynthesizer() {
  Session s(*this);
  if (!s.Connect() || !s.WriteCode(CodeOf(Cmd::kRST))) return;
  pacer_.Pause(kResetPause);
  s.Disconnect();
}

bool SerialLink::SendWaveformNow(int slot) {
  Session s(*this);
  if (!s.Connect()) return false;
  const bool synch = state_.check(Check::kSynch).checked;
  const bool high = s.highSpeedChosen();
  // With Synch ticked, the WFS code brackets the download, once before it and once after the
  // return to normal speed; the disconnect needs every step to succeed.
  if ((!synch || s.WriteCode(CodeOf(Cmd::kWFS))) && (!high || s.HighSpeed()) && SendAndSelect(s, state_, slot)) {
    if ((!high || s.NormalSpeed()) && (!synch || s.WriteCode(CodeOf(Cmd::kWFS)))) s.Disconnect();
  }
  return s.ok();
}

void SerialLink::Test() {
  // Set first, so that any failure during the test, which clears it, picks the message asking for
  // a reset.
  state_.serialLinkOK = true;
  Session s(*this);
  const std::string reset = std::string(kTestFailed) + "\nPlease reset synthesizer.";
  if (s.Connect()) {
    if (s.highSpeedChosen() && s.HighSpeed()) s.NormalSpeed();
    ui_.ShowMessage(kProgramName, state_.serialLinkOK ? std::string(kTestPassed) : reset);
    s.Disconnect();
    return;
  }
  // A refused handshake or failed greeting clears serialLinkOK and shows the reset message; a port
  // that would not open leaves it set and shows the plain failure.
  ui_.ShowMessage(kProgramName, state_.serialLinkOK ? std::string(kTestFailed) : reset);
}

}  // namespace wavorin
