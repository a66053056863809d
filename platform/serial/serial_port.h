// The program's serial-port stand-in: a raw 8N1 line over termios, COM1 to COM4 by
// device path, behind the small Line interface the serial link needs.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace serial {

// An open serial line. Every call reports failure rather than throwing.
class Line {
 public:
  virtual ~Line() = default;
  virtual bool SetSpeed(int baud) = 0;  // 9600, 19200 or 115200
  // Queues all of `bytes` for sending; false when the line cannot take them in time.
  virtual bool Write(std::string_view bytes) = 0;
  virtual int OutQueue() = 0;  // bytes not yet sent, -1 on error
  virtual int InQueue() = 0;   // bytes waiting to be read, -1 on error
  virtual std::string ReadAll() = 0;
  // Waits up to `wait` for input: 1 when some is waiting, 0 when none came, -1 when the
  // line is gone. A line that cannot wait answers at once.
  virtual int WaitForInput(std::chrono::milliseconds wait);
};

// The device path of COM1 to COM4: WAVORIN_COMn, else /dev/ttyS(n-1); "" for others.
std::string ComPath(int port);

// Opens `path` raw at 9600 8N1 with its input flushed; null when it cannot.
std::unique_ptr<Line> OpenPort(const std::string& path);
// The same at `baud`, its hang-up on close turned off where the system allows it (as
// "stty -hupcl" does), so that DTR stays up once the line is closed: a board that resets
// when DTR rises is not reset again by the next open. `raised_dtr`, where given, tells
// whether the line had its hang-up on close on when it was opened: DTR was down (the port
// is new, or the last program closed it that way), and this open raised it.
std::unique_ptr<Line> OpenPortKeepingDtr(const std::string& path, int baud, bool* raised_dtr = nullptr);

// COM1 to COM4 (anything else, "None" too, never opens).
std::unique_ptr<Line> OpenComPort(int port);

}  // namespace serial
