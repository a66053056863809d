// The exported functions of the inherent utility and the RF signal generator class: one
// driver member each, its C arguments converted, its texts and arrays handed back.
#include <array>
#include <optional>
#include <type_traits>

#include "driver/cinterface/conversions.h"
#include "driver/cinterface/export_frame.h"
#include "driver/core/server/exports.h"
#include "idl/IviDriverTypeLib.h"
#include "idl/IviRfSigGenTypeLib.h"

namespace vltq::cinterface {
namespace {

// The fixed size of the text buffers of the utility functions.
constexpr ViInt32 kTextBufferSize = 256;

// A C argument as the member's parameter `P`: any non-zero ViBoolean true, a text as a
// BSTR that lives to the end of the call's full expression, numbers and enumerations
// unchanged (the member checks them).
template <class P, class A>
decltype(auto) ToParameter(const A& arg) {
  // The branch is chosen by the C argument's type at compile time. The static_asserts make sure a
  // flag parameter is fed only from a ViBoolean, a text parameter only from a ViConstString, and a
  // number parameter from neither.
  if constexpr (std::is_same_v<A, ViBoolean>) {
    static_assert(std::is_same_v<P, VARIANT_BOOL>);
    return ToVariantBool(arg);
  } else if constexpr (std::is_same_v<A, ViConstString>) {
    static_assert(std::is_same_v<P, BSTR>);
    // decltype(auto) deduces a com::Bstr value, so the text is owned by a temporary that lasts
    // until the member call's full expression ends. Passed then lends the member its raw BSTR.
    return InputText(arg);
  } else {
    static_assert(!std::is_same_v<P, VARIANT_BOOL> && !std::is_same_v<P, BSTR>, "a flag or a text from a number");
    return static_cast<P>(arg);
  }
}
// Passes every converted value through unchanged, except a com::Bstr, for which the overload below
// hands the member the BSTR held by the temporary.
template <class T>
T Passed(T value) {
  return value;
}
inline BSTR Passed(const com::Bstr& text) { return text.get(); }

// An export that calls `member` of interface `I` with the C arguments and has no outputs.
template <class I, class... P, class... A>
ViStatus CallWith(ViSession vi, HRESULT (I::*member)(P...), A... args) {
  // A mismatch in argument count fails at compile time. Argument order is not checked, so the C
  // arguments must keep the member's parameter order.
  static_assert(sizeof...(P) == sizeof...(A), "one C argument per parameter");
  // The conversion runs inside the call step. It therefore happens only after the session's driver
  // and interface were found, and InputText's std::bad_alloc is thrown inside ExportFrame's
  // guarded region.
  return ExportFrame<I>(vi, [&](I& i) { return (i.*member)(Passed(ToParameter<P>(args))...); });
}

// A name by index, by the copy rule with the caller's size.
template <class I>
ViStatus NameByIndex(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar* name) {
  // The text is held across both steps so that the deliver step can copy it. A failed get_Name
  // leaves the caller's buffer unwritten.
  com::Bstr text;
  return ExportFrame<I>(
      vi, [&](I& i) { return i.get_Name(index, text.put()); },
      [&](ViStatus) { return CopyBstrToCharBuffer(text.get(), bufferSize, name); });
}

// The next text of an operation queue, by the copy rule with the caller's size.
ViStatus NextText(ViSession vi, HRESULT (IIviDriverOperation::*next)(BSTR*), ViInt32 bufferSize, ViChar* buffer) {
  // Like NameByIndex, except that each call takes the next text from the driver's operation queue,
  // and bufferSize goes unchanged to the copy rule.
  com::Bstr text;
  return ExportFrame<IIviDriverOperation>(
      vi, [&](IIviDriverOperation& o) { return (o.*next)(text.put()); },
      [&](ViStatus) { return CopyBstrToCharBuffer(text.get(), bufferSize, buffer); });
}

// ErrorQuery and SelfTest: a number passed in as its starting value and written back
// (unless its pointer is null), and a message into the caller's 256 bytes. The buffer
// is checked first: a member run for a text that cannot be delivered would lose it
// (an error taken off the instrument's queue).
template <class Number>
ViStatus NumberAndMessage(ViSession vi, const char* function, const char* parameter,
                          HRESULT (IIviDriverUtility::*member)(LONG*, BSTR*), Number* number,
                          ViChar* message) noexcept {
  // The null-message refusal is also made inside Guarded, so this noexcept function gives a status
  // for every path.
  return Guarded(vi, [&] {
    if (!message) return RefuseNullArgument(vi, function, parameter);
    // A null number pointer still runs the member, starting from 0. Only the message is then
    // delivered.
    LONG value = number ? *number : 0;
    com::Bstr text;
    return ExportFrame<IIviDriverUtility>(
        vi, [&](IIviDriverUtility& u) { return (u.*member)(&value, text.put()); },
        [&](ViStatus) {
          // For SelfTest the LONG is narrowed to ViInt16 by static_cast; for ErrorQuery it goes
          // unchanged into a ViInt32.
          if (number) *number = static_cast<Number>(value);
          // The size is the fixed 256 of the C prototype, not a size the caller passes.
          return CopyBstrToCharBuffer(text.get(), kTextBufferSize, message);
        });
  });
}

// One C array of a list download: what the caller names it and where it is.
struct ListArray {
  // The name the caller knows the array by, used in the null-pointer refusal text.
  const char* parameter;
  // The array is read for the download and, after a member that did not fail, written back by
  // CopyBack.
  ViReal64* values;
};

// A list download of `length` points per array: null arrays with points refused before
// anything is done, the arrays passed as safe arrays and copied back in order after a
// member that did not fail (the last copy-back's status is the result).
template <size_t N, class Create>
ViStatus DownloadList(ViSession vi, const char* function, ViInt32 length, const std::array<ListArray, N>& arrays,
                      Create create) noexcept {
  return Guarded(vi, [&] {
    // Every array is checked before any safe array is built or the driver is asked. A null array
    // with points therefore fails with nothing sent; a Refusal of 0 lets the loop go on.
    for (const ListArray& a : arrays) {
      if (const ViStatus refused = SafeArrayArgument<ViReal64>::Refusal(vi, function, a.parameter, length, a.values)) {
        return refused;
      }
    }
    // Optional, so that each SafeArrayArgument is built inside the call step, under the guard and
    // after the interface was found. They are destroyed when this lambda returns.
    std::array<std::optional<SafeArrayArgument<ViReal64>>, N> passed;
    return ExportFrame<IIviRFSigGenList>(
        vi,
        [&](IIviRFSigGenList& list) {
          // Every array gets the same length. A negative length gives each one a null safe array.
          for (size_t i = 0; i < N; ++i) passed[i].emplace(length, arrays[i].values);
          return create(list, passed);
        },
        [&](ViStatus) {
          ViStatus status = VI_SUCCESS;
          // Each array is copied back even after an earlier copy-back failed, so VI_ERROR for
          // frequency followed by VI_SUCCESS for power gives VI_SUCCESS. A member warning passed
          // in as the status is dropped here.
          for (size_t i = 0; i < N; ++i) status = passed[i]->CopyBack(arrays[i].values);
          return status;
        });
  });
}

// A list of one kind of point.
ViStatus DownloadList(ViSession vi, const char* function, HRESULT (IIviRFSigGenList::*create)(BSTR, SAFEARRAY**),
                      ViConstString name, ViInt32 length, ListArray points) noexcept {
  // The single-kind case: one ListArray, and a member that takes the list name and that one safe
  // array.
  return DownloadList<1>(vi, function, length, {points}, [&](IIviRFSigGenList& list, auto& arrays) {
    // InputText's Bstr lives until the end of this return statement, which covers the member call.
    return (list.*create)(InputText(name).get(), arrays[0]->Variable());
  });
}

}  // namespace
}  // namespace vltq::cinterface

