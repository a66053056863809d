// The driver-tracked settings back to their reset values, at Initialize and after the
// instrument's own reset.
#include "driver/core/driver_class.h"

namespace vltq {

void VelmoraTQ482X::ResetDriverState() {
  // The named lists are downloaded data, not settings: the instrument keeps them.
  shadow_ = InstrumentShadowState{};
}

}  // namespace vltq
