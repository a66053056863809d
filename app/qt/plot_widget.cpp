// The drawing area.
#include "app/qt/plot_widget.h"

#include <QPainter>

namespace wavorin::qt {
namespace {

// Drawing units are 1/1440 inch; at 96 dots per inch a dot is 15 of them.
constexpr int kUnitsPerDot = 15;
const QColor kBackground(16, 16, 40);

QColor ColourOf(Rgb c) { return QColor(c.red, c.green, c.blue); }

// A painter whose coordinates are the drawing units of the whole area.
void UseDrawingUnits(QPainter& p) {
  p.setWindow(0, 0, kPlotWidth, kPlotHeight);
}

}  // namespace

PlotWidget::PlotWidget()
    : picture_(kPlotWidth / kUnitsPerDot, kPlotHeight / kUnitsPerDot) {
  setObjectName("picWaveForm");
  setFixedSize(picture_.size());
  picture_.fill(kBackground);
}

void PlotWidget::DrawAxes(const PlotAxes& axes) {
  picture_.fill(kBackground);
  QPainter p(&picture_);
  UseDrawingUnits(p);
  p.setPen(QPen(ColourOf(kAxisColour), 0));
  for (const PlotLine& l : axes.lines) p.drawLine(l.from.x, l.from.y, l.to.x, l.to.y);
  QFont font("DejaVu Sans");
  font.setPixelSize(150);  // drawing units: about 7.5 points
  p.setFont(font);
  p.setPen(ColourOf(kTextColour));
  for (const PlotLabel& label : axes.labels) {
    p.drawText(QRect(label.topLeft.x, label.topLeft.y, 4000, 300), Qt::AlignLeft | Qt::AlignTop,
               label.text);
  }
  update();
}

void PlotWidget::DrawCurve(const std::vector<PlotPoint>& vertices) {
  if (vertices.size() < 2) return;
  QPainter p(&picture_);
  UseDrawingUnits(p);
  p.setPen(QPen(ColourOf(kTextColour), 0));
  std::vector<QPoint> points;
  points.reserve(vertices.size());
  for (const PlotPoint& v : vertices) points.emplace_back(v.x, v.y);
  p.drawPolyline(points.data(), int(points.size()));
  update();
}

void PlotWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(rect(), picture_);
}

}  // namespace wavorin::qt
