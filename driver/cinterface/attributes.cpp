// The attribute table and the ten typed accessors over it. Each row ties an identifier
// to one property of the driver object; the accessors check the identifier, its type and
// its direction, then run the export frame with the property's getter or setter.
#include "driver/cinterface/attributes.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "driver/cinterface/conversions.h"
#include "driver/cinterface/export_frame.h"
#include "driver/cinterface/status.h"
#include "driver/core/server/exports.h"
#include "driver/resources/messages.h"
#include "driver/runtime/errors/message_table.h"
#include "idl/IviDriverTypeLib.h"
#include "idl/IviRfSigGenTypeLib.h"
#include "idl/VelmoraTQ482X.h"
#include "platform/ivi/c_session.h"

namespace vltq::cinterface {
namespace {

// Reads the value type T out of a getter's member-function pointer of the form HRESULT (C::*)(T*).
// Read uses it to learn the property's COM type from `Get`, so that get_DwellTime, taking double*,
// gives double and a getter taking BSTR* gives BSTR. Only this one shape is specialized; any other
// pointer type leaves the primary template incomplete.
template <class M> struct GetterValue;
template <class C, class T> struct GetterValue<HRESULT (C::*)(T*)> { using type = T; };
// The setter's counterpart: HRESULT (C::*)(T) gives T, which Write uses to choose its conversion
// from the C value.
template <class M> struct SetterValue;
template <class C, class T> struct SetterValue<HRESULT (C::*)(T)> { using type = T; };

// True only for enumerations whose underlying type is int32_t, which ViInt32 rows may then carry
// as if they were LONG.
template <class Com>
constexpr bool IsLongEnum() {
  // The test sits inside an if constexpr because std::underlying_type_t has no type for a
  // non-enum, so naming it for LONG or double would not compile.
  if constexpr (std::is_enum_v<Com>) {
    return std::is_same_v<std::underlying_type_t<Com>, int32_t>;
  } else {
    return false;
  }
}

// Which property types a C type carries: long and its enumerations, and the status-byte
// properties' unsigned char, as ViInt32.
template <class CType, class Com>
constexpr bool Carries() {
  // BYTE is allowed here only for the status-byte properties; Write keeps its low 8 bits and
  // WriteOut widens it through its own writer.
  if constexpr (std::is_same_v<CType, ViInt32>) {
    return std::is_same_v<Com, LONG> || std::is_same_v<Com, BYTE> || IsLongEnum<Com>();
  } else if constexpr (std::is_same_v<CType, ViReal64>) {
    return std::is_same_v<Com, double>;
  } else if constexpr (std::is_same_v<CType, ViBoolean>) {
    return std::is_same_v<Com, VARIANT_BOOL>;
  } else if constexpr (std::is_same_v<CType, ViString>) {
    return std::is_same_v<Com, BSTR>;
  } else {
    return false;
  }
}

// Maps a row's C type to the tag that the exported accessors pass and that GetAttribute and
// SetAttribute compare. Only these four types have a branch, and the prefix row names ViString
// directly, so no row ever carries AttributeType::ViSession.
template <class CType>
constexpr AttributeType TypeOf() {
  if constexpr (std::is_same_v<CType, ViInt32>) return AttributeType::ViInt32;
  if constexpr (std::is_same_v<CType, ViReal64>) return AttributeType::ViReal64;
  if constexpr (std::is_same_v<CType, ViBoolean>) return AttributeType::ViBoolean;
  if constexpr (std::is_same_v<CType, ViString>) return AttributeType::ViString;
}

// Picks the export frame at compile time. Only the identity rows pass AcceptsNull true, and they
// alone go through ExportFrameAcceptingNull; every other read, and every write, uses ExportFrame.
// `call` runs the getter on the session's Interface, and `deliver` then writes the C result.
template <class Interface, bool AcceptsNull, class Call, class Deliver>
ViStatus RunFrame(ViSession vi, Call&& call, Deliver&& deliver) {
  if constexpr (AcceptsNull) {
    return ExportFrameAcceptingNull<Interface>(vi, call, deliver);
  } else {
    return ExportFrame<Interface>(vi, call, deliver);
  }
}

// Converts a COM value to the caller's C variable. BYTE is tested first because a BYTE property
// also sits in a ViInt32 row and must go through WriteViInt32FromByte instead of the LONG cast.
// LONG and the int32 enumerations are cast to LONG, double goes to WriteViReal64, and the last
// branch is reached only by VARIANT_BOOL, since Carries admits nothing else into ViBoolean rows.
// BSTR never gets here, because Read handles it apart.
template <class Com, class CType>
ViStatus WriteOut(Com value, CType* out) {
  if constexpr (std::is_same_v<Com, BYTE>) {
    return WriteViInt32FromByte(value, out);
  } else if constexpr (std::is_same_v<CType, ViInt32>) {
    return WriteViInt32(static_cast<LONG>(value), out);
  } else if constexpr (std::is_same_v<CType, ViReal64>) {
    return WriteViReal64(value, out);
  } else {
    return WriteViBoolean(value, out);
  }
}

// The properties whose getter answers -2 while the driver does not know the state it
// keeps for them: the output state before the driver switched it, the ALC source before
// it was set, and the list dwell time before it was set (-2.0). Every other getter that
// reads a kept state reports one it does not know, or answers a value of its own.
constexpr std::pair<std::string_view, std::string_view> kMayBeUnknown[] = {
    {"IIviRFSigGenRF", "OutputEnabled"},
    {"IIviRFSigGenALC", "Source"},
    {"IIviRFSigGenList", "Dwell"},
};
// Compared after a cast to the property's type: -2.0 for the list dwell, -2 for the ALC source,
// and a VARIANT_BOOL of -2 for the output state, which is neither VARIANT_TRUE (-1) nor
// VARIANT_FALSE (0).
constexpr LONG kNotKnown = -2;

// A linear search that runs at compile time in Row and fixes each row's mayBeUnknown flag. It
// matches the names the ATTR macros stringize, so renaming an interface or a property in a row
// without changing kMayBeUnknown silently clears the flag, and -2 then reaches the caller as an
// ordinary value.
constexpr bool MayBeUnknown(std::string_view interface, std::string_view property) {
  for (const auto& [i, p] : kMayBeUnknown) {
    if (i == interface && p == property) return true;
  }
  return false;
}

// A state the driver does not know, read in C: message 10 naming the property and its
// getter, as the class reads report an unknown state, instead of a value.
ViStatus ReportNotKnown(ViSession vi, const AttributeRow& row) {
  // The message's text is copied so that its markers can be filled; each marker's first occurrence
  // alone is replaced, and a text without the marker is left as it is.
  std::string text(FindMessage(kMessageValueNotSet)->text);
  const auto fill = [&text](std::string_view marker, std::string_view value) {
    const size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), value);
  };
  // For the list dwell row this gives %1 = "IIviRFSigGenList.Dwell" and %2 = "get_Dwell". The
  // caller's output variable is never written on this path.
  fill("%1", std::string(row.interface) + "." + std::string(row.property));
  fill("%2", "get_" + std::string(row.property));
  // The error goes into the session's error state as well as into the return value, so a later
  // error query reports the same text.
  IviSession_SetError(vi, VLTQ482X_ERROR_VALUE_NOT_SET, text.c_str());
  return VLTQ482X_ERROR_VALUE_NOT_SET;
}

