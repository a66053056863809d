// The running program: the core, its two links and every window, and the core's Ui
// port for them: start-up, modal windows, help, About and the closing order.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/app_core.h"
#include "app/core/command_line.h"
#include "app/core/gpib_link.h"
#include "app/core/serial_link.h"
#include "app/core/ui.h"
#include "app/core/version_text.h"
#include "app/qt/dialogs.h"
#include "app/qt/qt_pacer.h"

class QWidget;
class QDialog;

namespace wavorin::qt {

class AboutWindow;
class BusyCursor;
class HelpWindow;
class MainWindow;
class SetupWindow;
class SplashWindow;
class WaveDataWindow;
class WavePlotWindow;
class WidthDelayWindow;

inline constexpr ProgramVersion kVersion{WAVORIN_VERSION_MAJOR, WAVORIN_VERSION_MINOR,
                                         WAVORIN_VERSION_REVISION};

struct ProgramOptions {
  std::filesystem::path dataRoot;  // setup.ini, cfg/, wfm/, help/
  std::string commandLine;         // the arguments joined by blanks
  Dialogs* dialogs = nullptr;      // null: the Qt dialogs
  Pacer* pacer = nullptr;          // null: sleeps and the Qt event loop
  std::function<void()> end;       // the program's end; null: leave the event loop
};

class Program : public Ui {
 public:
  explicit Program(ProgramOptions options);
  ~Program() override;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The splash shows for `splashPause`, then the main window loads.
  void Start(std::chrono::milliseconds splashPause);
  void ShowSplash();
  // The main window's loading: the core's start-up values, shown; the splash unloads.
  void LoadMain();

  // Runs an operator's action on the core, then shows the state it left.
  void Act(const std::function<void()>& action);
  void Sync();

  // The main window's first activation opens the command-line configuration.
  void MainActivated();
  // Menu actions that belong to the frame rather than to the core.
  void ShowAbout();
  void HelpContents();
  void HelpSearch();
  void HelpOnHelp();
  // Exit or the close box: the core decides when (after a running link operation).
  void RequestClose();
  bool closing() const { return closing_; }

  AppCore& core() { return core_; }
  const std::filesystem::path& dataRoot() const { return root_; }
  MainWindow* mainWindow() const { return main_.get(); }
  SplashWindow* splash() const { return splash_.get(); }
  AboutWindow* about() const { return about_.get(); }
  HelpWindow* help() const { return help_.get(); }
  SetupWindow* setupWindow() const { return setup_.get(); }
  WidthDelayWindow* widthDelayWindow() const { return widthDelay_.get(); }
  WaveDataWindow* waveDataWindow() const { return waveData_.get(); }
  WavePlotWindow* wavePlotWindow() const { return wavePlot_.get(); }

  // Ui
  std::optional<std::string> AskText(std::string_view title, std::string_view prompt,
                                     std::string_view defaultText) override;
  void ShowMessage(std::string_view title, std::string_view text) override;
  std::optional<std::string> AskOpenFile(const FileDialog& dialog) override;
  std::optional<std::string> AskSaveFile(const FileDialog& dialog) override;
  void Beep() override;
  void SetBusyPointer(bool busy) override;
  void RepaintStatus() override;
  void RepaintProgress() override;
  void ShowModal(ModalWindow w) override;
  void HideModal(ModalWindow w) override;
  void Close() override;

 private:
  QWidget* DialogParent() const;
  void ShowHelpPage(const std::filesystem::path& page);
  HelpWindow& EnsureHelp();
  void RunModal(QDialog& dialog, bool& running);

  std::filesystem::path root_;
  QtDialogs qtDialogs_;
  Dialogs& dialogs_;
  QtPacer qtPacer_;
  Pacer& pacer_;
  std::function<void()> end_;
  AppCore core_;
  GpibLink gpib_;
  SerialLink serial_;
  CommandLineConfiguration commandLine_;
  std::unique_ptr<BusyCursor> busy_;
  bool closing_ = false;

  std::unique_ptr<SplashWindow> splash_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<AboutWindow> about_;
  std::unique_ptr<HelpWindow> help_;
  std::unique_ptr<SetupWindow> setup_;
  std::unique_ptr<WidthDelayWindow> widthDelay_;
  std::unique_ptr<WaveDataWindow> waveData_;
  std::unique_ptr<WavePlotWindow> wavePlot_;
  // Which modal windows are inside their exec() now: those are unloaded later.
  bool setupRunning_ = false, widthDelayRunning_ = false, waveDataRunning_ = false,
       wavePlotRunning_ = false;
};

}  // namespace wavorin::qt