using namespace vltq::cinterface;

extern "C" {

// Utility.

VLTQ_EXPORT ViStatus vltq482x_reset(ViSession vi) { return CallWith(vi, &IIviDriverUtility::Reset); }

// Each argument-free export goes through CallWith. An interface that the driver does not give out
// by QueryInterface returns its translated failure, and no member runs.
VLTQ_EXPORT ViStatus vltq482x_ResetWithDefaults(ViSession vi) {
  return CallWith(vi, &IIviDriverUtility::ResetWithDefaults);
}

VLTQ_EXPORT ViStatus vltq482x_Disable(ViSession vi) { return CallWith(vi, &IIviDriverUtility::Disable); }

// Operation members are called on the same session driver as the utility ones; only the interface
// queried differs.
VLTQ_EXPORT ViStatus vltq482x_InvalidateAllAttributes(ViSession vi) {
  return CallWith(vi, &IIviDriverOperation::InvalidateAllAttributes);
}

VLTQ_EXPORT ViStatus vltq482x_ResetInterchangeCheck(ViSession vi) {
  return CallWith(vi, &IIviDriverOperation::ResetInterchangeCheck);
}

VLTQ_EXPORT ViStatus vltq482x_ClearInterchangeWarnings(ViSession vi) {
  return CallWith(vi, &IIviDriverOperation::ClearInterchangeWarnings);
}

// errorMessage is the parameter named in a null-buffer refusal. errorCode may be null.
VLTQ_EXPORT ViStatus vltq482x_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[256]) {
  return NumberAndMessage(vi, "vltq482x_error_query", "errorMessage", &IIviDriverUtility::ErrorQuery, errorCode,
                          errorMessage);
}

