// The one-link-operation-at-a-time guard. Send, Reset, Send Now and Test let window
// events run while they work; a second operation started meanwhile is ignored, and a
// close request waits until the running operation has returned.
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