// Runs a row's getter and hands its result to the C caller. Strings are read into a Bstr and
// copied into the caller's buffer of `size` characters; every other type is read into a local and
// written through WriteOut. `size` matters only on the string path, which is why the typed exports
// pass 0.
template <class CType, class Interface, auto Get, bool AcceptsNull>
ViStatus Read(const AttributeRow& row, ViSession vi, ViInt32 size, void* out) {
  using Com = typename GetterValue<decltype(Get)>::type;
  // Makes a row whose C type does not fit its property fail to compile: an ATTR_RW(ViInt32, ...)
  // on a double property stops here, not at run time.
  static_assert(Carries<CType, Com>(), "the property's type is not the row's C type");
  if constexpr (std::is_same_v<Com, BSTR>) {
    com::Bstr text;
    return RunFrame<Interface, AcceptsNull>(
        vi, [&](Interface& member) { return (member.*Get)(text.put()); },
        [&](ViStatus) { return CopyBstrToCharBuffer(text.get(), size, static_cast<ViChar*>(out)); });
  } else {
    // The value starts at zero, so a getter that leaves it untouched can never produce -2 by
    // accident.
    Com value{};
    return RunFrame<Interface, AcceptsNull>(
        vi, [&](Interface& member) { return (member.*Get)(&value); },
        [&](ViStatus) {
          // Only flagged rows test for -2; in any other row -2 is a real value and is passed on
          // unchanged.
          if (row.mayBeUnknown && value == static_cast<Com>(kNotKnown)) return ReportNotKnown(vi, row);
          return WriteOut(value, static_cast<CType*>(out));
        });
  }
}

// Converts the C value to the setter's type and calls it inside ExportFrame. It reads only the
// member of `value` that matches the row's C type, which SetAttribute has checked against the
// exported function that filled that member.
template <class CType, class Interface, auto Put>
ViStatus Write(ViSession vi, const AttributeValue& value) {
  using Com = typename SetterValue<decltype(Put)>::type;
  static_assert(Carries<CType, Com>(), "the property's type is not the row's C type");
  return ExportFrame<Interface>(vi, [&](Interface& member) -> HRESULT {
    if constexpr (std::is_same_v<Com, BSTR>) {
      // InputText makes a Bstr from the caller's C string, and it is kept in a named local so that
      // it lives through the setter call.
      const com::Bstr text = InputText(value.string);
      return (member.*Put)(text.get());
    } else if constexpr (std::is_same_v<Com, VARIANT_BOOL>) {
      return (member.*Put)(ToVariantBool(value.boolean));
    } else if constexpr (std::is_same_v<Com, BYTE>) {
      // Only the low 8 bits reach a status-byte setter: 0x1FF and -1 both become 0xFF, and 256
      // becomes 0, with no error.
      return (member.*Put)(static_cast<BYTE>(value.int32 & 0xFF));
    } else if constexpr (std::is_same_v<Com, double>) {
      return (member.*Put)(value.real64);
    } else {
      // LONG, and the int32 enumerations, which take the C integer as it stands, with no check
      // that it names one of the enumeration's values.
      return (member.*Put)(static_cast<Com>(value.int32));
    }
  });
}

// The header's identifier must be the listed number.
consteval ViAttr Identifier(ViAttr defined, ViAttr number) {
  if (defined != number) throw "the header's identifier differs from the table's number";
  return number;
}

// Builds one row at compile time. The getter is set for R and RW rows and the setter for W and RW
// rows; the pointer that stays null is what GetAttribute and SetAttribute treat as not readable or
// not writable. A nullptr Get or Put is never instantiated, because the if constexpr that would
// use it is discarded.
template <class CType, AttributeAccess Access, class Interface, auto Get, auto Put, bool AcceptsNull = false>
constexpr AttributeRow Row(ViAttr id, std::string_view interface, std::string_view property) {
  AttributeRow row{id, TypeOf<CType>(), Access, interface, property, nullptr, nullptr,
                   MayBeUnknown(interface, property)};
  if constexpr (Access != AttributeAccess::W) row.get = &Read<CType, Interface, Get, AcceptsNull>;
  if constexpr (Access != AttributeAccess::R) row.set = &Write<CType, Interface, Put>;
  return row;
}

// The identifier needs no driver: it names this library's C prefix.
ViStatus ReadDriverPrefix(const AttributeRow&, ViSession, ViInt32 size, void* out) {
  return ivi::CopyToCharBuffer("vltq482x", size, static_cast<ViChar*>(out));
}

