// The driver's concrete I/O provider: one VISA-COM message session on the instrument's
// resource, with a formatted I/O object attached, behind the provider's primitives.
#pragma once

#include "driver/io/io_provider.h"
#include "platform/com/unknown.h"
#include "platform/visa/narrow_text.h"
#include "platform/visa/visacom.h"

namespace vltq {

// The VISA-COM open of the resource failed other than by a timeout (the driver reports
// "Unknown resource.").
inline constexpr HRESULT kVisaOpenFailedResult = static_cast<HRESULT>(0x80047060u);

class CVisaComIOProvider : public CDriverIOProvider {
 public:
  CVisaComIOProvider() = default;
  ~CVisaComIOProvider() override;

  HRESULT Initialize(IIOSessionState* session, CErrorManagerBase* errors, BSTR resource) override;
  HRESULT Close() override;
  LONG GetProviderType() override { return 3; }
  std::string OpenFailureReason() const override { return openFailureReason_; }

  HRESULT MessageRead(LONG count, SAFEARRAY** bytes) override;
  HRESULT MessageReadToBuffer(BYTE* buffer, LONG count, LONG* actual) override;
  HRESULT MessageReadString(LONG count, BSTR* text) override;
  HRESULT MessageReadText(LONG count, std::string* text) override;
  HRESULT MessageWrite(SAFEARRAY* bytes, LONG count, LONG* actual) override;
  HRESULT MessageWriteBuffer(const BYTE* buffer, LONG count, LONG* actual) override;
  HRESULT MessageWriteString(BSTR text, LONG* actual) override;
  HRESULT MessageWriteText(std::string_view text, LONG* actual) override;
  HRESULT MessageClear() override;
  HRESULT MessageReadSTB(LONG* status) override;
  HRESULT PutTerminationCharacterEnabled(bool enabled) override;
  HRESULT GetTerminationCharacterEnabled(bool* enabled) override;
  HRESULT PutTerminationCharacter(BYTE character) override;
  HRESULT GetTerminationCharacter(BYTE* character) override;
  HRESULT PutSendEndEnabled(bool enabled) override;
  HRESULT GetSendEndEnabled(bool* enabled) override;
  HRESULT SessionPutTimeout(LONG milliseconds) override;
  HRESULT SessionGetTimeout(LONG* milliseconds) override;
  HRESULT PutInstrumentBigEndian(bool bigEndian) override;
  HRESULT GetInstrumentBigEndian(bool* bigEndian) override;
  HRESULT FioWriteString(std::string_view data, bool flushAndEnd) override;
  HRESULT FioWriteNumber(const VARIANT& data, LONG type, bool flushAndEnd) override;
  HRESULT FioWriteList(const VARIANT& data, LONG type, std::string_view separator, bool flushAndEnd) override;
  HRESULT FioWriteIEEEBlock(std::string_view command, const VARIANT& data, bool flushAndEnd) override;
  HRESULT FioReadString(std::string* text) override;
  HRESULT FioReadNumber(LONG type, VARIANT* value, bool flushToEnd) override;
  HRESULT FioReadList(LONG type, std::string_view separator, VARIANT* values) override;
  HRESULT FioReadIEEEBlock(LONG type, VARIANT* values, bool seekToBlock, bool flushToEnd) override;
  HRESULT FioFlushWrite(bool sendEnd) override;
  HRESULT FioFlushRead() override;
  HRESULT FioSetBufferSize(LONG mask, LONG size) override;

  virtual HRESULT AttachSession(IIOSessionState* state, CErrorManagerBase* errors,
                                IVisaSession* session, IMessage* message, IFormattedIO488* formattedIO);
  virtual HRESULT GetSession(IVisaSession** session);
  virtual HRESULT GetMessage(IMessage** message);
  // S_FALSE and null while no session is open.
  virtual HRESULT GetFormattedIO(IFormattedIO488** formattedIO);

 private:
  void ReleaseObjects();
  void FindNarrowText();

  com::ComPtr<IVisaSession> session_;
  com::ComPtr<IMessage> message_;
  com::ComPtr<IFormattedIO488> formattedIO_;
  // The session's narrow text interface, found once per session; null for a session
  // that has none.
  com::ComPtr<INarrowText> narrow_;
  std::string openFailureReason_;  // of the last open, when it failed
};

}  // namespace vltq
