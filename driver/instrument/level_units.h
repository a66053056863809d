// Levels in volts and in dBm across a 50-ohm load (P[mW] = 20 x V^2), for callers that
// read levels while the instrument's scaling is linear.
#pragma once

namespace vltq {

// 10 x log10(20 x V^2): 0 V gives minus infinity; the sign of V plays no part.
double VoltsToDbm(double volts);
// sqrt(10^(0.1 x L) x 0.05).
double DbmToVolts(double dbm);

}  // namespace vltq
