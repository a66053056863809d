// The hooks the class-compliant families share.
#include "driver/classcompliant/class_support.h"

namespace vltq {

namespace {
// The analog modulation sources (internal, front and rear input), which are also the LF
// generators' count.
constexpr LONG kModulationSourceCount = 3;
}  // namespace

HRESULT VelmoraTQ482X::GetModulationSourceCount(LONG* val) {
  *val = kModulationSourceCount;
  return S_OK;
}

}  // namespace vltq
