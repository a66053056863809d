// IVI-C statuses of the C interface: the driver's HRESULTs mapped to them, their fixed
// texts, the move of the thread's COM error description into a C session's error, and
// the guard that turns a C++ failure into a status before it can reach a C caller.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <new>
#include <span>
#include <string_view>

#include "driver/cinterface/vltq482x.h"
#include "platform/com/types.h"

namespace vltq::cinterface {

// One row of the status table: an HRESULT the driver reports, its status, the status's
// name in the C header (VLTQ482X_ERROR_<name> for an error, VLTQ482X_WARN_<name> for a
// warning, none for success) and the text. tools/idl/cheader.py writes the header's
// statuses from these rows and from the checks' statuses below.
struct StatusRow {
  HRESULT hr;
  ViStatus status;
  std::string_view name;
  std::string_view text;
};

// A status of the attribute accessors' own checks, made before the session is looked at:
// the status, its name in the C header (VLTQ482X_ERROR_<name>) and the text, where %1
// is the accessor's kind, GetAttribute or SetAttribute.
struct CheckStatus {
  ViStatus status;
  std::string_view name;
  std::string_view text;
};

// The tables in a namespace of their own, which keeps their short helpers to themselves.
namespace statuses {

constexpr ViStatus S(uint32_t v) { return static_cast<ViStatus>(v); }
constexpr HRESULT H(uint32_t v) { return static_cast<HRESULT>(v); }

// The 51 rows, in the order the status map lists them.
inline constexpr StatusRow kStatusRows[] = {
    {H(0x80044001), S(0xBFFA400A), "VALUE_NOT_SET", "The value %1 must be set before operation %2 can be performed."},
    {H(0x80044218), S(0xBFFA4009), "WRAPPED_DRIVER", "Error in call to wrapped driver: ViStatus = %1."},
    {H(0x80044217), S(0xBFFA4008), "VALUE_OUT_OF_RANGE", "Value out of range (%1) for method %2, parameter %3."},
    {H(0x80044216), S(0xBFFA4007), "MODEL_NOT_SUPPORTED", "Instrument model does not support this feature: %1."},
    {H(0x80044215), S(0xBFFA4006), "IO_TIMEOUT", "IO timeout error: %1."},
    {H(0x80044214), S(0xBFFA4005), "IO", "IO error: %1."},
    {H(0x80044210), S(0xBFFA4001), "UNEXPECTED", "An unexpected error occurred."},
    {H(0x8004200A), S(0xBFFA200A), "LIST_UNKNOWN", "The selected list is not defined."},
    {H(0x80042003), S(0xBFFA2003), "MAX_TIME_EXCEEDED", "Maximum time exceeded before the operation completed."},
    {H(0x80041001), S(0xBFFA2001), "TRIGGER_NOT_SOFTWARE", "The trigger source is not set to software trigger."},
    {H(0x80047067), S(0xBFFA0067), "UNKNOWN_PHYSICAL_IDENTIFIER", "Unknown physical repeated capability selector."},
    {H(0x80047066), S(0xBFFA0066), "BADLY_FORMED_SELECTOR", "The repeated capability selector is badly-formed."},
    {H(0x80047065), S(0xBFFA0065), "UNKNOWN_NAME_IN_SELECTOR", "Unknown name in selector."},
    {H(0x80047064), S(0xBFFA0064), "INVALID_RANGE_IN_SELECTOR",
     "The range %1 is not valid for the repeated capability %2."},
    {H(0x80047063), S(0xBFFA0063), "INVALID_NUMBER_OF_LEVELS_IN_SELECTOR",
     "The number of levels in the selector is not valid for the %1 repeated capability."},
    {H(0x80047062), S(0xBFFA0062), "CANNOT_CHANGE_SIMULATION_STATE", "The simulation state cannot be changed."},
    {H(0x80047061), S(0xBFFA0061), "ALREADY_INITIALIZED", "The driver is already initialized."},
    {H(0x80047060), S(0xBFFA0060), "RESOURCE_UNKNOWN", "Unknown resource."},
    {H(0x8004705F), S(0xBFFA005F), "RESET_FAILED", "Instrument reset failed."},
    {H(0x8004705E), S(0xBFFA005E), "ID_QUERY_FAILED", "Instrument ID query failed."},
    {H(0x8004705D), S(0xBFFA005D), "STATUS_NOT_AVAILABLE", "The instrument status is not available."},
    {H(0x8004705C), S(0xBFFA005C), "INVALID_FILE_FORMAT", "Invalid file format."},
    {H(0x8004705B), S(0xBFFA005B), "FILE_NOT_FOUND", "File not found."},
    {H(0x80047059), S(0xBFFA0059), "UNEXPECTED_RESPONSE", "Unexpected response from instrument."},
    {H(0x80047058), S(0xBFFA0058), "NULL_POINTER", "Null pointer passed for method %1, parameter %2."},
    {H(0x80047057), S(0xBFFA0057), "OPERATION_PENDING", "Operation in progress."},
    {H(0x80047056), S(0xBFFA0056), "OUT_OF_MEMORY", "Could not allocate necessary memory."},
    {H(0x8004704C), S(0xBFFA004C), "BAD_OPTION_VALUE", "The %1 value in the option string is unknown."},
    {H(0x8004704B), S(0xBFFA004B), "BAD_OPTION_NAME", "The %1 name in the option string is unknown."},
    {H(0x8004704A), S(0xBFFA004A), "MISSING_OPTION_VALUE", "The option string is missing an option value."},
    {H(0x80047049), S(0xBFFA0049), "MISSING_OPTION_NAME", "The option string is missing an option name."},
    {H(0x80047044), S(0xBFFA0044), "CHANNEL_NAME_REQUIRED", "A channel name is required."},
    {H(0x80047023), S(0xBFFA0023), "TOO_MANY_OPEN_FILES", "Too many files are open."},
    {H(0x80047020), S(0xBFFA0020), "UNKNOWN_CHANNEL_NAME", "Unknown channel name."},
    {H(0x8004701D), S(0xBFFA001D), "NOT_INITIALIZED", "A connection to the instrument has not been established."},
    // Two blanks after the colon and no full stop: the texts stand as the driver has them.
    {H(0x80047013), S(0xBFFA0013), "VALUE_NOT_SUPPORTED",
     "Does not support this class-compliant feature:  (enumeration) value %1 passed as the value for parameter %2 "
     "in method %3"},
    {H(0x80047012), S(0xBFFA0012), "ATTRIBUTE_NOT_SUPPORTED",
     "Does not support this class-compliant feature: property %1."},
    {H(0x80047011), S(0xBFFA0011), "FUNCTION_NOT_SUPPORTED",
     "Does not support this class-compliant feature: method %1"},
    {H(0x80047010), S(0xBFFA0010), "INVALID_VALUE", "Invalid value (%1) for method %2, parameter %3."},
    {H(0x8004700B), S(0xBFFA000B), "INVALID_PATHNAME", "The pathname is invalid."},
    {H(0x80047004), S(0xBFFA0004), "WRITING_FILE", "Error writing file."},
    {H(0x80047003), S(0xBFFA0003), "READING_FILE", "Error reading file."},
    {H(0x80047002), S(0xBFFA0002), "CANNOT_OPEN_FILE", "Cannot open file."},
    {H(0x80047001), S(0xBFFA0001), "INSTRUMENT_STATUS",
     "Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
    {H(0x80047000), S(0xBFFA0000), "CANNOT_RECOVER", "Failure cannot recover."},
    {H(0x00047069), S(0x3FFA0069), "NSUP_REV_QUERY", "Firmware revision query is not supported by this instrument."},
    {H(0x00047068), S(0x3FFA0068), "NSUP_ERROR_QUERY", "Error query is not supported by this instrument."},
    {H(0x00047067), S(0x3FFA0067), "NSUP_SELF_TEST", "Self test is not supported by this instrument."},
    {H(0x00047066), S(0x3FFA0066), "NSUP_RESET", "Reset is not supported by this instrument."},
    {H(0x00047065), S(0x3FFA0065), "NSUP_ID_QUERY", "ID Query is not supported by this instrument."},
    {H(0x00000000), S(0x00000000), "", "Success."},
};
static_assert(std::size(kStatusRows) == 51);

inline constexpr CheckStatus kInvalidAttribute{S(0xBFFA000C), "INVALID_ATTRIBUTE", "Attribute not recognized."};
inline constexpr CheckStatus kAttributeNotWritable{S(0xBFFA000D), "ATTRIBUTE_NOT_WRITABLE", "Attribute is read only."};
inline constexpr CheckStatus kAttributeNotReadable{S(0xBFFA000E), "ATTRIBUTE_NOT_READABLE", "Attribute is write only."};
inline constexpr CheckStatus kTypesDoNotMatch{S(0xBFFA0015), "TYPES_DO_NOT_MATCH",
                                              "Incorrect %1 for attribute of this type."};

}  // namespace statuses

using statuses::kAttributeNotReadable;
using statuses::kAttributeNotWritable;
using statuses::kInvalidAttribute;
using statuses::kStatusRows;
using statuses::kTypesDoNotMatch;

// The rows of kStatusRows.
std::span<const StatusRow> StatusRows();

// HRESULT -> status, over the rows.
class CIviCErrorMap {
 public:
  CIviCErrorMap();
  virtual ~CIviCErrorMap() = default;
  // The row's status, or nothing when the HRESULT has no row.
  const ViStatus* Find(HRESULT hr) const;

