// Window placement on the screen.
#include "app/qt/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/core/window_placement.h"

namespace wavorin::qt {
namespace {

template <typename Rule>
void Place(QWidget& window, Rule rule) {
  if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const Placement p = rule(area.width(), area.height(), window.width(), window.height());
  window.move(area.x() + p.left, area.y() + p.top);
}

}  // namespace

void PlaceCentred(QWidget& window) { Place(window, CentredOnScreen); }
void PlaceInUpperNineTenths(QWidget& window) { Place(window, CentredInUpperNineTenths); }

}  // namespace wavorin::qt
