// Test fixture for the windows: the program over a temporary data root, its dialogs
// answered from a script, its end counted instead of leaving an event loop, and a way
// to act inside the next modal window.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/dialogs.h"
#include "app/qt/main_window.h"
#include "app/qt/program.h"
#include "tests/app/core/fakes.h"

namespace wavorin_qt_test {

// Answers the entry box and file dialogs from queues (an empty queue cancels) and
// records the messages shown.
class ScriptedDialogs : public wavorin::qt::Dialogs {
 public:
  std::deque<std::optional<std::string>> texts;
  std::deque<std::optional<std::string>> files;
  std::vector<std::string> messages;
  std::vector<std::string> titles;
  std::vector<wavorin::FileDialog> fileDialogs;

  std::optional<std::string> AskText(QWidget*, std::string_view, std::string_view,
                                     std::string_view) override {
    return Next(texts);
  }
  void ShowMessage(QWidget*, std::string_view title, std::string_view text) override {
    titles.emplace_back(title);
    messages.emplace_back(text);
  }
  std::optional<std::string> AskOpenFile(QWidget*, const wavorin::FileDialog& d) override {
    fileDialogs.push_back(d);
    return Next(files);
  }
  std::optional<std::string> AskSaveFile(QWidget*, const wavorin::FileDialog& d) override {
    fileDialogs.push_back(d);
    return Next(files);
  }

 private:
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& q) {
    if (q.empty()) return std::nullopt;
    std::optional<std::string> a = q.front();
    q.pop_front();
    return a;
  }
};

// The data root with cfg/, wfm/ and the project's help pages, as the build lays it out.
inline void LayOutDataRoot(const std::filesystem::path& root) {
  std::filesystem::create_directory(root / "cfg");
  std::filesystem::create_directory(root / "wfm");
  std::filesystem::copy(WAVORIN_HELP_SOURCE, root / "help",
                        std::filesystem::copy_options::recursive);
}

struct ProgramFixture {
  wavorin_test::TempDir root;
  ScriptedDialogs dialogs;
  int ends = 0;
  std::unique_ptr<wavorin::qt::Program> program;

  explicit ProgramFixture(std::string commandLine = "", wavorin::Pacer* pacer = nullptr) {
    LayOutDataRoot(root.path());
    wavorin::qt::ProgramOptions o;
    o.dataRoot = root.path();
    o.commandLine = std::move(commandLine);
    o.dialogs = &dialogs;
    o.pacer = pacer;
    o.end = [this] { ++ends; };
    program = std::make_unique<wavorin::qt::Program>(std::move(o));
  }

  wavorin::qt::MainWindow& main() { return *program->mainWindow(); }
  wavorin::AppState& state() { return program->core().state; }

  // The main window loaded and shown, as after the splash's pause.
  void Started() {
    program->LoadMain();
    QVERIFY(QTest::qWaitForWindowActive(program->mainWindow()));
  }

  template <typename T = QWidget>
  T* Find(const char* name) {
    return program->mainWindow()->findChild<T*>(name);
  }

  QAction* MenuItem(const char* menu, const QString& text) {
    for (QAction* a : Find<QMenu>(menu)->actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }
};

// Runs `act` on the next modal window once it is up (a dialog's exec() holds the
// test's stack meanwhile).
inline void OnModal(std::function<void(QWidget*)> act, int tries = 200) {
  QTimer::singleShot(5, [act, tries] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      if (tries > 0) OnModal(act, tries - 1);
      return;
    }
    act(w);
  });
}

// Clicks the button named `name` in the next modal window, recording its object name.
inline void ClickInModal(const char* name, std::vector<QString>* seen = nullptr) {
  OnModal([name, seen](QWidget* w) {
    if (seen) seen->push_back(w->objectName());
    if (auto* b = w->findChild<QAbstractButton*>(name)) b->click();
  });
}

}  // namespace wavorin_qt_test
