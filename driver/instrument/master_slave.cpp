// IVelmoraTQ482XMasterSlave: the slave unit's frequency parameters and master-slave mode
// (the slave's levels, offset and range go through the shared hook).
#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"

namespace vltq {

HRESULT VelmoraTQ482X::IVelmoraTQ482XMasterSlave_SetFrequency(VelmoraTQ482XSlaveFrequencyParameterEnum Frequency,
                                                              double Value) {
  if (GetSimulate()) return S_OK;
  // The slave's parameters are numbered as the instrument's own: "SLF0".."SLM9".
  const std::string name = FrequencyParameterName(static_cast<LONG>(Frequency));
  if (name.empty()) return ReportInvalidLong("SetFrequency", "Frequency", static_cast<LONG>(Frequency));
  return InstrPrintf("SL" + name + " %lf HZ", Value);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XMasterSlave_put_Enabled(VARIANT_BOOL val) {
  return InstrWrite(std::string("S") + BooleanDigit(val), kKeepSessionTimeout);
}

}  // namespace vltq