// Pastes get_ and put_ onto the property name and stringizes the interface and property for
// messages and for MayBeUnknown. ATTR_RW(ViReal64, IIviRFSigGenRF, Frequency, RF_FREQUENCY,
// 1250001) binds get_Frequency and put_Frequency, checks VLTQ482X_ATTR_RF_FREQUENCY against
// 1250001 and names the row "IIviRFSigGenRF"/"Frequency".
#define ATTR_R(type, iface, prop, name, number) \
  Row<type, AttributeAccess::R, iface, &iface::get_##prop, nullptr>( \
      Identifier(VLTQ482X_ATTR_##name, number), #iface, #prop)
#define ATTR_W(type, iface, prop, name, number) \
  Row<type, AttributeAccess::W, iface, nullptr, &iface::put_##prop>( \
      Identifier(VLTQ482X_ATTR_##name, number), #iface, #prop)
#define ATTR_RW(type, iface, prop, name, number) \
  Row<type, AttributeAccess::RW, iface, &iface::get_##prop, &iface::put_##prop>( \
      Identifier(VLTQ482X_ATTR_##name, number), #iface, #prop)
// Identity the driver object gives before it is initialized: VI_NULL reads it from an
// object made for the call. Vendor, Description and Revision come from the component
// identity that IIviDriverIdentity extends.
#define ATTR_IDENTITY(type, prop, name, number) \
  Row<type, AttributeAccess::R, IIviDriverIdentity, &IIviDriverIdentity::get_##prop, nullptr, true>( \
      Identifier(VLTQ482X_ATTR_##name, number), "IIviDriverIdentity", #prop)
// Written out in full because this row has no interface: its names are empty, it never matches
// kMayBeUnknown, and reads go to ReadDriverPrefix.
#define ATTR_DRIVER_PREFIX(name, number) \
  AttributeRow{Identifier(VLTQ482X_ATTR_##name, number), AttributeType::ViString, AttributeAccess::R, "", "", \
               &ReadDriverPrefix, nullptr, false}

// Rows are kept in groups by interface, not in identifier order (1150071 comes before 1150067, and
// 1250004 before 1250003); lookup goes through kById. Adding or removing a row requires updating
// the counts checked below, and kById stores indices as uint8_t, so the table can hold at most 256
// rows.
constexpr AttributeRow kRows[] = {
    // Inherent.
    ATTR_RW(ViBoolean, IIviDriverOperation, RangeCheck, RANGE_CHECK, 1050002),
    ATTR_RW(ViBoolean, IIviDriverOperation, QueryInstrumentStatus, QUERY_INSTRUMENT_STATUS, 1050003),
    ATTR_RW(ViBoolean, IIviDriverOperation, Cache, CACHE, 1050004),
    ATTR_RW(ViBoolean, IIviDriverOperation, Simulate, SIMULATE, 1050005),
    ATTR_RW(ViBoolean, IIviDriverOperation, RecordCoercions, RECORD_COERCIONS, 1050006),
    ATTR_R(ViString, IIviDriverOperation, DriverSetup, DRIVER_SETUP, 1050007),
    ATTR_RW(ViBoolean, IIviDriverOperation, InterchangeCheck, INTERCHANGE_CHECK, 1050021),
    ATTR_R(ViString, IIviDriverOperation, IoResourceDescriptor, IO_RESOURCE_DESCRIPTOR, 1050304),
    ATTR_R(ViString, IIviDriverOperation, LogicalName, LOGICAL_NAME, 1050305),
    ATTR_DRIVER_PREFIX(SPECIFIC_DRIVER_PREFIX, 1050302),
    ATTR_R(ViString, IIviDriverIdentity, SupportedInstrumentModels, SUPPORTED_INSTRUMENT_MODELS, 1050327),
    ATTR_R(ViString, IIviDriverIdentity, GroupCapabilities, GROUP_CAPABILITIES, 1050401),
    ATTR_R(ViString, IIviDriverIdentity, InstrumentFirmwareRevision, INSTRUMENT_FIRMWARE_REVISION, 1050510),
    ATTR_R(ViString, IIviDriverIdentity, InstrumentManufacturer, INSTRUMENT_MANUFACTURER, 1050511),
    ATTR_R(ViString, IIviDriverIdentity, InstrumentModel, INSTRUMENT_MODEL, 1050512),
    ATTR_IDENTITY(ViInt32, SpecificationMajorVersion, SPECIFICATION_MAJOR_VERSION, 1050515),
    ATTR_IDENTITY(ViInt32, SpecificationMinorVersion, SPECIFICATION_MINOR_VERSION, 1050516),
    ATTR_IDENTITY(ViString, Vendor, VENDOR, 1050513),
    ATTR_IDENTITY(ViString, Description, DESCRIPTION, 1050514),
    ATTR_IDENTITY(ViString, Revision, REVISION, 1050551),
    // Instrument-specific.
    ATTR_W(ViBoolean, IVelmoraTQ482XPowerLeveling, ALCPowerSlopeEnabled, POWER_LEVELING_ALC_POWER_SLOPE_ENABLED, 1150000),
    ATTR_W(ViBoolean, IVelmoraTQ482XPowerLeveling, ALCStepAttenuatorDeCoupledEnabled, POWER_LEVELING_ALC_STEP_ATTENUATOR_DE_COUPLED_ENABLED, 1150001),
    ATTR_W(ViInt32, IVelmoraTQ482XPowerLeveling, ExternalSource, POWER_LEVELING_EXTERNAL_SOURCE, 1150002),
    ATTR_W(ViInt32, IVelmoraTQ482XPowerLeveling, LevelingMode, POWER_LEVELING_LEVELING_MODE, 1150003),
    ATTR_W(ViReal64, IVelmoraTQ482XPowerLeveling, SlopePivotPointFrequency, POWER_LEVELING_SLOPE_PIVOT_POINT_FREQUENCY, 1150004),
    ATTR_W(ViInt32, IVelmoraTQ482XPowerLeveling, SlopeValue, POWER_LEVELING_SLOPE_VALUE, 1150005),
    ATTR_W(ViInt32, IVelmoraTQ482XFrequencySweep, AlternateRange, FREQUENCY_SWEEP_ALTERNATE_RANGE, 1150006),
    ATTR_W(ViBoolean, IVelmoraTQ482XFrequencySweep, DualStepEnabled, FREQUENCY_SWEEP_DUAL_STEP_ENABLED, 1150007),
    ATTR_RW(ViReal64, IVelmoraTQ482XFrequencySweep, DwellTime, FREQUENCY_SWEEP_DWELL_TIME, 1150008),
    ATTR_RW(ViReal64, IVelmoraTQ482XFrequencySweep, FrequencyRange, FREQUENCY_SWEEP_FREQUENCY_RANGE, 1150009),
    ATTR_W(ViInt32, IVelmoraTQ482XFrequencySweep, Mode, FREQUENCY_SWEEP_MODE, 1150010),
    ATTR_W(ViBoolean, IVelmoraTQ482XFrequencySweep, NonEquallySpacedStepEnabled, FREQUENCY_SWEEP_NON_EQUALLY_SPACED_STEP_ENABLED, 1150011),
    ATTR_W(ViInt32, IVelmoraTQ482XFrequencySweep, Range, FREQUENCY_SWEEP_RANGE, 1150012),
    ATTR_W(ViInt32, IVelmoraTQ482XFrequencySweep, Spacing, FREQUENCY_SWEEP_SPACING, 1150013),
    ATTR_RW(ViInt32, IVelmoraTQ482XFrequencySweep, Steps, FREQUENCY_SWEEP_STEPS, 1150014),
    ATTR_W(ViInt32, IVelmoraTQ482XListSweep, ListIndex, LIST_SWEEP_LIST_INDEX, 1150015),
    ATTR_W(ViInt32, IVelmoraTQ482XListSweep, ListNumber, LIST_SWEEP_LIST_NUMBER, 1150016),
    ATTR_W(ViInt32, IVelmoraTQ482XListSweep, ListStartIndex, LIST_SWEEP_LIST_START_INDEX, 1150017),
    ATTR_W(ViInt32, IVelmoraTQ482XListSweep, ListStopIndex, LIST_SWEEP_LIST_STOP_INDEX, 1150018),
    ATTR_W(ViInt32, IVelmoraTQ482XModulateAM, Configuration, MODULATE_AM_CONFIGURATION, 1150019),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulateAM, ExternalSensitivitydB, MODULATE_AM_EXTERNAL_SENSITIVITY_DB, 1150020),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulateAM, ExternalSensitivityPercent, MODULATE_AM_EXTERNAL_SENSITIVITY_PERCENT, 1150021),
    ATTR_W(ViInt32, IVelmoraTQ482XModulateAM, ExternalSource, MODULATE_AM_EXTERNAL_SOURCE, 1150022),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulateAM, InputImpedance, MODULATE_AM_INPUT_IMPEDANCE, 1150023),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulateAM, InternalDepthdB, MODULATE_AM_INTERNAL_DEPTH_DB, 1150024),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulateAM, InternalDepthPercent, MODULATE_AM_INTERNAL_DEPTH_PERCENT, 1150025),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulateAM, InternalRate, MODULATE_AM_INTERNAL_RATE, 1150026),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulateAM, Waveform, MODULATE_AM_WAVEFORM, 1150027),
    ATTR_W(ViInt32, IVelmoraTQ482XModulateFM, Configuration, MODULATE_FM_CONFIGURATION, 1150028),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulateFM, ExternalSensitivity, MODULATE_FM_EXTERNAL_SENSITIVITY, 1150029),
    ATTR_W(ViInt32, IVelmoraTQ482XModulateFM, ExternalSource, MODULATE_FM_EXTERNAL_SOURCE, 1150030),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulateFM, InputImpedance, MODULATE_FM_INPUT_IMPEDANCE, 1150031),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulateFM, InternalDeviation, MODULATE_FM_INTERNAL_DEVIATION, 1150032),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulateFM, InternalRate, MODULATE_FM_INTERNAL_RATE, 1150033),
    ATTR_R(ViInt32, IVelmoraTQ482XModulateFM, LockStatus, MODULATE_FM_LOCK_STATUS, 1150034),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulateFM, Waveform, MODULATE_FM_WAVEFORM, 1150035),
    ATTR_W(ViInt32, IVelmoraTQ482XModulatePM, Configuration, MODULATE_PM_CONFIGURATION, 1150036),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulatePM, ExternalSensitivity, MODULATE_PM_EXTERNAL_SENSITIVITY, 1150037),
    ATTR_W(ViInt32, IVelmoraTQ482XModulatePM, ExternalSource, MODULATE_PM_EXTERNAL_SOURCE, 1150038),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulatePM, InputImpedance, MODULATE_PM_INPUT_IMPEDANCE, 1150039),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulatePM, InternalDeviation, MODULATE_PM_INTERNAL_DEVIATION, 1150040),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulatePM, InternalRate, MODULATE_PM_INTERNAL_RATE, 1150041),
    ATTR_R(ViInt32, IVelmoraTQ482XModulatePM, Mode, MODULATE_PM_MODE, 1150042),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulatePM, Waveform, MODULATE_PM_WAVEFORM, 1150043),
    ATTR_W(ViInt32, IVelmoraTQ482XModulatePulse, Configuration, MODULATE_PULSE_CONFIGURATION, 1150044),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulatePulse, Delay1Start, MODULATE_PULSE_DELAY1_START, 1150045),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulatePulse, Delay1Stop, MODULATE_PULSE_DELAY1_STOP, 1150046),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulatePulse, DwellTimePerStep, MODULATE_PULSE_DWELL_TIME_PER_STEP, 1150047),
    ATTR_W(ViInt32, IVelmoraTQ482XModulatePulse, ExternalSource, MODULATE_PULSE_EXTERNAL_SOURCE, 1150048),
    ATTR_W(ViInt32, IVelmoraTQ482XModulatePulse, InternalEdge, MODULATE_PULSE_INTERNAL_EDGE, 1150049),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulatePulse, InternalFrequency, MODULATE_PULSE_INTERNAL_FREQUENCY, 1150050),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulatePulse, InternalMode, MODULATE_PULSE_INTERNAL_MODE, 1150051),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulatePulse, InternalPeriod, MODULATE_PULSE_INTERNAL_PERIOD, 1150052),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulatePulse, InternalRate, MODULATE_PULSE_INTERNAL_RATE, 1150053),
    ATTR_W(ViBoolean, IVelmoraTQ482XModulatePulse, InternalSteppedDelayEnabled, MODULATE_PULSE_INTERNAL_STEPPED_DELAY_ENABLED, 1150054),
    ATTR_RW(ViInt32, IVelmoraTQ482XModulatePulse, InternalTrigger, MODULATE_PULSE_INTERNAL_TRIGGER, 1150055),
    ATTR_W(ViInt32, IVelmoraTQ482XModulatePulse, SquareWavePreset, MODULATE_PULSE_SQUARE_WAVE_PRESET, 1150056),
    ATTR_RW(ViReal64, IVelmoraTQ482XModulatePulse, StepSize, MODULATE_PULSE_STEP_SIZE, 1150057),
    ATTR_W(ViInt32, IVelmoraTQ482XCalibration, ActiveTable, CALIBRATION_ACTIVE_TABLE, 1150058),
    ATTR_W(ViInt32, IVelmoraTQ482XConfiguration, BlankingOutput, CONFIGURATION_BLANKING_OUTPUT, 1150059),
    ATTR_W(ViReal64, IVelmoraTQ482XConfiguration, FrequencyMultiplier, CONFIGURATION_FREQUENCY_MULTIPLIER, 1150060),
    ATTR_W(ViInt32, IVelmoraTQ482XConfiguration, PenliftContacts, CONFIGURATION_PENLIFT_CONTACTS, 1150061),
    ATTR_W(ViInt32, IVelmoraTQ482XConfiguration, RfOffAttenuation, CONFIGURATION_RF_OFF_ATTENUATION, 1150062),
    ATTR_W(ViInt32, IVelmoraTQ482XConfiguration, RFStateAfterReset, CONFIGURATION_RF_STATE_AFTER_RESET, 1150063),
    ATTR_W(ViInt32, IVelmoraTQ482XConfiguration, RFStateDuringFrequencyChange, CONFIGURATION_RF_STATE_DURING_FREQUENCY_CHANGE, 1150064),
    ATTR_W(ViInt32, IVelmoraTQ482XConfiguration, RFStateDuringRetrace, CONFIGURATION_RF_STATE_DURING_RETRACE, 1150065),
    ATTR_W(ViReal64, IVelmoraTQ482XMasterSlave, AlternateSweepPowerLevel, MASTER_SLAVE_ALTERNATE_SWEEP_POWER_LEVEL, 1150066),
    ATTR_W(ViBoolean, IVelmoraTQ482XMasterSlave, Enabled, MASTER_SLAVE_ENABLED, 1150071),
    ATTR_W(ViReal64, IVelmoraTQ482XMasterSlave, FrequencyOffset, MASTER_SLAVE_FREQUENCY_OFFSET, 1150072),
    ATTR_W(ViReal64, IVelmoraTQ482XMasterSlave, FrequencyRange, MASTER_SLAVE_FREQUENCY_RANGE, 1150073),
    ATTR_W(ViReal64, IVelmoraTQ482XMasterSlave, PowerLevel, MASTER_SLAVE_POWER_LEVEL, 1150074),
    ATTR_W(ViBoolean, IVelmoraTQ482XCWFrequency, RampEnabled, CW_FREQUENCY_RAMP_ENABLED, 1150067),
    ATTR_W(ViInt32, IVelmoraTQ482XFastFrequencySwitch, TablePointer, FAST_FREQUENCY_SWITCH_TABLE_POINTER, 1150068),
    ATTR_W(ViBoolean, IVelmoraTQ482XMarker, ActiveFrequencyEnabled, MARKER_ACTIVE_FREQUENCY_ENABLED, 1150069),
    ATTR_W(ViInt32, IVelmoraTQ482XMarker, Mode, MARKER_MODE, 1150070),
    ATTR_R(ViReal64, IVelmoraTQ482XMeasurement, ModulationMeasurement, MEASUREMENT_MODULATION_MEASUREMENT, 1150075),
    ATTR_W(ViInt32, IVelmoraTQ482XMeasurement, ModulationMeasurementMode, MEASUREMENT_MODULATION_MEASUREMENT_MODE, 1150076),
    ATTR_W(ViBoolean, IVelmoraTQ482XMeasurement, PowerMeterEnabled, MEASUREMENT_POWER_METER_ENABLED, 1150077),
    ATTR_R(ViReal64, IVelmoraTQ482XMeasurement, PowerMeterMeasurement, MEASUREMENT_POWER_METER_MEASUREMENT, 1150078),
    ATTR_W(ViBoolean, IVelmoraTQ482XPowerOffsetTable, Enabled, POWER_OFFSET_TABLE_ENABLED, 1150079),
    ATTR_W(ViInt32, IVelmoraTQ482XPowerOffsetTable, Offset, POWER_OFFSET_TABLE_OFFSET, 1150080),
    ATTR_RW(ViInt32, IVelmoraTQ482XStatus, ESB1SRQMaskByte, STATUS_ESB1_SRQ_MASK_BYTE, 1150081),
    ATTR_RW(ViInt32, IVelmoraTQ482XStatus, ESB2SRQMaskByte, STATUS_ESB2_SRQ_MASK_BYTE, 1150082),
    ATTR_R(ViInt32, IVelmoraTQ482XStatus, PrimaryGPIBStatusByte, STATUS_PRIMARY_GPIB_STATUS_BYTE, 1150083),
    ATTR_RW(ViInt32, IVelmoraTQ482XStatus, PrimarySRQMaskByte, STATUS_PRIMARY_SRQ_MASK_BYTE, 1150084),
    ATTR_W(ViBoolean, IVelmoraTQ482XStatus, SRQGenerationFunctionEnabled, STATUS_SRQ_GENERATION_FUNCTION_ENABLED, 1150085),
    ATTR_R(ViReal64, IVelmoraTQ482XSystem, HighEndFrequency, SYSTEM_HIGH_END_FREQUENCY, 1150086),
    ATTR_R(ViReal64, IVelmoraTQ482XSystem, LowEndFrequency, SYSTEM_LOW_END_FREQUENCY, 1150087),
    ATTR_W(ViBoolean, IVelmoraTQ482XSystem, SecureModeEnabled, SYSTEM_SECURE_MODE_ENABLED, 1150088),
    ATTR_RW(ViInt32, IVelmoraTQ482XSystem, TimeoutMilliseconds, SYSTEM_TIMEOUT_MILLISECONDS, 1150089),
    ATTR_W(ViInt32, IVelmoraTQ482XTrigger, Mode, TRIGGER_MODE, 1150090),
    ATTR_W(ViBoolean, IVelmoraTQ482XModulateScan, Enabled, MODULATE_SCAN_ENABLED, 1150091),
    ATTR_RW(ViReal64, IVelmoraTQ482XPower, LevelOffset, POWER_LEVEL_OFFSET, 1150092),
    ATTR_W(ViBoolean, IVelmoraTQ482XPower, RFEnabled, POWER_RF_ENABLED, 1150093),
    ATTR_W(ViBoolean, IVelmoraTQ482XPower, LevelOffsetEnabled, POWER_LEVEL_OFFSET_ENABLED, 1150094),
    ATTR_W(ViInt32, IVelmoraTQ482XPower, StepAttenuator, POWER_STEP_ATTENUATOR, 1150095),
    ATTR_W(ViInt32, IVelmoraTQ482XPower, Scaling, POWER_SCALING, 1150096),
    ATTR_RW(ViReal64, IVelmoraTQ482XPowerSweep, DwellTime, POWER_SWEEP_DWELL_TIME, 1150097),
    ATTR_RW(ViInt32, IVelmoraTQ482XPowerSweep, Steps, POWER_SWEEP_STEPS, 1150098),
    ATTR_W(ViInt32, IVelmoraTQ482XPowerSweep, AlternateSweepRFLevel, POWER_SWEEP_ALTERNATE_SWEEP_RF_LEVEL, 1150099),
    // RF signal generator class.
    ATTR_RW(ViReal64, IIviRFSigGenRF, Frequency, RF_FREQUENCY, 1250001),
    ATTR_RW(ViReal64, IIviRFSigGenRF, Level, RF_LEVEL, 1250002),
    ATTR_RW(ViBoolean, IIviRFSigGenRF, OutputEnabled, RF_OUTPUT_ENABLED, 1250004),
    ATTR_RW(ViBoolean, IIviRFSigGenALC, Enabled, ALC_ENABLED, 1250003),
    ATTR_RW(ViInt32, IIviRFSigGenALC, Source, ALC_SOURCE, 1250301),
    ATTR_RW(ViReal64, IIviRFSigGenALC, Bandwidth, ALC_BANDWIDTH, 1250302),
    ATTR_RW(ViBoolean, IIviRFSigGenAM, Enabled, AM_ENABLED, 1250011),
    ATTR_RW(ViString, IIviRFSigGenAM, Source, AM_SOURCE, 1250012),
    ATTR_RW(ViInt32, IIviRFSigGenAM, Scaling, AM_SCALING, 1250013),
    ATTR_RW(ViInt32, IIviRFSigGenAM, ExternalCoupling, AM_EXTERNAL_COUPLING, 1250014),
    ATTR_R(ViReal64, IIviRFSigGenAM, NominalVoltage, AM_NOMINAL_VOLTAGE, 1250015),
    ATTR_RW(ViReal64, IIviRFSigGenAM, Depth, AM_DEPTH, 1250016),
    ATTR_RW(ViBoolean, IIviRFSigGenFM, Enabled, FM_ENABLED, 1250021),
    ATTR_RW(ViString, IIviRFSigGenFM, Source, FM_SOURCE, 1250022),
    ATTR_RW(ViInt32, IIviRFSigGenFM, ExternalCoupling, FM_EXTERNAL_COUPLING, 1250023),
    ATTR_R(ViReal64, IIviRFSigGenFM, NominalVoltage, FM_NOMINAL_VOLTAGE, 1250024),
    ATTR_RW(ViReal64, IIviRFSigGenFM, Deviation, FM_DEVIATION, 1250025),
    ATTR_RW(ViBoolean, IIviRFSigGenPM, Enabled, PM_ENABLED, 1250031),
    ATTR_RW(ViString, IIviRFSigGenPM, Source, PM_SOURCE, 1250032),
    ATTR_RW(ViInt32, IIviRFSigGenPM, ExternalCoupling, PM_EXTERNAL_COUPLING, 1250033),
    ATTR_R(ViReal64, IIviRFSigGenPM, NominalVoltage, PM_NOMINAL_VOLTAGE, 1250034),
    ATTR_RW(ViReal64, IIviRFSigGenPM, Deviation, PM_DEVIATION, 1250035),
    ATTR_R(ViInt32, IIviRFSigGenAnalogModulationSource, Count, ANALOG_MODULATION_SOURCE_COUNT, 1250041),
    ATTR_RW(ViBoolean, IIviRFSigGenPulseModulation, Enabled, PULSE_MODULATION_ENABLED, 1250051),
    ATTR_RW(ViInt32, IIviRFSigGenPulseModulation, Source, PULSE_MODULATION_SOURCE, 1250052),
    ATTR_RW(ViInt32, IIviRFSigGenPulseModulation, ExternalPolarity, PULSE_MODULATION_EXTERNAL_POLARITY, 1250053),
    ATTR_RW(ViString, IIviRFSigGenLFGenerator, ActiveLFGenerator, LF_GENERATOR_ACTIVE_LF_GENERATOR, 1250101),
    ATTR_RW(ViReal64, IIviRFSigGenLFGenerator, Frequency, LF_GENERATOR_FREQUENCY, 1250102),
    ATTR_RW(ViInt32, IIviRFSigGenLFGenerator, Waveform, LF_GENERATOR_WAVEFORM, 1250103),
    ATTR_R(ViInt32, IIviRFSigGenLFGenerator, Count, LF_GENERATOR_COUNT, 1250104),
    ATTR_RW(ViReal64, IIviRFSigGenLFGeneratorOutput, Amplitude, LF_GENERATOR_OUTPUT_AMPLITUDE, 1250111),
    ATTR_RW(ViBoolean, IIviRFSigGenLFGeneratorOutput, Enabled, LF_GENERATOR_OUTPUT_ENABLED, 1250112),
    ATTR_RW(ViReal64, IIviRFSigGenPulseGenerator, InternalTriggerPeriod, PULSE_GENERATOR_INTERNAL_TRIGGER_PERIOD, 1250121),
    ATTR_RW(ViReal64, IIviRFSigGenPulseGenerator, Width, PULSE_GENERATOR_WIDTH, 1250122),
    ATTR_RW(ViBoolean, IIviRFSigGenPulseGenerator, GatingEnabled, PULSE_GENERATOR_GATING_ENABLED, 1250123),
    ATTR_RW(ViInt32, IIviRFSigGenPulseGenerator, TriggerSource, PULSE_GENERATOR_TRIGGER_SOURCE, 1250124),
    ATTR_RW(ViInt32, IIviRFSigGenPulseGenerator, ExternalTriggerSlope, PULSE_GENERATOR_EXTERNAL_TRIGGER_SLOPE, 1250125),
    ATTR_RW(ViReal64, IIviRFSigGenPulseGenerator, ExternalTriggerDelay, PULSE_GENERATOR_EXTERNAL_TRIGGER_DELAY, 1250126),
    ATTR_RW(ViBoolean, IIviRFSigGenPulseGeneratorDouble, Enabled, PULSE_GENERATOR_DOUBLE_ENABLED, 1250131),
    ATTR_RW(ViReal64, IIviRFSigGenPulseGeneratorDouble, Delay, PULSE_GENERATOR_DOUBLE_DELAY, 1250132),
    ATTR_RW(ViInt32, IIviRFSigGenPulseGeneratorOutput, Polarity, PULSE_GENERATOR_OUTPUT_POLARITY, 1250141),
    ATTR_RW(ViBoolean, IIviRFSigGenPulseGeneratorOutput, Enabled, PULSE_GENERATOR_OUTPUT_ENABLED, 1250142),
    ATTR_RW(ViInt32, IIviRFSigGenSweep, Mode, SWEEP_MODE, 1250201),
    ATTR_RW(ViInt32, IIviRFSigGenSweep, TriggerSource, SWEEP_TRIGGER_SOURCE, 1250202),
    ATTR_RW(ViReal64, IIviRFSigGenFrequencySweep, Start, FREQUENCY_SWEEP_START, 1250211),
    ATTR_RW(ViReal64, IIviRFSigGenFrequencySweep, Stop, FREQUENCY_SWEEP_STOP, 1250212),
    ATTR_RW(ViReal64, IIviRFSigGenFrequencySweep, Time, FREQUENCY_SWEEP_TIME, 1250213),
    ATTR_RW(ViReal64, IIviRFSigGenFrequencyStep, Start, FREQUENCY_STEP_START, 1250241),
    ATTR_RW(ViReal64, IIviRFSigGenFrequencyStep, Stop, FREQUENCY_STEP_STOP, 1250242),
    ATTR_RW(ViInt32, IIviRFSigGenFrequencyStep, Scaling, FREQUENCY_STEP_SCALING, 1250243),
    ATTR_RW(ViReal64, IIviRFSigGenFrequencyStep, Size, FREQUENCY_STEP_SIZE, 1250244),
    ATTR_RW(ViBoolean, IIviRFSigGenFrequencyStep, SingleStepEnabled, FREQUENCY_STEP_SINGLE_STEP_ENABLED, 1250245),
    ATTR_RW(ViReal64, IIviRFSigGenFrequencyStep, Dwell, FREQUENCY_STEP_DWELL, 1250246),
    ATTR_RW(ViReal64, IIviRFSigGenPowerStep, Start, POWER_STEP_START, 1250261),
    ATTR_RW(ViReal64, IIviRFSigGenPowerStep, Stop, POWER_STEP_STOP, 1250262),
    ATTR_RW(ViReal64, IIviRFSigGenPowerStep, Size, POWER_STEP_SIZE, 1250263),
    ATTR_RW(ViBoolean, IIviRFSigGenPowerStep, SingleStepEnabled, POWER_STEP_SINGLE_STEP_ENABLED, 1250264),
    ATTR_RW(ViReal64, IIviRFSigGenPowerStep, Dwell, POWER_STEP_DWELL, 1250265),
    ATTR_RW(ViString, IIviRFSigGenList, SelectedName, LIST_SELECTED_NAME, 1250281),
    ATTR_RW(ViBoolean, IIviRFSigGenList, SingleStepEnabled, LIST_SINGLE_STEP_ENABLED, 1250282),
    ATTR_RW(ViReal64, IIviRFSigGenList, Dwell, LIST_DWELL, 1250283),
    ATTR_RW(ViInt32, IIviRFSigGenReferenceOscillator, Source, REFERENCE_OSCILLATOR_SOURCE, 1250321),
    ATTR_RW(ViReal64, IIviRFSigGenReferenceOscillator, ExternalFrequency, REFERENCE_OSCILLATOR_EXTERNAL_FREQUENCY, 1250322),
};

