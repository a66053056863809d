// The windows over the core: start-up, the main window's reactions as the operator
// makes them, a layout that stays put while modes and texts change, windows wide enough
// for their titles, the waveform window from a shape list, configuration files through
// the dialog seam, the command line, help, About and the closing order.
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QStyleOptionComboBox>
#include <map>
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
#include "app/qt/placement.h"
#include "app/qt/setup_window.h"
#include "app/qt/splash_window.h"
#include "app/qt/wave_windows.h"
#include "tests/app/qt/program_fixture.h"

using namespace wavorin_qt_test;
namespace fs = std::filesystem;

namespace {

// Reads the caption of a button or label; any other widget gives an empty string, so a comparison
// with a non-empty text then fails.
QString Text(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

void Click(ProgramFixture& f, const char* name) {
  auto* b = f.Find<QAbstractButton>(name);
  // An absent control fails with its name as the message instead of dereferencing a null pointer.
  QVERIFY2(b, name);
  // Radio buttons and check boxes take clicks on their box and label only.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

// A pacer whose pause lets the queued window events run, as the operator acting while
// the link waits; it records what the main window looked like meanwhile.
class EventPacer : public wavorin::Pacer {
 public:
  // Optional hook run after the queued events, so a check can look at the window while the link is
  // paused.
  std::function<void()> duringPause;
  void Pause(std::chrono::milliseconds) override {
    // Running events here lets a queued action, such as the timer-posted Exit, arrive while a
    // transfer is still under way.
    QCoreApplication::processEvents();
    if (duringPause) duringPause();
  }
  void Pump() override { QCoreApplication::processEvents(); }
};

// Where every control of the main window that shows stands, in window coordinates,
// with the window's own size; the option frames are there whether shown or not.
struct Layout {
  QSize window;
  // Keyed by object name, each rectangle in main-window coordinates.
  std::map<QString, QRect> shown;
  // Keyed by object name, each geometry relative to the frame's parent.
  std::map<QString, QRect> frames;
};

Layout LayoutOf(ProgramFixture& f) {
  QCoreApplication::processEvents();  // the layout requests that the last change posted
  wavorin::qt::MainWindow& main = f.main();
  // Starts from the window size with empty maps; the loops below fill both maps.
  Layout l{main.size(), {}, {}};
  for (QWidget* w : main.findChildren<QWidget*>()) {
    // Unnamed widgets are skipped because the maps are keyed by name; hidden ones are left out, so
    // two layouts may show different sets.
    if (w->objectName().isEmpty() || !w->isVisibleTo(&main)) continue;
    // Only group boxes, buttons, drop-down lists, labels and progress bars count, so inner parts
    // such as a list's line edit are not compared.
    if (!qobject_cast<QGroupBox*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) &&
        !qobject_cast<QLabel*>(w) && !qobject_cast<QProgressBar*>(w))
      continue;
    // mapTo gives the top-left in main-window coordinates, so a control that moves only because
    // its parent moved is still caught.
    l.shown[w->objectName()] = QRect(w->mapTo(&main, QPoint(0, 0)), w->size());
  }
  // Frames are taken from the window's frame list whether shown or not, so a hidden frame that
  // shifts is caught too.
  for (size_t fr = 0; fr < wavorin::kFrameCount; ++fr) {
    QGroupBox* frame = main.frame(wavorin::Frame(fr));
    l.frames[frame->objectName()] = frame->geometry();
  }
  return l;
}

// Every control shown in both layouts stands in the same place in each.
void ExpectSameLayout(const Layout& before, const Layout& now, const char* step) {
  // A changed window size fails the step at once, with the step's name as the message.
  QVERIFY2(now.window == before.window, step);
  QVERIFY2(now.frames == before.frames, step);
  // Only controls shown in both layouts are compared, so a frame appearing or vanishing does not
  // fail the check by itself.
  for (const auto& [name, rect] : now.shown) {
    const auto was = before.shown.find(name);
    if (was == before.shown.end()) continue;
    // The message names the step and the control, e.g. "internal AM: FMRate".
    QVERIFY2(was->second == rect, qPrintable(QString(step) + ": " + name));
  }
}

// The text a drop-down list draws in its field: elided when the field is too narrow.
QString DrawnText(QComboBox& box) {
  // Builds the style options the list paints with, so the field rectangle matches the drawn one.
  QStyleOptionComboBox opt;
  opt.initFrom(&box);
  opt.editable = box.isEditable();
  opt.frame = box.hasFrame();
  const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &box);
  // Text that fits the field comes back unchanged; otherwise it is cut with an ellipsis, so a
  // comparison with currentText catches a cut name.
  return box.fontMetrics().elidedText(box.currentText(), Qt::ElideRight, field.width());
}

}  // namespace

class WindowsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void startUpShowsTheDesignStateAndBothVersions() {
    ProgramFixture f;
    // The splash shows first so its labels can be read before Started loads the main window and
    // removes it.
    f.program->ShowSplash();
    QVERIFY(f.program->splash()->isVisible());
    QCOMPARE(f.program->splash()->versionLabel()->text(), QString("Version 1.00"));
    QVERIFY(f.program->splash()->findChild<QLabel*>("lblProductName")->text() == "Tessaline");
    f.Started();
    QVERIFY(!f.program->splash());
    QCOMPARE(f.main().windowTitle(), QString("Velmora Tessaline"));
    // At start every option frame is hidden.
    for (size_t fr = 0; fr < wavorin::kFrameCount; ++fr) {
      QVERIFY(f.main().frame(wavorin::Frame(fr))->isHidden());
    }
    QVERIFY(f.main().send()->isEnabled());
    QCOMPARE(Text(f.Find("FMRate")), QString("100.0000"));
    // Compared whole, with its leading space.
    QCOMPARE(Text(f.Find("Send")), QString(" Send Configuration"));
    QVERIFY(f.Find<QRadioButton>("optFMPM_4")->isChecked());
    QCOMPARE(f.Find<QComboBox>("WaveList_3")->currentText(), QString("Sine Wave"));

