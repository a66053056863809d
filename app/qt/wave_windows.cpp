// The waveform information and plot windows.
#include "app/qt/wave_windows.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/names.h"
#include "app/qt/placement.h"
#include "app/qt/plot_widget.h"
#include "app/qt/program.h"
#include "app/qt/widgets.h"

namespace wavorin::qt {

WaveDataWindow::WaveDataWindow(Program& program) : program_(program) {
  setObjectName("frmWaveData");
  setWindowTitle("Waveform Information");
  WaveDataController& c = program_.core().waveData;
  auto* label = new QLabel("Filename:");
  label->setObjectName("Label1");
  fileName_ = new QLabel("(None)");
  fileName_->setObjectName("lblFilename");
  // A name loaded while the window shows gets its room at once.
  ReserveTextWidth(*fileName_, {QString(qsizetype(kNameLength), WidestNameCharacter(fileName_->font()))});
  auto* load = new QPushButton(" Load Waveform");
  load->setObjectName("Load");
  auto* view = new QPushButton(" View Waveform");
  view->setObjectName("View");
  sendNow_ = new QPushButton(" Send to Synthesizer Now!");
  sendNow_->setObjectName("SendNow");
  auto* ok = new QPushButton("OK");
  ok->setObjectName("OK");

  auto* layout = new QGridLayout(this);
  layout->addWidget(label, 0, 0);
  layout->addWidget(fileName_, 0, 1);
  layout->addWidget(load, 1, 0, 1, 2);
  layout->addWidget(view, 2, 0, 1, 2);
  layout->addWidget(sendNow_, 3, 0, 1, 2);
  layout->addWidget(ok, 4, 1, Qt::AlignRight);

  // Load, View and Send Now first bring the main window and then this one forward.
  auto forward = [this] {
    if (QWidget* main = parentWidget()) main->raise();
    raise();
    repaint();
  };
  connect(load, &QPushButton::clicked, this, [this, &c, forward] {
    forward();
    // All three buttons run their core action through Act, so the windows re-sync afterwards.
    program_.Act([&] { c.ClickLoad(); });
  });
  connect(view, &QPushButton::clicked, this, [this, &c, forward] {
    forward();
    program_.Act([&] { c.ClickView(); });
  });
  connect(sendNow_, &QPushButton::clicked, this, [this, &c, forward] {
    forward();
    program_.Act([&] { c.ClickSendNow(); });
  });
  // OK only notifies the core; the window closes when the core hides it, and ShowModal then
  // deletes it.
  connect(ok, &QPushButton::clicked, this, [this, &c] { program_.Act([&] { c.ClickOk(); }); });
  PlaceCentred(*this);
}

// Escape and the close box act as OK rather than closing the dialog directly.
void WaveDataWindow::reject() {
  WaveDataController& c = program_.core().waveData;
  program_.Act([&] { c.ClickOk(); });
}

void WaveDataWindow::Sync(const AppState& s) {
  fileName_->setText(Q(s.waveDataLabel));
  // Send Now follows the same link-action flag as the setup window's Test button.
  sendNow_->setEnabled(s.linkActionsEnabled);
}

WavePlotWindow::WavePlotWindow(Program& program) : program_(program) {
  setObjectName("frmWave");
  setWindowTitle("WaveForm");
  WavePlotController& c = program_.core().wavePlot;
  // The plot widget becomes a child of this window once the layout takes it, so it is deleted with
  // the window.
  plot_ = new PlotWidget;
  auto* ok = new QPushButton("OK");
  ok->setObjectName("btnWaveOK");
  // The plot's OK runs the plot controller's OK through Act, just as Escape does.
  connect(ok, &QPushButton::clicked, this, [this, &c] { program_.Act([&] { c.ClickOk(); }); });
  auto* layout = new QVBoxLayout(this);
  // The drawing area sits 120 drawing units (8 dots) in from the window's corner.
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(plot_);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  PlaceInUpperNineTenths(*this);
}

void WavePlotWindow::reject() {
  WavePlotController& c = program_.core().wavePlot;
  program_.Act([&] { c.ClickOk(); });
}

}  // namespace wavorin::qt
