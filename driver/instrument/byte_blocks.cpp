// Byte blocks the instrument hooks exchange whole.
#include "driver/instrument/byte_blocks.h"

#include <cstring>
#include <string>

#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"
#include "driver/resources/messages.h"

namespace vltq {

namespace {
constexpr LONG kWholeArray = -1;
constexpr LONG kSessionTimeout = -2;
}  // namespace

// The letters come first and the data follows with no separator; "LUR" with 500 data bytes makes a
// 503-byte array whose first three bytes are the letters.
HRESULT WriteByteBlock(VelmoraTQ482X& driver, std::string_view letters, std::span<const BYTE> data) {
  const size_t size = letters.size() + data.size();
  com::SafeArrayPtr block(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size)));
  if (!block) return driver.ReportErrorWithText(kMessageUnexpected, "Failed to create the byte block.");
  {
    com::SafeArrayAccess access(block.get());
    if (FAILED(access.result())) {
      return driver.ReportErrorWithText(kMessageUnexpected, "Failed to lock the byte block for data access.");
    }
    BYTE* out = access.data<BYTE>();
    std::memcpy(out, letters.data(), letters.size());
    // An empty span may have a null data pointer, which memcpy must not get even for zero bytes,
    // so the copy is skipped.
    if (!data.empty()) std::memcpy(out + letters.size(), data.data(), data.size());
  }
  return driver.InstrWrite(block.get(), kWholeArray, kSessionTimeout);
}

HRESULT SendCallerBytes(VelmoraTQ482X& driver, std::string_view letters, SAFEARRAY** array,
                        std::string_view parameter, std::string_view what) {
  ArrayArgument bytes(array, VT_UI1);
  const std::string quoted = "SAFEARRAY '" + std::string(parameter) + "'";
  // The type is checked before the dimensions, so a two-dimensional array of doubles is refused as
  // "must hold bytes".
  switch (bytes.refusal()) {
    case ArrayRefusal::None:
      break;
    case ArrayRefusal::Missing:
    case ArrayRefusal::Empty:
      return driver.ReportErrorWithText(kMessageUnexpected, EmptyArrayText(what));
    case ArrayRefusal::NotOneDimension:
      return driver.ReportErrorWithText(kMessageUnexpected, quoted + " must have exactly one dimension.");
    case ArrayRefusal::WrongType:
      return driver.ReportErrorWithText(kMessageUnexpected, quoted + " must hold bytes.");
  }
  // A failed lock reports its own message, so the error is passed on as it is.
  if (HRESULT hr = bytes.Lock(driver, parameter); FAILED(hr)) return hr;
  // The block is built from the caller's bytes while they are locked, and only sent once
  // they are given back, so a failed unlock discards it unsent.
  std::vector<BYTE> copy(bytes.data<BYTE>(), bytes.data<BYTE>() + bytes.count());
  if (HRESULT hr = bytes.Unlock(driver, parameter); FAILED(hr)) return hr;
  return WriteByteBlock(driver, letters, copy);
}

HRESULT ReceiveCallerBytes(VelmoraTQ482X& driver, std::string_view command, SAFEARRAY** array) {
  // When this write fails, nothing is read and the caller's array is left as it was; the read
  // takes at most kMaxRawReplyBytes.
  if (HRESULT hr = driver.InstrWriteNoPoll(command, kSessionTimeout); FAILED(hr)) return hr;
  return driver.InstrRead(array, kMaxRawReplyBytes, kSessionTimeout);
}

}  // namespace vltq
