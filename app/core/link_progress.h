// What both links show while they work: the status and progress of a download, put
// back as they were afterwards, and the texts they report failures with.
#pragma once

#include <string>

#include "app/core/app_state.h"
#include "app/core/ui.h"

namespace wavorin {

inline constexpr const char* kLoadingConfig = "Loading Config";
inline constexpr const char* kSendingWaveform = "Sending Waveform";
inline constexpr const char* kWriteError = "Error writing to synthesizer.";
inline constexpr const char* kTestPassed = "Test Passed.";
inline constexpr const char* kTestFailed = "Test Failed!";

// "Sending Waveform" at 0 percent for a download; the text, visibility and percent it
// found come back on every way out.
class DownloadProgress {
 public:
  DownloadProgress(AppState& state, Ui& ui)
      : state_(state), ui_(ui), text_(state.statusText), progress_(state.progress) {
    state_.statusText = kSendingWaveform;
    ui_.RepaintStatus();
    state_.progress = Progress{true, 0};
    ui_.RepaintProgress();
  }
  ~DownloadProgress() {
    state_.statusText = text_;
    ui_.RepaintStatus();
    state_.progress = progress_;
    ui_.RepaintProgress();
  }
  DownloadProgress(const DownloadProgress&) = delete;
  DownloadProgress& operator=(const DownloadProgress&) = delete;

  // Point k of n has gone: the whole percentage, written when it changes.
  void PointSent(int k, int n) {
    const int percent = int((int64_t(k) + 1) * 100 / n);
    if (percent == state_.progress.percent) return;
    state_.progress.percent = percent;
    ui_.RepaintProgress();
  }

 private:
  AppState& state_;
  Ui& ui_;
  std::string text_;
  Progress progress_;
};

}  // namespace wavorin
