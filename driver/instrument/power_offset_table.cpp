// IVelmoraTQ482XPowerOffsetTable: loading the power offset table and changing one offset
// word, both as byte blocks, and switching the table on or off.
#include <cstdint>
#include <vector>

#include "driver/core/driver_class.h"
#include "driver/instrument/byte_blocks.h"
#include "driver/instrument/conventions.h"
#include "driver/resources/messages.h"

namespace vltq {

namespace {
// The block's count field is 16 bits; the instrument's table holds no more.
constexpr int64_t kMaxOffsetValues = 32767;
constexpr char kOffsetParameter[] = "PowerOffsetData";
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XPowerOffsetTable_LoadPowerOffsetTable(SAFEARRAY** PowerOffsetData) {
  if (GetSimulate()) return S_OK;
  ArrayArgument values(PowerOffsetData, VT_I2);
  switch (values.refusal()) {
    case ArrayRefusal::None:
      break;
    case ArrayRefusal::Empty:
      return ReportErrorWithText(kMessageUnexpected, EmptyArrayText("power offset data"));
    case ArrayRefusal::Missing:
      return ReportErrorWithText(kMessageUnexpected, "SAFEARRAY 'PowerOffsetData' holds no array.");
    case ArrayRefusal::NotOneDimension:
      return ReportErrorWithText(kMessageUnexpected, "SAFEARRAY 'PowerOffsetData' must have exactly one dimension.");
    case ArrayRefusal::WrongType:
      return ReportErrorWithText(kMessageUnexpected, "SAFEARRAY 'PowerOffsetData' must hold 16-bit integers.");
  }
  // A count that disagreed with the data would make the instrument take later bytes as
  // table values.
  if (values.count() > kMaxOffsetValues) {
    return ReportErrorWithText(kMessageUnexpected, "SAFEARRAY 'PowerOffsetData' holds more than 32767 values.");
  }
  if (HRESULT hr = values.Lock(*this, kOffsetParameter); FAILED(hr)) return hr;
  std::vector<BYTE> data;
  data.reserve(2 + 2 * static_cast<size_t>(values.count()));
  AppendLittleEndian(data, static_cast<uint16_t>(values.count()));
  const SHORT* first = values.data<SHORT>();
  for (int64_t i = 0; i < values.count(); ++i) AppendLittleEndian(data, static_cast<int16_t>(first[i]));
  if (HRESULT hr = values.Unlock(*this, kOffsetParameter); FAILED(hr)) return hr;
  return WriteByteBlock(*this, "PTL", data);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPowerOffsetTable_put_Enabled(VARIANT_BOOL val) {
  return InstrWrite(std::string("PT") + BooleanDigit(val), kKeepSessionTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XPowerOffsetTable_put_Offset(LONG val) {
  // The block carries the word itself; the prepared "PTC %d" text is not sent.
  std::vector<BYTE> data;
  AppendLittleEndian(data, static_cast<int32_t>(val));
  return WriteByteBlock(*this, "PTC", data);
}

}  // namespace vltq
