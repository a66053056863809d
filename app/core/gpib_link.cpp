// The GPIB link over the GPIB library's device calls.
#include "app/core/gpib_link.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/core/link_commands.h"
#include "app/core/link_progress.h"
#include "app/core/link_steps.h"
#include "platform/gpib/gpib.h"

namespace wavorin {
namespace {

constexpr std::chrono::milliseconds kDownloadPause{1000};
constexpr std::chrono::milliseconds kResetPause{1000};
constexpr int kReplySize = 50;

std::string AddressText(int index) { return index == 0 ? "None" : std::to_string(index); }

}  // namespace

// One open device: taken offline when the operation ends. After the first failed write
// it shows the write error once and sends nothing more. A "++" adapter takes writes into
// its buffer, so a write's success does not say that the instrument got it: an operation
// ends with a serial poll, which comes after the writes, and no answer to it is the write
// error too. Only that answer confirms what the operation downloaded: a slot marked sent
// once its block went is marked to send again when the operation fails anywhere, before
// or after the block, at a write or at the poll.
class GpibLink::Session {
 public:
  static std::optional<Session> Connect(GpibLink& link) {
    Ui& ui = link.ui_;
    const int address = link.setup_.state().gpibPort;
    const int ud = gpib::ibdev(0, address, 0, gpib::T10s, 1, 0);
    if (ud < 0) {
      ui.ShowMessage(kProgramName, "Could not open GPIB controller.");
      return std::nullopt;
    }
    short listen = 0;
    gpib::ibln(ud, address, 0, &listen);
    if (!listen) {
      ui.ShowMessage(kProgramName,
                     "Could not connect to synthesizer at address " + AddressText(address));
      gpib::ibonl(ud, 0);
      return std::nullopt;
    }
    return std::optional<Session>(std::in_place, link, ud);
  }

  Session(GpibLink& link, int ud) : l_(link), ud_(ud) {
    for (int slot = 1; slot <= 3; ++slot) unsent_[size_t(slot - 1)] = l_.state_.slot(slot).changed;
  }
  Session(Session&& other) noexcept
      : l_(other.l_), ud_(std::exchange(other.ud_, -1)), failed_(other.failed_), unsent_(other.unsent_) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (ud_ >= 0) gpib::ibonl(ud_, 0);
  }

  bool ok() const { return !failed_; }

  bool Write(std::string_view bytes) {
    if (failed_) return false;
    if (gpib::ibwrt(ud_, bytes.data(), long(bytes.size())) & gpib::ERR) return Fail();
    return true;
  }
  void SetEnd(bool end) {
    if (!failed_) gpib::ibeot(ud_, end ? 1 : 0);
  }
  // Reads up to the reply size; what did not arrive reads as zero characters.
  std::array<char, kReplySize> Read() {
    std::array<char, kReplySize> reply{};
    if (!failed_) gpib::ibrd(ud_, reply.data(), kReplySize);
    return reply;
  }
  bool Fail() {
    if (!failed_) l_.ui_.ShowMessage(kProgramName, kWriteError);
    failed_ = true;
    for (int slot = 1; slot <= 3; ++slot)
      if (unsent_[size_t(slot - 1)]) l_.state_.slot(slot).changed = true;
    return false;
  }
  // The end of an operation whose writes all went: the instrument answers a serial poll.
  bool Confirm() {
    if (failed_) return false;
    char status = 0;
    if (!(gpib::ibrsp(ud_, &status) & gpib::ERR)) return true;
    return Fail();
  }

