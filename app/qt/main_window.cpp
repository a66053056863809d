// The main window.
#include "app/qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/core/defaults.h"
#include "app/core/names.h"
#include "app/qt/placement.h"
#include "app/qt/program.h"
#include "app/qt/widgets.h"

namespace wavorin::qt {
namespace {

// The value buttons in the order they stand in their frames: which frame holds each, its label, caption and unit (fixed, or
// a caption that changes with the mode).
struct ValueButton {
  EntryButton button;
  const char* name;
  Frame frame;
  // Null only for the pulse period, whose row label is periodPRF_ in BuildPulseFrame instead.
  const char* label;
  // A member pointer into Captions; Sync reads it for the button's text.
  std::string Captions::*caption;
  // Each entry sets exactly one of fixedUnit and unit. A fixed unit is written once at
  // construction, and a Captions unit is written at every Sync. AMRate always shows "KHz"; AMDepth
  // starts blank and takes amDepthUnit.
  const char* fixedUnit;
  std::string Captions::*unit;
};
// Ten entries, matching the size of values_ and units_; within a frame, their order is the row
// order.
const ValueButton kValueButtons[] = {
    {EntryButton::kAMDepth, "AMDepth", Frame::kIntAM, "Depth", &Captions::amDepth, nullptr,
     &Captions::amDepthUnit},
    {EntryButton::kAMRate, "AMRate", Frame::kIntAM, "Rate", &Captions::amRate, "KHz", nullptr},
    {EntryButton::kAMSens, "AMSens", Frame::kExtAM, "Sensitivity", &Captions::amSens, nullptr,
     &Captions::amSensUnit},
    {EntryButton::kFMDev, "FMDev", Frame::kIntFM, "Deviation", &Captions::fmDev, "MHz", nullptr},
    {EntryButton::kFMRate, "FMRate", Frame::kIntFM, "Rate", &Captions::fmRate, "KHz", nullptr},
    {EntryButton::kFMSens, "FMSens", Frame::kExtFM, "Sensitivity", &Captions::fmSens, "MHz/V",
     nullptr},
    {EntryButton::kPMDev, "PMDev", Frame::kIntPM, "Deviation", &Captions::pmDev, "rad", nullptr},
    {EntryButton::kPMRate, "PMRate", Frame::kIntPM, "Rate", &Captions::pmRate, "KHz", nullptr},
    {EntryButton::kPMSens, "PMSens", Frame::kExtPM, "Sensitivity", &Captions::pmSens, "rad/V",
     nullptr},
    {EntryButton::kIntPulsePeriod, "IntPulsePeriod", Frame::kIntPulse, nullptr,
     &Captions::intPulsePeriod, nullptr, &Captions::intPulsePerUnit},
};

// Each modulation frame: its mode group and, for the internal sources, the slot whose
// shape list and random-access box it holds.
struct FrameContent {
  Frame frame;
  Group mode;
  int slot;  // 0: none
};
// Slots 3, 2 and 1 go to internal AM, FM and PM. The external frames hold only a mode group and
// value rows, and the two pulse frames are built separately.
const FrameContent kModulationFrames[] = {
    {Frame::kIntAM, Group::kIntAMMode, 3}, {Frame::kExtAM, Group::kExtAMMode, 0},
    {Frame::kIntFM, Group::kIntFMMode, 2}, {Frame::kExtFM, Group::kExtFMMode, 0},
    {Frame::kIntPM, Group::kIntPMMode, 1}, {Frame::kExtPM, Group::kExtPMMode, 0},
};

// The units a label shows by mode: depth, sensitivity, pulse period and rate.
const QStringList kUnitTexts = {"%", "dB", "%/V", "dB/V", "s", "ms", "us", "ns", "MHz", "KHz", "Hz", "mHz"};

// A group whose description has an empty frame title is shown as Mode.
QString TitleOfGroup(Group g) {
  const char* frame = Describe(g).frame;
  return *frame ? QString(frame) : QString("Mode");
}

// Copies the first info.count member names into QStrings, in order, for the radio buttons.
std::vector<QString> MembersOf(Group g) {
  const GroupInfo& info = Describe(g);
  std::vector<QString> members;
  for (int i = 0; i < info.count; ++i) members.emplace_back(info.members[size_t(i)]);
  return members;
}

}  // namespace

// Every handler captures main, a reference into the program's core, and runs the controller call
// inside program_.Act.
MainWindow::MainWindow(Program& program) : program_(program) {
  setObjectName("frmMain");
  setWindowTitle(kMainCaption);
  MainController& main = program_.core().main;

  auto* central = new QWidget;
  auto* grid = new QGridLayout(central);
  // The modulation types across the top, their option frames below them.
  grid->addWidget(BuildGroup(Group::kScan, Describe(Group::kScan).frame), 0, 0);
  // Row 0 holds the four type groups in columns 0 to 3. Row 1 holds the option frames, row 2 the
  // synchronisation checks and link buttons, and row 3 the status.
  grid->addWidget(BuildGroup(Group::kAM, Describe(Group::kAM).frame), 0, 1);
  grid->addWidget(BuildGroup(Group::kFMPM, Describe(Group::kFMPM).frame), 0, 2);
  grid->addWidget(BuildGroup(Group::kPulse, Describe(Group::kPulse).frame), 0, 3);

  for (const FrameContent& fc : kModulationFrames) {
    auto* box = new QGroupBox(TitleOf(fc.frame));
    // Stored before its contents are built; the group, shape row and value rows below fill their
    // own arrays.
    frames_[size_t(fc.frame)] = box;
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(BuildGroup(fc.mode, TitleOfGroup(fc.mode)));
    // Only frames with a slot get the waveform list and the random check.
    if (fc.slot) layout->addWidget(BuildShapeRow(fc.slot));
    layout->addWidget(BuildValueRows(fc.frame));
    layout->addStretch();
  }
  // Must be in frames_ before BuildPulseFrame runs, because that method takes its box from there
  // and lays its controls into it.
  frames_[size_t(Frame::kIntPulse)] = new QGroupBox(TitleOf(Frame::kIntPulse));
  BuildPulseFrame();
  frames_[size_t(Frame::kExtPulse)] = new QGroupBox(TitleOf(Frame::kExtPulse));
  {
    auto* layout = new QVBoxLayout(frames_[size_t(Frame::kExtPulse)]);
    layout->addWidget(BuildGroup(Group::kExtPulsePolarity, "Polarity"));
    layout->addStretch();
  }
  // Names go to frames_[f] by index, so this list must stand in the order of the Frame values.
  const char* frameNames[kFrameCount] = {"frmIntAM", "frmExtAM", "frmIntFM", "frmExtFM",
                                         "frmIntPM", "frmExtPM", "frmIntPulse", "frmExtPulse"};
  for (size_t f = 0; f < kFrameCount; ++f) frames_[f]->setObjectName(frameNames[f]);

  // The option frames of a column share one cell, each keeping its room while hidden:
  // the cell is as large as the column's largest frame whichever shows, so no control
  // moves and the window keeps its size as modes change.
  auto column = [&](std::initializer_list<Frame> frames, int at) {
    for (Frame f : frames) {
      QGroupBox* frame = frames_[size_t(f)];
      KeepRoomWhenHidden(*frame);
      // Every frame of a column goes into the same cell of row 1; column 0 gets none.
      grid->addWidget(frame, 1, at);
    }
  };
  column({Frame::kIntAM, Frame::kExtAM}, 1);
  column({Frame::kIntFM, Frame::kExtFM, Frame::kIntPM, Frame::kExtPM}, 2);
  column({Frame::kIntPulse, Frame::kExtPulse}, 3);

  // Synchronisation, the link buttons and the status line along the bottom.
  auto* synch = new QVBoxLayout;
  for (Check c : {Check::kSynch, Check::kSynchRnd}) {
    auto* box = new QCheckBox(CaptionOf(c));
    box->setObjectName(c == Check::kSynch ? "Synch" : "SynchRnd");
    checks_[size_t(c)] = box;
    // Wired to clicked, not toggled, so only the operator's clicks reach the controller and Sync's
    // setChecked does not.
    connect(box, &QCheckBox::clicked, this,
            [this, &main, c](bool on) { program_.Act([&] { main.ChooseCheck(c, on); }); });
    synch->addWidget(box);
  }
  // The checks take columns 0 and 1 of row 2; the link buttons take columns 2 and 3.
  grid->addLayout(synch, 2, 0, 1, 2);

  send_ = new QPushButton(" Send Configuration");
  send_->setObjectName("Send");
  reset_ = new QPushButton(" Reset Synthesizer");
  reset_->setObjectName("Reset");
  connect(send_, &QPushButton::clicked, this, [this, &main] { program_.Act([&] { main.ClickSend(); }); });
  connect(reset_, &QPushButton::clicked, this, [this, &main] { program_.Act([&] { main.ClickReset(); }); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(send_);
  buttons->addWidget(reset_);
  grid->addLayout(buttons, 2, 2, 1, 2);

  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(new QLabel("Status:"));
  status_ = new QLabel("Normal Operation");
  status_->setObjectName("StatusText");
  // The status texts come and go with every operation; the row's width is the window's,
  // not theirs.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Stretch 1: the status text takes all spare width, leaving the progress bar its own.
  statusRow->addWidget(status_, 1);
  progress_ = new QProgressBar;
  progress_->setObjectName("panPctDone");
  progress_->setRange(0, 100);
  KeepRoomWhenHidden(*progress_);  // showing it moves nothing
  progress_->setVisible(false);
  statusRow->addWidget(progress_);
  grid->addLayout(statusRow, 3, 0, 1, 4);

  setCentralWidget(central);
  BuildMenus();
  // The window is as large as its contents need, at whatever font, and no larger.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // The window as designed: every option frame hidden, Send off. The loading fills in
  // the rest from the state.
  for (QGroupBox* f : frames_) f->setVisible(false);
  // Sync later enables it only when both the state's send flag and link flag allow it.
  send_->setEnabled(false);
}

// Stores the button group under g for Sync, maps a clicked button's id to ChooseOption(g, id), and
// returns the box to lay out.
QWidget* MainWindow::BuildGroup(Group g, const QString& title, bool vertical) {
  MainController& main = program_.core().main;
  const RadioGroup rg = MakeRadioGroup(this, Describe(g).name, title, MembersOf(g), vertical);
  groups_[size_t(g)] = rg.group;
  connect(rg.group, &QButtonGroup::idClicked, this,
          [this, &main, g](int id) { program_.Act([&] { main.ChooseOption(g, id); }); });
  return rg.box;
}

QWidget* MainWindow::BuildShapeRow(int slot) {
  MainController& main = program_.core().main;
  auto* row = new QWidget;
  auto* layout = new QGridLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // The list's items come from WaveList(slot), and the same slot names the random check below.
  const List l = WaveList(slot);
  auto* shapes = new QComboBox;
  shapes->setObjectName("WaveList_" + QString::number(slot));
  for (int i = 0; i < ItemCount(l); ++i) shapes->addItem(ItemText(l, i));
  // Room for the user entry with the longest file name, which may come after the window
  // first laid out.
  ReserveTextWidth(*shapes, {"User - " + QString(qsizetype(kNameLength), WidestNameCharacter(shapes->font()))});
  lists_[size_t(l)] = shapes;
  // activated, not currentIndexChanged: choosing the same item again counts too.
  connect(shapes, &QComboBox::activated, this,
          [this, &main, l](int i) { program_.Act([&] { main.ChooseListItem(l, i); }); });
  const Check c = RandomWfm(slot);
  auto* random = new QCheckBox(CaptionOf(c));
  random->setObjectName("RandomWfm_" + QString::number(slot));
  // The random check shares checks_ with the synchronisation checks, indexed by its Check value.
  checks_[size_t(c)] = random;
  connect(random, &QCheckBox::clicked, this,
          [this, &main, c](bool on) { program_.Act([&] { main.ChooseCheck(c, on); }); });
  layout->addWidget(new QLabel("Waveform"), 0, 0);
  layout->addWidget(shapes, 0, 1);
  layout->addWidget(random, 1, 0, 1, 2);
  return row;
}

// Adds only the kValueButtons entries of frame f and numbers rows within that frame: for kIntAM,
// AMDepth takes row 0 and AMRate row 1.
QWidget* MainWindow::BuildValueRows(Frame f) {
  MainController& main = program_.core().main;
  auto* rows = new QWidget;
  auto* layout = new QGridLayout(rows);
  layout->setContentsMargins(0, 0, 0, 0);
  int row = 0;
  for (const ValueButton& v : kValueButtons) {
    if (v.frame != f) continue;
    auto* button = new QPushButton;
    button->setObjectName(v.name);
    // Reserving the widest caption's width keeps the button from resizing as Sync changes its
    // text.
    ReserveTextWidth(*button, {kWidestValueCaption});
    auto* unit = new QLabel(v.fixedUnit ? v.fixedUnit : "");
    unit->setObjectName(QString(v.name) + "Unit");
    if (v.unit) ReserveTextWidth(*unit, kUnitTexts);
    values_[size_t(v.button)] = button;
    units_[size_t(v.button)] = unit;
    const EntryButton b = v.button;
    connect(button, &QPushButton::clicked, this,
            [this, &main, b] { program_.Act([&] { main.ClickEntry(b); }); });
    // A null label leaves column 0 empty for the caller to fill.
    if (v.label) layout->addWidget(new QLabel(v.label), row, 0);
    layout->addWidget(button, row, 1);
    layout->addWidget(unit, row, 2);
    ++row;
  }
  return rows;
}

// Fills the IntPulse box already in frames_. Clock, period/PRF, polarity and trigger edge groups
// go in a 2 by 2 grid, followed by the mode and trigger lists, the period row and the W/D List
// button.
QWidget* MainWindow::BuildPulseFrame() {
  MainController& main = program_.core().main;
  QGroupBox* box = frames_[size_t(Frame::kIntPulse)];
  auto* layout = new QGridLayout(box);
  layout->addWidget(BuildGroup(Group::kIntPulseClock, "Clock"), 0, 0);
  layout->addWidget(BuildGroup(Group::kIntPulsePer, "Period or PRF"), 0, 1);
  layout->addWidget(BuildGroup(Group::kIntPulsePolarity, "Polarity"), 1, 0);
  layout->addWidget(BuildGroup(Group::kIntPulseTrigEdg, "Trigger Edge"), 1, 1);
  const struct {
    List list;
    const char* label;
    const char* name;
    int row;
  } pulseLists[] = {{List::kIntPulseMode, "Mode", "IntPulseMode", 2},
                    {List::kIntPulseTrigger, "Trigger", "IntPulseTrigger", 3}};
  // Wired like the wave lists: activated, so choosing the current item again reaches the
  // controller too.
  for (const auto& pl : pulseLists) {
    auto* combo = new QComboBox;
    combo->setObjectName(pl.name);
    for (int i = 0; i < ItemCount(pl.list); ++i) combo->addItem(ItemText(pl.list, i));
    lists_[size_t(pl.list)] = combo;
    const List l = pl.list;
    connect(combo, &QComboBox::activated, this,
            [this, &main, l](int i) { program_.Act([&] { main.ChooseListItem(l, i); }); });
    layout->addWidget(new QLabel(pl.label), pl.row, 0);
    layout->addWidget(combo, pl.row, 1);
  }
  // Sync sets its text from captions.periodPRF; the width of both words is reserved.
  periodPRF_ = new QLabel("Period");
  periodPRF_->setObjectName("PeriodPRF");
  ReserveTextWidth(*periodPRF_, {"Period", "PRF"});
  layout->addWidget(periodPRF_, 4, 0);
  auto* period = new QHBoxLayout;
  // Holds only the pulse period button and its unit, since that entry has no label.
  QWidget* rows = BuildValueRows(Frame::kIntPulse);
  period->addWidget(rows);
  layout->addLayout(period, 4, 1);
  wdList_ = new QPushButton("W/D List");
  wdList_->setObjectName("WDList");
  connect(wdList_, &QPushButton::clicked, this,
          [this, &main] { program_.Act([&] { main.ClickWidthDelayList(); }); });
  layout->addWidget(wdList_, 5, 0, 1, 2);
  return box;
}

// File and Setup items run through program_.Act. Exit goes to RequestClose, the same path as the
// close box, and the Help and About items call the program directly.
void MainWindow::BuildMenus() {
  AppCore& core = program_.core();
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnuFileSelection");
  file->addAction("&New Configuration", this,
                  [this, &core] { program_.Act([&] { NewConfiguration(core.state, core.main); }); });
  file->addAction("&Open Configuration...", this,
                  [this, &core] { program_.Act([&] { core.files.OpenConfiguration(true); }); });
  // Save and Save As differ only in the flag passed to SaveConfiguration.
  file->addAction("&Save Configuration", this,
                  [this, &core] { program_.Act([&] { core.files.SaveConfiguration(false); }); });
  file->addAction("Save Configuration &As...", this,
                  [this, &core] { program_.Act([&] { core.files.SaveConfiguration(true); }); });
  file->addSeparator();
  file->addAction("E&xit", this, [this] { program_.RequestClose(); });

  // Setup is an action on the menu bar itself, so it runs on triggered with no menu to open.
  QAction* setup = menuBar()->addAction("Se&tup");
  setup->setObjectName("mnuSetup");
  connect(setup, &QAction::triggered, this,
          [this, &core] { program_.Act([&] { core.setup.Show(); }); });

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("mnuHelpSelection");
  help->addAction("&Getting Started", this, [this] { program_.HelpContents(); });
  help->addAction("&Search for Help On...", this, [this] { program_.HelpSearch(); });
  help->addSeparator();
  help->addAction("&How to use Help", this, [this] { program_.HelpOnHelp(); });
  help->addSeparator();
  help->addAction("&About...", this, [this] { program_.ShowAbout(); });
}

// Rewrites every control from s. Checks and lists are written with their signals blocked, so these
// writes emit nothing from them.
void MainWindow::Sync(const AppState& s) {
  for (size_t g = 0; g < kGroupCount; ++g) {
    // Passes the selected id and the group's enabled flags to ShowRadioGroup.
    ShowRadioGroup(*groups_[g], s.groups[g].selected, s.groups[g].enabled.data());
  }
  for (size_t c = 0; c < kCheckCount; ++c) {
    const QSignalBlocker block(checks_[c]);
    checks_[c]->setChecked(s.checks[c].checked);
    checks_[c]->setEnabled(s.checks[c].enabled);
  }
  for (size_t l = 0; l < kListCount; ++l) {
    QComboBox* combo = lists_[l];
    const QSignalBlocker block(combo);
    // Every list at or after kWaveList1 counts as a wave list. Its user entry text comes from
    // userWaveItem by offset, so kWaveList1 reads element 0.
    if (l >= size_t(List::kWaveList1)) {
      combo->setItemText(kUserDefinedWave, Q(s.userWaveItem[l - size_t(List::kWaveList1)]));
    }
    combo->setCurrentIndex(s.lists[l]);
  }
  // Frames keep their room when hidden, so these changes move no control.
  for (size_t f = 0; f < kFrameCount; ++f) frames_[f]->setVisible(s.frames[f]);
  for (const ValueButton& v : kValueButtons) {
    values_[size_t(v.button)]->setText(Q(s.captions.*v.caption));
    // Only changing units are rewritten; fixed ones keep their constructor text.
    if (v.unit) units_[size_t(v.button)]->setText(Q(s.captions.*v.unit));
  }
  // Only these three value buttons have their own enable flags; Sync leaves the other seven as
  // built.
  values_[size_t(EntryButton::kAMDepth)]->setEnabled(s.amDepthEnabled);
  values_[size_t(EntryButton::kFMDev)]->setEnabled(s.fmDevEnabled);
  values_[size_t(EntryButton::kPMDev)]->setEnabled(s.pmDevEnabled);
  periodPRF_->setText(Q(s.captions.periodPRF));
  setWindowTitle(Q(s.windowCaption));
  // The partial syncs run last, so a full Sync covers their widgets too.
  SyncLinkButtons(s);
  SyncStatus(s);
  SyncProgress(s);
}

void MainWindow::SyncLinkButtons(const AppState& s) {
  // Send needs both flags, and Reset needs only the link flag: with sendEnabled true and
  // linkActionsEnabled false, both are off.
  send_->setEnabled(s.sendEnabled && s.linkActionsEnabled);
  reset_->setEnabled(s.linkActionsEnabled);
}

void MainWindow::SyncStatus(const AppState& s) { status_->setText(Q(s.statusText)); }

void MainWindow::SyncProgress(const AppState& s) {
  progress_->setValue(s.progress.percent);
  // The value is set even while the bar is hidden, so it shows the right percent when it appears.
  progress_->setVisible(s.progress.visible);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // Once the program is closing, the close goes through.
  if (program_.closing()) {
    e->accept();
    return;
  }
  // The close box asks; the core closes once no link operation runs.
  e->ignore();
  program_.RequestClose();
}

void MainWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Base handling runs first; the program is told only when this window gains activation, not when
  // it loses it.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) program_.MainActivated();
}

}  // namespace wavorin::qt
