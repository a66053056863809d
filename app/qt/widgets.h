// Small helpers the windows share: an option group as radio buttons in a titled frame,
// and setting a control from the state without its signals running a reaction again.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QString>
#include <QStringList>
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

// Sizes that do not follow what a control shows at the moment, so that the window's
// layout stays put while texts change and frames come and go:
// a hidden widget keeps its room in its layout;
void KeepRoomWhenHidden(QWidget& widget);
// a button, drop-down list or label is at least wide enough for the widest of `texts`;
void ReserveTextWidth(QWidget& widget, const QStringList& texts);
// A value caption is at most nine characters of a number (the value formats), and no
// digit is narrower than a sign or a point: the text a value button reserves.
inline constexpr const char* kWidestValueCaption = "000000000";
// the printable ASCII character that is widest in `font`, for a name of unknown letters.
QChar WidestNameCharacter(const QFont& font);

}  // namespace wavorin::qt
