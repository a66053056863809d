// The link guard.
#include "app/core/link_guard.h"

#include <utility>

namespace wavorin {
namespace {

// Marks the link busy for a scope; any way out of the operation clears it.
class BusyScope {
 public:
  BusyScope(bool& busy, AppState& state) : busy_(busy), state_(state) {
    busy_ = true;
    state_.linkActionsEnabled = false;
  }
  ~BusyScope() {
    busy_ = false;
    state_.linkActionsEnabled = true;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
  AppState& state_;
};

}  // namespace

bool LinkGuard::Run(const std::function<void()>& operation) {
  if (busy_) return false;
  {
    BusyScope scope(busy_, state_);
    operation();
  }
  if (pendingClose_) {
    std::function<void()> close = std::exchange(pendingClose_, nullptr);
    close();
  }
  return true;
}

void LinkGuard::RequestClose(std::function<void()> close) {
  if (busy_) {
    pendingClose_ = std::move(close);
    return;
  }
  close();
}

}  // namespace wavorin
