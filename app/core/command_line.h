// The configuration named on the command line: the arguments joined by blanks, opened
// without a dialog from the data root the first time the main window is activated.
#pragma once

#include <string>
#include <string_view>

#include "app/core/app_state.h"
#include "app/core/config_file.h"
#include "app/core/ui.h"

namespace wavorin {

// The arguments after the program's own name, joined by single blanks.
std::string JoinArguments(int argc, const char* const* argv);

class CommandLineConfiguration {
 public:
  explicit CommandLineConfiguration(std::string text) : text_(std::move(text)) {}

  // The main window's activation. Only the first one opens the file: later ones (after
  // the About or setup window closes) would throw away what the operator changed since.
  // A text starting with a code from 48 to 90 becomes ConfigurationName (12
  // characters); other texts (small letter, blank, quote) are no name. A name that
  // reaches into another folder ('/') or holds NUL is refused with a message.
  void MainActivated(AppState& state, Ui& ui, ConfigFiles& files);

 private:
  std::string text_;
  bool done_ = false;
};

}  // namespace wavorin
