// Levels in volts and in dBm across a 50-ohm load.
#include "driver/instrument/level_units.h"

#include <cmath>

namespace vltq {

double VoltsToDbm(double volts) { return 10.0 * std::log10(20.0 * std::pow(volts, 2.0)); }

double DbmToVolts(double dbm) { return std::sqrt(std::pow(10.0, 0.1 * dbm) * 0.05); }

}  // namespace vltq
