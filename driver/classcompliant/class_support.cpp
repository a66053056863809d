// The hooks and routines the class-compliant families share.
#include "driver/classcompliant/class_support.h"

#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "driver/resources/messages.h"
#include "driver/runtime/ansi.h"
#include "platform/text/ascii.h"

namespace vltq {

namespace {
// The analog modulation sources (internal, front and rear input), which are also the LF
// generators' count.
constexpr LONG kModulationSourceCount = 3;

constexpr LONG kExternalCouplingDC = 1;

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

// The analog modulation sources by index - 1: the internal generator and the front and
// rear inputs, which are external source ports 1 and 2.
constexpr std::string_view kSourceNames[] = {"INTERNAL", "FRONT", "REAR"};

const ConfigurationTable& TableOf(AnalogModulation m) { return kConfigurations[static_cast<size_t>(m)]; }

std::string PropertyName(std::string_view interfaceName, std::string_view property) {
  return std::string(interfaceName) + "." + std::string(property);
}

// A configuration follows a source change only while the modulation is on with a known
// scaling (AM); otherwise the next "on" picks it up.
bool ConfigurationFollowsSource(const InstrumentShadowState& state, const ClassModulation& m) {
  return state.*m.enabled == -1 && (!m.scaling || state.*m.scaling != ShadowUnknown);
}

}  // namespace

HRESULT VelmoraTQ482X::GetModulationSourceCount(LONG* val) {
  *val = kModulationSourceCount;
  return S_OK;
}

// The class AM, FM and PM inputs are DC-coupled, and nothing can change that.
HRESULT VelmoraTQ482X::GetExternalCouplingDC(LONG* val) {
  *val = kExternalCouplingDC;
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

HRESULT GetModulationSource(VelmoraTQ482X& self, const ClassModulation& m, BSTR* val) {
  const InstrumentShadowState& state = self.ShadowState();
  const LONG source = state.*m.source;
  if (source == ShadowUnknown) return ReportValueNotSet(self, PropertyName(m.interfaceName, "Source"), "get_Source");
  // External through the instrument-specific configuration alone leaves the port unknown:
  // no name then, and no error either.
  const std::string_view name = AnalogModulationSourceName(source == 0 ? 1 : state.*m.port + 1);
  if (!name.empty()) *val = AnsiToBstr(name).Detach();
  return S_OK;
}

HRESULT PutModulationSource(VelmoraTQ482X& self, InstrumentShadowState& state, const ClassModulation& m, BSTR name) {
  const std::string text = BstrToAnsi(name);
  LONG index = 0;
  for (LONG i = 1; i <= static_cast<LONG>(std::size(kSourceNames)) && index == 0; ++i) {
    if (text::EqualsIgnoreAsciiCase(text, kSourceNames[i - 1])) index = i;
  }
  if (index == 0) return self.ReportInvalidBstr("put_Source", "val", name);
  HRESULT hr = S_OK;
  if (index == 1) {
    if (ConfigurationFollowsSource(state, m)) {
      hr = SendOnConfiguration(self, m, 0);
      if (FAILED(hr)) return hr;
    }
    state.*m.source = 0;
    return hr;
  }
  const LONG port = index - 1;
  hr = m.sendExternalSource(self, port);
  if (FAILED(hr)) return hr;
  // The input is switched, so the source is external even when the configuration that
  // follows fails.
  state.*m.port = port;
  state.*m.source = 1;
  return ConfigurationFollowsSource(state, m) ? SendOnConfiguration(self, m, 1) : S_OK;
}

HRESULT PutModulationCoupling(VelmoraTQ482X& self, const ClassModulation& m, LONG coupling) {
  if (coupling != 0) return S_OK;
  const std::string acName = std::string(m.interfaceName.substr(1)) + "ExternalCouplingAC";
  return self.ReportError(kMessageUnsupportedValue, {acName, "val", "put_ExternalCoupling"});
}

std::string_view AnalogModulationSourceName(LONG index) {
  if (index < 1 || index > static_cast<LONG>(std::size(kSourceNames))) return {};
  return kSourceNames[index - 1];
}

std::optional<LONG> TruncateToLong(double value) {
  const double whole = std::trunc(value);  // NaN stays NaN and fails both tests
  if (!(whole >= static_cast<double>(std::numeric_limits<LONG>::min()) &&
        whole <= static_cast<double>(std::numeric_limits<LONG>::max()))) {
    return std::nullopt;
  }
  return static_cast<LONG>(whole);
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
