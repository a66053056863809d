// The start-up window: two pictures, the product name and the version.
#pragma once

#include <QWidget>

class QLabel;

namespace wavorin::qt {

class SplashWindow : public QWidget {
  Q_OBJECT
 public:
  SplashWindow();
  QLabel* versionLabel() const { return version_; }

 private:
  QLabel* version_;
};

}  // namespace wavorin::qt
