// "Communications Setup": the link type, the serial port and speed, the GPIB address
// (a list the operator may also type into, Enter taking the typed address).
#pragma once

#include <QDialog>

#include "app/core/comm_setup.h"

class QButtonGroup;
class QComboBox;
class QPushButton;

namespace wavorin::qt {

class Program;

class SetupWindow : public QDialog {
  Q_OBJECT
 public:
  explicit SetupWindow(Program& program);
  void Sync(const SetupState& s, bool linkActionsEnabled);

  QComboBox* gpibPort() const { return gpibPort_; }
  QComboBox* commList() const { return commList_; }

 protected:
  void reject() override;  // Escape and the close box: Cancel

 private:
  Program& program_;
  QButtonGroup* commType_;
  QButtonGroup* baud_;
  QComboBox* commList_;
  QComboBox* gpibPort_;
  QPushButton* test_;
};

}  // namespace wavorin::qt
