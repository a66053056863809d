// Shared window helpers.
#include "app/qt/widgets.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace wavorin::qt {

RadioGroup MakeRadioGroup(QWidget* owner, const QString& name, const QString& title,
                          const std::vector<QString>& members, bool vertical) {
  RadioGroup g;
  g.box = new QGroupBox(title);
  g.box->setObjectName(name + "_frame");
  // The button group is a QObject owned by `owner`. The frame has no parent until a layout places
  // it.
  g.group = new QButtonGroup(owner);
  g.group->setObjectName(name);
  QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(g.box))
                                : static_cast<QBoxLayout*>(new QHBoxLayout(g.box));
  for (size_t i = 0; i < members.size(); ++i) {
    auto* b = new QRadioButton(members[i]);
    b->setObjectName(name + "_" + QString::number(i));
    // Each button's id is its index in `members`, so the caller's option order is the id order.
    g.group->addButton(b, int(i));
    layout->addWidget(b);
  }
  return g;
}

void ShowRadioGroup(QButtonGroup& group, int selected, const bool* enabled) {
  // The group and each button are blocked, so neither idClicked nor toggled fires while the
  // buttons are set.
  const QSignalBlocker block(&group);
  // An exclusive group cannot show "none selected", which a configuration file may
  // leave behind; exclusivity is lifted while the buttons are set.
  group.setExclusive(false);
  for (QAbstractButton* b : group.buttons()) {
    const int id = group.id(b);
    const QSignalBlocker blockButton(b);
    // A `selected` value of -1, or any value that matches no id, leaves every button unchecked.
    b->setChecked(id == selected);
    // A null `enabled` leaves enabled states as they are; otherwise the array is indexed by button
    // id.
    if (enabled) b->setEnabled(enabled[id]);
  }
  group.setExclusive(true);
}

void KeepRoomWhenHidden(QWidget& widget) {
  QSizePolicy policy = widget.sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget.setSizePolicy(policy);
}

void ReserveTextWidth(QWidget& widget, const QStringList& texts) {
  // The widest of `texts` in the widget's own font sets the content width; an empty list gives 0.
  const QFontMetrics fm = widget.fontMetrics();
  int text = 0;
  for (const QString& t : texts) text = std::max(text, fm.horizontalAdvance(t));
  const QSize content(text, fm.height());
  int width = text;
  // The style adds what it draws around the text, as the control's own size hint does.
  if (auto* button = qobject_cast<QPushButton*>(&widget)) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    width = widget.style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, button).width();
  } else if (auto* list = qobject_cast<QComboBox*>(&widget)) {
    QStyleOptionComboBox opt;
    opt.initFrom(list);
    opt.editable = list->isEditable();
    opt.frame = list->hasFrame();
    width = widget.style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, list).width();
  } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
    const QMargins m = label->contentsMargins();
    width = text + m.left() + m.right() + 2 * label->margin();
  }
  // The minimum width is only ever raised, so earlier reservations on the same widget survive.
  widget.setMinimumWidth(std::max(widget.minimumWidth(), width));
}

QChar WidestNameCharacter(const QFont& font) {
  const QFontMetrics fm(font);
  // The search starts at the space, and the strict comparison keeps the first of equally wide
  // characters.
  QChar widest(u' ');
  // The loop covers 0x21 to 0x7E, the printable ASCII characters.
  for (char16_t c = 0x21; c < 0x7F; ++c) {
    if (fm.horizontalAdvance(QChar(c)) > fm.horizontalAdvance(widest)) widest = QChar(c);
  }
  return widest;
}

}  // namespace wavorin::qt
