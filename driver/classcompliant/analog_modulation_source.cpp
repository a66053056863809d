// IIviRFSigGenAnalogModulationSource: the fixed list of source names the class AM, FM and
// PM Source properties accept. Its count is the shared GetModulationSourceCount.
#include "driver/classcompliant/class_support.h"
#include "driver/runtime/ansi.h"

namespace vltq {

HRESULT VelmoraTQ482X::IIviRFSigGenAnalogModulationSource_get_Name(LONG Index, BSTR* val) {
  const std::string_view name = AnalogModulationSourceName(Index);
  if (name.empty()) return ReportInvalidLong("get_Name", "Index", Index);
  *val = AnsiToBstr(name).Detach();
  return S_OK;
}

}  // namespace vltq
