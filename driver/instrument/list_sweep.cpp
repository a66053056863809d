// IVelmoraTQ482XListSweep: the frequency and power lists sent as one text line each,
// list mode, the dwell time and the list number the driver keeps.
#include <string>

#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"

namespace vltq {

namespace {
// Validates the array before touching its data. An empty array succeeds without sending anything,
// and a missing one reports an invalid value of 0 for the parameter. A wrong element type, or more
// than one dimension, reports the array's shape. Only an accepted array is locked and turned into
// a single line.
HRESULT SendList(VelmoraTQ482X& s, std::string_view member, std::string_view parameter, SAFEARRAY** list,
                 std::string_view head, std::string_view unit) {
  ArrayArgument array(list, VT_R8);
  switch (array.refusal()) {
    case ArrayRefusal::None:
      break;
    case ArrayRefusal::Empty:
      return S_OK;
    case ArrayRefusal::Missing:
      return s.ReportInvalidLong(member, parameter, 0);
    case ArrayRefusal::WrongType:
    case ArrayRefusal::NotOneDimension:
      return ReportArrayShape(s, member, parameter, *list, array.refusal());
  }
  // The data is read only while the array is locked. If unlocking fails, the built line is dropped
  // and nothing reaches the instrument, so no list is ever sent after a failed lock or unlock.
  if (HRESULT hr = array.Lock(s, parameter); FAILED(hr)) return hr;
  std::string line;
  AppendListText(line, head, unit, array.data<double>(), static_cast<size_t>(array.count()));
  if (HRESULT hr = array.Unlock(s, parameter); FAILED(hr)) return hr;
  return s.InstrWrite(line, -2);
}
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XListSweep_SetListFrequencies(SAFEARRAY** FrequencyList) {
  // In simulation the list is neither checked nor sent, so even a missing array returns success.
  if (GetSimulate()) return S_OK;
  return SendList(*this, "SetListFrequencies", "FrequencyList", FrequencyList, "LF ", " HZ");
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XListSweep_SetListPower(SAFEARRAY** PowerList) {
  if (GetSimulate()) return S_OK;
  return SendList(*this, "SetListPower", "PowerList", PowerList, "LP ", " DM");
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XListSweep_Enable() {
  if (GetSimulate()) return S_OK;
  const HRESULT hr = InstrPrintCommand();
  if (SUCCEEDED(hr)) {
    // The shadow records list mode only after the command succeeds; a failed command leaves both
    // modes as they were.
    shadow_.FrequencyMode = 4;
    shadow_.PowerMode = 2;
  }
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XListSweep_put_DwellTime(double val) {
  const HRESULT hr = InstrPrintCommand();
  if (SUCCEEDED(hr)) shadow_.ListDwellTime = val;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XListSweep_put_ListNumber(VelmoraTQ482XListNumberEnum val) {
  // The wrapper refused values without a command: lists 0..3 are the values 1..4.
  const HRESULT hr = InstrPrintCommand();
  if (SUCCEEDED(hr)) shadow_.ListNumber = static_cast<LONG>(val) - 1;
  return hr;
}

}  // namespace vltq
