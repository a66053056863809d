// The serial link over a real pseudo-terminal as COM1: the greeting and the codes
// travel raw through the termios port, and the link test passes at 19200.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "app/core/serial_link.h"
#include "tests/app/core/started_core.h"

namespace wavorin_test {
namespace {

using namespace std::chrono_literals;

// Real short waits (polls, drains), none of the long fixed pauses.
class QuickPacer : public wavorin::Pacer {
 public:
  void Pause(std::chrono::milliseconds d) override {
    if (d < 100ms) std::this_thread::sleep_for(d);
  }
  void Pump() override {}
};

// The instrument's end: answers the greeting, then keeps what follows until the line
// has been quiet for a while.
std::string Answer(int master) {
  std::string got;
  bool answered = false;
  char buf[256];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0) return got;
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return got;
    got.append(buf, size_t(n));
    if (!answered && got.size() >= 7) {
      answered = true;
      (void)!::write(master, wavorin::kAnswer, 8);
    }
  }
}

TEST(SerialLinkOverPty, TheLinkTestPassesAndTheCodesArriveRaw) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("WAVORIN_COM1", name, 1);
  StartedCore started;
  QuickPacer pacer;
  wavorin::SerialLink link(started.state, started.ui, pacer, started.core.setup);
  started.core.setup.ChosenLink();
  started.core.setup.ChooseCommPort(1);
  started.core.setup.ChooseBaud(1);

  std::string received;
  std::thread instrument([&] { received = Answer(master); });
  link.Test();
  instrument.join();
  unsetenv("WAVORIN_COM1");
  ::close(slave);
  ::close(master);

  EXPECT_EQ(started.ui.messages, std::vector<std::string>{"Test Passed."});
  EXPECT_EQ(received, std::string("WAVORIN\0\0\x04\xB1\0\0\x04\xB0\0\0\x04\xAF", 19));
}

}  // namespace
}  // namespace wavorin_test
