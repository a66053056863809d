// The running program.
#include "app/qt/program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#include "app/core/defaults.h"
#include "app/qt/about_window.h"
#include "app/qt/help_window.h"
#include "app/qt/main_window.h"
#include "app/qt/placement.h"
#include "app/qt/plot_widget.h"
#include "app/qt/setup_window.h"
#include "app/qt/splash_window.h"
#include "app/qt/wave_windows.h"
#include "app/qt/width_delay_window.h"

namespace wavorin::qt {

// The hourglass while it lives.
class BusyCursor {
 public:
  // The override cursor is pushed on construction and popped on destruction; copying is deleted so
  // that each push is matched by exactly one pop.
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

namespace {

// Marks a modal window as inside its exec() for a scope.
class RunningScope {
 public:
  // Sets the flag at once and clears it when the scope ends, so the flag is true exactly while the
  // guarded exec() is on the stack.
  explicit RunningScope(bool& running) : running_(running) { running_ = true; }
  ~RunningScope() { running_ = false; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  bool& running_;
};

// Unloads a window. One whose exec() is still on the stack (the program closes from
// inside it) is only ended here and deleted once the event loop has left it.
template <typename W>
void Unload(std::unique_ptr<W>& window, bool running) {
  // A window that was never created, or was already handed off, needs nothing.
  if (!window) return;
  if (running) {
    window->hide();
    // release() empties the pointer before deleteLater(), so Sync and HideModal skip the window
    // from now on and nothing deletes it twice.
    window.release()->deleteLater();
  } else {
    // Not inside exec(): the window is destroyed here and now.
    window.reset();
  }
}

// A caller's end routine is used as given; without one, closing quits the Qt event loop.
std::function<void()> EndOrQuit(std::function<void()> end) {
  if (end) return end;
  return [] { QCoreApplication::quit(); };
}

}  // namespace

// Members are built in their declaration order. That order makes dialogs_ and pacer_ bind to
// fallbacks that already exist, gives core_ a constructed root_, and hands both links the core's
// state and setup.
Program::Program(ProgramOptions options)
    : root_(std::move(options.dataRoot)),
      dialogs_(options.dialogs ? *options.dialogs : qtDialogs_),
      pacer_(options.pacer ? *options.pacer : qtPacer_),
      end_(EndOrQuit(std::move(options.end))),
      core_(*this, root_),
      gpib_(core_.state, *this, pacer_, core_.setup),
      serial_(core_.state, *this, pacer_, core_.setup),
      commandLine_(std::move(options.commandLine)) {
  // The setup learns its two links only once both have been constructed after the core.
  core_.setup.UseLinks(&serial_, &gpib_);
}

Program::~Program() {
  // Windows handed to deleteLater() while the program closed go now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The timer's context is the splash. If the splash is destroyed first, for example by Close, Qt
// drops the single-shot and LoadMain never runs from it.
void Program::Start(std::chrono::milliseconds splashPause) {
  ShowSplash();
  // A fixed pause rather than a busy loop: the splash stays painted meanwhile.
  QTimer::singleShot(splashPause, splash_.get(), [this] { LoadMain(); });
}

void Program::ShowSplash() {
  splash_ = std::make_unique<SplashWindow>();
  splash_->show();
  SetBusyPointer(true);
  // repaint() paints synchronously, so the splash is drawn before any slow work that follows.
  splash_->repaint();
}

void Program::LoadMain() {
  // A second call, for example a late timer, finds the main window and does nothing.
  if (main_) return;
  main_ = std::make_unique<MainWindow>(*this);
  LoadMainWindow(core_.state, core_.main);
  Sync();
  PlaceInUpperNineTenths(*main_);
  main_->show();
  main_->activateWindow();
  // The splash goes only after the main window is shown, so some window is always on screen.
  splash_.reset();
  SetBusyPointer(false);
}

void Program::Act(const std::function<void()>& action) {
  action();
  Sync();
}

void Program::Sync() {
  const AppState& s = core_.state;
  if (main_) main_->Sync(s);
  if (widthDelay_) widthDelay_->Sync(s);
  if (setup_) setup_->Sync(core_.setup.state(), s.linkActionsEnabled);
  if (waveData_) waveData_->Sync(s);
}

void Program::MainActivated() {
  // Once Close has begun, activation events from hiding windows start nothing new.
  if (closing_) return;
  Act([this] { commandLine_.MainActivated(core_.state, *this, core_.files); });
}

void Program::ShowAbout() {
  // Created once and reused; exec() blocks until the About window closes.
  if (!about_) about_ = std::make_unique<AboutWindow>();
  about_->exec();
}

HelpWindow& Program::EnsureHelp() {
  if (!help_) help_ = std::make_unique<HelpWindow>();
  return *help_;
}

void Program::ShowHelpPage(const std::filesystem::path& page) {
  std::error_code ec;
  // The error_code overload makes a filesystem error count as a missing page instead of throwing.
  if (!std::filesystem::is_regular_file(page, ec)) {
    ShowMessage(kProgramName, "The help file " + page.string() + " was not found.");
    return;
  }
  HelpWindow& help = EnsureHelp();
  help.ShowPage(page);
  help.Present();
}

void Program::HelpContents() { ShowHelpPage(root_ / "help" / kHelpContents); }

void Program::HelpSearch() {
  ShowHelpPage(root_ / "help" / HelpPageOfContext(kSearchContext));
}

void Program::HelpOnHelp() {
  HelpWindow& help = EnsureHelp();
  help.ShowHelpOnHelp();
  help.Present();
}

void Program::RequestClose() {
  if (closing_) return;
  core_.main.RequestClose();
}

// ---- Ui ---------------------------------------------------------------------------

QWidget* Program::DialogParent() const {
  // Dialogs open over the modal window in front if there is one, so they stack above it. Otherwise
  // they open over the main window, which is null before LoadMain.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return main_.get();
}

std::optional<std::string> Program::AskText(std::string_view title, std::string_view prompt,
                                            std::string_view defaultText) {
  return dialogs_.AskText(DialogParent(), title, prompt, defaultText);
}

void Program::ShowMessage(std::string_view title, std::string_view text) {
  dialogs_.ShowMessage(DialogParent(), title, text);
}

std::optional<std::string> Program::AskOpenFile(const FileDialog& dialog) {
  return dialogs_.AskOpenFile(DialogParent(), dialog);
}

std::optional<std::string> Program::AskSaveFile(const FileDialog& dialog) {
  return dialogs_.AskSaveFile(DialogParent(), dialog);
}

void Program::Beep() { QApplication::beep(); }

void Program::SetBusyPointer(bool busy) {
  // Repeated true calls keep a single BusyCursor, so one false call restores the cursor. For
  // example, true, true, false leaves the normal pointer.
  if (busy && !busy_) busy_ = std::make_unique<BusyCursor>();
  if (!busy) busy_.reset();
  // A link operation has begun or ended: its buttons follow at once.
  if (main_) main_->SyncLinkButtons(core_.state);
}

void Program::RepaintStatus() {
  if (!main_) return;
  main_->SyncStatus(core_.state);
  // repaint() rather than update(), because link work runs inside the current handler and would
  // delay a queued paint.
  main_->repaint();
}

void Program::RepaintProgress() {
  if (!main_) return;
  main_->SyncProgress(core_.state);
  main_->repaint();
}

void Program::RunModal(QDialog& dialog, bool& running) {
  RunningScope scope(running);
  // The window opens already showing the current state.
  Sync();
  dialog.exec();
}

// Setup and width/delay windows persist between showings, while the two waveform windows are
// rebuilt every time. For the plot, DrawAxes clears the area, so it must come before DrawCurve,
// which is drawn after Activate.
void Program::ShowModal(ModalWindow w) {
  switch (w) {
    case ModalWindow::kSetup:
      if (!setup_) setup_ = std::make_unique<SetupWindow>(*this);
      RunModal(*setup_, setupRunning_);
      break;
    case ModalWindow::kWidthDelay:
      if (!widthDelay_) widthDelay_ = std::make_unique<WidthDelayWindow>(*this);
      RunModal(*widthDelay_, widthDelayRunning_);
      break;
    case ModalWindow::kWaveformData:
      // Loaded afresh for every showing, unloaded by OK.
      waveData_ = std::make_unique<WaveDataWindow>(*this);
      core_.waveData.Activate();
      RunModal(*waveData_, waveDataRunning_);
      // exec() has returned, so the window is deleted at once. If Close already handed it to
      // deleteLater(), the pointer is null and this does nothing.
      Unload(waveData_, false);
      break;
    case ModalWindow::kWavePlot:
      wavePlot_ = std::make_unique<WavePlotWindow>(*this);
      core_.wavePlot.Load();
      wavePlot_->plot()->DrawAxes(WaveformAxes());
      core_.wavePlot.Activate();
      wavePlot_->plot()->DrawCurve(core_.wavePlot.curve());
      RunModal(*wavePlot_, wavePlotRunning_);
      Unload(wavePlot_, false);
      break;
  }
}

// Hiding a QDialog ends its exec(), so this is how the core closes a modal window.
void Program::HideModal(ModalWindow w) {
  switch (w) {
    case ModalWindow::kSetup:
      if (setup_) setup_->hide();
      break;
    case ModalWindow::kWidthDelay:
      if (widthDelay_) widthDelay_->hide();
      break;
    case ModalWindow::kWaveformData:
      if (waveData_) waveData_->hide();
      break;
    case ModalWindow::kWavePlot:
      if (wavePlot_) wavePlot_->hide();
      break;
  }
}

// The core has unloaded the setup's choices into setup.ini; the windows follow in
// order, then help, then the program ends.
void Program::Close() {
  // Set first, so MainActivated and RequestClose ignore anything the hiding below sets off.
  closing_ = true;
  Unload(setup_, setupRunning_);
  splash_.reset();
  Unload(wavePlot_, wavePlotRunning_);
  Unload(waveData_, waveDataRunning_);
  Unload(widthDelay_, widthDelayRunning_);
  if (help_) help_->close();
  if (about_) about_->hide();
  // Destroying the BusyCursor pops the override cursor before the program ends.
  busy_.reset();
  if (main_) main_->hide();
  end_();
}

}  // namespace wavorin::qt
