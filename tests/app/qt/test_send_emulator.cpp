// Send from the main window reaches the in-process emulator: over its LAN-to-GPIB
// gateway (vxi11:127.0.0.1), as the instrument's transcript shows.
#include <stdlib.h>

#include <chrono>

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
      auto* fmExternal = f.Find<QAbstractButton>("optFMPM_1");
      QTest::mouseClick(fmExternal, Qt::LeftButton, {}, QPoint(8, fmExternal->height() / 2));
      QVERIFY(f.main().send()->isEnabled());
      QTest::mouseClick(f.main().send(), Qt::LeftButton);
      QVERIFY(emulator.WaitForMessages(6, 2s));
      QCOMPARE(Messages(emulator, "gpib0,5"),
               (std::vector<std::string>{"SR0", "SC0", "FML", "FMS 1 MH", "AM0", "P0"}));
      QVERIFY(f.dialogs.messages.empty());
      QVERIFY(!f.main().send()->isEnabled());  // a complete send
    }
    gpib::SetTimeoutOverride(0ms);
    unsetenv("VLTQ_VXI11_CORE_PORT");
    unsetenv("WAVORIN_GPIB");
    emulator.Stop();
  }
};

QTEST_MAIN(SendTest)
#include "test_send_emulator.moc"
