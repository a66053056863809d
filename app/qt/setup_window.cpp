// The communications setup window.
#include "app/qt/setup_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/qt/placement.h"
#include "app/qt/program.h"
#include "app/qt/widgets.h"

namespace wavorin::qt {

// Every control forwards the operator's choice to the core's CommSetup through Program::Act. Act
// runs the choice and then re-syncs all windows, so the controls show only what the core decides.
SetupWindow::SetupWindow(Program& program) : program_(program) {
  setObjectName("frmSetup");
  setWindowTitle("Communications Setup");
  CommSetup& setup = program_.core().setup;

  const RadioGroup type = MakeRadioGroup(this, "CommType", "Communication Type",
                                         {"Serial Port", "GPIB"});
  commType_ = type.group;
  const RadioGroup baud = MakeRadioGroup(this, "Baud", "Serial Baud Rate",
                                         {"9600 bps", "19200 bps"});
  baud_ = baud.group;

  commList_ = new QComboBox;
  commList_->setObjectName("CommList");
  // One entry per port index, so a combo index is the port number the core uses.
  for (int i = 0; i < kCommPortCount; ++i) commList_->addItem(CommSetup::CommPortText(i));

  gpibPort_ = new QComboBox;
  gpibPort_->setObjectName("GPIBPort");
  gpibPort_->setEditable(true);
  // NoInsert keeps typed text from adding list items, so the list keeps that index-to-address
  // mapping.
  gpibPort_->setInsertPolicy(QComboBox::NoInsert);
  // "None" sits at index 0 and the numbers 1 up to kGpibAddressCount-1 follow, so a list index
  // equals the address it shows.
  gpibPort_->addItem("None");
  for (int i = 1; i < kGpibAddressCount; ++i) gpibPort_->addItem(QString::number(i));

  auto* ok = new QPushButton("OK");
  ok->setObjectName("OK");
  auto* cancel = new QPushButton(" Cancel");
  cancel->setObjectName("Cancel");
  test_ = new QPushButton("Test");
  test_->setObjectName("Test");
  // Enter belongs to the address box, not to a default button.
  for (QPushButton* b : {ok, cancel, test_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  auto* layout = new QGridLayout(this);
  layout->addWidget(type.box, 0, 0, 2, 1);
  layout->addWidget(baud.box, 0, 1, 2, 1);
  layout->addWidget(new QLabel("Serial Port"), 2, 0);
  layout->addWidget(commList_, 3, 0);
  layout->addWidget(new QLabel("GPIB Address"), 2, 1);
  layout->addWidget(gpibPort_, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(test_);
  layout->addLayout(buttons, 4, 0, 1, 2);

  // idClicked passes the id MakeRadioGroup gave each button, so 0 is Serial Port and 1 is GPIB.
  connect(commType_, &QButtonGroup::idClicked, this,
          [this, &setup](int id) { program_.Act([&] { setup.ChooseCommType(id); }); });
  connect(baud_, &QButtonGroup::idClicked, this,
          [this, &setup](int id) { program_.Act([&] { setup.ChooseBaud(id); }); });
  connect(commList_, &QComboBox::activated, this,
          [this, &setup](int i) { program_.Act([&] { setup.ChooseCommPort(i); }); });
  connect(gpibPort_, &QComboBox::activated, this,
          [this, &setup](int i) { program_.Act([&] { setup.ChooseGpibAddress(i); }); });
  connect(gpibPort_->lineEdit(), &QLineEdit::returnPressed, this, [this, &setup] {
    // The typed text is copied before Act runs, because the Sync that follows Act rewrites the
    // edit field.
    const std::string text = gpibPort_->lineEdit()->text().toStdString();
    program_.Act([&] { setup.EnterAddress(text); });
  });
  // OK goes to the core as well, which hides the window through HideModal when it accepts.
  connect(ok, &QPushButton::clicked, this, [this, &setup] { program_.Act([&] { setup.ClickOk(); }); });
  connect(cancel, &QPushButton::clicked, this,
          [this, &setup] { program_.Act([&] { setup.ClickCancel(); }); });
  connect(test_, &QPushButton::clicked, this,
          [this, &setup] { program_.Act([&] { setup.ClickTest(); }); });

  PlaceCentred(*this);
}

// QDialog::reject is not called, so Escape and the close box leave the window open until the
// core's Cancel handling hides it.
void SetupWindow::reject() {
  CommSetup& setup = program_.core().setup;
  program_.Act([&] { setup.ClickCancel(); });
}

void SetupWindow::Sync(const SetupState& s, bool linkActionsEnabled) {
  ShowRadioGroup(*commType_, s.commType.selected, s.commType.enabled.data());
  ShowRadioGroup(*baud_, s.baud.selected, s.baud.enabled.data());
  {
    // Signals are held back while values from the state are set, so these programmatic changes
    // reach no handler that would feed them into the core again.
    const QSignalBlocker block(commList_);
    commList_->setCurrentIndex(s.commList);
    commList_->setEnabled(s.commListEnabled);
  }
  {
    const QSignalBlocker block(gpibPort_);
    const QSignalBlocker blockEdit(gpibPort_->lineEdit());
    gpibPort_->setCurrentIndex(s.gpibPort);
    // The edit text is set after the index, so a typed address that is not a list entry still
    // shows.
    gpibPort_->setEditText(Q(s.gpibText));
    gpibPort_->setEnabled(s.gpibPortEnabled);
  }
  // Test works only while link actions are allowed.
  test_->setEnabled(linkActionsEnabled);
}

}  // namespace wavorin::qt
