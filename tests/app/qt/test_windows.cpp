// The windows over the core: start-up, the main window's reactions as the operator
// makes them, the waveform window from a shape list, configuration files through the
// dialog seam, the command line, help, About and the closing order.
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTextBrowser>
#include <fstream>

#include "app/core/names.h"
#include "app/qt/about_window.h"
#include "app/qt/help_window.h"
#include "app/qt/setup_window.h"
#include "app/qt/splash_window.h"
#include "app/qt/wave_windows.h"
#include "tests/app/qt/program_fixture.h"

using namespace wavorin_qt_test;
namespace fs = std::filesystem;

namespace {

QString Text(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

void Click(ProgramFixture& f, const char* name) {
  auto* b = f.Find<QAbstractButton>(name);
  QVERIFY2(b, name);
  // Radio buttons and check boxes take clicks on their box and label only.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

// A pacer whose pause lets the queued window events run, as the operator acting while
// the link waits; it records what the main window looked like meanwhile.
class EventPacer : public wavorin::Pacer {
 public:
  std::function<void()> duringPause;
  void Pause(std::chrono::milliseconds) override {
    QCoreApplication::processEvents();
    if (duringPause) duringPause();
  }
  void Pump() override { QCoreApplication::processEvents(); }
};

}  // namespace

class WindowsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void startUpShowsTheDesignStateAndBothVersions() {
    ProgramFixture f;
    f.program->ShowSplash();
    QVERIFY(f.program->splash()->isVisible());
    QCOMPARE(f.program->splash()->versionLabel()->text(), QString("Version 1.00"));
    QVERIFY(f.program->splash()->findChild<QLabel*>("lblProductName")->text() == "Tessaline");
    f.Started();
    QVERIFY(!f.program->splash());
    QCOMPARE(f.main().windowTitle(), QString("Velmora Tessaline"));
    for (size_t fr = 0; fr < wavorin::kFrameCount; ++fr) {
      QVERIFY(f.main().frame(wavorin::Frame(fr))->isHidden());
    }
    QVERIFY(f.main().send()->isEnabled());
    QCOMPARE(Text(f.Find("FMRate")), QString("100.0000"));
    QCOMPARE(Text(f.Find("Send")), QString(" Send Configuration"));
    QVERIFY(f.Find<QRadioButton>("optFMPM_4")->isChecked());
    QCOMPARE(f.Find<QComboBox>("WaveList_3")->currentText(), QString("Sine Wave"));

    std::vector<QString> seen;
    ClickInModal("cmdOK", &seen);
    f.program->ShowAbout();
    QCOMPARE(seen, std::vector<QString>{"frmAbout"});
    QCOMPARE(f.program->about()->windowTitle(), QString("About "));
    QCOMPARE(f.program->about()->versionLabel()->text(), QString("Version 1.0.0"));
    QVERIFY(!f.program->about()->isVisible());
  }

  void theModulationChoicesShowFramesAndSynch() {
    ProgramFixture f;
    f.Started();
    auto* synch = f.Find<QCheckBox>("Synch");
    Click(f, "optFMPM_0");
    QVERIFY(!f.main().frame(wavorin::Frame::kIntFM)->isHidden());
    QVERIFY(!synch->isEnabled());
    Click(f, "optAM_0");
    QVERIFY(!f.main().frame(wavorin::Frame::kIntAM)->isHidden());
    QVERIFY(synch->isEnabled());
    Click(f, "Synch");
    QVERIFY(synch->isChecked());
    Click(f, "optFMPM_4");
    QVERIFY(f.main().frame(wavorin::Frame::kIntFM)->isHidden());
    QVERIFY(!synch->isChecked());
    QVERIFY(!synch->isEnabled());
  }

  void choosingUserDefinedWaveAgainOpensTheWaveformWindowAgain() {
    ProgramFixture f;
    f.Started();
    Click(f, "optFMPM_0");
    auto* shapes = f.Find<QComboBox>("WaveList_2");
    std::vector<QString> seen;
    for (int i = 0; i < 2; ++i) {
      ClickInModal("OK", &seen);
      shapes->activated(wavorin::kUserDefinedWave);  // as the operator's choice
    }
    QCOMPARE(seen, (std::vector<QString>{"frmWaveData", "frmWaveData"}));
    QVERIFY(!f.program->waveDataWindow());  // unloaded by OK
    QVERIFY(f.Find<QCheckBox>("RandomWfm_2")->isEnabled());
    QCOMPARE(shapes->currentText(), QString("User Defined Wave"));
  }

  void aWaveformLoadedAndViewedThroughTheWindows() {
    ProgramFixture f;
    std::ofstream(f.root.path() / "wfm" / "SQUARE2.WFM") << "0,4095\r\n";
    f.Started();
    Click(f, "optAM_0");
    f.dialogs.files.push_back((f.root.path() / "wfm" / "SQUARE2.WFM").string());
    std::vector<QString> seen;
    QImage plot;
    OnModal([&](QWidget* data) {
      seen.push_back(data->objectName());
      data->findChild<QAbstractButton*>("Load")->click();
      QCOMPARE(data->findChild<QLabel*>("lblFilename")->text(), QString("SQUARE2.WFM "));
      OnModal([&](QWidget* wave) {
        seen.push_back(wave->objectName());
        plot = f.program->wavePlotWindow()->findChild<QWidget*>("picWaveForm")->grab().toImage();
        wave->findChild<QAbstractButton*>("btnWaveOK")->click();
        ClickInModal("OK", &seen);
      });
      data->findChild<QAbstractButton*>("View")->click();
    });
    f.Find<QComboBox>("WaveList_3")->activated(wavorin::kUserDefinedWave);
    QCOMPARE(seen, (std::vector<QString>{"frmWaveData", "frmWave", "frmWaveData"}));
    QCOMPARE(f.Find<QComboBox>("WaveList_3")->currentText(), QString("User - SQUARE2.WFM "));
    QCOMPARE(f.state().slot(3).lastIndex, 1);
    // The curve holds the low level on the left half and the high one on the right:
    // white there, against the dark background.
    QVERIFY(!plot.isNull());
    const int yLow = 4298 * plot.height() / wavorin::kPlotHeight;
    const int yHigh = 203 * plot.height() / wavorin::kPlotHeight;
    QCOMPARE(plot.pixelColor(plot.width() / 4, yLow), QColor(Qt::white));
    QCOMPARE(plot.pixelColor(plot.width() * 3 / 4, yHigh), QColor(Qt::white));
    QVERIFY(plot.pixelColor(plot.width() * 3 / 4, yLow) != QColor(Qt::white));
  }

  void saveAsWritesTheFileAndOpenRestoresTheWidgets() {
    ProgramFixture f;
    f.Started();
    Click(f, "optFMPM_1");
    const fs::path file = f.root.path() / "cfg" / "MINE.CFG";
    f.dialogs.files.push_back(file.string());
    f.MenuItem("mnuFileSelection", "Save Configuration &As...")->trigger();
    QCOMPARE(fs::file_size(file), uintmax_t(914));
    QCOMPARE(f.dialogs.fileDialogs.back().defaultSuffix, std::string("cfg"));
    QCOMPARE(f.main().windowTitle(), QString("Velmora Tessaline - MINE.CFG    "));

    f.MenuItem("mnuFileSelection", "&New Configuration")->trigger();
    QVERIFY(f.Find<QRadioButton>("optFMPM_4")->isChecked());
    QVERIFY(f.main().frame(wavorin::Frame::kExtFM)->isHidden());

    f.dialogs.files.push_back(file.string());
    f.MenuItem("mnuFileSelection", "&Open Configuration...")->trigger();
    QVERIFY(f.Find<QRadioButton>("optFMPM_1")->isChecked());
    QVERIFY(!f.Find<QRadioButton>("optFMPM_4")->isChecked());
    QVERIFY(!f.main().frame(wavorin::Frame::kExtFM)->isHidden());
    QVERIFY(f.dialogs.messages.empty());
  }

  void theCommandLineFileIsOpenedOnlyAtTheFirstActivation() {
    std::vector<uint8_t> saved;
    {
      ProgramFixture maker;
      maker.Started();
      Click(maker, "optPulse_1");
      maker.state().configurationName = wavorin::PadName("START.CFG");
      maker.program->core().files.SaveConfiguration(false);
      std::ifstream in(maker.root.path() / "cfg" / "START.CFG", std::ios::binary);
      saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    ProgramFixture f("START.CFG");
    std::ofstream(f.root.path() / "START.CFG", std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
    f.Started();
    QVERIFY(f.Find<QRadioButton>("optPulse_1")->isChecked());
    Click(f, "optPulse_2");  // the operator's change, not saved

    QString activeMeanwhile;
    OnModal([&](QWidget* about) {
      QTRY_VERIFY(about->isActiveWindow());
      activeMeanwhile = QApplication::activeWindow()->objectName();
      about->findChild<QAbstractButton*>("cmdOK")->click();
    });
    f.program->ShowAbout();
    QCOMPARE(activeMeanwhile, QString("frmAbout"));
    f.main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.main()));
    QVERIFY(f.Find<QRadioButton>("optPulse_2")->isChecked());
    QVERIFY(f.dialogs.messages.empty());
  }

  void exitWritesSetupIniOnlyWhenTheSetupWindowWasLoaded() {
    for (bool showSetup : {true, false}) {
      ProgramFixture f;
      f.Started();
      if (showSetup) {
        ClickInModal("OK");
        f.main().menuBar()->findChild<QAction*>("mnuSetup")->trigger();
        QVERIFY(f.program->setupWindow());
      }
      f.MenuItem("mnuFileSelection", "E&xit")->trigger();
      QCOMPARE(f.ends, 1);
      QVERIFY(!f.main().isVisible());
      QVERIFY(!f.program->setupWindow());
      QCOMPARE(fs::exists(f.root.path() / "setup.ini"), showSetup);
      if (showSetup) QCOMPARE(fs::file_size(f.root.path() / "setup.ini"), uintmax_t(12));
    }
  }

  void theSetupAddressBoxTakesTypingAndEnter() {
    ProgramFixture f;
    f.Started();
    struct Typed {
      const char* text;
      int address;
      QString shown;
    };
    const Typed typed[] = {{"12", 12, "12"}, {"31", 5, "5"}, {"abc", 5, "5"}, {"7.5", 8, "7.5"}};
    std::vector<QString> seen;
    OnModal([&](QWidget* setup) {
      seen.push_back(setup->objectName());
      auto* box = setup->findChild<QComboBox*>("GPIBPort");
      for (const Typed& t : typed) {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), t.text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QVERIFY(setup->isVisible());  // Enter belongs to the box, not to a button
        QCOMPARE(f.program->core().setup.state().gpibPort, t.address);
        QCOMPARE(box->currentIndex(), t.address);
        QCOMPARE(box->currentText(), t.shown);
      }
      setup->findChild<QAbstractButton*>("OK")->click();
    });
    f.main().menuBar()->findChild<QAction*>("mnuSetup")->trigger();
    QCOMPARE(seen, std::vector<QString>{"frmSetup"});
    QCOMPARE(f.program->setupWindow()->windowTitle(), QString("Communications Setup"));
  }

