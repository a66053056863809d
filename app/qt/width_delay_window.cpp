// The width/delay window.
#include "app/qt/width_delay_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/qt/placement.h"
#include "app/qt/program.h"
#include "app/qt/widgets.h"

namespace wavorin::qt {

// Builds a seven-column grid per row: W label, width button, width unit, an empty column 3, D
// label, delay button, delay unit; rows 0 to 3 are pulses 1 to 4.
WidthDelayWindow::WidthDelayWindow(Program& program) : program_(program) {
  setObjectName("frmWD");
  setWindowTitle("Width / Delay List");
  WidthDelayController& wd = program_.core().widthDelay;
  auto* layout = new QGridLayout(this);
  // Units change with the values: each unit column is as wide as its widest unit, and
  // a gap keeps a width's unit apart from the delay's label.
  const QStringList units = {"s", "ms", "us", "ns"};
  // Column 3 holds no widget, so this minimum width alone gives the gap its size: two advances of
  // 'M' in the dialog's font.
  layout->setColumnMinimumWidth(3, 2 * fontMetrics().horizontalAdvance(u'M'));
  for (int i = 0; i < 4; ++i) {
    const QString row = QString::number(i + 1);
    width_[size_t(i)] = new QPushButton;
    width_[size_t(i)]->setObjectName("PulseWidth_" + QString::number(i));
    widthUnit_[size_t(i)] = new QLabel;
    widthUnit_[size_t(i)]->setObjectName("WidthUnit_" + QString::number(i));
    delay_[size_t(i)] = new QPushButton;
    delay_[size_t(i)]->setObjectName("PulseDelay_" + QString::number(i));
    delayUnit_[size_t(i)] = new QLabel;
    delayUnit_[size_t(i)]->setObjectName("DelayUnit_" + QString::number(i));
    ReserveTextWidth(*width_[size_t(i)], {kWidestValueCaption});
    ReserveTextWidth(*delay_[size_t(i)], {kWidestValueCaption});
    ReserveTextWidth(*widthUnit_[size_t(i)], units);
    ReserveTextWidth(*delayUnit_[size_t(i)], units);
    layout->addWidget(new QLabel("W" + row), i, 0);
    layout->addWidget(width_[size_t(i)], i, 1);
    layout->addWidget(widthUnit_[size_t(i)], i, 2);
    layout->addWidget(new QLabel("D" + row), i, 4);
    layout->addWidget(delay_[size_t(i)], i, 5);
    layout->addWidget(delayUnit_[size_t(i)], i, 6);
    // Row index i is captured by value, so each button reports its own row (0 to 3); clicks reach
    // the controller only through program_.Act, never by calling it directly.
    connect(width_[size_t(i)], &QPushButton::clicked, this,
            [this, &wd, i] { program_.Act([&] { wd.ClickWidth(i); }); });
    connect(delay_[size_t(i)], &QPushButton::clicked, this,
            [this, &wd, i] { program_.Act([&] { wd.ClickDelay(i); }); });
  }
  auto* ok = new QPushButton("OK");
  ok->setObjectName("OK");
  connect(ok, &QPushButton::clicked, this, [this, &wd] { program_.Act([&] { wd.ClickOk(); }); });
  // Row 4, spanning one row and all seven columns, right-aligned, so OK sits under both groups at
  // the right edge.
  layout->addWidget(ok, 4, 0, 1, 7, Qt::AlignRight);
  PlaceCentred(*this);
}

void WidthDelayWindow::reject() {
  WidthDelayController& wd = program_.core().widthDelay;
  // QDialog::reject is not called, so Escape or the close box does not hide the dialog here; it
  // only makes the same controller call as OK.
  program_.Act([&] { wd.ClickOk(); });
}

// Array index i matches grid row i; each button's caption and enabled flag, and each unit label's
// text, are set from the state on every call.
void WidthDelayWindow::Sync(const AppState& s) {
  const wavorin::WidthDelayWindow& wd = s.widthDelay;
  for (size_t i = 0; i < 4; ++i) {
    width_[i]->setText(Q(wd.widthCaption[i]));
    width_[i]->setEnabled(wd.widthEnabled[i]);
    widthUnit_[i]->setText(Q(wd.widthUnit[i]));
    delay_[i]->setText(Q(wd.delayCaption[i]));
    delay_[i]->setEnabled(wd.delayEnabled[i]);
    delayUnit_[i]->setText(Q(wd.delayUnit[i]));
  }
}

}  // namespace wavorin::qt
