// The splash window and its two pictures, drawn here rather than shipped as images.
#include "app/qt/splash_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "app/qt/placement.h"
#include "app/qt/program.h"

namespace wavorin::qt {
namespace {

// The generator's front: a display with a carrier under a modulating envelope.
QPixmap GeneratorPicture() {
  // In the generator picture, the bezel is 148 by 88 and the dark screen runs from x 16 to 108 and
  // y 16 to 68.
  QPixmap pix(160, 100);
  pix.fill(QColor(40, 44, 52));
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(180, 180, 190), 2));
  p.setBrush(QColor(70, 74, 84));
  p.drawRoundedRect(QRectF(6, 6, 148, 88), 6, 6);
  p.setBrush(QColor(10, 30, 20));
  p.drawRect(QRectF(16, 16, 92, 52));
  QPainterPath carrier;
  for (int x = 0; x <= 88; ++x) {
    // The envelope swings between 0.15 and 0.95.
    const double envelope = 0.55 + 0.4 * std::sin(x * 0.07);
    // The curve's y therefore stays within 42 ± 20.9, that is between 21.1 and 62.9, inside the
    // screen's 16 to 68.
    const double y = 42 - 22 * envelope * std::sin(x * 0.9);
    // The first point starts the path and each later x draws a segment; x runs from 18 to 106,
    // within the screen's 16 to 108.
    if (x == 0) carrier.moveTo(18 + x, y);
    else carrier.lineTo(18 + x, y);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(90, 230, 120), 1.5));
  p.drawPath(carrier);
  p.setPen(QPen(QColor(200, 200, 210), 1));
  p.setBrush(QColor(120, 124, 134));
  // Three knobs of radius 7 at x 130 and y 26, 46 and 66.
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(130, 26 + i * 20), 7, 7);
  return pix;
}

// The product mark: a magenta sine over a white square wave.
QPixmap MarkPicture() {
  QPixmap pix(100, 100);
  pix.fill(QColor(24, 24, 32));
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  // The square wave starts low at y 70.
  square.moveTo(10, 70);
  // Four periods of 20 units, each high at y 30 for 10 units and low for 10, take it from x 10 to
  // 90.
  for (int i = 0; i < 4; ++i) {
    const double x = 10 + i * 20;
    square.lineTo(x, 30);
    square.lineTo(x + 10, 30);
    square.lineTo(x + 10, 70);
    square.lineTo(x + 20, 70);
  }
  p.setPen(QPen(Qt::white, 2));
  p.drawPath(square);
  QPainterPath sine;
  for (int x = 0; x <= 80; ++x) {
    // A period of 40 units over 80 steps makes two full cycles from x 10 to 90, swinging between y
    // 20 and 80 around the square wave's middle.
    const double y = 50 - 30 * std::sin(x * 2 * M_PI / 40);
    if (x == 0) sine.moveTo(10 + x, y);
    else sine.lineTo(10 + x, y);
  }
  p.setPen(QPen(QColor(255, 0, 255), 3));
  p.drawPath(sine);
  return pix;
}

}  // namespace

// A frameless splash-screen window with no parent, placed centred once its layout is filled.
SplashWindow::SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("frmStart");
  auto* pictures = new QHBoxLayout;
  auto* left = new QLabel;
  left->setObjectName("picGenerator");
  left->setPixmap(GeneratorPicture());
  auto* right = new QLabel;
  right->setObjectName("picMark");
  right->setPixmap(MarkPicture());
  pictures->addWidget(left);
  pictures->addWidget(right);

  auto* product = new QLabel("Tessaline");
  product->setObjectName("lblProductName");
  QFont big = product->font();
  big.setPointSize(24);
  big.setBold(true);
  product->setFont(big);
  product->setAlignment(Qt::AlignCenter);

  // The version text comes from the program-wide kVersion.
  version_ = new QLabel(QString::fromStdString(SplashVersionText(kVersion)));
  version_->setObjectName("lblVersion");
  version_->setAlignment(Qt::AlignRight);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(pictures);
  layout->addWidget(product);
  layout->addWidget(version_);
  PlaceCentred(*this);
}

}  // namespace wavorin::qt
