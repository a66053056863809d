// The status label and progress panel around a file operation: its text and 0 percent
// at the start, "Normal Operation" and the panel hidden again on every way out.
#pragma once

#include <string>

#include "app/core/app_state.h"
#include "app/core/ui.h"

namespace wavorin {

inline constexpr const char* kNormalOperation = "Normal Operation";

class StatusScope {
 public:
  StatusScope(AppState& state, Ui& ui) : state_(state), ui_(ui) {}
  ~StatusScope();
  StatusScope(const StatusScope&) = delete;
  StatusScope& operator=(const StatusScope&) = delete;

  // Shows `text` in the status label and the progress panel at 0 percent.
  void Show(const std::string& text);
  // Writes the percentage only when it differs from the one shown.
  void Percent(int percent);

 private:
  AppState& state_;
  Ui& ui_;
};

}  // namespace wavorin
