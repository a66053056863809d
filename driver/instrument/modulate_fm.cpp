// IVelmoraTQ482XModulateFM: the FM configuration with its lock modes, external input,
// internal generator and lock status, and the FM settings the driver keeps.
#include <iterator>

#include "driver/core/driver_class.h"
#include "driver/instrument/modulation_replies.h"
#include "driver/io/io_arrays.h"
#include "platform/text/format.h"

namespace vltq {

namespace {

constexpr LONG kKeep = -100;  // FM off keeps the source and lock mode the next "on" will use
struct FMConfigurationRow {
  VARIANT_BOOL enabled;
  LONG source;  // 0 internal, 1 external
  LONG mode;    // 0 locked, 1 locked low noise, 2 unlocked narrow, 3 unlocked wide
};
// VelmoraTQ482XFMConfigurationEnum 1..9; the commands come from the enum-command table.
constexpr FMConfigurationRow kFMConfigurations[] = {
    {-1, 1, 2}, {-1, 1, 1}, {-1, 1, 0}, {-1, 1, 3}, {-1, 0, 2},
    {-1, 0, 1}, {-1, 0, 0}, {-1, 0, 3}, {0, kKeep, kKeep},
};

constexpr const char* kExternalSourceCommands[] = {"FM3", "FM4"};
constexpr const char* kInputImpedanceCommands[] = {"FM5", "FM6"};
constexpr const char* kWaveformCommands[] = {"FWV1", "FWV2", "FWV3", "FWV4", "FWV5", "FWV6", "FWV7"};

// The instrument's units differ between the sensitivity's command and its reply: the
// command takes the value times 0.001, the reply is read times 1e6 (not 1000).
constexpr double kSensitivitySendFactor = 0.001;
constexpr double kSensitivityReplyFactor = 1e6;
constexpr double kDeviationSendFactor = 0.001;  // hertz to kilohertz

}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateFM_put_Configuration(VelmoraTQ482XFMConfigurationEnum val) {
  // The wrapper refused values without a command, so what is sent is a real configuration.
  const HRESULT hr = InstrPrintCommand();
  const LONG value = static_cast<LONG>(val);
  if (FAILED(hr) || value < 1 || value > static_cast<LONG>(std::size(kFMConfigurations))) return hr;
  const FMConfigurationRow& row = kFMConfigurations[value - 1];
  shadow_.FMEnabled = row.enabled;
  if (row.source != kKeep) shadow_.FMSource = row.source;
  if (row.mode != kKeep) shadow_.FMMode = row.mode;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateFM_get_ExternalSensitivity(LONG* val) {
  double reply = 0.0;
  const HRESULT hr = InstrQuery("OFS", &reply, kKeepSessionTimeout);
  // Saturated, not converted blindly: a reply beyond the 32-bit range or NaN must not
  // become an arbitrary number.
  if (SUCCEEDED(hr)) *val = SaturateToLong(reply * kSensitivityReplyFactor);
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateFM_put_ExternalSensitivity(LONG val) {
  return InstrWrite(text::Format("FMS %lf KV", static_cast<double>(val) * kSensitivitySendFactor),
                    kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateFM_put_ExternalSource(VelmoraTQ482XExternalSourceEnum val) {
  const HRESULT hr = WriteMappedCommand(*this, "put_ExternalSource", static_cast<LONG>(val), kExternalSourceCommands);
  if (SUCCEEDED(hr)) shadow_.FMExternalPort = static_cast<LONG>(val);
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateFM_get_InputImpedance(VelmoraTQ482XInputImpedanceEnum* val) {
  return QueryInputImpedance(*this, "OFI", reinterpret_cast<LONG*>(val));
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateFM_put_InputImpedance(VelmoraTQ482XInputImpedanceEnum val) {
  return WriteMappedCommand(*this, "put_InputImpedance", static_cast<LONG>(val), kInputImpedanceCommands);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateFM_put_InternalDeviation(LONG val) {
  return InstrWrite(text::Format("FDV %lf KH", static_cast<double>(val) * kDeviationSendFactor), kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateFM_get_LockStatus(VelmoraTQ482XFMLockStatusEnum* val) {
  return InstrQueryCommandEnum(val, kKeepSessionTimeout, EnumTable::FMLockStatusResponseTable);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateFM_get_Waveform(VelmoraTQ482XFunctionShapeEnum* val) {
  return QueryFunctionShape(*this, "OFW", reinterpret_cast<LONG*>(val));
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulateFM_put_Waveform(VelmoraTQ482XFunctionShapeEnum val) {
  return WriteMappedCommand(*this, "put_Waveform", static_cast<LONG>(val), kWaveformCommands);
}

}  // namespace vltq
