#include "driver/cinterface/status.h"

#include <algorithm>
#include <string>

#include "driver/core/server/exports.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/ivi/c_session.h"

namespace vltq::cinterface {
namespace {

constexpr ViStatus S(uint32_t v) { return static_cast<ViStatus>(v); }
constexpr HRESULT H(uint32_t v) { return static_cast<HRESULT>(v); }

constexpr StatusRow kRows[] = {
    {H(0x80044001), S(0xBFFA400A), "The value %1 must be set before operation %2 can be performed."},
    {H(0x80044218), S(0xBFFA4009), "Error in call to wrapped driver: ViStatus = %1."},
    {H(0x80044217), S(0xBFFA4008), "Value out of range (%1) for method %2, parameter %3."},
    {H(0x80044216), S(0xBFFA4007), "Instrument model does not support this feature: %1."},
    {H(0x80044215), S(0xBFFA4006), "IO timeout error: %1."},
    {H(0x80044214), S(0xBFFA4005), "IO error: %1."},
    {H(0x80044210), S(0xBFFA4001), "An unexpected error occurred."},
    {H(0x8004200A), S(0xBFFA200A), "The selected list is not defined."},
    {H(0x80042003), S(0xBFFA2003), "Maximum time exceeded before the operation completed."},
    {H(0x80041001), S(0xBFFA2001), "The trigger source is not set to software trigger."},
    {H(0x80047067), S(0xBFFA0067), "Unknown physical repeated capability selector."},
    {H(0x80047066), S(0xBFFA0066), "The repeated capability selector is badly-formed."},
    {H(0x80047065), S(0xBFFA0065), "Unknown name in selector."},
    {H(0x80047064), S(0xBFFA0064), "The range %1 is not valid for the repeated capability %2."},
    {H(0x80047063), S(0xBFFA0063), "The number of levels in the selector is not valid for the %1 repeated capability."},
    {H(0x80047062), S(0xBFFA0062), "The simulation state cannot be changed."},
    {H(0x80047061), S(0xBFFA0061), "The driver is already initialized."},
    {H(0x80047060), S(0xBFFA0060), "Unknown resource."},
    {H(0x8004705F), S(0xBFFA005F), "Instrument reset failed."},
    {H(0x8004705E), S(0xBFFA005E), "Instrument ID query failed."},
    {H(0x8004705D), S(0xBFFA005D), "The instrument status is not available."},
    {H(0x8004705C), S(0xBFFA005C), "Invalid file format."},
    {H(0x8004705B), S(0xBFFA005B), "File not found."},
    {H(0x80047059), S(0xBFFA0059), "Unexpected response from instrument."},
    {H(0x80047058), S(0xBFFA0058), "Null pointer passed for method %1, parameter %2."},
    {H(0x80047057), S(0xBFFA0057), "Operation in progress."},
    {H(0x80047056), S(0xBFFA0056), "Could not allocate necessary memory."},
    {H(0x8004704C), S(0xBFFA004C), "The %1 value in the option string is unknown."},
    {H(0x8004704B), S(0xBFFA004B), "The %1 name in the option string is unknown."},
    {H(0x8004704A), S(0xBFFA004A), "The option string is missing an option value."},
    {H(0x80047049), S(0xBFFA0049), "The option string is missing an option name."},
    {H(0x80047044), S(0xBFFA0044), "A channel name is required."},
    {H(0x80047023), S(0xBFFA0023), "Too many files are open."},
    {H(0x80047020), S(0xBFFA0020), "Unknown channel name."},
    {H(0x8004701D), S(0xBFFA001D), "A connection to the instrument has not been established."},
    // Two blanks after the colon and no full stop: the texts stand as the driver has them.
    {H(0x80047013), S(0xBFFA0013),
     "Does not support this class-compliant feature:  (enumeration) value %1 passed as the value for parameter %2 "
     "in method %3"},
    {H(0x80047012), S(0xBFFA0012), "Does not support this class-compliant feature: property %1."},
    {H(0x80047011), S(0xBFFA0011), "Does not support this class-compliant feature: method %1"},
    {H(0x80047010), S(0xBFFA0010), "Invalid value (%1) for method %2, parameter %3."},
    {H(0x8004700B), S(0xBFFA000B), "The pathname is invalid."},
    {H(0x80047004), S(0xBFFA0004), "Error writing file."},
    {H(0x80047003), S(0xBFFA0003), "Error reading file."},
    {H(0x80047002), S(0xBFFA0002), "Cannot open file."},
    {H(0x80047001), S(0xBFFA0001), "Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
    {H(0x80047000), S(0xBFFA0000), "Failure cannot recover."},
    {H(0x00047069), S(0x3FFA0069), "Firmware revision query is not supported by this instrument."},
    {H(0x00047068), S(0x3FFA0068), "Error query is not supported by this instrument."},
    {H(0x00047067), S(0x3FFA0067), "Self test is not supported by this instrument."},
    {H(0x00047066), S(0x3FFA0066), "Reset is not supported by this instrument."},
    {H(0x00047065), S(0x3FFA0065), "ID Query is not supported by this instrument."},
    {H(0x00000000), S(0x00000000), "Success."},
};
static_assert(std::size(kRows) == 51);

constexpr ViStatus kNullPointer = S(0xBFFA0058);

}  // namespace

std::span<const StatusRow> StatusRows() { return kRows; }

CIviCErrorMap::CIviCErrorMap() {
  for (const StatusRow& row : kRows) map_.emplace(row.hr, row.status);
}

const ViStatus* CIviCErrorMap::Find(HRESULT hr) const {
  auto it = map_.find(hr);
  return it == map_.end() ? nullptr : &it->second;
}

CIviCErrorDescriptionMap::CIviCErrorDescriptionMap() {
  for (const StatusRow& row : kRows) map_.emplace(row.status, row.text);
}

const std::string_view* CIviCErrorDescriptionMap::Find(ViStatus status) const {
  auto it = map_.find(status);
  return it == map_.end() ? nullptr : &it->second;
}

const CIviCErrorMap& BuildIviCErrorMap() {
  static const CIviCErrorMap map;
  return map;
}

const CIviCErrorDescriptionMap& BuildIviCErrorDescriptionMap() {
  static const CIviCErrorDescriptionMap map;
  return map;
}

ViStatus StatusFromHResult(ViSession vi, HRESULT hr) {
  ViStatus status = FAILED(hr) ? VI_ERROR : VI_SUCCESS;
  if (const ViStatus* row = BuildIviCErrorMap().Find(hr)) status = *row;
  return TransferErrorInfo(vi, status);
}

ViStatus TransferErrorInfo(ViSession vi, ViStatus status) {
  com::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return status;
  com::Bstr description;
  if (FAILED(info->GetDescription(description.put()))) {
    IviSession_SetError(vi, status, "");
  } else if (!description.get()) {
    IviSession_SetError(vi, status, nullptr);
  } else {
    IviSession_SetError(vi, status, description.ToUtf8().c_str());
  }
  return status;
}

ViStatus ReportOutOfMemory(ViSession vi) noexcept {
  // The text is a constant: recording it needs no memory this call could not get.
  const std::string_view* text = nullptr;
  try {
    text = BuildIviCErrorDescriptionMap().Find(kOutOfMemory);
  } catch (...) {
  }
  IviSession_SetError(vi, kOutOfMemory, text ? text->data() : nullptr);
  return kOutOfMemory;
}

ViStatus RefuseNullArgument(ViSession vi, std::string_view function, std::string_view parameter) {
  std::string text(*BuildIviCErrorDescriptionMap().Find(kNullPointer));
  const auto fill = [&text](std::string_view marker, std::string_view value) {
    const size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), value);
  };
  fill("%1", function);
  fill("%2", parameter);
  IviSession_SetError(vi, kNullPointer, text.c_str());
  return kNullPointer;
}

}  // namespace vltq::cinterface

extern "C" VLTQ_EXPORT ViStatus vltq482x_error_message(ViSession vi, ViStatus errorCode, ViChar errorMessage[256]) {
  using namespace vltq::cinterface;
  if (!errorMessage) return RefuseNullArgument(vi, "vltq482x_error_message", "errorMessage");
  errorMessage[0] = '\0';
  return Guarded(vi, [&] {
    if (const std::string_view* text = BuildIviCErrorDescriptionMap().Find(errorCode)) {
      const size_t n = std::min<size_t>(text->size(), 255);
      text->copy(errorMessage, n);
      errorMessage[n] = '\0';
    }
    return VI_SUCCESS;
  });
}
