// The plot window's drawing area: the frame and a curve painted in drawing units into
// a cached picture of the area's size, which is scaled to the widget when shown.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <vector>

#include "app/core/plot_geometry.h"

namespace wavorin::qt {

class PlotWidget : public QWidget {
  Q_OBJECT
 public:
  PlotWidget();
  // Clears the area and draws the frame, the zero line and the labels.
  void DrawAxes(const PlotAxes& axes);
  // Draws the curve through consecutive vertices, in the text colour.
  void DrawCurve(const std::vector<PlotPoint>& vertices);
  const QPixmap& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap picture_;
};

}  // namespace wavorin::qt
