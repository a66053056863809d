// The operator's dialogs behind one seam: the entry box, message boxes and file
// dialogs. The program uses the Qt ones; tests answer them from a script.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/ui.h"

class QWidget;

namespace wavorin::qt {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::optional<std::string> AskText(QWidget* parent, std::string_view title,
                                             std::string_view prompt,
                                             std::string_view defaultText) = 0;
  virtual void ShowMessage(QWidget* parent, std::string_view title, std::string_view text) = 0;
  virtual std::optional<std::string> AskOpenFile(QWidget* parent, const FileDialog& d) = 0;
  virtual std::optional<std::string> AskSaveFile(QWidget* parent, const FileDialog& d) = 0;
};

// QInputDialog, QMessageBox (OK) and QFileDialog.
class QtDialogs : public Dialogs {
 public:
  std::optional<std::string> AskText(QWidget* parent, std::string_view title,
                                     std::string_view prompt,
                                     std::string_view defaultText) override;
  void ShowMessage(QWidget* parent, std::string_view title, std::string_view text) override;
  std::optional<std::string> AskOpenFile(QWidget* parent, const FileDialog& d) override;
  std::optional<std::string> AskSaveFile(QWidget* parent, const FileDialog& d) override;
};

// The core's filter "Description (*.ext)|*.ext" as a Qt name filter that takes both
// cases: "Description (*.ext *.EXT)". Linux file names are case-sensitive while the
// files the program exchanges are often written in capitals.
std::string NameFilterOf(std::string_view filter);

}  // namespace wavorin::qt
