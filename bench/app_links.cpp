// The program's links against the emulator: a full 65,536-point waveform downloaded at
// once (Send Now) over the VXI-11 gateway, over the "++" adapter on TCP (as an adapter of
// its own and as the open-source firmware) and over the serial line's pseudo-terminal,
// with a pacer that does not wait, until the instrument holds the block.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/core/app_core.h"
#include "app/core/gpib_link.h"
#include "app/core/serial_link.h"
#include "bench/quiet_ui.h"
#include "emulator/emulator.h"

namespace {

using namespace std::chrono_literals;

class NoWaitPacer : public wavorin::Pacer {
 public:
  void Pause(std::chrono::milliseconds) override {}
  void Pump() override {}
};

// The emulator with both front ends, the program's core in a scratch data root, and the
// FM slot holding a full user waveform on the user shape.
class Bench {
 public:
  Bench() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wavorin-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) root_ = pattern;
    core_.emplace(ui, root_);
    emulator.SetTranscriptLimit(4);  // a full block is 128 KiB
    emulator.Start();
    setenv("WAVORIN_GPIB", "vxi11:127.0.0.1", 1);
    setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emulator.StartVxi11()).c_str(), 1);
    setenv("WAVORIN_COM1", emulator.StartSerial().c_str(), 1);
    wavorin::AppState& state = core_->state;
    core_->setup.ChosenLink();
    core_->setup.ChooseCommPort(1);
    core_->setup.ChooseBaud(1);
    state.check(wavorin::Check::kSynch).checked = false;
    state.list(wavorin::List::kWaveList2) = 7;
    wavorin::WaveformSlot& slot = state.slot(2);
    for (int k = 0; k < wavorin::kWavePoints; ++k) slot.points[size_t(k)] = (k * 37) % 4096;
    slot.lastIndex = wavorin::kWavePoints - 1;
  }
  ~Bench() {
    emulator.Stop();
    core_.reset();
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }

  // Downloads the slot at once over `link`; true when the instrument got the whole block
  // and the `messages` it is sent with (over GPIB the selection after it waits for an END
  // that this exchange never gives).
  bool Download(wavorin::Link& link, size_t messages) {
    emulator.ClearTranscript();
    if (!link.SendWaveformNow(2) || !emulator.WaitForMessages(messages, 10s)) return false;
    return emulator.Transcript().front().size() == 3 + 2 + 2 * size_t(wavorin::kWavePoints);
  }

  wavorin::AppState& state() { return core_->state; }
  const wavorin::CommSetup& setup() { return core_->setup; }

  bench::QuietUi ui;
  NoWaitPacer pacer;
  tq482x::Emulator emulator;

 private:
  std::filesystem::path root_;
  std::optional<wavorin::AppCore> core_;
};

void Run(benchmark::State& bench, Bench& b, wavorin::Link& link, size_t messages) {
  for (auto _ : bench) {
    if (!b.Download(link, messages)) {
      bench.SkipWithError(("download failed: " + b.ui.message).c_str());
      return;
    }
  }
  bench.SetBytesProcessed(int64_t(bench.iterations()) * 2 * wavorin::kWavePoints);
}

void BM_DownloadFullWaveformOverVxi11(benchmark::State& bench) {
  Bench b;
  wavorin::GpibLink link(b.state(), b.ui, b.pacer, b.setup());
  Run(bench, b, link, 1);
}
BENCHMARK(BM_DownloadFullWaveformOverVxi11)->Unit(benchmark::kMillisecond)->UseRealTime();

// Through the emulator's "++" adapter on TCP, as the open-source firmware (its version)
// and as an adapter of its own.
void DownloadOverAdapter(benchmark::State& bench, const char* version) {
  Bench b;
  if (version) b.emulator.SetGpibAdapterVersion(version);
  setenv("WAVORIN_GPIB", ("adapter-tcp:127.0.0.1:" + std::to_string(b.emulator.StartGpibAdapter())).c_str(), 1);
  wavorin::GpibLink link(b.state(), b.ui, b.pacer, b.setup());
  Run(bench, b, link, 1);
  setenv("WAVORIN_GPIB", "vxi11:127.0.0.1", 1);
}

void BM_DownloadFullWaveformOverAdapter(benchmark::State& bench) { DownloadOverAdapter(bench, nullptr); }
BENCHMARK(BM_DownloadFullWaveformOverAdapter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadFullWaveformOverOpenSourceAdapter(benchmark::State& bench) {
  DownloadOverAdapter(bench, "AR488 GPIB controller, ver. 0.53.04, 13/04/2025");
}
BENCHMARK(BM_DownloadFullWaveformOverOpenSourceAdapter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadFullWaveformOverPty(benchmark::State& bench) {
  Bench b;
  wavorin::SerialLink link(b.state(), b.ui, b.pacer, b.setup());
  Run(bench, b, link, 2);
}
BENCHMARK(BM_DownloadFullWaveformOverPty)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