#undef ATTR_R
#undef ATTR_W
#undef ATTR_RW
#undef ATTR_IDENTITY
#undef ATTR_DRIVER_PREFIX

// Counted at compile time, and used only by the static_asserts below.
constexpr size_t Count(AttributeType type, AttributeAccess access) {
  return static_cast<size_t>(std::count_if(std::begin(kRows), std::end(kRows), [&](const AttributeRow& row) {
    return row.type == type && row.access == access;
  }));
}

// Both ends are inclusive.
constexpr size_t CountBetween(ViAttr first, ViAttr last) {
  return static_cast<size_t>(std::count_if(std::begin(kRows), std::end(kRows), [&](const AttributeRow& row) {
    return row.id >= first && row.id <= last;
  }));
}

using T = AttributeType;
using A = AttributeAccess;
// 183 is the sum of the three identifier ranges below, 20 + 100 + 63; a row placed outside those
// ranges would break the second check.
static_assert(std::size(kRows) == 183);
static_assert(CountBetween(1050002, 1050551) == 20 && CountBetween(1150000, 1150099) == 100 &&
              CountBetween(1250001, 1250322) == 63);
// The per-type counts also add up to 183: 34 boolean, 79 int32, 53 real and 17 string rows. No
// boolean is read-only and no string is write-only, so a new row of either kind must change these
// numbers on purpose.
static_assert(Count(T::ViBoolean, A::R) == 0 && Count(T::ViBoolean, A::RW) == 19 && Count(T::ViBoolean, A::W) == 15);
static_assert(Count(T::ViInt32, A::R) == 7 && Count(T::ViInt32, A::RW) == 36 && Count(T::ViInt32, A::W) == 36);
static_assert(Count(T::ViReal64, A::R) == 7 && Count(T::ViReal64, A::RW) == 40 && Count(T::ViReal64, A::W) == 6);
static_assert(Count(T::ViString, A::R) == 12 && Count(T::ViString, A::RW) == 5 && Count(T::ViString, A::W) == 0);