// testResult is a ViInt16, so NumberAndMessage is instantiated with Number = ViInt16.
VLTQ_EXPORT ViStatus vltq482x_self_test(ViSession vi, ViInt16* testResult, ViChar testMessage[256]) {
  return NumberAndMessage(vi, "vltq482x_self_test", "testMessage", &IIviDriverUtility::SelfTest, testResult,
                          testMessage);
}

VLTQ_EXPORT ViStatus vltq482x_revision_query(ViSession vi, ViChar driverRev[256], ViChar instrRev[256]) {
  // Both buffers before anything is asked: the instrument's revision is a query.
  return Guarded(vi, [&] {
    // driverRev is checked first, so when both buffers are null the refusal names driverRev.
    if (!driverRev) return RefuseNullArgument(vi, "vltq482x_revision_query", "driverRev");
    if (!instrRev) return RefuseNullArgument(vi, "vltq482x_revision_query", "instrRev");
    // The interface is captured in the call step so that the deliver step can make a second call
    // on it. CallMember still holds its reference while deliver runs.
    IIviDriverIdentity* identity = nullptr;
    com::Bstr revision;
    return ExportFrame<IIviDriverIdentity>(
      vi,
      [&](IIviDriverIdentity& i) {
        identity = &i;
        return i.get_Revision(revision.put());
      },
      [&](ViStatus) {
        // Only the instrument revision's copy decides the result.
        CopyBstrToCharBuffer(revision.get(), kTextBufferSize, driverRev);
        // The firmware query runs only after the driver revision was copied. If it fails, its
        // translated status is returned and instrRev is left unwritten.
        com::Bstr firmware;
        const HRESULT hr = identity->get_InstrumentFirmwareRevision(firmware.put());
        const ViStatus status = StatusFromHResult(vi, hr);
        if (FAILED(hr)) return status;
        return CopyBstrToCharBuffer(firmware.get(), kTextBufferSize, instrRev);
      });
  });
}

// bufferSize goes unchanged to the copy rule, unlike the fixed 256 of the utility texts.
VLTQ_EXPORT ViStatus vltq482x_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[]) {
  return NextText(vi, &IIviDriverOperation::GetNextCoercionRecord, bufferSize, record);
}

VLTQ_EXPORT ViStatus vltq482x_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize,
                                                        ViChar interchangeWarning[]) {
  return NextText(vi, &IIviDriverOperation::GetNextInterchangeWarning, bufferSize, interchangeWarning);
}

// RF output, settling and the software trigger.

VLTQ_EXPORT ViStatus vltq482x_ConfigureRF(ViSession vi, ViReal64 frequency, ViReal64 powerLevel) {
  // Both doubles reach the member through ToParameter's plain cast.
  return CallWith(vi, &IIviRFSigGenRF::Configure, frequency, powerLevel);
}

VLTQ_EXPORT ViStatus vltq482x_DisableAllModulation(ViSession vi) {
  return CallWith(vi, &IIviRFSigGenRF::DisableAllModulation);
}

