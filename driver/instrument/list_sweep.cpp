// IVelmoraTQ482XListSweep: the frequency and power lists sent as one text line each,
// list mode, the dwell time and the list number the driver keeps.
#include <string>

#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"
#include "platform/text/format.h"

namespace vltq {

namespace {
// "LF 1000000000.000000 HZ, 2000000000.000000 HZ": every element, lower to upper bound,
// the separator after the last one removed. An empty array sends nothing.
HRESULT SendList(VelmoraTQ482X& s, std::string_view member, std::string_view parameter, SAFEARRAY** list,
                 std::string_view head, const char* element) {
  ArrayArgument array(list, VT_R8);
  switch (array.refusal()) {
    case ArrayRefusal::None:
      break;
    case ArrayRefusal::Empty:
      return S_OK;
    case ArrayRefusal::Missing:
      return s.ReportInvalidLong(member, parameter, 0);
    case ArrayRefusal::WrongType: {
      VARTYPE vt = VT_EMPTY;
      SafeArrayGetVartype(*list, &vt);
      return s.ReportInvalidLong(member, parameter, vt);
    }
    case ArrayRefusal::NotOneDimension:
      return s.ReportInvalidLong(member, parameter, static_cast<LONG>(SafeArrayGetDim(*list)));
  }
  if (HRESULT hr = array.Lock(s, parameter); FAILED(hr)) return hr;
  std::string text(head);
  const double* values = array.data<double>();
  for (int64_t i = 0; i < array.count(); ++i) text += text::Format(element, values[i]);
  if (HRESULT hr = array.Unlock(s, parameter); FAILED(hr)) return hr;
  while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.pop_back();
  return s.InstrWrite(text, -2);
}
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XListSweep_SetListFrequencies(SAFEARRAY** FrequencyList) {
  if (GetSimulate()) return S_OK;
  return SendList(*this, "SetListFrequencies", "FrequencyList", FrequencyList, "LF ", "%lf HZ, ");
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XListSweep_SetListPower(SAFEARRAY** PowerList) {
  if (GetSimulate()) return S_OK;
  return SendList(*this, "SetListPower", "PowerList", PowerList, "LP ", "%lf DM, ");
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XListSweep_Enable() {
  if (GetSimulate()) return S_OK;
  const HRESULT hr = InstrPrintCommand();
  if (SUCCEEDED(hr)) {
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
