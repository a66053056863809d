// The one door of instrument code to the instrument: traces each I/O call and hands it
// to the driver object's provider, sending or querying the prepared command on request.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "driver/io/command_manager.h"
#include "driver/io/io_provider.h"
#include "driver/io/io_session.h"
#include "driver/io/io_transfers.h"
#include "driver/runtime/attributes/enum_commands.h"
#include "platform/text/format.h"

namespace vltq {

class CTraceManager;
class CErrorManagerBase;

class CDriverIOManager : public CInstrumentCommandManager {
 public:
  ~CDriverIOManager() override = default;

  // What the driver object supplies: the provider it is, and its trace and error managers.
  virtual CDriverIOProvider& IOProvider() = 0;
  virtual CTraceManager& IOTraceManager() = 0;
  virtual CErrorManagerBase& IOErrorManager() = 0;
  virtual const CEnumCommandManager& IOEnumCommands() = 0;
  virtual IIOSessionState& IOSession() = 0;

  // The transfers the provider offers too, each traced and handed to it.
  VLTQ_IO_TRANSFERS(VLTQ_IO_DECLARE_TRANSFER)

  // printf-style commands ("CF1 %lf HZ"), formatted in the C locale; the formatted text
  // goes to the formatted forms below.
  template <class... Args>
  HRESULT InstrPrintf(std::string_view format, const Args&... args) {
    std::string command;
    if (HRESULT hr = FormatCommand(&command, format, args...); FAILED(hr)) return hr;
    return InstrPrintfFormatted(command);
  }
  template <class... Args>
  HRESULT InstrPrintfNoPoll(std::string_view format, const Args&... args) {
    std::string command;
    if (HRESULT hr = FormatCommand(&command, format, args...); FAILED(hr)) return hr;
    return InstrPrintfNoPollFormatted(command);
  }
  template <class... Args>
  HRESULT InstrQueryf(std::string_view format, std::string* result, LONG cchDesired, const Args&... args) {
    std::string command;
    if (HRESULT hr = FormatCommand(&command, format, args...); FAILED(hr)) return hr;
    return InstrQueryfFormatted(command, result, cchDesired);
  }
  template <class T, class... Args>
    requires(!std::is_same_v<T, std::string>)
  HRESULT InstrQueryf(std::string_view format, T* result, const Args&... args) {
    std::string command;
    if (HRESULT hr = FormatCommand(&command, format, args...); FAILED(hr)) return hr;
    return InstrQueryfFormatted(command, result);
  }
  virtual HRESULT InstrPrintfFormatted(std::string_view strCmd);
  virtual HRESULT InstrPrintfNoPollFormatted(std::string_view strCmd);

  virtual HRESULT InstrQuery(std::string_view strCommand, BYTE* pbResult, LONG lTimeout);
  virtual HRESULT InstrQuery(std::string_view strCommand, SHORT* psResult, LONG lTimeout);
  virtual HRESULT InstrQuery(std::string_view strCommand, float* pfResult, LONG lTimeout);

  virtual HRESULT InstrQueryfFormatted(std::string_view strCmd, std::string* result, LONG cchDesired);
  virtual HRESULT InstrQueryfFormatted(std::string_view strCmd, BYTE* pbResult);
  virtual HRESULT InstrQueryfFormatted(std::string_view strCmd, SHORT* psResult);
  virtual HRESULT InstrQueryfFormatted(std::string_view strCmd, LONG* plResult);
  virtual HRESULT InstrQueryfFormatted(std::string_view strCmd, float* pfResult);
  virtual HRESULT InstrQueryfFormatted(std::string_view strCmd, double* pdResult);

  virtual HRESULT FormattedReadList(LONG type, SAFEARRAY** pData, std::string_view strListSeparator, LONG lTimeout);
  virtual HRESULT FormattedReadList(LONG type, VARIANT* pData, std::string_view strListSeparator, LONG lTimeout);

  // The prepared command of the calling hook, sent or queried.
  virtual HRESULT InstrPrintCommand();
  virtual HRESULT InstrPrintCommandNoPoll();
  virtual HRESULT InstrQueryCommand(BSTR* result, LONG lTimeout);
  virtual HRESULT InstrQueryCommand(std::string* result, LONG cchDesired, LONG lTimeout);
  virtual HRESULT InstrQueryCommand(BYTE* pbResult, LONG lTimeout);
  virtual HRESULT InstrQueryCommand(SHORT* psResult, LONG lTimeout);
  virtual HRESULT InstrQueryCommand(LONG* plResult, LONG lTimeout);
  virtual HRESULT InstrQueryCommand(float* pfResult, LONG lTimeout);
  virtual HRESULT InstrQueryCommand(double* pdResult, LONG lTimeout);
  // "1" is true (-1), "0" false (0); any other reply reports an unexpected response.
  virtual HRESULT InstrQueryCommandBool(VARIANT_BOOL* plResult, LONG lTimeout);
  virtual HRESULT GetIOLibraryName(std::string* name) = 0;

  // The reply of the prepared command looked up in one of the enumeration response
  // tables; a reply outside the table reports an unexpected response.
  HRESULT InstrQueryCommandEnum(LONG* peResult, LONG lTimeout, EnumTable table);
  template <class Enum>
    requires(std::is_enum_v<Enum> && sizeof(Enum) == sizeof(LONG))
  HRESULT InstrQueryCommandEnum(Enum* peResult, LONG lTimeout, EnumTable table) {
    return InstrQueryCommandEnum(reinterpret_cast<LONG*>(peResult), lTimeout, table);
  }

  HRESULT SetTrailingForReads(std::string_view strTrailing);
  // Opens the provider on the resource for a session; a failed open returns the
  // provider's kVisaOpenFailedResult for the session to report.
  HRESULT InitializeIO(BSTR resource);
  // Closes the provider when the session ends.
  HRESULT CloseIO();

 private:
  template <class... Args>
  static HRESULT FormatCommand(std::string* out, std::string_view format, const Args&... args) {
    try {
      *out = text::Format(format, args...);
      return S_OK;
    } catch (const text::FormatError&) {
      return E_INVALIDARG;
    }
  }
};

}  // namespace vltq
