// IVelmoraTQ482XModulatePM: the PM configuration, external input, internal waveform and
// the narrow or wide mode, which only the instrument knows (the driver never tracks it).
#include <iterator>

#include "driver/core/driver_class.h"
#include "driver/instrument/modulation_replies.h"

namespace vltq {

namespace {

constexpr LONG kKeep = -100;  // PM off keeps the source the next "on" will use
struct PMConfigurationRow {
  VARIANT_BOOL enabled;
  LONG source;  // 0 internal, 1 external
};
// VelmoraTQ482XPMConfigurationEnum 1..5; the commands come from the enum-command table.
constexpr PMConfigurationRow kPMConfigurations[] = {{-1, 1}, {-1, 1}, {-1, 0}, {-1, 0}, {0, kKeep}};

constexpr const char* kExternalSourceCommands[] = {"PH3", "PH4"};
constexpr const char* kInputImpedanceCommands[] = {"PH5", "PH6"};
constexpr const char* kWaveformCommands[] = {"PHV1", "PHV2", "PHV3", "PHV4", "PHV5", "PHV6", "PHV7"};

}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePM_put_Configuration(VelmoraTQ482XPMConfigurationEnum val) {
  // The wrapper refused values without a command, so what is sent is a real configuration.
  const HRESULT hr = InstrPrintCommand();
  const LONG value = static_cast<LONG>(val);
  if (FAILED(hr) || value < 1 || value > static_cast<LONG>(std::size(kPMConfigurations))) return hr;
  const PMConfigurationRow& row = kPMConfigurations[value - 1];
  shadow_.PMEnabled = row.enabled;
  if (row.source != kKeep) shadow_.PMSource = row.source;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePM_put_ExternalSource(VelmoraTQ482XExternalSourceEnum val) {
  const HRESULT hr = WriteMappedCommand(*this, "put_ExternalSource", static_cast<LONG>(val), kExternalSourceCommands);
  if (SUCCEEDED(hr)) shadow_.PMExternalPort = static_cast<LONG>(val);
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePM_get_InputImpedance(VelmoraTQ482XInputImpedanceEnum* val) {
  return QueryInputImpedance(*this, "OPHI", reinterpret_cast<LONG*>(val));
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePM_put_InputImpedance(VelmoraTQ482XInputImpedanceEnum val) {
  return WriteMappedCommand(*this, "put_InputImpedance", static_cast<LONG>(val), kInputImpedanceCommands);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePM_get_Mode(VelmoraTQ482XPMModeEnum* val) {
  return InstrQueryCommandEnum(val, kKeepSessionTimeout, EnumTable::PMModeResponseTable);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePM_get_Waveform(VelmoraTQ482XFunctionShapeEnum* val) {
  return QueryFunctionShape(*this, "OPHW", reinterpret_cast<LONG*>(val));
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePM_put_Waveform(VelmoraTQ482XFunctionShapeEnum val) {
  return WriteMappedCommand(*this, "put_Waveform", static_cast<LONG>(val), kWaveformCommands);
}

}  // namespace vltq
