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

// Runs the calls in order, each a nested member call, and stops at the first failure,
// which it returns; otherwise the last call's result. What went out before a failure
// stays as it is: the instrument has no way to take a setting back.
template <class... Calls>
HRESULT CallInOrder(Calls&&... calls) {
  HRESULT hr = S_OK;
  (void)((hr = calls(), SUCCEEDED(hr)) && ...);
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
  // The setting that picks the "on" configuration besides the source (see OnConfiguration).
  HRESULT (*onSetting)(VelmoraTQ482X& self, LONG* setting);
};

// get_Enabled of a class analog modulation.
HRESULT GetModulationEnabled(VelmoraTQ482X& self, const ClassModulation& m, VARIANT_BOOL* val);
// put_Enabled: false always sends the off configuration; true needs the source (and
// the AM scaling) known and sends the configuration for them.
HRESULT PutModulationEnabled(VelmoraTQ482X& self, const ClassModulation& m, VARIANT_BOOL val);
// Sends the "on" configuration for `source` and the modulation's current setting;
// nothing, and success, when the instrument has none for them.
HRESULT SendOnConfiguration(VelmoraTQ482X& self, const ClassModulation& m, LONG source);

}  // namespace vltq
