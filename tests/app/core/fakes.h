// Test doubles of the core's ports: a scripted UI, a recording link, a pacer over the
// process's (fake) clock, and a temporary data root.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "app/core/app_state.h"
#include "app/core/link.h"
#include "app/core/pacer.h"
#include "app/core/ui.h"
#include "platform/time/clock.h"
#include "tests/fixtures/temp_dir.h"

namespace wavorin_test {

using wavorin::ModalWindow;

// Answers the entry box from a queue (nullopt is Cancel; an empty queue cancels) and
// records everything the core shows.
class FakeUi : public wavorin::Ui {
 public:
  struct Asked {
    std::string title, prompt, defaultText;
  };

  std::deque<std::optional<std::string>> answers;
  // File dialogs answer from their own queue (nullopt or an empty queue cancels).
  std::deque<std::optional<std::string>> files;
  std::vector<wavorin::FileDialog> openDialogs;
  std::vector<wavorin::FileDialog> saveDialogs;
  // Every percentage the progress panel is repainted with, and -1 when it is repainted
  // hidden, once `watched` is set.
  const wavorin::AppState* watched = nullptr;
  std::vector<int> progress;
  std::vector<Asked> asked;
  std::vector<std::string> messages;
  std::vector<std::string> messageTitles;
  int beeps = 0;
  std::vector<bool> busyPointer;  // every change, in order
  int statusRepaints = 0;
  int progressRepaints = 0;
  std::vector<ModalWindow> shown;
  std::vector<ModalWindow> hidden;
  int closes = 0;
  // Runs inside ShowModal, as the operator working in the modal window.
  std::function<void(ModalWindow)> whileShown;

  void Answer(std::optional<std::string> text) { answers.push_back(std::move(text)); }

  std::optional<std::string> AskText(std::string_view title, std::string_view prompt,
                                     std::string_view defaultText) override {
    asked.push_back({std::string(title), std::string(prompt), std::string(defaultText)});
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowMessage(std::string_view title, std::string_view text) override {
    messageTitles.emplace_back(title);
    messages.emplace_back(text);
  }
  std::optional<std::string> AskOpenFile(const wavorin::FileDialog& d) override {
    openDialogs.push_back(d);
    return NextFile();
  }
  std::optional<std::string> AskSaveFile(const wavorin::FileDialog& d) override {
    saveDialogs.push_back(d);
    return NextFile();
  }
  void Beep() override { ++beeps; }
  void SetBusyPointer(bool busy) override { busyPointer.push_back(busy); }
  void RepaintStatus() override { ++statusRepaints; }
  void RepaintProgress() override {
    ++progressRepaints;
    if (watched) progress.push_back(watched->progress.visible ? watched->progress.percent : -1);
  }
  void ShowModal(ModalWindow w) override {
    shown.push_back(w);
    if (whileShown) whileShown(w);
  }
  void HideModal(ModalWindow w) override { hidden.push_back(w); }
  void Close() override { ++closes; }

 private:
  std::optional<std::string> NextFile() {
    if (files.empty()) return std::nullopt;
    std::optional<std::string> f = files.front();
    files.pop_front();
    return f;
  }
};

// Records the operations it is asked for; `during` runs inside each of them.
class RecordingLink : public wavorin::Link {
 public:
  std::vector<std::string> calls;
  std::function<void()> during;
  bool downloads = true;

  void SendConfiguration() override { Record("send"); }
  void ResetSynthesizer() override { Record("reset"); }
  bool SendWaveformNow(int slot) override {
    Record("send now " + std::to_string(slot));
    return downloads;
  }
  void Test() override { Record("test"); }

 private:
  void Record(std::string call) {
    calls.push_back(std::move(call));
    if (during) during();
  }
};

// Pauses advance the process clock (a FakeClock in tests); a pump runs the events
// queued for it, as the window system would while a link waits.
class FakePacer : public wavorin::Pacer {
 public:
  std::deque<std::function<void()>> events;
  std::vector<std::chrono::milliseconds> pauses;

  void Pause(std::chrono::milliseconds d) override {
    pauses.push_back(d);
    platform_time::Sleep(d);
  }
  void Pump() override {
    while (!events.empty()) {
      std::function<void()> e = std::move(events.front());
      events.pop_front();
      e();
    }
  }
};

// A fresh folder, removed with everything in it at the end of the scope.
class TempDir : public test_fixtures::TempDir {
 public:
  TempDir() : test_fixtures::TempDir("wavorin-test") {}
};

}  // namespace wavorin_test
