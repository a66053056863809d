// The status label and progress panel of a file operation.
#include "app/core/status_scope.h"

namespace wavorin {

void StatusScope::Show(const std::string& text) {
  state_.statusText = text;
  ui_.RepaintStatus();
  state_.progress = Progress{true, 0};
  ui_.RepaintProgress();
}

void StatusScope::Percent(int percent) {
  if (state_.progress.percent == percent) return;
  state_.progress.percent = percent;
  ui_.RepaintProgress();
}

StatusScope::~StatusScope() {
  state_.statusText = kNormalOperation;
  ui_.RepaintStatus();
  state_.progress.visible = false;
  ui_.RepaintProgress();
}

}  // namespace wavorin
