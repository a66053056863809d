// The port for time inside link operations: fixed pauses, letting pending window
// events run, and the time now, so that link code never waits in a test.
#pragma once

#include <chrono>

namespace wavorin {

class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual void Pause(std::chrono::milliseconds d) = 0;
  // Lets pending window events run (the operator may act meanwhile).
  virtual void Pump() = 0;
  // The process clock's monotonic time: tests install a fake clock.
  std::chrono::steady_clock::time_point Now() const;
};

}  // namespace wavorin
