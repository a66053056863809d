// The native command conventions the instrument hooks share.
#include "driver/instrument/conventions.h"

#include <algorithm>

#include "driver/resources/messages.h"
#include "driver/runtime/errors/error_manager.h"
#include "platform/text/fixed.h"

namespace vltq {

namespace {
std::string Numbered(char letter, LONG digit) {
  // Only digits 0 to 9 give one ASCII digit; callers pass value minus the range start, so ('F', 3)
  // gives "F3".
  return std::string{letter, static_cast<char>('0' + digit)};
}
}  // namespace

std::string FrequencyParameterName(LONG value) {
  if (value >= 1 && value <= 10) return Numbered('F', value - 1);
  // For example, 13 gives 'M' with digit 2, "M2"; 0 or 21 gives an empty name, which callers
  // report as an invalid value.
  if (value >= 11 && value <= 20) return Numbered('M', value - 11);
  return std::string();
}

std::string LevelParameterName(LONG value) {
  if (value >= 1 && value <= 10) return Numbered('L', value - 1);
  return std::string();
}

ArrayArgument::ArrayArgument(SAFEARRAY* const* array, VARTYPE elementType) {
  // The checks run in a fixed order and the first failure decides the refusal: missing, then
  // element type, then dimensions, then count.
  if (!array || !*array) {
    refusal_ = ArrayRefusal::Missing;
    return;
  }
  array_ = *array;
  VARTYPE vt = 0;
  if (FAILED(SafeArrayGetVartype(array_, &vt)) || vt != elementType) {
    refusal_ = ArrayRefusal::WrongType;
    return;
  }
  if (SafeArrayGetDim(array_) != 1) {
    refusal_ = ArrayRefusal::NotOneDimension;
    return;
  }
  LONG lower = 0;
  LONG upper = -1;
  // A bound that cannot be read is refused as a dimension fault.
  if (FAILED(SafeArrayGetLBound(array_, 1, &lower)) || FAILED(SafeArrayGetUBound(array_, 1, &upper))) {
    refusal_ = ArrayRefusal::NotOneDimension;
    return;
  }
  // Bounds of 1 and 5 give 5 values; bounds of 0 and -1 give 0, which is refused as Empty.
  count_ = static_cast<int64_t>(upper) - static_cast<int64_t>(lower) + 1;
  if (count_ <= 0) {
    count_ = 0;
    refusal_ = ArrayRefusal::Empty;
  }
}

ArrayArgument::~ArrayArgument() {
  // This covers an early return between Lock and Unlock, and it makes no report.
  if (locked_) SafeArrayUnaccessData(array_);
}

HRESULT ArrayArgument::Lock(CErrorManagerBase& errors, std::string_view parameter) {
  // A refused argument is never locked; it reports the lock failure without touching the array.
  if (refusal_ == ArrayRefusal::None && SUCCEEDED(SafeArrayAccessData(array_, &data_))) {
    locked_ = true;
    return S_OK;
  }
  data_ = nullptr;
  return errors.ReportErrorWithText(kMessageUnexpected,
                                    "Failed to lock SAFEARRAY '" + std::string(parameter) + "' for data access.");
}

HRESULT ArrayArgument::Unlock(CErrorManagerBase& errors, std::string_view parameter) {
  const bool wasLocked = locked_;
  // The flag is cleared before the unlock call, so the destructor never unlocks a second time,
  // even when this unlock fails.
  locked_ = false;
  data_ = nullptr;
  if (wasLocked && SUCCEEDED(SafeArrayUnaccessData(array_))) return S_OK;
  return errors.ReportErrorWithText(kMessageUnexpected,
                                    "Failed to unlock SAFEARRAY '" + std::string(parameter) + "' after data access.");
}

HRESULT ReportArrayShape(CErrorManagerBase& errors, std::string_view method, std::string_view parameter,
                         SAFEARRAY* array, ArrayRefusal refusal) {
  if (refusal == ArrayRefusal::WrongType) {
    VARTYPE vt = VT_EMPTY;
    // If the type cannot be read, VT_EMPTY is reported as the value.
    SafeArrayGetVartype(array, &vt);
    return errors.ReportInvalidLong(method, parameter, vt);
  }
  return errors.ReportInvalidLong(method, parameter, static_cast<LONG>(SafeArrayGetDim(array)));
}

void AppendListText(std::string& line, std::string_view head, std::string_view unit, const double* values,
                    size_t count) {
  constexpr std::string_view separator = ", ";
  const size_t start = line.size();
  size_t size = head.size();
  // The bound counts a separator for every value, one more than is written, so the buffer is never
  // too short.
  for (size_t i = 0; i < count; ++i) size += text::FixedCharsBound(values[i]) + unit.size() + separator.size();
  line.resize(start + size);
  char* const last = line.data() + line.size();
  char* at = std::copy(head.begin(), head.end(), line.data() + start);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) at = std::copy(separator.begin(), separator.end(), at);
    at = text::WriteFixed(at, last, values[i]);
    at = std::copy(unit.begin(), unit.end(), at);
  }
  // This trims the line to what was written; with no values, only the head is added.
  line.resize(static_cast<size_t>(at - line.data()));
}

std::string EmptyArrayText(std::string_view what) { return "The " + std::string(what) + " array cannot be empty."; }

}  // namespace vltq
