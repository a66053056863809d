// IVelmoraTQ482XModulateAM: the AM configuration, external input and internal waveform,
// and the AM settings the driver keeps for the class-compliant modulation members.
#include <iterator>

#include "driver/core/driver_class.h"
#include "driver/instrument/modulation_replies.h"

namespace vltq {

namespace {

// What a configuration turns on; kKeep leaves the tracked setting as it was (AM off
// keeps the source and scaling the next "on" will use).
constexpr LONG kKeep = -100;
struct AMConfigurationRow {
  VARIANT_BOOL enabled;
  LONG source;   // 0 internal, 1 external
  LONG scaling;  // 0 linear, 1 logarithmic
};
// VelmoraTQ482XAMConfigurationEnum 1..5; the commands come from the enum-command table.
constexpr AMConfigurationRow kAMConfigurations[] = {
    {-1, 1, 0}, {-1, 1, 1}, {-1, 0, 0}, {-1, 0, 1}, {0, kKeep, kKeep},
};

constexpr const char* kExternalSourceCommands[] = {"AM3", "AM4"};
constexpr const char* kInputImpedanceCommands[] = {"AM5", "AM6"};
constexpr const char* kWaveformCommands[] = {"AMW1", "AMW2", "AMW3", "AMW4", "AMW5", "AMW6", "AMW7"};

}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateAM_put_Configuration(VelmoraTQ482XAMConfigurationEnum val) {
  // The wrapper refused values without a command, so what is sent is a real configuration.
  const HRESULT hr = InstrPrintCommand();
  const LONG value = static_cast<LONG>(val);
  if (FAILED(hr) || value < 1 || value > static_cast<LONG>(std::size(kAMConfigurations))) return hr;
  const AMConfigurationRow& row = kAMConfigurations[value - 1];
  shadow_.AMEnabled = row.enabled;
  if (row.source != kKeep) shadow_.AMSource = row.source;
  if (row.scaling != kKeep) shadow_.AMScaling = row.scaling;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateAM_put_ExternalSource(VelmoraTQ482XExternalSourceEnum val) {
  const HRESULT hr = WriteMappedCommand(*this, "put_ExternalSource", static_cast<LONG>(val), kExternalSourceCommands);
  if (SUCCEEDED(hr)) shadow_.AMExternalPort = static_cast<LONG>(val);
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateAM_get_InputImpedance(VelmoraTQ482XInputImpedanceEnum* val) {
  return QueryInputImpedance(*this, "OAI", reinterpret_cast<LONG*>(val));
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateAM_put_InputImpedance(VelmoraTQ482XInputImpedanceEnum val) {
  return WriteMappedCommand(*this, "put_InputImpedance", static_cast<LONG>(val), kInputImpedanceCommands);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateAM_get_Waveform(VelmoraTQ482XFunctionShapeEnum* val) {
  return QueryFunctionShape(*this, "OAW", reinterpret_cast<LONG*>(val));
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateAM_put_Waveform(VelmoraTQ482XFunctionShapeEnum val) {
  return WriteMappedCommand(*this, "put_Waveform", static_cast<LONG>(val), kWaveformCommands);
}

}  // namespace vltq
