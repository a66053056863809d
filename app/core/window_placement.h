// Where a window goes on the screen: centred across, and down either centred or
// centred in the upper nine tenths (the plot window), as whole units.
#pragma once

namespace wavorin {

struct Placement {
  int left;
  int top;
  bool operator==(const Placement&) const = default;
};

// Each difference is rounded to a whole number (halves to even) before it is halved;
// the halving cuts toward zero.
Placement CentredOnScreen(double screenWidth, double screenHeight, double innerWidth,
                          double innerHeight);
Placement CentredInUpperNineTenths(double screenWidth, double screenHeight, double innerWidth,
                                   double innerHeight);

}  // namespace wavorin
