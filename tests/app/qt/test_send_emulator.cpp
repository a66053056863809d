// Send from the main window reaches the in-process emulator: over its LAN-to-GPIB
// gateway (vxi11:127.0.0.1) and over its serial line as COM1, as the instrument's
// decoded transcript shows.
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "emulator/emulator.h"
#include "platform/gpib/gpib.h"
#include "tests/app/qt/program_fixture.h"

using namespace wavorin_qt_test;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> Messages(const tq482x::Emulator& emulator, const std::string& device) {
  std::vector<std::string> got;
  for (const tq482x::TranscriptEntry& e : emulator.Entries()) {
    if (e.device == device) got.push_back(e.bytes);
  }
  return got;
}

std::vector<std::string> FromFrontEnd(const tq482x::Emulator& emulator, const std::string& frontEnd) {
  std::vector<std::string> got;
  for (const tq482x::TranscriptEntry& e : emulator.Entries()) {
    if (e.front_end == frontEnd) got.push_back(e.bytes);
  }
  return got;
}

// The setup after choosing external FM: what the instrument makes of either link's send.
const std::vector<std::string> kExternalFmSend = {"SR0", "SC0", "FML", "FMS 1 MH", "AM0", "P0"};

// The serial link's fixed pauses really pass, a tenth as long, so the instrument keeps
// pace with the codes; a pump runs the window events, as the program's pacer does.
class ShortPacer : public wavorin::Pacer {
 public:
  void Pause(std::chrono::milliseconds d) override {
    std::this_thread::sleep_for(std::chrono::microseconds(d) / 10);
  }
  void Pump() override { QCoreApplication::processEvents(); }
};

void ChooseExternalFm(ProgramFixture& f) {
  auto* fmExternal = f.Find<QAbstractButton>("optFMPM_1");
  QTest::mouseClick(fmExternal, Qt::LeftButton, {}, QPoint(8, fmExternal->height() / 2));
}

}  // namespace

class SendTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sendReachesTheEmulatorOverTheGateway() {
    tq482x::Emulator emulator;
    emulator.Start();
    const uint16_t port = emulator.StartVxi11();
    setenv("WAVORIN_GPIB", "vxi11:127.0.0.1", 1);
    setenv("VLTQ_VXI11_CORE_PORT", std::to_string(port).c_str(), 1);
    gpib::SetTimeoutOverride(2000ms);
    {
      ProgramFixture f;
      f.Started();
      ChooseExternalFm(f);
      QVERIFY(f.main().send()->isEnabled());
      QTest::mouseClick(f.main().send(), Qt::LeftButton);
      QVERIFY(emulator.WaitForMessages(6, 2s));
      QCOMPARE(Messages(emulator, "gpib0,5"), kExternalFmSend);
      QVERIFY(f.dialogs.messages.empty());
      QVERIFY(!f.main().send()->isEnabled());  // a complete send
    }
    gpib::SetTimeoutOverride(0ms);
    unsetenv("VLTQ_VXI11_CORE_PORT");
    unsetenv("WAVORIN_GPIB");
    emulator.Stop();
  }

  void sendReachesTheEmulatorOverItsSerialLine() {
    tq482x::Emulator emulator;
    setenv("WAVORIN_COM1", emulator.StartSerial().c_str(), 1);
    {
      ShortPacer pacer;
      ProgramFixture f("", &pacer);
      f.Started();
      // Serial Port on COM1 (the list's first choice), through the setup window.
      std::vector<QString> seen;
      OnModal([&](QWidget* setup) {
        seen.push_back(setup->objectName());
        auto* serial = setup->findChild<QAbstractButton*>("CommType_0");
        QTest::mouseClick(serial, Qt::LeftButton, {}, QPoint(8, serial->height() / 2));
        setup->findChild<QAbstractButton*>("OK")->click();
      });
      f.main().menuBar()->findChild<QAction*>("mnuSetup")->trigger();
      QCOMPARE(seen, std::vector<QString>{"frmSetup"});
      QCOMPARE(f.program->core().setup.state().commType.selected, wavorin::kSerialPort);

      ChooseExternalFm(f);
      QTest::mouseClick(f.main().send(), Qt::LeftButton);
      QVERIFY(emulator.WaitForMessages(kExternalFmSend.size(), 2s));
      QCOMPARE(FromFrontEnd(emulator, "serial"), kExternalFmSend);
      QVERIFY(f.dialogs.messages.empty());
      QVERIFY(!f.main().send()->isEnabled());  // a complete send
    }
    emulator.Stop();
    unsetenv("WAVORIN_COM1");
  }
};

QTEST_MAIN(SendTest)
#include "test_send_emulator.moc"