// Row indices in identifier order, for the lookup.
constexpr auto kById = [] {
  // Each pair holds an identifier and its row index; sorting the pairs orders them by identifier,
  // which is what FindAttribute's binary search needs.
  std::array<std::pair<ViAttr, uint8_t>, std::size(kRows)> index{};
  for (size_t i = 0; i < index.size(); ++i) index[i] = {kRows[i].id, static_cast<uint8_t>(i)};
  std::sort(index.begin(), index.end());
  return index;
}();
// The array is sorted, so any duplicate identifiers sit side by side. Without this check
// lower_bound would find only one of the two, and the other row could never be reached.
static_assert(std::adjacent_find(kById.begin(), kById.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }) == kById.end(),
              "an identifier is listed twice");

// The refusals of the checks, as the error of whatever session the caller passed; `kind`
// fills the text's %1.
ViStatus Refuse(ViSession vi, const CheckStatus& check, std::string_view kind = {}) {
  // An empty `kind` replaces %1 with nothing, so a refusal without a kind leaves no marker in its
  // text; only the first %1 is filled.
  std::string text(check.text);
  if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, kind);
  IviSession_SetError(vi, check.status, text.c_str());
  return check.status;
}

// The checks run in a fixed order, first an unknown identifier, then a type mismatch, then an
// attribute that cannot be read, so a wrong-typed read of a write-only attribute reports the type
// mismatch. A getter runs only once the caller's pointer is known to match the row's C type.
ViStatus GetAttribute(ViSession vi, ViAttr id, AttributeType type, ViInt32 size, void* out) {
  return Guarded(vi, [&]() -> ViStatus {
    const AttributeRow* row = FindAttribute(id);
    if (!row) return Refuse(vi, kInvalidAttribute);
    if (row->type != type) return Refuse(vi, kTypesDoNotMatch, "GetAttribute");
    if (!row->get) return Refuse(vi, kAttributeNotReadable);
    return row->get(*row, vi, size, out);
  });
}

