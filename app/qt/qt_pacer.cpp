// The program's pacer.
#include "app/qt/qt_pacer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <thread>

namespace wavorin::qt {
namespace {

// How long a pump waits for an event before it gives the link its turn again.
constexpr int kPumpWaitMs = 2;

}  // namespace

void QtPacer::Pause(std::chrono::milliseconds d) {
  // Pending events (a repaint the link asked for just before) are handled first.
  QCoreApplication::processEvents();
  std::this_thread::sleep_for(d);
}

void QtPacer::Pump() {
  QEventLoop loop;
  QTimer::singleShot(kPumpWaitMs, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace wavorin::qt
