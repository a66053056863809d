// Small helpers the windows share: an option group as radio buttons in a titled frame,
// and setting a control from the state without its signals running a reaction again.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QString>
#include <string>
#include <vector>

namespace wavorin::qt {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

struct RadioGroup {
  QGroupBox* box = nullptr;
  QButtonGroup* group = nullptr;
};

// Radio buttons with ids 0, 1, ... named "<name>_<id>", in a titled frame.
RadioGroup MakeRadioGroup(QWidget* owner, const QString& name, const QString& title,
                          const std::vector<QString>& members, bool vertical = true);

// Shows `selected` (-1: none) and each member's enabled state without emitting.
void ShowRadioGroup(QButtonGroup& group, int selected, const bool* enabled);

}  // namespace wavorin::qt
