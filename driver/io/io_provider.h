// The driver's instrument I/O layer: per-call timeouts, terminators, error handling with
// device clear, and the status check after each transfer, over abstract session primitives.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"
#include "driver/io/io_session.h"
#include "driver/io/io_transfers.h"

namespace vltq {

class CErrorManagerBase;

// Every primitive returns this for a transfer that did not finish in time.
inline constexpr HRESULT kIOTimeoutResult = static_cast<HRESULT>(0x80040604u);

// Timeouts (milliseconds) handed to the timed operations: kKeepTimeout and below leave
// the session's timeout alone; -1 and above are set for one transfer only.
inline constexpr LONG kKeepTimeout = -2;

class CDriverIOProvider {
 public:
  CDriverIOProvider() = default;
  virtual ~CDriverIOProvider() = default;
  CDriverIOProvider(const CDriverIOProvider&) = delete;
  CDriverIOProvider& operator=(const CDriverIOProvider&) = delete;

  virtual HRESULT Initialize(IIOSessionState* session, CErrorManagerBase* errors,
                             BSTR resource);
  virtual HRESULT Close();
  virtual HRESULT SetTrailingForReads(std::string_view text);
  virtual HRESULT SetTrailingForWrites(std::string_view text);
  virtual LONG GetProviderType() = 0;
  // After an open that failed: why, for a person, where the I/O library said more than
  // that the resource cannot be reached (a GPIB library it could not load); else empty.
  virtual std::string OpenFailureReason() const { return {}; }

  // The transfers the I/O manager offers too. The status check after a polling transfer,
  // PollInstrumentErrors, is the generic one here: it asks "*ESR?" when the session's
  // QueryInstrumentStatus flag is on; the driver replaces it with the instrument's own
  // check.
  VLTQ_IO_TRANSFERS(VLTQ_IO_DECLARE_TRANSFER)
  virtual HRESULT FormattedReadList(LONG type, std::string_view separator, SAFEARRAY** data, LONG timeout);
  virtual HRESULT FormattedReadList(LONG type, std::string_view separator, VARIANT* data, LONG timeout);

  // Lower operations: no error handling and no status check of their own.
  virtual HRESULT ReadBytes(SAFEARRAY** bytes, LONG count);
  virtual HRESULT ReadString(std::string* text, LONG maxCharacters, bool removeTrailing);
  virtual HRESULT ReadBuffer(BYTE* buffer, LONG count, LONG* actual);
  virtual HRESULT WriteBytes(SAFEARRAY* bytes, LONG count);
  virtual HRESULT WriteString(std::string_view command);
  virtual HRESULT WriteBuffer(const BYTE* buffer, LONG count, LONG* actual);

  // Device clear and the timeout or I/O error report (quoting the session's error
  // description) after a failed transfer, then the event status query when the session
  // asks for it and the clear succeeded; returns the reported HRESULT.
  virtual HRESULT HandleIOError(HRESULT hr);
  // "*ESR?": E_FAIL when a query, device, execution or command error bit is set.
  virtual HRESULT QueryEventStatus();

  // Session primitives.
  virtual HRESULT MessageRead(LONG count, SAFEARRAY** bytes) = 0;
  virtual HRESULT MessageReadToBuffer(BYTE* buffer, LONG count, LONG* actual) = 0;
  virtual HRESULT MessageReadString(LONG count, BSTR* text) = 0;
  // MessageReadString's read as narrow text cut at its first NUL (as NarrowReply cuts
  // it); *text is replaced only by a successful read. This one goes through the BSTR; a
  // session that hands out bytes does better.
  virtual HRESULT MessageReadText(LONG count, std::string* text);
  virtual HRESULT MessageWrite(SAFEARRAY* bytes, LONG count, LONG* actual) = 0;
  virtual HRESULT MessageWriteBuffer(const BYTE* buffer, LONG count, LONG* actual) = 0;
  virtual HRESULT MessageWriteString(BSTR text, LONG* actual) = 0;
  // MessageWriteString's write of narrow text (each byte one character). This one goes
  // through a BSTR; a session that takes bytes does better.
  virtual HRESULT MessageWriteText(std::string_view text, LONG* actual);
  virtual HRESULT MessageClear() = 0;
  virtual HRESULT MessageReadSTB(LONG* status) = 0;
  virtual HRESULT PutTerminationCharacterEnabled(bool enabled) = 0;
  virtual HRESULT GetTerminationCharacterEnabled(bool* enabled) = 0;
  virtual HRESULT PutTerminationCharacter(BYTE character) = 0;
  virtual HRESULT GetTerminationCharacter(BYTE* character) = 0;
  virtual HRESULT PutSendEndEnabled(bool enabled) = 0;
  virtual HRESULT GetSendEndEnabled(bool* enabled) = 0;
  virtual HRESULT SessionPutTimeout(LONG milliseconds) = 0;
  virtual HRESULT SessionGetTimeout(LONG* milliseconds) = 0;
  virtual HRESULT PutInstrumentBigEndian(bool bigEndian) = 0;
  virtual HRESULT GetInstrumentBigEndian(bool* bigEndian) = 0;
  virtual HRESULT FioWriteString(std::string_view data, bool flushAndEnd) = 0;
  virtual HRESULT FioWriteNumber(const VARIANT& data, LONG type, bool flushAndEnd) = 0;
  virtual HRESULT FioWriteList(const VARIANT& data, LONG type, std::string_view separator, bool flushAndEnd) = 0;
  virtual HRESULT FioWriteIEEEBlock(std::string_view command, const VARIANT& data, bool flushAndEnd) = 0;
  virtual HRESULT FioReadString(std::string* text) = 0;
  virtual HRESULT FioReadNumber(LONG type, VARIANT* value, bool flushToEnd) = 0;
  virtual HRESULT FioReadList(LONG type, std::string_view separator, VARIANT* values) = 0;
  virtual HRESULT FioReadIEEEBlock(LONG type, VARIANT* values, bool seekToBlock, bool flushToEnd) = 0;
  virtual HRESULT FioFlushWrite(bool sendEnd) = 0;
  virtual HRESULT FioFlushRead() = 0;
  virtual HRESULT FioSetBufferSize(LONG mask, LONG size) = 0;

  bool IsOpen() const { return open_; }
  const std::string& ReadTrailing() const { return readTrailing_; }
  const std::string& WriteTrailing() const { return writeTrailing_; }

 protected:
  // The driver object answers these with itself, so a transfer while no session is open
  // still reports its failure and sees the session flags.
  virtual IIOSessionState* OwnerSession() { return nullptr; }
  virtual CErrorManagerBase* OwnerErrors() { return nullptr; }

 private:
  class ScopedTimeout;

  IIOSessionState* Session() { return session_ ? session_ : OwnerSession(); }
  CErrorManagerBase* Errors() { return errors_ ? errors_ : OwnerErrors(); }
  bool QueryInstrumentStatusOn();
  // The common pattern of a timed operation around `transfer`: scoped timeout, timed-out
  // flag cleared, failure through HandleIOError, status check when `poll`.
  template <class Transfer>
  HRESULT Timed(LONG timeout, bool poll, Transfer&& transfer);
  HRESULT RefuseByteArray(SAFEARRAY* bytes);

  bool open_ = false;
  IIOSessionState* session_ = nullptr;
  CErrorManagerBase* errors_ = nullptr;
  std::string readTrailing_ = "\n";
  std::string writeTrailing_ = "\n";
  bool timedOut_ = false;
};

}  // namespace vltq
