// The two windows of user waveforms: "Waveform Information" (a slot's file name, Load,
// View, Send Now) and "WaveForm" (the plot). Both load afresh for every showing.
#pragma once

#include <QDialog>

#include "app/core/app_state.h"

class QLabel;
class QPushButton;

namespace wavorin::qt {

class PlotWidget;
class Program;

class WaveDataWindow : public QDialog {
  Q_OBJECT
 public:
  explicit WaveDataWindow(Program& program);
  void Sync(const AppState& s);
  QLabel* fileName() const { return fileName_; }

 protected:
  void reject() override;  // Escape and the close box: OK

 private:
  Program& program_;
  QLabel* fileName_;
  QPushButton* sendNow_;
};

class WavePlotWindow : public QDialog {
  Q_OBJECT
 public:
  explicit WavePlotWindow(Program& program);
  PlotWidget* plot() const { return plot_; }

 protected:
  void reject() override;

 private:
  Program& program_;
  PlotWidget* plot_;
};

}  // namespace wavorin::qt
