// IVelmoraTQ482XFastFrequencySwitch: the frequency table and its pointer, each sent as
// one binary block ("ZTL", "ZPN") with big-endian fields.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/driver_class.h"
#include "driver/instrument/conventions.h"
#include "driver/resources/messages.h"

namespace vltq {

namespace {
constexpr std::string_view kFrequencyData = "FrequencyData";

constexpr LONG kKeepIoTimeout = -2;

std::vector<BYTE> BlockStart(std::string_view mnemonic) { return std::vector<BYTE>(mnemonic.begin(), mnemonic.end()); }

// The block goes out as one byte array, whole, without a terminator: its own bytes may
// hold a line feed.
HRESULT WriteBlock(VelmoraTQ482X& s, const std::vector<BYTE>& block) {
  com::SafeArrayPtr bytes(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(block.size())));
  if (!bytes) return E_OUTOFMEMORY;
  {
    com::SafeArrayAccess access(bytes.get());
    if (FAILED(access.result())) return access.result();
    std::memcpy(access.data<BYTE>(), block.data(), block.size());
  }
  return s.InstrWrite(bytes.get(), -1, kKeepIoTimeout);
}
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XFastFrequencySwitch_LoadFrequencyTable(LONG StartLocation, SAFEARRAY** FrequencyData) {
  if (GetSimulate()) return S_OK;
  ArrayArgument array(FrequencyData, VT_R8);
  switch (array.refusal()) {
    case ArrayRefusal::None:
      break;
    case ArrayRefusal::Empty:
      return ReportErrorWithText(kMessageUnexpected, EmptyArrayText("frequency data"));
    case ArrayRefusal::Missing:
      return ReportErrorWithText(kMessageUnexpected, "The SAFEARRAY 'FrequencyData' holds no array.");
    case ArrayRefusal::WrongType:
      return ReportErrorWithText(kMessageUnexpected, "The SAFEARRAY 'FrequencyData' must hold doubles.");
    case ArrayRefusal::NotOneDimension:
      return ReportErrorWithText(kMessageUnexpected, "The SAFEARRAY 'FrequencyData' must have one dimension.");
  }
  // One write carries at most a LONG's count of bytes; a longer table cannot be sent whole.
  if (array.count() > static_cast<int64_t>((INT32_MAX - 11) / sizeof(double))) {
    return ReportErrorWithText(kMessageUnexpected, "The SAFEARRAY 'FrequencyData' holds too many values.");
  }
  std::vector<BYTE> block = BlockStart("ZTL");
  const size_t count = static_cast<size_t>(array.count());
  block.reserve(11 + sizeof(double) * count);
  AppendBigEndian(block, static_cast<uint32_t>(StartLocation));
  AppendBigEndian(block, static_cast<uint32_t>(count));
  if (HRESULT hr = array.Lock(*this, kFrequencyData); FAILED(hr)) return hr;
  // Storage order: the lower bound plays no part.
  const double* values = array.data<double>();
  for (size_t i = 0; i < count; ++i) AppendBigEndian(block, values[i]);
  if (HRESULT hr = array.Unlock(*this, kFrequencyData); FAILED(hr)) return hr;
  return WriteBlock(*this, block);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XFastFrequencySwitch_put_TablePointer(LONG val) {
  std::vector<BYTE> block = BlockStart("ZPN");
  AppendBigEndian(block, static_cast<uint32_t>(val));
  return WriteBlock(*this, block);
}

}  // namespace vltq
