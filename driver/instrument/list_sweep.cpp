// IVelmoraTQ482XListSweep: the frequency and power lists sent as one text line each,
// list mode, the dwell time and the list number the driver keeps.
#include <algorithm>
#include <string>

#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"
#include "platform/text/fixed.h"

namespace vltq {

namespace {
// "LF 1000000000.000000 HZ, 2000000000.000000 HZ": every element as "%lf" and its unit,
// lower to upper bound, separated by ", ". An empty array sends nothing. Lists run to
// thousands of values, so the text is written in place into one buffer sized once
// rather than formatted value by value.
std::string ListText(std::string_view head, std::string_view unit, const double* values, size_t count) {
  constexpr std::string_view separator = ", ";
  size_t size = head.size();
  for (size_t i = 0; i < count; ++i) size += text::FixedCharsBound(values[i]) + unit.size() + separator.size();
  std::string line(size, '\0');
  char* const last = line.data() + line.size();
  char* at = std::copy(head.begin(), head.end(), line.data());
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) at = std::copy(separator.begin(), separator.end(), at);
    at = text::WriteFixed(at, last, values[i]);
    at = std::copy(unit.begin(), unit.end(), at);
  }
  line.resize(static_cast<size_t>(at - line.data()));
  return line;
}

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
    case ArrayRefusal::WrongType: {
      VARTYPE vt = VT_EMPTY;
      SafeArrayGetVartype(*list, &vt);
      return s.ReportInvalidLong(member, parameter, vt);
    }
    case ArrayRefusal::NotOneDimension:
      return s.ReportInvalidLong(member, parameter, static_cast<LONG>(SafeArrayGetDim(*list)));
  }
  if (HRESULT hr = array.Lock(s, parameter); FAILED(hr)) return hr;
  const std::string line = ListText(head, unit, array.data<double>(), static_cast<size_t>(array.count()));
  if (HRESULT hr = array.Unlock(s, parameter); FAILED(hr)) return hr;
  return s.InstrWrite(line, -2);
}
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XListSweep_SetListFrequencies(SAFEARRAY** FrequencyList) {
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