    std::vector<QString> seen;
    // The click is scheduled before ShowAbout, because ShowAbout shows a modal window and returns
    // only once it is closed.
    ClickInModal("cmdOK", &seen);
    f.program->ShowAbout();
    QCOMPARE(seen, std::vector<QString>{"frmAbout"});
    QCOMPARE(f.program->about()->windowTitle(), QString("About "));
    // About's version text differs in form from the splash's "Version 1.00".
    QCOMPARE(f.program->about()->versionLabel()->text(), QString("Version 1.0.0"));
    QVERIFY(!f.program->about()->isVisible());
  }

  void theModulationChoicesShowFramesAndSynch() {
    ProgramFixture f;
    f.Started();
    auto* synch = f.Find<QCheckBox>("Synch");
    // Internal FM shows its frame and leaves Synch disabled; internal AM then enables it.
    Click(f, "optFMPM_0");
    QVERIFY(!f.main().frame(wavorin::Frame::kIntFM)->isHidden());
    QVERIFY(!synch->isEnabled());
    Click(f, "optAM_0");
    QVERIFY(!f.main().frame(wavorin::Frame::kIntAM)->isHidden());
    QVERIFY(synch->isEnabled());
    Click(f, "Synch");
    QVERIFY(synch->isChecked());
    // Turning FM off hides its frame and also clears and disables Synch, so a checked Synch is not
    // kept.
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
    // The same choice twice: each activation must open the waveform window again, though the list
    // already shows it; each round schedules its OK before the activation that blocks.
    for (int i = 0; i < 2; ++i) {
      ClickInModal("OK", &seen);
      // Emitting the signal directly reaches the handler even when the index stays the same.
      shapes->activated(wavorin::kUserDefinedWave);  // as the operator's choice
    }
    QCOMPARE(seen, (std::vector<QString>{"frmWaveData", "frmWaveData"}));
    // OK unloads the window, so the program holds none afterwards.
    QVERIFY(!f.program->waveDataWindow());  // unloaded by OK
    QVERIFY(f.Find<QCheckBox>("RandomWfm_2")->isEnabled());
    QCOMPARE(shapes->currentText(), QString("User Defined Wave"));
  }

  void aWaveformLoadedAndViewedThroughTheWindows() {
    ProgramFixture f;
    // A one-line waveform file is written into wfm before start, and its path is queued as the
    // file dialog's answer, so Load takes it.
    std::ofstream(f.root.path() / "wfm" / "SQUARE2.WFM") << "0,4095\r\n";
    f.Started();
    Click(f, "optAM_0");
    f.dialogs.files.push_back((f.root.path() / "wfm" / "SQUARE2.WFM").string());
    std::vector<QString> seen;
    QImage plot;
    // Load reads the queued file, then View opens the plot window modally inside this one; the
    // nested step closes the plot and schedules OK for this window, which the seen list records in
    // order.
    OnModal([&](QWidget* data) {
      seen.push_back(data->objectName());
      data->findChild<QAbstractButton*>("Load")->click();
      QCOMPARE(data->findChild<QLabel*>("lblFilename")->text(), QString("SQUARE2.WFM "));
      OnModal([&](QWidget* wave) {
        seen.push_back(wave->objectName());
        // The plot is grabbed while its window is still open, before its OK closes it.
        plot = f.program->wavePlotWindow()->findChild<QWidget*>("picWaveForm")->grab().toImage();
        wave->findChild<QAbstractButton*>("btnWaveOK")->click();
        // Once the plot window closes, the data window is the active modal again, and this OK
        // closes it.
        ClickInModal("OK", &seen);
      });
      data->findChild<QAbstractButton*>("View")->click();
    });
    // This activation opens the data window and returns only after every nested window has closed.
    f.Find<QComboBox>("WaveList_3")->activated(wavorin::kUserDefinedWave);
    QCOMPARE(seen, (std::vector<QString>{"frmWaveData", "frmWave", "frmWaveData"}));
    QCOMPARE(f.Find<QComboBox>("WaveList_3")->currentText(), QString("User - SQUARE2.WFM "));
    QCOMPARE(f.state().slot(3).lastIndex, 1);
    // The curve holds the low level on the left half and the high one on the right:
    // white there, against the dark background.
    QVERIFY(!plot.isNull());
    // The rows are given in the plot's own height units and scaled to the grabbed image's pixel
    // height, so the check holds at any widget size.
    const int yLow = 4298 * plot.height() / wavorin::kPlotHeight;
    const int yHigh = 203 * plot.height() / wavorin::kPlotHeight;
    QCOMPARE(plot.pixelColor(plot.width() / 4, yLow), QColor(Qt::white));
    QCOMPARE(plot.pixelColor(plot.width() * 3 / 4, yHigh), QColor(Qt::white));
    // The right half has no white at the low row, so the white on the left is the curve's low part
    // and not a line across.
    QVERIFY(plot.pixelColor(plot.width() * 3 / 4, yLow) != QColor(Qt::white));
  }

  void saveAsWritesTheFileAndOpenRestoresTheWidgets() {
    ProgramFixture f;
    f.Started();
    Click(f, "optFMPM_1");
    const fs::path file = f.root.path() / "cfg" / "MINE.CFG";
    f.dialogs.files.push_back(file.string());
    // The queued path answers the save dialog, so the menu item writes cfg/MINE.CFG without a real
    // dialog.
    f.MenuItem("mnuFileSelection", "Save Configuration &As...")->trigger();
    QCOMPARE(fs::file_size(file), uintmax_t(914));
    QCOMPARE(f.dialogs.fileDialogs.back().defaultSuffix, std::string("cfg"));
    // The title takes the file's name, padded with trailing spaces as the expected text shows.
    QCOMPARE(f.main().windowTitle(), QString("Velmora Tessaline - MINE.CFG    "));

    // New resets to the start state, so the Open below has something to restore.
    f.MenuItem("mnuFileSelection", "&New Configuration")->trigger();
    QVERIFY(f.Find<QRadioButton>("optFMPM_4")->isChecked());
    QVERIFY(f.main().frame(wavorin::Frame::kExtFM)->isHidden());

    f.dialogs.files.push_back(file.string());
    // Opening restores the external FM choice and shows its frame, with no message.
    f.MenuItem("mnuFileSelection", "&Open Configuration...")->trigger();
    QVERIFY(f.Find<QRadioButton>("optFMPM_1")->isChecked());
    QVERIFY(!f.Find<QRadioButton>("optFMPM_4")->isChecked());
    QVERIFY(!f.main().frame(wavorin::Frame::kExtFM)->isHidden());
    QVERIFY(f.dialogs.messages.empty());
  }

  void theCommandLineFileIsOpenedOnlyAtTheFirstActivation() {
    // The file is made by a separate program over its own data root, then copied into the second
    // fixture's root, where the command line names it.
    std::vector<uint8_t> saved;
    {
      ProgramFixture maker;
      maker.Started();
      Click(maker, "optPulse_1");
      maker.state().configurationName = wavorin::PadName("START.CFG");
      // Saves under the configuration name set just above, so the file lands at cfg/START.CFG,
      // which is read back next.
      maker.program->core().files.SaveConfiguration(false);
      std::ifstream in(maker.root.path() / "cfg" / "START.CFG", std::ios::binary);
      saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    ProgramFixture f("START.CFG");
    // Written into the data root itself, not cfg, which is where this command-line name is looked
    // for here.
    std::ofstream(f.root.path() / "START.CFG", std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
    f.Started();
    QVERIFY(f.Find<QRadioButton>("optPulse_1")->isChecked());
    // Changed after the file was applied, so if a later activation read the file again the option
    // would go back to 1.
    Click(f, "optPulse_2");  // the operator's change, not saved

    QString activeMeanwhile;
    OnModal([&](QWidget* about) {
      // Waits until About is active, so the main window has lost activation meanwhile.
      QTRY_VERIFY(about->isActiveWindow());
      activeMeanwhile = QApplication::activeWindow()->objectName();
      about->findChild<QAbstractButton*>("cmdOK")->click();
    });
    f.program->ShowAbout();
    QCOMPARE(activeMeanwhile, QString("frmAbout"));
    // Activating the main window again is a later activation; the checks below show the file is
    // not read again and the change stays.
    f.main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.main()));
    QVERIFY(f.Find<QRadioButton>("optPulse_2")->isChecked());
    QVERIFY(f.dialogs.messages.empty());
  }

  void exitWritesSetupIniOnlyWhenTheSetupWindowWasLoaded() {
    // Both cases run: setup.ini is written at Exit only when the setup window was loaded.
    for (bool showSetup : {true, false}) {
      ProgramFixture f;
      f.Started();
      if (showSetup) {
        ClickInModal("OK");
        f.main().menuBar()->findChild<QAction*>("mnuSetup")->trigger();
        QVERIFY(f.program->setupWindow());
      }
      f.MenuItem("mnuFileSelection", "E&xit")->trigger();
      // Exit ends the program through the fixture's end callback, exactly once.
      QCOMPARE(f.ends, 1);
      QVERIFY(!f.main().isVisible());
      // After Exit the setup window is unloaded either way.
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
    // Typed text with the address and text expected after Enter: 12 is taken as typed, 31 gives
    // address 5, abc also gives 5, and 7.5 gives address 8 while the box still shows 7.5.
    const Typed typed[] = {{"12", 12, "12"}, {"31", 5, "5"}, {"abc", 5, "5"}, {"7.5", 8, "7.5"}};
    std::vector<QString> seen;
    OnModal([&](QWidget* setup) {
      seen.push_back(setup->objectName());
      auto* box = setup->findChild<QComboBox*>("GPIBPort");
      for (const Typed& t : typed) {
        // Selecting all makes the typed text replace the previous entry instead of adding to it.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), t.text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QVERIFY(setup->isVisible());  // Enter belongs to the box, not to a button
        QCOMPARE(f.program->core().setup.state().gpibPort, t.address);
        // The list's current index equals the address, so index and address stay in step.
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
    // The filter-and-pattern form becomes a Qt name filter that lists the upper-case pattern as
    // well as the lower-case one.
    QCOMPARE(wavorin::qt::NameFilterOf("WaveForm (*.wfm)|*.wfm"), std::string("WaveForm (*.wfm *.WFM)"));
    QCOMPARE(wavorin::qt::NameFilterOf("Configuration (*.cfg)|*.cfg"),
             std::string("Configuration (*.cfg *.CFG)"));
    wavorin_test::TempDir folder;
    QStringList filters;
    OnModal([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog);
      filters = dialog->nameFilters();
      // The name is given without a suffix; the result below shows the default suffix cfg added.
      dialog->selectFile("NEW");
      // accept is invoked by name through the meta-object system.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    wavorin::qt::QtDialogs dialogs;
    const std::optional<std::string> chosen = dialogs.AskSaveFile(
        nullptr, wavorin::FileDialog{"Save Configuration", folder.path().string(),
                                     "Configuration (*.cfg)|*.cfg", "cfg", "", true});
    QCOMPARE(filters, QStringList{"Configuration (*.cfg *.CFG)"});
    QVERIFY(chosen);
    // NEW becomes NEW.cfg in the chosen folder.
    QCOMPARE(*chosen, (folder.path() / "NEW.cfg").string());
  }

  void theCloseBoxClosesLikeExit() {
    ProgramFixture f;
    f.Started();
    // The close box ends the program as Exit does: one end, window hidden.
    f.main().close();
    QCOMPARE(f.ends, 1);
    QVERIFY(!f.main().isVisible());
  }

  void anExitDuringATransferClosesAfterItEnds() {
    // The link is set through the environment for this case only and unset at its end.
    setenv("WAVORIN_GPIB", "fake", 1);
    EventPacer pacer;
    ProgramFixture f("", &pacer);
    f.Started();
    QAction* exitItem = f.MenuItem("mnuFileSelection", "E&xit");
    bool sawBusy = false;
    // While the reset waits, Reset and Send are both disabled and the program has not ended,
    // though Exit has already been triggered.
    pacer.duringPause = [&] {
      sawBusy = !f.Find("Reset")->isEnabled() && !f.main().send()->isEnabled();
      QCOMPARE(f.ends, 0);
      QVERIFY(f.main().isVisible());
    };
    QTimer::singleShot(0, exitItem, &QAction::trigger);  // arrives during the reset's pause
    // The click returns only after the reset's pauses, and the Exit queued above runs inside one
    // of them.
    Click(f, "Reset");
    QVERIFY(sawBusy);
    // The end comes once, after the reset has finished.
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
    // Getting Started opens the index page.
    QCOMPARE(index.fileName(), QString("index.html"));
    QVERIFY(f.program->help()->browser()->toPlainText().contains("WAVORIN"));
    f.MenuItem("mnuHelpSelection", "&Search for Help On...")->trigger();
    QCOMPARE(f.program->help()->browser()->source().fileName(), QString("topics.html"));
    f.MenuItem("mnuHelpSelection", "&How to use Help")->trigger();
    QVERIFY(f.program->help()->browser()->toPlainText().startsWith("How to use Help"));
    QVERIFY(f.dialogs.messages.empty());

    // With the help folder gone, the next request fails and the message names the full path of the
    // absent page, under the title WAVORIN.
    fs::remove_all(f.root.path() / "help");
    f.MenuItem("mnuHelpSelection", "&Getting Started")->trigger();
    const std::string missing = (f.root.path() / "help" / "index.html").string();
    QCOMPARE(f.dialogs.messages,
             std::vector<std::string>{"The help file " + missing + " was not found."});
    QCOMPARE(f.dialogs.titles, std::vector<std::string>{"WAVORIN"});
    f.MenuItem("mnuFileSelection", "E&xit")->trigger();
    // Exit hides the help window as well.
    QVERIFY(!f.program->help()->isVisible());
  }

  // The mode changes in turn, with the progress panel of a send last: every control
  // keeps its place and the window its size, the frames of a column one shared place.
  void theMainWindowKeepsItsLayoutThroughModeChanges() {
    setenv("WAVORIN_GPIB", "fake", 1);
    EventPacer pacer;
    ProgramFixture f("", &pacer);
    f.Started();
    // The layout at start is the reference for every step below.
    const Layout start = LayoutOf(f);
    QVERIFY(start.window.width() > 0);
    const struct {
      const char* step;
      std::vector<const char*> clicks;
    } steps[] = {
        {"internal AM", {"optAM_0"}},
        {"then internal FM", {"optFMPM_0"}},
        {"then internal pulse", {"optPulse_0"}},
        {"external AM, FM and pulse", {"optAM_1", "optFMPM_1", "optPulse_1"}},
        {"internal PM", {"optFMPM_2"}},
        {"external PM", {"optFMPM_3"}},
        {"all off", {"optAM_2", "optFMPM_4", "optPulse_2"}},
        {"internal FM, AM and pulse again", {"optFMPM_0", "optAM_0", "optPulse_0"}},
    };
    for (const auto& step : steps) {
      // A step's clicks are all applied before the layout is compared with the start.
      for (const char* name : step.clicks) Click(f, name);
      ExpectSameLayout(start, LayoutOf(f), step.step);
    }
    // These four frames share one place, so showing any of them moves nothing.
    for (wavorin::Frame fr : {wavorin::Frame::kIntFM, wavorin::Frame::kExtFM, wavorin::Frame::kIntPM,
                              wavorin::Frame::kExtPM}) {
      QCOMPARE(f.main().frame(fr)->geometry(), f.main().frame(wavorin::Frame::kIntFM)->geometry());
    }

    f.MenuItem("mnuFileSelection", "&New Configuration")->trigger();
    ExpectSameLayout(start, LayoutOf(f), "New");

    // A send that downloads the FM waveform: the panel shows during its pauses.
    Click(f, "optFMPM_0");
    // A user-defined waveform marked as loaded and changed is set straight on the state, so the
    // send has a waveform to download.
    f.state().list(wavorin::List::kWaveList2) = wavorin::kUserDefinedWave;
    f.state().slot(2).lastIndex = 1;
    f.state().slot(2).changed = true;
    f.program->Sync();
    int pauses = 0;
    pacer.duringPause = [&] {
      // The layout is taken first because it runs the pending events, which brings the panel's
      // visibility up to date.
      const Layout during = LayoutOf(f);
      // Pauses without the panel are skipped; only those showing it are counted and compared.
      if (!f.Find("panPctDone")->isVisible()) return;
      ++pauses;
      ExpectSameLayout(start, during, "Send, with the progress panel");
    };
    QTest::mouseClick(f.main().send(), Qt::LeftButton);
    // At least one pause showed the panel, so the comparison above did run.
    QVERIFY(pauses > 0);
    QVERIFY(f.dialogs.messages.empty());
    // After the send, the layout matches the start again.
    ExpectSameLayout(start, LayoutOf(f), "after Send");
    unsetenv("WAVORIN_GPIB");
  }

  // A name of twelve wide letters, loaded after the window first laid out, shows whole
  // and moves nothing.
  void theShapeListShowsALongNameWhole() {
    ProgramFixture f;
    const std::string name = "MWMWMWMW.WFM";
    std::ofstream(f.root.path() / "wfm" / name) << "0,4095\r\n";
    f.Started();
    Click(f, "optFMPM_0");
    // The layout is taken before the file loads, so a list or label that widens to fit would show
    // up as a move.
    const Layout before = LayoutOf(f);
    f.dialogs.files.push_back((f.root.path() / "wfm" / name).string());
    OnModal([&](QWidget* data) {
      data->findChild<QAbstractButton*>("Load")->click();
      auto* label = data->findChild<QLabel*>("lblFilename");
      QCOMPARE(label->text(), QString::fromStdString(name));
      // The name's drawn width fits the label's contents, so it is not cut.
      QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
      data->findChild<QAbstractButton*>("OK")->click();
    });
    auto* shapes = f.Find<QComboBox>("WaveList_2");
    shapes->activated(wavorin::kUserDefinedWave);
    QCOMPARE(shapes->currentText(), QString::fromStdString("User - " + name));
    // The drawn text equals the full text only when the field is wide enough not to cut it.
    QCOMPARE(DrawnText(*shapes), shapes->currentText());
    ExpectSameLayout(before, LayoutOf(f), "a long name loaded");
  }

  // Each small window, as it first shows, is wide enough for its title in a title bar.
  void eachSmallWindowHoldsItsTitle() {
    ProgramFixture f;
    f.Started();
    Click(f, "optPulse_0");
    Click(f, "optAM_0");
    std::map<QString, QString> titles;  // by object name
    auto measure = [&](QWidget* w) {
      // Message boxes are keyed by a fixed name, other windows by their object name.
      titles[qobject_cast<QMessageBox*>(w) ? QString("message box") : w->objectName()] = w->windowTitle();
      // The window must be at least as wide as a title bar needs for its title, and wider than the
      // bare title text.
      const int needed = wavorin::qt::TitleBarWidth(w->windowTitle());
      QVERIFY2(w->width() >= needed, qPrintable(w->windowTitle()));
      QVERIFY(w->width() > QFontMetrics(QGuiApplication::font()).horizontalAdvance(w->windowTitle()));
    };
    auto closeWith = [&](const char* button) {
      // button is captured by value, since this runs after closeWith has returned.
      OnModal([&, button](QWidget* w) {
        measure(w);
        if (auto* b = w->findChild<QAbstractButton*>(button)) b->click();
      });
    };
    // Each measurement is scheduled before the call that opens its modal window, because that call
    // blocks until the window closes.
    closeWith("cmdOK");
    f.program->ShowAbout();
    closeWith("OK");
    f.main().menuBar()->findChild<QAction*>("mnuSetup")->trigger();
    closeWith("OK");
    // The user-defined choice opens the waveform information window, measured and closed by the OK
    // scheduled above.
    f.Find<QComboBox>("WaveList_3")->activated(wavorin::kUserDefinedWave);
    OnModal([&](QWidget* wd) {
      measure(wd);
      // A width's unit stands apart from the next delay's label, and holds its text.
      for (int i = 0; i < 4; ++i) {
        auto* unit = wd->findChild<QLabel*>("WidthUnit_" + QString::number(i));
        QLabel* delayLabel = nullptr;
        // The delay label is found by its text, since only the unit labels are looked up by name
        // here.
        for (QLabel* l : wd->findChildren<QLabel*>())
          if (l->text() == "D" + QString::number(i + 1)) delayLabel = l;
        QVERIFY(unit && delayLabel);
        // At least an M's width of space must lie between the unit's right edge and the next delay
        // label.
        QVERIFY(unit->geometry().right() + unit->fontMetrics().horizontalAdvance(u'M') < delayLabel->geometry().left());
        QVERIFY(unit->fontMetrics().horizontalAdvance("us") <= unit->width());
      }
      wd->findChild<QAbstractButton*>("OK")->click();
    });
    // WDList opens the width/delay window; the scheduled step checks its units, then closes it.
    f.Find<QAbstractButton>("WDList")->click();
    // The message box comes from the real dialogs and is closed with its Ok button.
    OnModal([&](QWidget* box) {
      measure(box);
      if (auto* b = qobject_cast<QMessageBox*>(box)) b->button(QMessageBox::Ok)->click();
    });
    wavorin::qt::QtDialogs().ShowMessage(&f.main(), "WAVORIN", "Test Passed.");
    // Every window measured appears once, with its title.
    QCOMPARE(titles, (std::map<QString, QString>{{"frmAbout", "About "},
                                                 {"frmSetup", "Communications Setup"},
                                                 {"frmWaveData", "Waveform Information"},
                                                 {"frmWD", "Width / Delay List"},
                                                 {"message box", "WAVORIN"}}));
  }

  void theHelpWindowGoesBackWithBackspace() {
    ProgramFixture f;
    f.Started();
    f.MenuItem("mnuHelpSelection", "&Getting Started")->trigger();
    f.MenuItem("mnuHelpSelection", "&Search for Help On...")->trigger();
    QTextBrowser* browser = f.program->help()->browser();
    QCOMPARE(browser->source().fileName(), QString("topics.html"));
    QVERIFY(QTest::qWaitForWindowActive(f.program->help()));
    // Backspace goes back in the browser's history, and Alt+Right goes forward again.
    QTest::keyClick(browser, Qt::Key_Backspace);
    QCOMPARE(browser->source().fileName(), QString("index.html"));
    QTest::keyClick(browser, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(browser->source().fileName(), QString("topics.html"));
  }

  // Each help entry hands the keyboard to the help window, also when it is already open
  // behind the main window, so Backspace goes back without a click in it first.
  void theHelpWindowTakesTheKeyboard() {
    ProgramFixture f;
    f.Started();
    struct Request {
      const char* item;
      const char* backTo;  // the page Backspace goes back to, or nullptr
    };
    // Getting Started leaves no page to go back to; Search then has index.html behind it; How to
    // use Help is not checked with Backspace.
    for (const Request r : {Request{"&Getting Started", nullptr},
                            Request{"&Search for Help On...", "index.html"},
                            Request{"&How to use Help", nullptr}}) {
      // The main window is made active first, so each request must bring the help window in front
      // of it, even when it is already open.
      f.main().activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&f.main()));
      f.MenuItem("mnuHelpSelection", r.item)->trigger();
      QVERIFY2(QTest::qWaitForWindowActive(f.program->help()), r.item);
      QCOMPARE(QApplication::activeWindow(), f.program->help());
      if (r.backTo) {
        // The key goes to whatever has focus, so going back here shows the help window took the
        // keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(f.program->help()->browser()->source().fileName(), QString(r.backTo));
      }
    }
  }

  void theMainWindowIsGrabbedForPeopleToLookAt() {
    ProgramFixture f;
    f.Started();
    Click(f, "optFMPM_0");
    Click(f, "optAM_0");
    Click(f, "optPulse_0");
    // The picture is written to the output folder for people to look at; only a non-empty saved
    // file is checked.
    const QString file = QString(WAVORIN_TEST_OUTPUT) + "/wavorin-main-window.png";
    QVERIFY(f.main().grab().save(file));
    QVERIFY(QFileInfo(file).size() > 0);
  }
};

QTEST_MAIN(WindowsTest)
#include "test_windows.moc"
