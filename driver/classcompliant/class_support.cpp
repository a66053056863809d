// The hooks and routines the class-compliant families share.
#include "driver/classcompliant/class_support.h"

#include <array>
#include <string>

#include "driver/resources/messages.h"

namespace vltq {

namespace {
// The analog modulation sources (internal, front and rear input), which are also the LF
// generators' count.
constexpr LONG kModulationSourceCount = 3;

constexpr LONG kNoConfiguration = 0;

// The instrument's configurations of one modulation: the "on" ones by source and
// setting (the first setting is firstSetting), and "off".
struct ConfigurationTable {
  LONG firstSetting;
  std::array<LONG, 4> internal;
  std::array<LONG, 4> external;
  LONG off;
};

// By AnalogModulation. AM: by scaling (linear, logarithmic); FM: by lock mode (locked,
// locked low noise, unlocked narrow, unlocked wide); PM: by mode (narrow, wide).
constexpr ConfigurationTable kConfigurations[] = {
    {0, {3, 4}, {1, 2}, 5},              // "AM7" "AM8" / "AM1" "AM2" / "AM0"
    {0, {7, 6, 5, 8}, {3, 2, 1, 4}, 9},  // "FM9" "FMN" "FM7" "FM8" / "FML" "FM2" "FM1" "FMW" / "FM0"
    {1, {3, 4}, {1, 2}, 5},              // "PH7" "PH8" / "PH1" "PH2" / "PH0"
};

const ConfigurationTable& TableOf(AnalogModulation m) { return kConfigurations[static_cast<size_t>(m)]; }

std::string PropertyName(std::string_view interfaceName, std::string_view property) {
  return std::string(interfaceName) + "." + std::string(property);
}

}  // namespace

HRESULT VelmoraTQ482X::GetModulationSourceCount(LONG* val) {
  *val = kModulationSourceCount;
  return S_OK;
}

HRESULT ReportValueNotSet(VelmoraTQ482X& self, std::string_view value, std::string_view operation) {
  return self.ReportError(kMessageValueNotSet, {value, operation});
}

HRESULT AnswerTrackedEnabled(VelmoraTQ482X& self, VARIANT_BOOL field, std::string_view interfaceName,
                             VARIANT_BOOL* val) {
  if (field == ShadowUnknownBool) return ReportValueNotSet(self, PropertyName(interfaceName, "Enabled"), "get_Enabled");
  *val = field;
  return S_OK;
}

LONG OffConfiguration(AnalogModulation m) { return TableOf(m).off; }

std::optional<LONG> OnConfiguration(AnalogModulation m, LONG source, LONG setting) {
  const ConfigurationTable& t = TableOf(m);
  const LONG index = setting - t.firstSetting;
  if ((source != 0 && source != 1) || index < 0 || index >= static_cast<LONG>(t.internal.size())) return std::nullopt;
  const LONG n = (source == 0 ? t.internal : t.external)[static_cast<size_t>(index)];
  if (n == kNoConfiguration) return std::nullopt;
  return n;
}

HRESULT GetModulationEnabled(VelmoraTQ482X& self, const ClassModulation& m, VARIANT_BOOL* val) {
  return AnswerTrackedEnabled(self, self.ShadowState().*m.enabled, m.interfaceName, val);
}

HRESULT PutModulationEnabled(VelmoraTQ482X& self, const ClassModulation& m, VARIANT_BOOL val) {
  if (!val) return m.sendConfiguration(self, OffConfiguration(m.which));
  const InstrumentShadowState& state = self.ShadowState();
  const LONG source = state.*m.source;
  if (source == ShadowUnknown) return ReportValueNotSet(self, PropertyName(m.interfaceName, "Source"), "put_Enabled");
  if (m.scaling) {
    const LONG scaling = state.*m.scaling;
    if (scaling == ShadowUnknown) {
      return ReportValueNotSet(self, PropertyName(m.interfaceName, "Scaling"), "put_Enabled");
    }
    // Only the class put_Scaling stores another value. No configuration goes with it, so
    // saying so beats a success that leaves the modulation as it was.
    if (scaling != 0 && scaling != 1) return self.ReportInvalidLong("put_Enabled", "Scaling", scaling);
  }
  return SendOnConfiguration(self, m, source);
}

HRESULT SendOnConfiguration(VelmoraTQ482X& self, const ClassModulation& m, LONG source) {
  LONG setting = 0;
  const HRESULT hr = m.onSetting(self, &setting);
  if (FAILED(hr)) return hr;
  const std::optional<LONG> n = OnConfiguration(m.which, source, setting);
  return n ? m.sendConfiguration(self, *n) : S_OK;
}

}  // namespace vltq