  // The steps of a send, as mnemonics.
  bool Command(Cmd cmd) { return Write(Mnemonic(cmd)); }
  bool Valued(Cmd cmd, double value, Cmd unit) {
    const std::optional<std::string> number = GpibNumber(value);
    if (!number) return Fail();
    return Write(Mnemonic(cmd) + *number + Mnemonic(unit));
  }
  bool Counted(Cmd cmd, int count) { return Write(Mnemonic(cmd) + std::to_string(count)); }
  bool Download(Cmd cmd, int slot) {
    SetEnd(false);
    if (!Write(Mnemonic(cmd)) || !Block(slot)) return false;
    SetEnd(true);
    return true;
  }
  void PercentShown() {}
  bool Finish(bool ok) { return ok && Confirm(); }

  // The waveform block with END off: the count, then the points in runs that end where
  // the percentage changes, so a long download costs about a hundred writes.
  bool Block(int slot) {
    AppState& state = l_.state_;
    Pacer& pacer = l_.pacer_;
    const WaveformSlot& w = state.slot(slot);
    pacer.Pause(kDownloadPause);
    pacer.Pump();
    bool ok;
    {
      DownloadProgress progress(state, l_.ui_);
      pacer.Pump();
      ok = Write(BlockHeader(w));
      const int n = w.lastIndex + 1;
      std::string run;
      for (int k = 0; ok && k < n; ++k) {
        AppendPoint(run, w.points[size_t(k)]);
        const int before = state.progress.percent;
        progress.PointSent(k, n);
        if (state.progress.percent != before || k + 1 == n) {
          ok = Write(run);
          run.clear();
        }
      }
    }
    if (!ok) return false;
    pacer.Pump();
    pacer.Pause(kDownloadPause);
    pacer.Pump();
    return true;
  }

 private:
  GpibLink& l_;
  int ud_;
  bool failed_ = false;
  std::array<bool, 3> unsent_{};  // the slots' "changed" as the operation began
};

void GpibLink::SendConfiguration() {
  std::optional<Session> s = Session::Connect(*this);
  if (!s) return;
  SendConfigurationSteps(*s, state_, ui_, pacer_, kGpibDialect);
}

void GpibLink::ResetSynthesizer() {
  std::optional<Session> s = Session::Connect(*this);
  if (!s || !s->Write(Mnemonic(Cmd::kRST))) return;
  pacer_.Pause(kResetPause);
  s->Confirm();
}

bool GpibLink::SendWaveformNow(int slot) {
  std::optional<Session> s = Session::Connect(*this);
  if (!s) return false;
  const bool synch = state_.check(Check::kSynch).checked;
  s->SetEnd(false);
  if (synch) s->Write(Mnemonic(Cmd::kWFS));
  SendAndSelect(*s, state_, slot);
  if (synch) s->Write(Mnemonic(Cmd::kWFS));
  s->SetEnd(true);
  return s->Confirm();
}

void GpibLink::Test() {
  std::optional<Session> s = Session::Connect(*this);
  if (!s) {
    ui_.ShowMessage(kProgramName, kTestFailed);
    return;
  }
  if (!s->Write("oi")) {
    ui_.ShowMessage(kProgramName, kTestFailed);
    return;
  }
  const std::array<char, kReplySize> identity = s->Read();
  if (identity[0] != '4' || identity[1] != '8') {
    // Character 36 of the identity names the series.
    if (identity[35] != '8' && identity[35] != '7') {
      ui_.ShowMessage(kProgramName, std::string(kTestFailed) +
                                        "\nThis program requires a 4z7xx or 4z8xx synthesizer!");
      return;
    }
    ui_.ShowMessage(kProgramName, kTestPassed);
    return;
  }
  if (!s->Write("oo")) {
    ui_.ShowMessage(kProgramName, kTestFailed);
    return;
  }
  const std::array<char, kReplySize> options = s->Read();
  const std::string_view text(options.data(), options.size());
  if (text.find("61,") != std::string_view::npos) {
    ui_.ShowMessage(kProgramName, kTestPassed);
  } else {
    ui_.ShowMessage(kProgramName, std::string(kTestFailed) +
                                      "\r\nThis program requries an TQ482xA with Option 61.");
  }
}

}  // namespace wavorin
