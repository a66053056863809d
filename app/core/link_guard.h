// One link operation (Send, Reset, Send Now, Test) at a time: one started while another
// lets window events run is ignored, and a close request waits until that one returns.
#pragma once

#include <functional>

#include "app/core/app_state.h"

namespace wavorin {

class LinkGuard {
 public:
  explicit LinkGuard(AppState& state) : state_(state) {}
  LinkGuard(const LinkGuard&) = delete;
  LinkGuard& operator=(const LinkGuard&) = delete;

  // Runs `operation` unless one is already running (then nothing runs and the result
  // is false). AppState::linkActionsEnabled is false for the duration.
  bool Run(const std::function<void()>& operation);

  // Runs `close` at once, or right after the running operation returns.
  void RequestClose(std::function<void()> close);

  bool busy() const { return busy_; }

 private:
  AppState& state_;
  bool busy_ = false;
  std::function<void()> pendingClose_;
};

}  // namespace wavorin