// Checked in the same order as GetAttribute; a setter runs only once the row's C type matches the
// exported function, which is what lets Write trust the member it reads.
ViStatus SetAttribute(ViSession vi, ViAttr id, AttributeType type, const AttributeValue& value) {
  return Guarded(vi, [&]() -> ViStatus {
    const AttributeRow* row = FindAttribute(id);
    if (!row) return Refuse(vi, kInvalidAttribute);
    if (row->type != type) return Refuse(vi, kTypesDoNotMatch, "SetAttribute");
    if (!row->set) return Refuse(vi, kAttributeNotWritable);
    return row->set(vi, value);
  });
}

}  // namespace

// In table order, not in identifier order.
std::span<const AttributeRow> AttributeRows() { return kRows; }

// A binary search over kById, returning null when the identifier is absent. For 1250003 it finds
// the ALC Enabled row, which sits after the one for 1250004 in kRows.
const AttributeRow* FindAttribute(ViAttr id) {
  const auto it = std::lower_bound(kById.begin(), kById.end(), id,
                                   [](const std::pair<ViAttr, uint8_t>& entry, ViAttr key) { return entry.first < key; });
  // lower_bound stops at the first identifier not below `id`, which may be a larger one or the
  // end, so equality is tested before a row is returned.
  return it != kById.end() && it->first == id ? &kRows[it->second] : nullptr;
}

}  // namespace vltq::cinterface

