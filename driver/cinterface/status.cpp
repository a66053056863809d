/*
 * Builds two process-wide maps from the status rows, one from HRESULT to status and one from
 * status to text, and uses them to turn the driver's HRESULTs into IVI-C statuses. Every
 * conversion ends in TransferErrorInfo, which moves the thread's pending COM error description
 * into the session's error. The null-argument and out-of-memory reporters record the rows' fixed
 * texts the same way, and vltq482x_error_message copies a status's text into a caller's buffer.
 */
#include "driver/cinterface/status.h"

#include <algorithm>
#include <string>

#include "driver/core/server/exports.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/ivi/c_session.h"

namespace vltq::cinterface {
namespace {

constexpr ViStatus kNullPointer = VLTQ482X_ERROR_NULL_POINTER;

}  // namespace

std::span<const StatusRow> StatusRows() { return kStatusRows; }

CIviCErrorMap::CIviCErrorMap() {
  // emplace keeps the first row for an HRESULT that appears twice.
  for (const StatusRow& row : kStatusRows) map_.emplace(row.hr, row.status);
}

const ViStatus* CIviCErrorMap::Find(HRESULT hr) const {
  auto it = map_.find(hr);
  return it == map_.end() ? nullptr : &it->second;
}

CIviCErrorDescriptionMap::CIviCErrorDescriptionMap() {
  for (const StatusRow& row : kStatusRows) map_.emplace(row.status, row.text);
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
  // An HRESULT with no row falls back by sign: an unlisted failure gives VI_ERROR and S_FALSE
  // gives VI_SUCCESS, while 0x8004705B takes its row's 0xBFFA005B.
  ViStatus status = FAILED(hr) ? VI_ERROR : VI_SUCCESS;
  if (const ViStatus* row = BuildIviCErrorMap().Find(hr)) status = *row;
  return TransferErrorInfo(vi, status);
}

ViStatus TransferErrorInfo(ViSession vi, ViStatus status) {
  com::ComPtr<IErrorInfo> info;
  // GetErrorInfo hands the pending object over and clears it from the thread. With nothing
  // pending, the session's error is left as it was.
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
  // First use builds the map, which can itself throw bad_alloc. The error is then recorded with no
  // text.
  try {
    text = BuildIviCErrorDescriptionMap().Find(kOutOfMemory);
  } catch (...) {
  }
  IviSession_SetError(vi, kOutOfMemory, text ? text->data() : nullptr);
  return kOutOfMemory;
}

ViStatus RefuseNullArgument(ViSession vi, std::string_view function, std::string_view parameter) {
  // This relies on the NULL_POINTER row being present in kStatusRows. Only the first %1 and the
  // first %2 are replaced.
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
      // The text is cut to 255 characters so the terminator still fits in 256. An unknown code
      // leaves an empty string and still returns VI_SUCCESS.
      const size_t n = std::min<size_t>(text->size(), 255);
      text->copy(errorMessage, n);
      errorMessage[n] = '\0';
    }
    return VI_SUCCESS;
  });
}
