// The program's files: loading a full 65,536-point waveform file into a slot (reading,
// checking, filling, progress), the plot's geometry of such a slot, and saving the
// configuration (914 bytes) under the name it holds.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "app/core/app_core.h"
#include "app/core/app_state.h"
#include "app/core/names.h"
#include "app/core/plot_geometry.h"
#include "app/core/waveform_file.h"
#include "bench/quiet_ui.h"

namespace {

// A data root holding wfm/FULL.WFM with 65,536 values, removed at the end.
class FullWaveform {
 public:
  FullWaveform() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "wavorin-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    root_ = pattern;
    std::filesystem::create_directory(root_ / "wfm");
    std::filesystem::create_directory(root_ / "cfg");
    std::ofstream out(root_ / "wfm" / "FULL.WFM", std::ios::binary);
    for (int k = 0; k < wavorin::kWavePoints; ++k)
      out << (k * 37) % 4096 << ((k % 8 == 7) ? "\r\n" : ",");
  }
  ~FullWaveform() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  FullWaveform(const FullWaveform&) = delete;
  FullWaveform& operator=(const FullWaveform&) = delete;
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

void BM_LoadFullWaveformFile(benchmark::State& bench) {
  FullWaveform file;
  bench::QuietUi ui;
  wavorin::AppState state;
  for (auto _ : bench) {
    state.slot(1).fileName = wavorin::PadName("FULL.WFM");
    wavorin::LoadWaveformFile(state, ui, file.root(), 1, false);
    benchmark::DoNotOptimize(state.slot(1).lastIndex);
  }
  if (state.slot(1).lastIndex != wavorin::kWavePoints - 1) bench.SkipWithError("not loaded");
}
BENCHMARK(BM_LoadFullWaveformFile)->Unit(benchmark::kMillisecond);

void BM_PlotFullWaveform(benchmark::State& bench) {
  wavorin::WaveformSlot slot;
  for (int k = 0; k < wavorin::kWavePoints; ++k) slot.points[size_t(k)] = (k * 37) % 4096;
  slot.lastIndex = wavorin::kWavePoints - 1;
  for (auto _ : bench) benchmark::DoNotOptimize(wavorin::WaveformCurve(slot));
}
BENCHMARK(BM_PlotFullWaveform)->Unit(benchmark::kMicrosecond);

// The whole-file save: the configuration encoded, written to a new file beside the old
// one (which takes its permissions, ACL and attributes), synced, renamed over it, and the
// folder synced.
void BM_SaveConfiguration(benchmark::State& bench) {
  FullWaveform root;
  bench::QuietUi ui;
  wavorin::AppCore core{ui, root.root()};
  core.state.configurationName = wavorin::PadName("BENCH.CFG");
  core.files.SaveConfiguration(false);
  for (auto _ : bench) core.files.SaveConfiguration(false);
  if (!ui.message.empty()) bench.SkipWithError(ui.message.c_str());
}
BENCHMARK(BM_SaveConfiguration)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