 private:
  std::map<HRESULT, ViStatus> map_;
};

// Status -> text, over the same rows.
class CIviCErrorDescriptionMap {
 public:
  CIviCErrorDescriptionMap();
  virtual ~CIviCErrorDescriptionMap() = default;
  // The status's text, or nothing when the status has no row.
  const std::string_view* Find(ViStatus status) const;

 private:
  std::map<ViStatus, std::string_view> map_;
};

// The process's maps, built on first use (safe when threads arrive together).
const CIviCErrorMap& BuildIviCErrorMap();
const CIviCErrorDescriptionMap& BuildIviCErrorDescriptionMap();

// The status of an HRESULT (its row's; else VI_ERROR for a failure, 0 for a success),
// after TransferErrorInfo for `vi` (VI_NULL too).
ViStatus StatusFromHResult(ViSession vi, HRESULT hr);

// Takes the thread's pending COM error object, if any, and records `status` with its
// description as the error of `vi`: "" when the description cannot be read, none when
// the object has none. Without a pending object the session's error stays. Returns status.
ViStatus TransferErrorInfo(ViSession vi, ViStatus status);

// VLTQ482X_ERROR_NULL_POINTER with "Null pointer passed for method <function>, parameter
// <parameter>." as the error of `vi`: a caller's argument the export cannot work without.
ViStatus RefuseNullArgument(ViSession vi, std::string_view function, std::string_view parameter);

inline constexpr ViStatus kOutOfMemory = VLTQ482X_ERROR_OUT_OF_MEMORY;

// Records VLTQ482X_ERROR_OUT_OF_MEMORY with its text as the error of `vi`; returns it.
ViStatus ReportOutOfMemory(ViSession vi) noexcept;

// Runs an export's body so that nothing escapes to C: running out of memory is
// VLTQ482X_ERROR_OUT_OF_MEMORY with its text as the error of `vi`, anything else VI_ERROR.
template <class Body>
ViStatus Guarded(ViSession vi, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(vi);
  } catch (...) {
    return VI_ERROR;
  }
}

}  // namespace vltq::cinterface