using vltq::cinterface::AttributeType;
using vltq::cinterface::AttributeValue;

extern "C" {

// The unnamed second argument is ignored; size 0 is passed because only string reads use a buffer
// size.
VLTQ_EXPORT ViStatus vltq482x_GetAttributeViInt32(ViSession vi, ViConstString, ViAttr attributeId,
                                                  ViInt32* attributeValue) {
  return vltq::cinterface::GetAttribute(vi, attributeId, AttributeType::ViInt32, 0, attributeValue);
}

VLTQ_EXPORT ViStatus vltq482x_GetAttributeViReal64(ViSession vi, ViConstString, ViAttr attributeId,
                                                   ViReal64* attributeValue) {
  return vltq::cinterface::GetAttribute(vi, attributeId, AttributeType::ViReal64, 0, attributeValue);
}

VLTQ_EXPORT ViStatus vltq482x_GetAttributeViBoolean(ViSession vi, ViConstString, ViAttr attributeId,
                                                    ViBoolean* attributeValue) {
  return vltq::cinterface::GetAttribute(vi, attributeId, AttributeType::ViBoolean, 0, attributeValue);
}

// bufferSize goes unchanged to the copy into attributeValue, for properties and for the driver
// prefix alike.
VLTQ_EXPORT ViStatus vltq482x_GetAttributeViString(ViSession vi, ViConstString, ViAttr attributeId,
                                                   ViInt32 bufferSize, ViChar attributeValue[]) {
  return vltq::cinterface::GetAttribute(vi, attributeId, AttributeType::ViString, bufferSize, attributeValue);
}

// No identifier is of this type: every one is refused, and neither the session nor the
// caller's variable is touched.
VLTQ_EXPORT ViStatus vltq482x_GetAttributeViSession(ViSession vi, ViConstString, ViAttr attributeId,
                                                    ViSession* attributeValue) {
  return vltq::cinterface::GetAttribute(vi, attributeId, AttributeType::ViSession, 0, attributeValue);
}

VLTQ_EXPORT ViStatus vltq482x_SetAttributeViInt32(ViSession vi, ViConstString, ViAttr attributeId,
                                                  ViInt32 attributeValue) {
  // Only int32 is set; Write reads int32 alone for ViInt32 rows, and BYTE rows keep just its low 8
  // bits.
  return vltq::cinterface::SetAttribute(vi, attributeId, AttributeType::ViInt32, AttributeValue{.int32 = attributeValue});
}

VLTQ_EXPORT ViStatus vltq482x_SetAttributeViReal64(ViSession vi, ViConstString, ViAttr attributeId,
                                                   ViReal64 attributeValue) {
  return vltq::cinterface::SetAttribute(vi, attributeId, AttributeType::ViReal64,
                                        AttributeValue{.real64 = attributeValue});
}

VLTQ_EXPORT ViStatus vltq482x_SetAttributeViBoolean(ViSession vi, ViConstString, ViAttr attributeId,
                                                    ViBoolean attributeValue) {
  return vltq::cinterface::SetAttribute(vi, attributeId, AttributeType::ViBoolean,
                                        AttributeValue{.boolean = attributeValue});
}

VLTQ_EXPORT ViStatus vltq482x_SetAttributeViString(ViSession vi, ViConstString, ViAttr attributeId,
                                                   ViConstString attributeValue) {
  return vltq::cinterface::SetAttribute(vi, attributeId, AttributeType::ViString,
                                        AttributeValue{.string = attributeValue});
}

VLTQ_EXPORT ViStatus vltq482x_SetAttributeViSession(ViSession vi, ViConstString, ViAttr attributeId, ViSession) {
  // The caller's value is dropped and an empty AttributeValue passed instead. Since no row has
  // type ViSession, each call ends as an unknown identifier or a type mismatch before any setter
  // could read it.
  return vltq::cinterface::SetAttribute(vi, attributeId, AttributeType::ViSession, AttributeValue{});
}

}  // extern "C"
