// "Width / Delay List": the four pulses' width and delay buttons with their units.
#pragma once

#include <QDialog>
#include <array>

#include "app/core/app_state.h"

class QLabel;
class QPushButton;

namespace wavorin::qt {

class Program;

class WidthDelayWindow : public QDialog {
  Q_OBJECT
 public:
  explicit WidthDelayWindow(Program& program);
  void Sync(const AppState& s);
  QPushButton* width(int row) const { return width_[size_t(row)]; }
  QPushButton* delay(int row) const { return delay_[size_t(row)]; }

 protected:
  void reject() override;  // Escape and the close box: OK

 private:
  Program& program_;
  std::array<QPushButton*, 4> width_{};
  std::array<QPushButton*, 4> delay_{};
  std::array<QLabel*, 4> widthUnit_{};
  std::array<QLabel*, 4> delayUnit_{};
};

}  // namespace wavorin::qt
