// Shared window helpers.
#include "app/qt/widgets.h"

#include <QBoxLayout>
#include <QSignalBlocker>

namespace wavorin::qt {

RadioGroup MakeRadioGroup(QWidget* owner, const QString& name, const QString& title,
                          const std::vector<QString>& members, bool vertical) {
  RadioGroup g;
  g.box = new QGroupBox(title);
  g.box->setObjectName(name + "_frame");
  g.group = new QButtonGroup(owner);
  g.group->setObjectName(name);
  QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(g.box))
                                : static_cast<QBoxLayout*>(new QHBoxLayout(g.box));
  for (size_t i = 0; i < members.size(); ++i) {
    auto* b = new QRadioButton(members[i]);
    b->setObjectName(name + "_" + QString::number(i));
    g.group->addButton(b, int(i));
    layout->addWidget(b);
  }
  return g;
}

void ShowRadioGroup(QButtonGroup& group, int selected, const bool* enabled) {
  const QSignalBlocker block(&group);
  // An exclusive group cannot show "none selected", which a configuration file may
  // leave behind; exclusivity is lifted while the buttons are set.
  group.setExclusive(false);
  for (QAbstractButton* b : group.buttons()) {
    const int id = group.id(b);
    const QSignalBlocker blockButton(b);
    b->setChecked(id == selected);
    if (enabled) b->setEnabled(enabled[id]);
  }
  group.setExclusive(true);
}

}  // namespace wavorin::qt
