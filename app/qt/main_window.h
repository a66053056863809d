// "Velmora Tessaline": the main window. Its controls show AppState and forward every
// operator choice to the main controller; the menus File, Setup and Help.
#pragma once

#include <QMainWindow>
#include <array>

#include "app/core/app_state.h"
#include "app/core/value_entry.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace wavorin::qt {

class Program;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(Program& program);
  // Rewrites every control from the state and ends with the three partial syncs below, each of
  // which updates only its own widgets.
  void Sync(const AppState& s);
  void SyncStatus(const AppState& s);
  void SyncProgress(const AppState& s);
  void SyncLinkButtons(const AppState& s);

  QButtonGroup* group(Group g) const { return groups_[size_t(g)]; }
  QCheckBox* check(Check c) const { return checks_[size_t(c)]; }
  QComboBox* list(List l) const { return lists_[size_t(l)]; }
  QGroupBox* frame(Frame f) const { return frames_[size_t(f)]; }
  QPushButton* send() const { return send_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QWidget* BuildGroup(Group g, const QString& title, bool vertical = true);
  QWidget* BuildShapeRow(int slot);
  QWidget* BuildValueRows(Frame f);
  QWidget* BuildPulseFrame();
  void BuildMenus();

  // A reference, so the program must outlive the window, whose handlers all call it.
  Program& program_;
  // Indexed by enum value and filled during construction; Sync dereferences every slot, so each
  // must be set.
  std::array<QButtonGroup*, kGroupCount> groups_{};
  std::array<QCheckBox*, kCheckCount> checks_{};
  std::array<QComboBox*, kListCount> lists_{};
  std::array<QGroupBox*, kFrameCount> frames_{};
  std::array<QPushButton*, 10> values_{};  // by EntryButton, kAMDepth to kIntPulsePeriod
  // Unit labels, indexed like values_; fixed units are set once, and changing ones at each Sync.
  std::array<QLabel*, 10> units_{};
  // Shows Period or PRF beside the pulse period button, from captions.periodPRF.
  QLabel* periodPRF_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* wdList_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

}  // namespace wavorin::qt
