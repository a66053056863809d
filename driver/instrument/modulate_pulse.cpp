// IVelmoraTQ482XModulatePulse: pulse modulation and the internal pulse generator (widths,
// delays, mode, clock, trigger, polarity), and the pulse settings the driver keeps.
#include <array>
#include <iterator>
#include <string>
#include <string_view>

#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"
#include "driver/instrument/modulation_replies.h"
#include "driver/resources/messages.h"
#include "platform/com/unknown.h"
#include "platform/text/format.h"

namespace vltq {

namespace {

constexpr double kSecondsPerMicrosecond = 1e-6;
constexpr LONG kKeepIoTimeout = -2;  // every transfer keeps the session's timeout

constexpr LONG kKeep = -100;  // pulse off keeps the source the next "on" will use
struct PulseConfigurationRow {
  VARIANT_BOOL enabled;
  LONG source;  // 0 internal, 1 external
};
// VelmoraTQ482XPulseConfigurationEnum 1..3; the commands come from the enum-command table.
constexpr PulseConfigurationRow kPulseConfigurations[] = {{-1, 0}, {-1, 1}, {0, kKeep}};

constexpr const char* kExternalSourceCommands[] = {"P3", "P4"};
constexpr const char* kEdgeCommands[] = {"PTR", "PTF"};
constexpr const char* kModeCommands[] = {"PMD1", "PMD2", "PMD3", "PMD4"};
constexpr const char* kRateCommands[] = {"PC1", "PC4"};
constexpr const char* kTriggerCommands[] = {"PTG1", "PTG2", "PTG3", "PTG4", "PTG5"};
constexpr const char* kPolarityCommands[] = {"EP1", "EP0"};
constexpr const char* kSquareWaveCommands[] = {"SW1", "SW2", "SW3", "SW4"};

// VelmoraTQ482XPulseTriggerEnum values that put_Delay selects for delay 1.
constexpr LONG kTriggerTriggered = 4;
constexpr LONG kTriggerTriggeredWithDelay = 5;

// The replies of "OMD", "OPT" and "OP5" in enumeration order. The instrument names the
// quadruple mode "UNDEFINED"; no other word stands for it.
constexpr std::string_view kModeWords[] = {"SINGLE", "DOUBLET", "TRIPLET", "UNDEFINED"};
constexpr std::string_view kTriggerWords[] = {"FREE RUN", "GATED", "DELAYED", "TRIGGERED", "TRIG WITH DELAY"};
constexpr std::string_view kPolarityWords[] = {"HIGH", "LOW"};

// "OPC" answers the clock in megahertz; VelmoraTQ482XClockRateEnum 1 is 10, 2 is 40.
struct ClockRateRow {
  double megahertz;
  LONG value;
};
constexpr ClockRateRow kClockRates[] = {{10.0, 1}, {40.0, 2}};

// The four widths or delays: set in seconds to fifteen significant digits (widths and
// delays run from tens of nanoseconds), read in microseconds.
struct IndexedTime {
  std::string_view parameter;  // the index parameter, named in an invalid-index report
  std::array<std::string_view, 4> set;
  std::array<std::string_view, 4> query;
};
constexpr IndexedTime kWidths{"PulseWidth",
                              {"W1 %.15g SEC", "W2 %.15g SEC", "W3 %.15g SEC", "W4 %.15g SEC"},
                              {"OW1", "OW2", "OW3", "OW4"}};
constexpr IndexedTime kDelays{"PulseDelay",
                              {"D1 %.15g SEC", "D2 %.15g SEC", "D3 %.15g SEC", "D4 %.15g SEC"},
                              {"OD1", "OD2", "OD3", "OD4"}};

bool IsTimeIndex(LONG index) { return index >= 1 && index <= 4; }

HRESULT SendTime(VelmoraTQ482X& driver, const IndexedTime& time, std::string_view member, LONG index,
                 double seconds) {
  if (!IsTimeIndex(index)) return driver.ReportInvalidLong(member, time.parameter, index);
  return driver.InstrPrintf(time.set[static_cast<size_t>(index) - 1], seconds);
}

// Leaves the reply in microseconds, as the instrument gave it; the output is not written
// after a bad index or a failed transfer.
HRESULT QueryTime(VelmoraTQ482X& driver, const IndexedTime& time, std::string_view member, LONG index,
                  double* microseconds) {
  if (!IsTimeIndex(index)) return driver.ReportInvalidLong(member, time.parameter, index);
  return driver.InstrQuery(time.query[static_cast<size_t>(index) - 1], microseconds, kKeepIoTimeout);
}

}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_Configuration(VelmoraTQ482XPulseConfigurationEnum val) {
  // The wrapper refused values without a command, so what is sent is a real configuration.
  const HRESULT hr = InstrPrintCommand();
  const LONG value = static_cast<LONG>(val);
  if (FAILED(hr) || value < 1 || value > static_cast<LONG>(std::size(kPulseConfigurations))) return hr;
  const PulseConfigurationRow& row = kPulseConfigurations[value - 1];
  shadow_.PulseEnabled = row.enabled;
  if (row.source != kKeep) shadow_.PulseSource = row.source;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_get_Delay(VelmoraTQ482XPulseDelayEnum PulseDelay, double* val) {
  const LONG index = static_cast<LONG>(PulseDelay);
  const HRESULT hr = QueryTime(*this, kDelays, "get_Delay", index, val);
  if (SUCCEEDED(hr) && index == 1) shadow_.PulseDelay1 = *val;  // as the instrument gave it
  *val *= kSecondsPerMicrosecond;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_Delay(VelmoraTQ482XPulseDelayEnum PulseDelay, double val) {
  const LONG index = static_cast<LONG>(PulseDelay);
  if (index != 1) return SendTime(*this, kDelays, "put_Delay", index, val);
  // Delay 1 only acts in the "triggered with delay" mode, so the trigger follows it. The
  // trigger goes through the member itself, as a client's call would: traced, checked
  // and with its own prepared command.
  com::ComPtr<IVelmoraTQ482XModulatePulse> self;
  HRESULT hr = QuerySelf(IVelmoraTQ482XModulatePulse::iid, self.put_void());
  if (FAILED(hr)) return hr;
  const bool delayed = val > 0.0;  // false for NaN too: no delay to send
  hr = self->put_InternalTrigger(
      static_cast<VelmoraTQ482XPulseTriggerEnum>(delayed ? kTriggerTriggeredWithDelay : kTriggerTriggered));
  if (FAILED(hr) || !delayed) return hr;
  hr = InstrPrintf(kDelays.set[0], val);
  if (SUCCEEDED(hr)) shadow_.PulseDelay1 = val;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_ExternalSource(VelmoraTQ482XExternalSourceEnum val) {
  const HRESULT hr = WriteMappedCommand(*this, "put_ExternalSource", static_cast<LONG>(val), kExternalSourceCommands);
  if (SUCCEEDED(hr)) shadow_.PulseExternalPort = static_cast<LONG>(val);
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_InternalEdge(VelmoraTQ482XPulseEdgeEnum val) {
  const HRESULT hr = WriteMappedCommand(*this, "put_InternalEdge", static_cast<LONG>(val), kEdgeCommands);
  if (SUCCEEDED(hr)) shadow_.PulseTriggerEdge = static_cast<LONG>(val);
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_get_InternalMode(VelmoraTQ482XPulseModeEnum* val) {
  return QueryWord(*this, "OMD", kModeWords, "Internal mode of %s is not expected.", reinterpret_cast<LONG*>(val));
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_InternalMode(VelmoraTQ482XPulseModeEnum val) {
  return WriteMappedCommand(*this, "put_InternalMode", static_cast<LONG>(val), kModeCommands);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_get_InternalRate(VelmoraTQ482XClockRateEnum* val) {
  double megahertz = 0.0;
  const HRESULT hr = InstrQuery("OPC", &megahertz, kKeepSessionTimeout);
  if (FAILED(hr)) return hr;
  for (const ClockRateRow& row : kClockRates) {
    if (megahertz == row.megahertz) {
      *val = static_cast<VelmoraTQ482XClockRateEnum>(row.value);
      return hr;
    }
  }
  return ReportErrorWithText(kMessageUnexpectedResponse,
                             text::Format("Internal rate of %lf is not expected.", megahertz));
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_InternalRate(VelmoraTQ482XClockRateEnum val) {
  return WriteMappedCommand(*this, "put_InternalRate", static_cast<LONG>(val), kRateCommands);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_InternalSteppedDelayEnabled(VARIANT_BOOL val) {
  return InstrWrite(std::string("SD") + BooleanDigit(val), kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_get_InternalTrigger(VelmoraTQ482XPulseTriggerEnum* val) {
  return QueryWord(*this, "OPT", kTriggerWords, {}, reinterpret_cast<LONG*>(val));
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_InternalTrigger(VelmoraTQ482XPulseTriggerEnum val) {
  return WriteMappedCommand(*this, "put_InternalTrigger", static_cast<LONG>(val), kTriggerCommands);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_get_Polarity(VelmoraTQ482XPulsePolarityEnum* val) {
  return QueryWord(*this, "OP5", kPolarityWords, "Pulse polarity of %s is not expected.",
                   reinterpret_cast<LONG*>(val));
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_Polarity(VelmoraTQ482XPulsePolarityEnum val) {
  return WriteMappedCommand(*this, "put_Polarity", static_cast<LONG>(val), kPolarityCommands);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_SquareWavePreset(VelmoraTQ482XSquareWavePresetEnum val) {
  return WriteMappedCommand(*this, "put_SquareWavePreset", static_cast<LONG>(val), kSquareWaveCommands);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_get_Width(VelmoraTQ482XPulseWidthEnum PulseWidth, double* val) {
  const HRESULT hr = QueryTime(*this, kWidths, "get_Width", static_cast<LONG>(PulseWidth), val);
  *val *= kSecondsPerMicrosecond;
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XModulatePulse_put_Width(VelmoraTQ482XPulseWidthEnum PulseWidth, double val) {
  return SendTime(*this, kWidths, "put_Width", static_cast<LONG>(PulseWidth), val);
}

}  // namespace vltq
