// IVelmoraTQ482XStatus and the instrument status check: the status and mask bytes as
// raw bytes, and the first error the status bytes show turned into a queued entry.
#include <array>
#include <iterator>

#include "driver/core/driver_class.h"
#include "driver/resources/messages.h"

namespace vltq {

namespace {

constexpr LONG kStatusReplyLength = 3;
constexpr LONG kKeepIoTimeout = -2;  // every instrument transfer keeps the session's timeout

// One row of the decoding: the row matches when each byte, masked, equals its value.
// Rows are tried in order and the first match decides.
struct StatusDecodingRow {
  BYTE primaryMask, primary;
  BYTE extended1Mask, extended1;
  BYTE extended2Mask, extended2;
  LONG code;            // 0: the error has no detail to queue
  const char* message;  // null with code 0
  bool error;           // false: no error at all
};

constexpr StatusDecodingRow kStatusDecoding[] = {
    {0x80, 0x80, 0x00, 0x00, 0x80, 0x80, -310, "Parameter changed.", true},
    {0x80, 0x80, 0x00, 0x00, 0x90, 0x10, -320, "RF unlocked.", true},
    {0x80, 0x80, 0x00, 0x00, 0x98, 0x08, -330, "Crystal oven failure.", true},
    {0x80, 0x80, 0x00, 0x00, 0x9C, 0x04, -340, "Calibrate function failed.", true},
    {0x80, 0x80, 0x00, 0x00, 0x9C, 0x00, 0, nullptr, true},
    {0x81, 0x01, 0x01, 0x01, 0x00, 0x00, -210, "Self test failed.", true},
    {0x81, 0x01, 0x01, 0x00, 0x00, 0x00, 0, nullptr, true},
    {0xA1, 0x20, 0x00, 0x00, 0x00, 0x00, -110, "Syntax error.", true},
    {0xB1, 0x10, 0x00, 0x00, 0x00, 0x00, -120, "Parameter range error.", true},
    {0xB9, 0x08, 0x00, 0x00, 0x00, 0x00, -130, "Lock error.", true},
    {0xB9, 0x00, 0x00, 0x00, 0x00, 0x00, 0, nullptr, false},
};

const StatusDecodingRow& DecodeStatus(const std::array<BYTE, 3>& b) {
  for (const StatusDecodingRow& row : kStatusDecoding) {
    if ((b[0] & row.primaryMask) == row.primary && (b[1] & row.extended1Mask) == row.extended1 &&
        (b[2] & row.extended2Mask) == row.extended2) {
      return row;
    }
  }
  return kStatusDecoding[std::size(kStatusDecoding) - 1];  // not reached: the last row matches the rest
}

// The check's own transfers must not run the check again, nor ask the event status
// after a failure; the flag was on when the check began and is on again after it.
class StatusCheckOff {
 public:
  explicit StatusCheckOff(bool& flag) : flag_(flag) { flag_ = false; }
  ~StatusCheckOff() { flag_ = true; }
  StatusCheckOff(const StatusCheckOff&) = delete;
  StatusCheckOff& operator=(const StatusCheckOff&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// [[gnu::hot]]: after every polling transfer (see driver/io/io_provider.cpp).
[[gnu::hot]] HRESULT VelmoraTQ482X::PollInstrumentErrors() {
  if (!GetQueryInstrumentStatus()) return S_OK;
  StatusCheckOff off(flags_.QueryInstrumentStatus);
  HRESULT hr = InstrWrite("OES", kKeepIoTimeout);
  if (FAILED(hr)) return hr;
  // Bytes that did not arrive decode as zero: a short reply shows only what it carries.
  std::array<BYTE, 3> status{};
  LONG actual = 0;
  hr = InstrRead(status.data(), kStatusReplyLength, &actual, kKeepIoTimeout);
  if (FAILED(hr)) return hr;
  for (LONG i = actual < 0 ? 0 : actual; i < kStatusReplyLength; ++i) status[static_cast<size_t>(i)] = 0;
  const StatusDecodingRow& row = DecodeStatus(status);
  if (!row.error) return hr;
  if (row.code != 0) instrumentStatusQueue_.push_back(InstrumentStatusEntry{row.code, row.message});
  const HRESULT result = ReportError(kMessageInstrumentError);
  // Clears the other error bits too: one check queues one entry.
  InstrWrite(GetClearStatusCommand(), kKeepIoTimeout);
  return result;
}

namespace {
// The three bytes of a reply to "OEM" or "OES"; `complete` when exactly three arrived.
HRESULT ReadThreeBytes(VelmoraTQ482X& s, std::string_view query, std::array<BYTE, 3>& bytes, bool& complete) {
  complete = false;
  HRESULT hr = s.InstrWriteNoPoll(query, kKeepIoTimeout);
  if (FAILED(hr)) return hr;
  LONG actual = 0;
  hr = s.InstrRead(bytes.data(), kStatusReplyLength, &actual, kKeepIoTimeout);
  complete = SUCCEEDED(hr) && actual == kStatusReplyLength;
  return hr;
}

// A reply of another length leaves the output as the wrapper set it.
HRESULT ReadMaskByte(VelmoraTQ482X& s, size_t index, BYTE* val) {
  std::array<BYTE, 3> bytes{};
  bool complete = false;
  HRESULT hr = ReadThreeBytes(s, "OEM", bytes, complete);
  if (complete) *val = bytes[index];
  return hr;
}

// The mask travels as a raw fourth byte, a zero byte included.
HRESULT WriteMaskByte(VelmoraTQ482X& s, char digit, BYTE val) {
  const char command[] = {'M', 'B', digit, static_cast<char>(val)};
  return s.InstrWrite(std::string_view(command, sizeof command), kKeepIoTimeout);
}
}  // namespace

HRESULT VelmoraTQ482X::IVelmoraTQ482XStatus_GetGPIBStatusBytes(BYTE* PrimaryStatusByte, BYTE* ExtendedStatusByte1,
                                                               BYTE* ExtendedStatusByte2) {
  if (GetSimulate()) return S_OK;
  std::array<BYTE, 3> bytes{};
  bool complete = false;
  HRESULT hr = ReadThreeBytes(*this, "OES", bytes, complete);
  if (complete) {
    *PrimaryStatusByte = bytes[0];
    *ExtendedStatusByte1 = bytes[1];
    *ExtendedStatusByte2 = bytes[2];
  }
  return hr;
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XStatus_get_PrimarySRQMaskByte(BYTE* val) { return ReadMaskByte(*this, 0, val); }
HRESULT VelmoraTQ482X::IVelmoraTQ482XStatus_get_ESB1SRQMaskByte(BYTE* val) { return ReadMaskByte(*this, 1, val); }
HRESULT VelmoraTQ482X::IVelmoraTQ482XStatus_get_ESB2SRQMaskByte(BYTE* val) { return ReadMaskByte(*this, 2, val); }

HRESULT VelmoraTQ482X::IVelmoraTQ482XStatus_put_PrimarySRQMaskByte(BYTE val) { return WriteMaskByte(*this, '0', val); }
HRESULT VelmoraTQ482X::IVelmoraTQ482XStatus_put_ESB1SRQMaskByte(BYTE val) { return WriteMaskByte(*this, '1', val); }
HRESULT VelmoraTQ482X::IVelmoraTQ482XStatus_put_ESB2SRQMaskByte(BYTE val) { return WriteMaskByte(*this, '2', val); }

HRESULT VelmoraTQ482X::IVelmoraTQ482XStatus_get_PrimaryGPIBStatusByte(BYTE* val) {
  HRESULT hr = InstrWriteNoPoll("OSB", kKeepIoTimeout);
  if (FAILED(hr)) return hr;
  // Straight into the output: a failed check after the read leaves the byte read.
  LONG actual = 0;
  return InstrRead(val, 1, &actual, kKeepIoTimeout);
}

HRESULT VelmoraTQ482X::IVelmoraTQ482XStatus_put_SRQGenerationFunctionEnabled(VARIANT_BOOL val) {
  return InstrWrite(val != 0 ? "SQ1" : "SQ0", kKeepIoTimeout);
}

}  // namespace vltq
