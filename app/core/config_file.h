// Saving and opening configuration files: the dialogs, the status and progress, the
// window caption, and the user waveforms an opened file names.
#pragma once

#include <filesystem>

#include "app/core/app_state.h"
#include "app/core/atomic_file.h"
#include "app/core/main_controller.h"
#include "app/core/ui.h"

namespace wavorin {

class ConfigFiles {
 public:
  // `dataRoot` holds the cfg and wfm folders.
  ConfigFiles(AppState& state, Ui& ui, MainController& main, std::filesystem::path dataRoot);
  ConfigFiles(const ConfigFiles&) = delete;
  ConfigFiles& operator=(const ConfigFiles&) = delete;

  // Save As asks for a name always, Save only while the configuration has none; without
  // the dialog the file is cfg/ plus the name. The file is replaced whole or not at
  // all: a failure, or a file the user may not write, shows a message naming it and
  // leaves the old file, and the configuration's name and the caption as they were.
  void SaveConfiguration(bool saveAs);

  // Open asks with the dialog, or reads the held name from the data root. The whole
  // file is checked first: a file that cannot be read (or is no regular file: a FIFO is
  // refused at once, not waited on) or is malformed gets a message naming it (and the
  // first bad item) and changes nothing. A good one replaces the settings (New first),
  // then reloads the user waveforms it names.
  void OpenConfiguration(bool showDialog);

  // How the bytes reach the temporary file of a save (tests make it fail).
  void SetWriteStep(WriteStep write) { write_ = std::move(write); }

 private:
  void ReloadWaveforms();

  AppState& state_;
  Ui& ui_;
  MainController& main_;
  std::filesystem::path root_;
  WriteStep write_ = WriteAll;
};

}  // namespace wavorin
