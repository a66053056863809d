// The port through which the core reaches the operator: the entry box, message boxes,
// file dialogs, the beep, the busy pointer, repaints and the modal windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wavorin {

// The program's name: the title of every message box.
inline constexpr const char* kProgramName = "WAVORIN";

enum class ModalWindow {
  kSetup,         // "Communications Setup"
  kWidthDelay,    // "Width / Delay List"
  kWaveformData,  // "Waveform Information", for the slot in AppState::waveDataTag
  kWavePlot,      // "WaveForm", for the slot in AppState::wavePlotTag
};

// What a file dialog shows. The filter is written "Description (*.ext)|*.ext"; the
// default suffix is added to a typed name without one.
struct FileDialog {
  std::string title;
  std::string startFolder;
  std::string filter;
  std::string defaultSuffix;
  std::string initialName;
  bool confirmOverwrite = false;  // a save asks before replacing a file
};

class Ui {
 public:
  virtual ~Ui() = default;

  // A modal text-entry box with OK and Cancel, the default text pre-filled. Returns the
  // text on OK, nothing on Cancel.
  virtual std::optional<std::string> AskText(std::string_view title, std::string_view prompt,
                                             std::string_view defaultText) = 0;
  // A modal message box with an OK button.
  virtual void ShowMessage(std::string_view title, std::string_view text) = 0;
  // Modal file dialogs: the chosen file's full path, nothing when cancelled. Neither
  // changes the process's current folder.
  virtual std::optional<std::string> AskOpenFile(const FileDialog& dialog) = 0;
  virtual std::optional<std::string> AskSaveFile(const FileDialog& dialog) = 0;
  virtual void Beep() = 0;
  virtual void SetBusyPointer(bool busy) = 0;
  virtual void RepaintStatus() = 0;
  virtual void RepaintProgress() = 0;
  // Shows a window modally; returns once the window is hidden again (HideModal).
  virtual void ShowModal(ModalWindow w) = 0;
  virtual void HideModal(ModalWindow w) = 0;
  // Ends the program: the core has done its part of the closing.
  virtual void Close() = 0;
};

// The hourglass for a scope, restored on every way out of it.
class BusyPointer {
 public:
  explicit BusyPointer(Ui& ui) : ui_(ui) { ui_.SetBusyPointer(true); }
  ~BusyPointer() { ui_.SetBusyPointer(false); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  Ui& ui_;
};

}  // namespace wavorin
