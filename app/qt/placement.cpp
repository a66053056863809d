// Window placement on the screen.
#include "app/qt/placement.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "app/core/window_placement.h"

namespace wavorin::qt {
namespace {

// Room a title bar takes besides the title: its icon and its three buttons, each about
// twice as wide as a line of text is high, and the gaps between them.
constexpr int kTitleBarChromeInLines = 9;

template <typename Rule>
void Place(QWidget& window, Rule rule) {
  KeepTitleWhole(window);
  if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const Placement p = rule(area.width(), area.height(), window.width(), window.height());
  window.move(area.x() + p.left, area.y() + p.top);
}

}  // namespace

int TitleBarWidth(const QString& title) {
  const QFontMetrics fm(QGuiApplication::font());
  return fm.horizontalAdvance(title) + kTitleBarChromeInLines * fm.height();
}

void KeepTitleWhole(QWidget& window) {
  if ((window.windowFlags() & Qt::FramelessWindowHint) || window.windowType() == Qt::SplashScreen) return;
  window.setMinimumWidth(std::max(window.minimumWidth(), TitleBarWidth(window.windowTitle())));
}

void PlaceCentred(QWidget& window) { Place(window, CentredOnScreen); }
void PlaceInUpperNineTenths(QWidget& window) { Place(window, CentredInUpperNineTenths); }

}  // namespace wavorin::qt
