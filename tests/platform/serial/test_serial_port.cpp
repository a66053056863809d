// The serial port over a pseudo-terminal: raw bytes both ways, the line settings it
// sets, the queues, and the COM port names.
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/serial/serial_port.h"

namespace {

// Opens a pseudo-terminal pair. The test reads and writes the master; the port under test opens
// the slave path. The path stays empty if openpty fails, and the tests check for that before
// opening.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  Pty() {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  // Blocking reads that stop once want bytes have arrived, or when read returns 0 or an error.
  std::string ReadMaster(size_t want) {
    std::string got;
    char buf[256];
    while (got.size() < want) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }
};

TEST(SerialPort, ARawLinePassesEveryByteBothWays) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  std::unique_ptr<serial::Line> line = serial::OpenPort(pty.path);
  ASSERT_TRUE(line);
  // NUL, LF, CR, XON, XOFF and 0xFF are bytes that line editing, CR/LF translation or software
  // flow control would change or drop.
  const std::string bytes("\x00\x0A\x0D\x11\x13\xFF", 6);
  ASSERT_TRUE(line->Write(bytes));
  EXPECT_EQ(pty.ReadMaster(bytes.size()), bytes);

  ASSERT_EQ(::write(pty.master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  // Polls for up to about 200 ms, in 1 ms steps, until all six bytes are queued.
  for (int i = 0; i < 200 && line->InQueue() < int(bytes.size()); ++i) ::usleep(1000);
  EXPECT_EQ(line->InQueue(), int(bytes.size()));
  EXPECT_EQ(line->ReadAll(), bytes);
  EXPECT_EQ(line->InQueue(), 0);
  EXPECT_GE(line->OutQueue(), 0);
}

// Reads the settings back from the slave side: 9600 baud after opening, 8 data bits, no parity,
// one stop bit, no RTS/CTS and no XON/XOFF. The local and receiver bits are set. 19200 is accepted
// and applied; 4800 is refused.
TEST(SerialPort, SettingsAre8N1WithoutFlowControlAtTheChosenSpeed) {
  Pty pty;
  std::unique_ptr<serial::Line> line = serial::OpenPort(pty.path);
  ASSERT_TRUE(line);
  termios t{};
  ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_TRUE(line->SetSpeed(19200));
  ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));
  EXPECT_FALSE(line->SetSpeed(4800));
}

TEST(SerialPort, ComPortsMapToDevicesOrTheirVariables) {
  // Cleared first, so a variable set in the runner's environment cannot change the results.
  unsetenv("WAVORIN_COM2");
  // COM1 maps to ttyS0; ports 0 and 5 map to nothing. WAVORIN_COM2 replaces the path for COM2.
  EXPECT_EQ(serial::ComPath(1), "/dev/ttyS0");
  EXPECT_EQ(serial::ComPath(0), "");
  EXPECT_EQ(serial::ComPath(5), "");
  setenv("WAVORIN_COM2", "/dev/pts/77", 1);
  EXPECT_EQ(serial::ComPath(2), "/dev/pts/77");
  unsetenv("WAVORIN_COM2");
  // Port 0 and a path that does not exist both yield no line.
  EXPECT_FALSE(serial::OpenComPort(0));
  EXPECT_FALSE(serial::OpenPort("/nonexistent/tty"));
}

}  // namespace
