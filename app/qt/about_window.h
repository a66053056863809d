// The About window: its version label and OK, which hides it.
#pragma once

#include <QDialog>

class QLabel;

namespace wavorin::qt {

class AboutWindow : public QDialog {
  Q_OBJECT
 public:
  AboutWindow();
  QLabel* versionLabel() const { return version_; }

 private:
  QLabel* version_;
};

}  // namespace wavorin::qt
