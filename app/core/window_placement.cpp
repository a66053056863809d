// Window placement.
#include "app/core/window_placement.h"

#include <cmath>

namespace wavorin {
namespace {

// The difference is rounded to the nearest whole number first, then integer division truncates
// toward zero. Example: 101 gives 50, and -101 gives -50.
int HalfOf(double difference) { return int(std::nearbyint(difference)) / 2; }

}  // namespace

Placement CentredOnScreen(double screenWidth, double screenHeight, double innerWidth,
                          double innerHeight) {
  return {HalfOf(screenWidth - innerWidth), HalfOf(screenHeight - innerHeight)};
}

Placement CentredInUpperNineTenths(double screenWidth, double screenHeight, double innerWidth,
                                   double innerHeight) {
  // The window is centred vertically in the top 90% of the screen height, not in the whole screen.
  return {HalfOf(screenWidth - innerWidth), HalfOf(0.9 * screenHeight - innerHeight)};
}

}  // namespace wavorin