// The timeout passes as a number, and its range is left to the member.
VLTQ_EXPORT ViStatus vltq482x_WaitUntilSettled(ViSession vi, ViInt32 maxTimeMilliseconds) {
  return CallWith(vi, &IIviRFSigGenRF::WaitUntilSettled, maxTimeMilliseconds);
}

VLTQ_EXPORT ViStatus vltq482x_IsSettled(ViSession vi, ViBoolean* done) {
  // The result is delivered only after a member that did not fail. A null done pointer gives
  // VI_ERROR even though the member has already run.
  VARIANT_BOOL settled = VARIANT_FALSE;
  return ExportFrame<IIviRFSigGenRF>(
      vi, [&](IIviRFSigGenRF& rf) { return rf.IsSettled(&settled); },
      [&](ViStatus) { return WriteViBoolean(settled, done); });
}

VLTQ_EXPORT ViStatus vltq482x_SendSoftwareTrigger(ViSession vi) {
  return CallWith(vi, &IIviRFSigGen::SendSoftwareTrigger);
}

// source is an enumeration passed as ViInt32 and cast to the member's parameter type.
VLTQ_EXPORT ViStatus vltq482x_ConfigureALC(ViSession vi, ViInt32 source, ViReal64 bandwidth) {
  return CallWith(vi, &IIviRFSigGenALC::Configure, source, bandwidth);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureReferenceOscillator(ViSession vi, ViInt32 source, ViReal64 frequency) {
  return CallWith(vi, &IIviRFSigGenReferenceOscillator::Configure, source, frequency);
}

// Analog modulation.

VLTQ_EXPORT ViStatus vltq482x_ConfigureAM(ViSession vi, ViConstString source, ViInt32 scaling, ViReal64 depth) {
  // source is a ViConstString, so it becomes a BSTR for the call, and a null source becomes a null
  // BSTR.
  return CallWith(vi, &IIviRFSigGenAM::Configure, source, scaling, depth);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureFM(ViSession vi, ViConstString source, ViReal64 deviation) {
  return CallWith(vi, &IIviRFSigGenFM::Configure, source, deviation);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePM(ViSession vi, ViConstString source, ViReal64 deviation) {
  return CallWith(vi, &IIviRFSigGenPM::Configure, source, deviation);
}

VLTQ_EXPORT ViStatus vltq482x_GetAnalogModulationSourceName(ViSession vi, ViInt32 index, ViInt32 bufferSize,
                                                            ViChar name[]) {
  // The interface is the template argument, so get_Name is called on
  // IIviRFSigGenAnalogModulationSource.
  return NameByIndex<IIviRFSigGenAnalogModulationSource>(vi, index, bufferSize, name);
}

// LF and pulse generators.

VLTQ_EXPORT ViStatus vltq482x_ConfigureLFGenerator(ViSession vi, ViReal64 frequency, ViInt32 waveform) {
  return CallWith(vi, &IIviRFSigGenLFGenerator::Configure, frequency, waveform);
}

VLTQ_EXPORT ViStatus vltq482x_GetLFGeneratorName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]) {
  return NameByIndex<IIviRFSigGenLFGenerator>(vi, index, bufferSize, name);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureLFGeneratorOutput(ViSession vi, ViReal64 amplitude, ViBoolean enabled) {
  // Any non-zero enabled value, such as a caller's 2, is passed as VARIANT_TRUE.
  return CallWith(vi, &IIviRFSigGenLFGeneratorOutput::Configure, amplitude, enabled);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePulse(ViSession vi, ViInt32 pulseTriggerSource, ViReal64 pulseWidth,
                                             ViBoolean gatingEnabled) {
  // Three kinds of argument, each converted by its own C type: an enumeration, a double and a
  // flag.
  return CallWith(vi, &IIviRFSigGenPulseGenerator::Configure, pulseTriggerSource, pulseWidth, gatingEnabled);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePulseExternalTrigger(ViSession vi, ViInt32 slope, ViReal64 delay) {
  return CallWith(vi, &IIviRFSigGenPulseGenerator::ConfigureExternalTrigger, slope, delay);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePulseDouble(ViSession vi, ViBoolean enabled, ViReal64 delay) {
  return CallWith(vi, &IIviRFSigGenPulseGeneratorDouble::Configure, enabled, delay);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePulseOutput(ViSession vi, ViInt32 polarity, ViBoolean enabled) {
  return CallWith(vi, &IIviRFSigGenPulseGeneratorOutput::Configure, polarity, enabled);
}

// Sweeps and steps.

VLTQ_EXPORT ViStatus vltq482x_ConfigureSweep(ViSession vi, ViInt32 mode, ViInt32 triggerSource) {
  return CallWith(vi, &IIviRFSigGenSweep::Configure, mode, triggerSource);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureFrequencySweepStartStop(ViSession vi, ViReal64 start, ViReal64 stop) {
  return CallWith(vi, &IIviRFSigGenFrequencySweep::ConfigureStartStop, start, stop);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureFrequencySweepCenterSpan(ViSession vi, ViReal64 center, ViReal64 span) {
  return CallWith(vi, &IIviRFSigGenFrequencySweep::ConfigureCenterSpan, center, span);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureFrequencyStepStartStop(ViSession vi, ViReal64 start, ViReal64 stop,
                                                              ViInt32 scaling, ViReal64 stepSize) {
  // scaling sits between stop and stepSize, in the member's parameter order, which CallWith relies
  // on but does not check.
  return CallWith(vi, &IIviRFSigGenFrequencyStep::ConfigureStartStop, start, stop, scaling, stepSize);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureFrequencyStepDwell(ViSession vi, ViBoolean singleStepEnabled, ViReal64 dwell) {
  // singleStepEnabled becomes a VARIANT_BOOL and dwell passes unchanged.
  return CallWith(vi, &IIviRFSigGenFrequencyStep::ConfigureDwell, singleStepEnabled, dwell);
}

VLTQ_EXPORT ViStatus vltq482x_ResetFrequencyStep(ViSession vi) {
  return CallWith(vi, &IIviRFSigGenFrequencyStep::Reset);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePowerStepStartStop(ViSession vi, ViReal64 start, ViReal64 stop,
                                                          ViReal64 stepSize) {
  return CallWith(vi, &IIviRFSigGenPowerStep::ConfigureStartStop, start, stop, stepSize);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePowerStepDwell(ViSession vi, ViBoolean singleStepEnabled, ViReal64 dwell) {
  return CallWith(vi, &IIviRFSigGenPowerStep::ConfigureDwell, singleStepEnabled, dwell);
}

VLTQ_EXPORT ViStatus vltq482x_ResetPowerStep(ViSession vi) { return CallWith(vi, &IIviRFSigGenPowerStep::Reset); }

// Named lists.

VLTQ_EXPORT ViStatus vltq482x_CreateFrequencyList(ViSession vi, ViConstString name, ViInt32 length,
                                                  ViReal64 frequency[]) {
  // The list name becomes a BSTR only inside the call step, after the null-array refusal. The
  // frequency array is written back only where an element differs.
  return DownloadList(vi, "vltq482x_CreateFrequencyList", &IIviRFSigGenList::CreateFrequency, name, length,
                      {"frequency", frequency});
}

VLTQ_EXPORT ViStatus vltq482x_CreatePowerList(ViSession vi, ViConstString name, ViInt32 length, ViReal64 power[]) {
  // Same path as the frequency list, with the power levels as the one array.
  return DownloadList(vi, "vltq482x_CreatePowerList", &IIviRFSigGenList::CreatePower, name, length, {"power", power});
}

VLTQ_EXPORT ViStatus vltq482x_CreateFrequencyPowerList(ViSession vi, ViConstString name, ViInt32 length,
                                                       ViReal64 frequency[], ViReal64 power[]) {
  // Frequencies, then levels: the order the arrays are refused in and copied back.
  const std::array<ListArray, 2> arrays{{{"frequency", frequency}, {"power", power}}};
  // Both arrays share one length. The name's BSTR lives through the member call.
  return DownloadList(vi, "vltq482x_CreateFrequencyPowerList", length, arrays, [&](IIviRFSigGenList& list, auto& a) {
    return list.CreateFrequencyPower(InputText(name).get(), a[0]->Variable(), a[1]->Variable());
  });
}

VLTQ_EXPORT ViStatus vltq482x_SelectList(ViSession vi, ViConstString name) {
  // Setting SelectedName is a member with one BSTR parameter, so CallWith handles this property
  // put like any other call.
  return CallWith(vi, &IIviRFSigGenList::put_SelectedName, name);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureListDwell(ViSession vi, ViBoolean singleStepEnabled, ViReal64 dwell) {
  return CallWith(vi, &IIviRFSigGenList::ConfigureDwell, singleStepEnabled, dwell);
}

VLTQ_EXPORT ViStatus vltq482x_ClearAllLists(ViSession vi) { return CallWith(vi, &IIviRFSigGenList::ClearAll); }

VLTQ_EXPORT ViStatus vltq482x_ResetList(ViSession vi) { return CallWith(vi, &IIviRFSigGenList::Reset); }

// One attribute each, through its setter with no repeated capability.

VLTQ_EXPORT ViStatus vltq482x_ConfigureOutputEnabled(ViSession vi, ViBoolean outputEnabled) {
  // These exports bypass ExportFrame and go through the exported attribute setter, with an empty
  // repeated-capability name.
  return vltq482x_SetAttributeViBoolean(vi, "", VLTQ482X_ATTR_RF_OUTPUT_ENABLED, outputEnabled);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureALCEnabled(ViSession vi, ViBoolean alcEnabled) {
  return vltq482x_SetAttributeViBoolean(vi, "", VLTQ482X_ATTR_ALC_ENABLED, alcEnabled);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureAMEnabled(ViSession vi, ViBoolean enabled) {
  return vltq482x_SetAttributeViBoolean(vi, "", VLTQ482X_ATTR_AM_ENABLED, enabled);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureAMExternalCoupling(ViSession vi, ViInt32 coupling) {
  // The coupling enumeration goes to the ViInt32 setter unchanged.
  return vltq482x_SetAttributeViInt32(vi, "", VLTQ482X_ATTR_AM_EXTERNAL_COUPLING, coupling);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureFMEnabled(ViSession vi, ViBoolean enabled) {
  return vltq482x_SetAttributeViBoolean(vi, "", VLTQ482X_ATTR_FM_ENABLED, enabled);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureFMExternalCoupling(ViSession vi, ViInt32 coupling) {
  return vltq482x_SetAttributeViInt32(vi, "", VLTQ482X_ATTR_FM_EXTERNAL_COUPLING, coupling);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePMEnabled(ViSession vi, ViBoolean enabled) {
  return vltq482x_SetAttributeViBoolean(vi, "", VLTQ482X_ATTR_PM_ENABLED, enabled);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePMExternalCoupling(ViSession vi, ViInt32 coupling) {
  return vltq482x_SetAttributeViInt32(vi, "", VLTQ482X_ATTR_PM_EXTERNAL_COUPLING, coupling);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePulseModulationEnabled(ViSession vi, ViBoolean enabled) {
  return vltq482x_SetAttributeViBoolean(vi, "", VLTQ482X_ATTR_PULSE_MODULATION_ENABLED, enabled);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePulseModulationSource(ViSession vi, ViInt32 source) {
  return vltq482x_SetAttributeViInt32(vi, "", VLTQ482X_ATTR_PULSE_MODULATION_SOURCE, source);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePulseModulationExternalPolarity(ViSession vi, ViInt32 polarity) {
  return vltq482x_SetAttributeViInt32(vi, "", VLTQ482X_ATTR_PULSE_MODULATION_EXTERNAL_POLARITY, polarity);
}

VLTQ_EXPORT ViStatus vltq482x_SetActiveLFGenerator(ViSession vi, ViConstString activeLFGenerator) {
  // The generator name goes to the string setter as the caller's C text, not as a BSTR.
  return vltq482x_SetAttributeViString(vi, "", VLTQ482X_ATTR_LF_GENERATOR_ACTIVE_LF_GENERATOR, activeLFGenerator);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigurePulseInternalTrigger(ViSession vi, ViReal64 period) {
  // Real-valued attributes go through the ViReal64 setter.
  return vltq482x_SetAttributeViReal64(vi, "", VLTQ482X_ATTR_PULSE_GENERATOR_INTERNAL_TRIGGER_PERIOD, period);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureFrequencySweepTime(ViSession vi, ViReal64 time) {
  return vltq482x_SetAttributeViReal64(vi, "", VLTQ482X_ATTR_FREQUENCY_SWEEP_TIME, time);
}

}  // extern "C"