  void theFileDialogTakesBothCasesAndAddsTheSuffix() {
    QCOMPARE(wavorin::qt::NameFilterOf("WaveForm (*.wfm)|*.wfm"), std::string("WaveForm (*.wfm *.WFM)"));
    QCOMPARE(wavorin::qt::NameFilterOf("Configuration (*.cfg)|*.cfg"),
             std::string("Configuration (*.cfg *.CFG)"));
    wavorin_test::TempDir folder;
    QStringList filters;
    OnModal([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog);
      filters = dialog->nameFilters();
      dialog->selectFile("NEW");
      QMetaObject::invokeMethod(dialog, "accept");
    });
    wavorin::qt::QtDialogs dialogs;
    const std::optional<std::string> chosen = dialogs.AskSaveFile(
        nullptr, wavorin::FileDialog{"Save Configuration", folder.path().string(),
                                     "Configuration (*.cfg)|*.cfg", "cfg", "", true});
    QCOMPARE(filters, QStringList{"Configuration (*.cfg *.CFG)"});
    QVERIFY(chosen);
    QCOMPARE(*chosen, (folder.path() / "NEW.cfg").string());
  }

  void theCloseBoxClosesLikeExit() {
    ProgramFixture f;
    f.Started();
    f.main().close();
    QCOMPARE(f.ends, 1);
    QVERIFY(!f.main().isVisible());
  }

  void anExitDuringATransferClosesAfterItEnds() {
    setenv("WAVORIN_GPIB", "fake", 1);
    EventPacer pacer;
    ProgramFixture f("", &pacer);
    f.Started();
    QAction* exitItem = f.MenuItem("mnuFileSelection", "E&xit");
    bool sawBusy = false;
    pacer.duringPause = [&] {
      sawBusy = !f.Find("Reset")->isEnabled() && !f.main().send()->isEnabled();
      QCOMPARE(f.ends, 0);
      QVERIFY(f.main().isVisible());
    };
    QTimer::singleShot(0, exitItem, &QAction::trigger);  // arrives during the reset's pause
    Click(f, "Reset");
    QVERIFY(sawBusy);
    QCOMPARE(f.ends, 1);
    QVERIFY(!f.main().isVisible());
    unsetenv("WAVORIN_GPIB");
  }

  void gettingStartedShowsTheIndexAndAMissingFileIsNamed() {
    ProgramFixture f;
    f.Started();
    f.MenuItem("mnuHelpSelection", "&Getting Started")->trigger();
    QVERIFY(f.program->help()->isVisible());
    const QUrl index = f.program->help()->browser()->source();
    QCOMPARE(index.fileName(), QString("index.html"));
    QVERIFY(f.program->help()->browser()->toPlainText().contains("WAVORIN"));
    f.MenuItem("mnuHelpSelection", "&Search for Help On...")->trigger();
    QCOMPARE(f.program->help()->browser()->source().fileName(), QString("topics.html"));
    f.MenuItem("mnuHelpSelection", "&How to use Help")->trigger();
    QVERIFY(f.program->help()->browser()->toPlainText().startsWith("How to use Help"));
    QVERIFY(f.dialogs.messages.empty());

    fs::remove_all(f.root.path() / "help");
    f.MenuItem("mnuHelpSelection", "&Getting Started")->trigger();
    const std::string missing = (f.root.path() / "help" / "index.html").string();
    QCOMPARE(f.dialogs.messages,
             std::vector<std::string>{"The help file " + missing + " was not found."});
    QCOMPARE(f.dialogs.titles, std::vector<std::string>{"WAVORIN"});
    f.MenuItem("mnuFileSelection", "E&xit")->trigger();
    QVERIFY(!f.program->help()->isVisible());
  }

  void theMainWindowIsGrabbedForPeopleToLookAt() {
    ProgramFixture f;
    f.Started();
    Click(f, "optFMPM_0");
    Click(f, "optAM_0");
    Click(f, "optPulse_0");
    const QString file = QString(WAVORIN_TEST_OUTPUT) + "/wavorin-main-window.png";
    QVERIFY(f.main().grab().save(file));
    QVERIFY(QFileInfo(file).size() > 0);
  }
};

QTEST_MAIN(WindowsTest)
#include "test_windows.moc"
