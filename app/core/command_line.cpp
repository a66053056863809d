// The command-line configuration.
#include "app/core/command_line.h"

#include "app/core/names.h"

namespace wavorin {

// Every argument after the program name, joined by single spaces; with no arguments the text is
// empty.
std::string JoinArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

// Acts on the first activation only: done_ is set before any check, so a refused or empty name is
// not tried again.
void CommandLineConfiguration::MainActivated(AppState& state, Ui& ui, ConfigFiles& files) {
  if (done_) return;
  done_ = true;
  if (!HoldsName(text_)) return;
  const std::string name = PadName(text_);
  // The padded name is refused if it holds a slash or a NUL; the message writes each NUL as \0 so
  // it stays readable.
  if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    std::string shown;
    for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    ui.ShowMessage(kProgramName, "The configuration name \"" + TrimName(shown) +
                                     "\" on the command line is not a bare file name; it was not opened.");
    return;
  }
  state.configurationName = name;
  files.OpenConfiguration(false);
}

}  // namespace wavorin
