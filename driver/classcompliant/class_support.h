// What the class-compliant families share: the driver object's own interfaces as typed
// pointers, so that a class member's nested call runs the whole wrapper of the member it
// calls (lock, checks, trace record, cache), and the answers several families give.
#pragma once

#include <optional>
#include <string_view>

#include "driver/core/driver_class.h"

namespace vltq {

// The driver object's interface I. Every interface a class member reaches is one of the
// object's own, so the query cannot fail; a null pointer would mean a broken object.
template <class I>
com::ComPtr<I> SelfInterface(VelmoraTQ482X& self) {
  com::ComPtr<I> p;
  self.GetSubInterface(p.put());
  return p;
}

// Runs the calls in order and stops at the first that fails: its HRESULT, else the last
// call's. What the calls before a failure did stays done; a class member that sets
// several things sets them one after another, as a client would.
template <class... Call>
HRESULT CallInOrder(Call&&... calls) {
  HRESULT hr = S_OK;
  ((hr = calls(), SUCCEEDED(hr)) && ...);
  return hr;
}

// Message 10: `operation` needs the tracked setting `value` (named as the class property
// "<interface>.<property>"), which is still unknown.
HRESULT ReportValueNotSet(VelmoraTQ482X& self, std::string_view value, std::string_view operation);

// A tracked enable as a class getter answers it: -1 or 0, or message 10 naming
// "<interfaceName>.Enabled" while it is unknown.
HRESULT AnswerTrackedEnabled(VelmoraTQ482X& self, VARIANT_BOOL field, std::string_view interfaceName,
                             VARIANT_BOOL* val);

// The class analog modulations. The instrument has no separate switch, source or
// scaling for them: one configuration number per modulation selects all at once.
enum class AnalogModulation { AM, FM, PM };

// The configuration (of the instrument-specific put_Configuration) that switches `m` off.
LONG OffConfiguration(AnalogModulation m);
// The configuration that switches `m` on from `source` (0 internal, 1 external) with
// `setting`: the AM scaling (0 linear, 1 logarithmic), the FM lock mode (0 locked,
// 1 locked low noise, 2 unlocked narrow, 3 unlocked wide) or the PM mode the instrument
// reports (1 narrow, 2 wide). None for a combination the instrument has no
// configuration for.
std::optional<LONG> OnConfiguration(AnalogModulation m, LONG source, LONG setting);

// One class analog modulation as its members see it: its tracked fields, the interface
// its reports name, and the instrument-specific calls it makes, each through that
// member's own wrapper.
struct ClassModulation {
  AnalogModulation which;
  std::string_view interfaceName;  // "IIviRFSigGenAM"
  VARIANT_BOOL InstrumentShadowState::*enabled;
  LONG InstrumentShadowState::*source;
  LONG InstrumentShadowState::*port;
  // AM only: the scaling, which must be known (and for switching on, be 0 or 1) before
  // a configuration can be chosen; null for FM and PM.
  LONG InstrumentShadowState::*scaling;
  // put_Configuration(n).
  HRESULT (*sendConfiguration)(VelmoraTQ482X& self, LONG n);
  // put_ExternalSource(port): the front (1) or rear (2) input.
  HRESULT (*sendExternalSource)(VelmoraTQ482X& self, LONG port);
  // The setting that picks the "on" configuration besides the source (see OnConfiguration).
  HRESULT (*onSetting)(VelmoraTQ482X& self, LONG* setting);
};

// put_Configuration(n) of the instrument-specific interface I, whose configurations are
// of the enumeration Configuration.
template <class I, class Configuration>
HRESULT SendConfigurationThrough(VelmoraTQ482X& self, LONG n) {
  return SelfInterface<I>(self)->put_Configuration(static_cast<Configuration>(n));
}
// put_ExternalSource(port) of the instrument-specific interface I.
template <class I>
HRESULT SendExternalSourceThrough(VelmoraTQ482X& self, LONG port) {
  return SelfInterface<I>(self)->put_ExternalSource(static_cast<VelmoraTQ482XExternalSourceEnum>(port));
}

// Configure of the class FM or PM interface I: the source, then the deviation, each
// through its own wrapper; the first failure ends it.
template <class I>
HRESULT ConfigureSourceAndDeviation(VelmoraTQ482X& self, BSTR source, double deviation) {
  com::ComPtr<I> modulation = SelfInterface<I>(self);
  const HRESULT hr = modulation->put_Source(source);
  return FAILED(hr) ? hr : modulation->put_Deviation(deviation);
}

// get_Enabled of a class analog modulation.
HRESULT GetModulationEnabled(VelmoraTQ482X& self, const ClassModulation& m, VARIANT_BOOL* val);
// put_Enabled: false always sends the off configuration; true needs the source (and
// the AM scaling) known and sends the configuration for them.
HRESULT PutModulationEnabled(VelmoraTQ482X& self, const ClassModulation& m, VARIANT_BOOL val);
// Sends the "on" configuration for `source` and the modulation's current setting;
// nothing, and success, when the instrument has none for them.
HRESULT SendOnConfiguration(VelmoraTQ482X& self, const ClassModulation& m, LONG source);
// get_Source: the source name, from the tracked source and port.
HRESULT GetModulationSource(VelmoraTQ482X& self, const ClassModulation& m, BSTR* val);
// put_Source: one of the analog modulation source names, ASCII case ignored. `state` is
// the session's tracked state, which the hook alone may write.
HRESULT PutModulationSource(VelmoraTQ482X& self, InstrumentShadowState& state, const ClassModulation& m, BSTR name);
// put_ExternalCoupling: the inputs are DC-coupled only, so AC (0) is refused and any
// other value is already true.
HRESULT PutModulationCoupling(VelmoraTQ482X& self, const ClassModulation& m, LONG coupling);

// The analog modulation source named by a 1-based index ("INTERNAL", "FRONT", "REAR");
// empty for any other index.
std::string_view AnalogModulationSourceName(LONG index);

// A depth or deviation as the instrument's integer members take it: truncated toward
// zero. None for NaN or a value whose truncation does not fit in 32 bits.
std::optional<LONG> TruncateToLong(double value);
// The step sweeps' size and step count, from the span they step across (in hertz, decades
// or dB). The instrument answers a count of 0 for a sweep never set up: no size follows
// from it, so message 38 and the size stays 0.0. A size whose count is no 32-bit number
// (0, NaN, far too small for the span, or a logarithmic span from a level of 0) is
// message 23 against put_Size: nothing may be sent for it.
HRESULT StepSizeOfCount(VelmoraTQ482X& self, double span, LONG steps, double* size);
HRESULT StepCountOfSize(VelmoraTQ482X& self, double span, double size, LONG* steps);

}  // namespace vltq
