// The pacer's time comes from the process clock, which tests replace.
#include "app/core/pacer.h"

#include "platform/time/clock.h"

namespace wavorin {

std::chrono::steady_clock::time_point Pacer::Now() const {
  return platform_time::CurrentClock().Monotonic();
}

}  // namespace wavorin
