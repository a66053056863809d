// The Qt dialogs.
#include "app/qt/dialogs.h"

#include <cctype>

#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>

#include "app/qt/placement.h"

namespace wavorin::qt {
namespace {

// Converts with the view's explicit size, so the text need not be null-terminated; the bytes are
// read as UTF-8.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialog& d,
                                         QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, Q(d.title), Q(d.startFolder), Q(NameFilterOf(d.filter)));
  dialog.setAcceptMode(mode);
  // Opening accepts only a file that exists; saving accepts any name, new or existing.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
  dialog.setDefaultSuffix(Q(d.defaultSuffix));
  // The option is the inverse of the request: confirmOverwrite true clears DontConfirmOverwrite,
  // so Qt asks before replacing a file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !d.confirmOverwrite);
  if (!d.initialName.empty()) dialog.selectFile(Q(d.initialName));
  // Cancel, or an accepted dialog with nothing selected, gives nullopt; otherwise the result is
  // the first selected path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

// Example: "Config (*.cfg)|*.cfg" has its bar at 14 and its "(" at 7, so the label trims to
// "Config", the patterns are "*.cfg", and the result is "Config (*.cfg *.CFG)". Patterns that
// upper-casing leaves unchanged, such as "*.*", are not repeated.
std::string NameFilterOf(std::string_view filter) {
  const size_t bar = filter.find('|');
  const std::string_view description = filter.substr(0, bar);
  const size_t open = description.find('(');
  std::string patterns(bar == std::string_view::npos ? std::string_view() : filter.substr(bar + 1));
  // With no bar, or nothing after it, the description is returned as it stands.
  if (patterns.empty()) return std::string(description);
  std::string upper = patterns;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  const std::string label(open == std::string_view::npos ? description
                                                         : description.substr(0, open));
  std::string trimmed = label;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  return trimmed + " (" + patterns + (upper == patterns ? "" : " " + upper) + ")";
}

std::optional<std::string> QtDialogs::AskText(QWidget* parent, std::string_view title,
                                              std::string_view prompt,
                                              std::string_view defaultText) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(parent, Q(title), Q(prompt), QLineEdit::Normal, Q(defaultText), &ok);
  // Cancel gives nullopt; OK with an empty box gives an empty string.
  if (!ok) return std::nullopt;
  return text.toStdString();
}

void QtDialogs::ShowMessage(QWidget* parent, std::string_view title, std::string_view text) {
  QMessageBox box(QMessageBox::NoIcon, Q(title), Q(text), QMessageBox::Ok, parent);
  // A message box sizes itself from its layout alone: a strut across it keeps a short
  // message's box wide enough for the title.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const QMargins m = grid->contentsMargins();
    // The margins are taken off so that the strut plus the layout's own margins add up to the
    // title bar width.
    grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()) - m.left() - m.right(), 0,
                                  QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
}

// Both file questions share RunFileDialog and differ only in its accept mode.
std::optional<std::string> QtDialogs::AskOpenFile(QWidget* parent, const FileDialog& d) {
  return RunFileDialog(parent, d, QFileDialog::AcceptOpen);
}

std::optional<std::string> QtDialogs::AskSaveFile(QWidget* parent, const FileDialog& d) {
  return RunFileDialog(parent, d, QFileDialog::AcceptSave);
}

}  // namespace wavorin::qt
