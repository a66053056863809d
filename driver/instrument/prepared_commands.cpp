// The shared hooks: many instrument members only send or query the command their
// wrapper prepared, some with the reply converted from the instrument's unit.
#include "driver/core/driver_class.h"

namespace vltq {

namespace {
// Units the instrument answers in, to the driver's hertz and seconds.
constexpr double kHertzPerMegahertz = 1e6;
constexpr double kSecondsPerMicrosecond = 1e-6;
constexpr double kSecondsPerMillisecond = 0.001;
}  // namespace

HRESULT VelmoraTQ482X::SendPreparedCommand() { return InstrPrintCommand(); }

HRESULT VelmoraTQ482X::SendPreparedActionCommand() {
  // Action members are guarded, so they reach here while simulating too.
  if (GetSimulate()) return S_OK;
  return SendPreparedCommand();
}

HRESULT VelmoraTQ482X::QueryPreparedDouble(double* val) { return InstrQueryCommand(val, kKeepSessionTimeout); }

HRESULT VelmoraTQ482X::QueryPreparedLong(LONG* val) { return InstrQueryCommand(val, kKeepSessionTimeout); }

// The scaled forms scale whatever the query left: 0.0 after a failed transfer, the
// reply after a good transfer whose status check failed.
HRESULT VelmoraTQ482X::QueryPreparedMegahertz(double* val) {
  HRESULT hr = QueryPreparedDouble(val);
  *val *= kHertzPerMegahertz;
  return hr;
}

HRESULT VelmoraTQ482X::QueryPreparedMicroseconds(double* val) {
  HRESULT hr = QueryPreparedDouble(val);
  *val *= kSecondsPerMicrosecond;
  return hr;
}

HRESULT VelmoraTQ482X::QueryPreparedMilliseconds(double* val) {
  HRESULT hr = QueryPreparedDouble(val);
  *val *= kSecondsPerMillisecond;
  return hr;
}

}  // namespace vltq
