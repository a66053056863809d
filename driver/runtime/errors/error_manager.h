// Error reporting: a message-table entry with its inserts becomes the calling thread's
// COM error object and the HRESULT that travels back to the client.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/types.h"

namespace vltq {

// Inserts replace %1, %2, %3 of the entry's text in order, literally: an insert's own
// "%n" is never expanded. Every insert the text names must be given.
using MessageInserts = std::initializer_list<std::string_view>;

// The reporting operations, for code that reports through the driver object without
// knowing its class (the I/O providers are bases of the driver object).
// None of them throws: when memory runs out they return E_OUTOFMEMORY and set no
// error object.
class CErrorManagerBase {
 public:
  virtual ~CErrorManagerBase() = default;

  virtual HRESULT ReportError(int32_t index, MessageInserts inserts = {}) noexcept = 0;
  // The description is the formatted entry, CR LF, then `text` as it is.
  virtual HRESULT ReportErrorWithText(int32_t index, std::string_view text, MessageInserts inserts = {}) noexcept = 0;
  // Entry 23 (invalid value) with %1 = the value, %2 = method, %3 = parameter.
  virtual HRESULT ReportInvalidLong(std::string_view method, std::string_view parameter, int32_t value) noexcept = 0;
  virtual HRESULT ReportInvalidDouble(std::string_view method, std::string_view parameter, double value) noexcept = 0;
  virtual HRESULT ReportInvalidString(std::string_view method, std::string_view parameter, std::string_view value) noexcept = 0;
  virtual HRESULT ReportInvalidBstr(std::string_view method, std::string_view parameter, BSTR value) noexcept = 0;
  // Entry 5 / 6 with %1 = the description of the thread's current error object, which
  // is taken out of the thread's slot ("" when there is none).
  virtual HRESULT ReportIOError() noexcept = 0;
  virtual HRESULT ReportIOTimeout() noexcept = 0;
  // A failure that has no entry of its own (a system error): `description` as it is
  // becomes the error object's, and `hr` is returned.
  virtual HRESULT ReportFailure(HRESULT hr, std::string_view description) noexcept = 0;
};

// The driver object's error manager. Its current interface identifier (all zero
// outside a call; set per call by CErrorInterfaceScope) names the interface of every
// error object it makes.
class CErrorManager : public CErrorManagerBase {
 public:
  const IID& GetCurrentInterface() const noexcept { return currentInterface_; }
  void SetCurrentInterface(const IID& iid) noexcept { currentInterface_ = iid; }

  HRESULT ReportError(int32_t index, MessageInserts inserts = {}) noexcept override;
  HRESULT ReportErrorWithText(int32_t index, std::string_view text, MessageInserts inserts = {}) noexcept override;
  HRESULT ReportInvalidLong(std::string_view method, std::string_view parameter, int32_t value) noexcept override;
  HRESULT ReportInvalidDouble(std::string_view method, std::string_view parameter, double value) noexcept override;
  HRESULT ReportInvalidString(std::string_view method, std::string_view parameter, std::string_view value) noexcept override;
  HRESULT ReportInvalidBstr(std::string_view method, std::string_view parameter, BSTR value) noexcept override;
  HRESULT ReportIOError() noexcept override;
  HRESULT ReportIOTimeout() noexcept override;
  HRESULT ReportFailure(HRESULT hr, std::string_view description) noexcept override;

 private:
  HRESULT Report(int32_t index, const std::string_view* extraText, std::span<const std::string_view> inserts) noexcept;
  HRESULT ReportInvalidValue(std::string_view value, std::string_view method, std::string_view parameter) noexcept;
  HRESULT ReportTakenError(int32_t frameworkCode) noexcept;

  IID currentInterface_ = GUID_NULL;
};

}  // namespace vltq
