// IVI-C statuses of the C interface: the driver's HRESULTs mapped to them, their fixed
// texts, the move of the thread's COM error description into a C session's error, and
// the guard that turns a C++ failure into a status before it can reach a C caller.
#pragma once

#include <map>
#include <new>
#include <span>
#include <string_view>

#include "driver/cinterface/vltq482x.h"
#include "platform/com/types.h"

namespace vltq::cinterface {

// One row of the status table: an HRESULT the driver reports, its status and the text.
struct StatusRow {
  HRESULT hr;
  ViStatus status;
  std::string_view text;
};

// The 51 rows, in the order the status map lists them.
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

// The status 0xBFFA0058 with "Null pointer passed for method <function>, parameter
// <parameter>." as the error of `vi`: a caller's argument the export cannot work without.
ViStatus RefuseNullArgument(ViSession vi, std::string_view function, std::string_view parameter);

inline constexpr ViStatus kOutOfMemory = static_cast<ViStatus>(0xBFFA0056u);

// Records 0xBFFA0056 with its text as the error of `vi`; returns it.
ViStatus ReportOutOfMemory(ViSession vi) noexcept;

// Runs an export's body so that nothing escapes to C: running out of memory is
// 0xBFFA0056 with its text as the error of `vi`, anything else VI_ERROR.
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
