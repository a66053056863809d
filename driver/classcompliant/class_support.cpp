// The hooks the class-compliant families share.
#include "driver/classcompliant/class_support.h"

#include <cmath>

#include "driver/resources/messages.h"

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

HRESULT StepSizeOfCount(VelmoraTQ482X& self, double span, LONG steps, double* size) {
  if (steps == 0) return self.ReportError(kMessageUnexpectedResponse);
  *size = std::fabs(span) / steps;
  return S_OK;
}

HRESULT StepCountOfSize(VelmoraTQ482X& self, double span, double size, LONG* steps) {
  const double count = std::floor(std::fabs(span) / size);
  // Written so that NaN fails too.
  if (!(count >= -2147483648.0 && count <= 2147483647.0)) return self.ReportInvalidDouble("put_Size", "val", size);
  *steps = static_cast<LONG>(count);
  return S_OK;
}

}  // namespace vltq
