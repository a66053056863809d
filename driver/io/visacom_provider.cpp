/*
 * Drives one instrument over VISA-COM. Initialize makes a resource manager, trying a second class
 * when the first cannot be created. It then opens the resource as a message session and attaches a
 * FormattedIO488 object to that session. Raw reads and writes go through the message interface, or
 * through its narrow-text interface when the session offers one, while the Fio calls go through
 * the formatted object on the same session. Each primitive passes its result through MapTimeout,
 * and most answer E_FAIL while the object they need is unset, before Initialize or AttachSession
 * and after Close.
 */
#include "driver/io/visacom_provider.h"

#include <cstring>

#include "driver/io/io_arrays.h"
#include "driver/runtime/errors/error_manager.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/visa/open_failure.h"

namespace vltq {
namespace {

constexpr DWORD kClassContext = 23;  // in-process server and handler, local and remote server
// Passed to the resource manager's Open as its timeout, in milliseconds.
constexpr LONG kOpenTimeout = 2000;

// The session's timeout result becomes the provider's I/O timeout code.
HRESULT MapTimeout(HRESULT hr) { return hr == visa::kTimeout ? kIOTimeoutResult : hr; }

VARIANT_BOOL ToVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// Type codes the formatted number and list calls take; anything else asks for shorts.
LONG NumberTypeCode(LONG type) {
  // Example: type 8 or 12 passes through unchanged, while 7 or a negative value becomes 2.
  switch (type) {
    case 3: case 4: case 5: case 8: case 12: case 17: return type;
    default: return 2;
  }
}

// Narrower than NumberTypeCode: 8 and 12 are not kept here, so FioReadIEEEBlock with type 12 asks
// for 2.
LONG BlockTypeCode(LONG type) {
  switch (type) {
    case 3: case 4: case 5: case 17: return type;
    default: return 2;
  }
}

// Only the read buffer or the write buffer alone is kept; any other mask, zero included, selects
// both buffers.
LONG BufferMask(LONG mask) { return mask == visa::kReadBuffer || mask == visa::kWriteBuffer ? mask : visa::kBothBuffers; }

// A component that is missing leaves the client an error object that says so.
HRESULT ReportMissingComponent(HRESULT hr, const CLSID& clsid, const IID& iid, std::string_view description) {
  com::Bstr progId;
  std::string source;
  // The ProgID only fills the error's source; when it cannot be found the error is still set, with
  // an empty source.
  if (SUCCEEDED(ProgIDFromCLSID(clsid, progId.put()))) source = progId.ToUtf8();
  return com::SetThreadError(hr, description, source, iid);
}

}  // namespace

// Releases the COM objects only; the base class's Close is not run from here.
CVisaComIOProvider::~CVisaComIOProvider() { ReleaseObjects(); }

// narrow_ is obtained from message_ and formattedIO_ is attached to it, so both are dropped before
// the session interfaces.
void CVisaComIOProvider::ReleaseObjects() {
  narrow_.reset();
  formattedIO_.reset();
  session_.reset();
  message_.reset();
}

HRESULT CVisaComIOProvider::Initialize(IIOSessionState* state, CErrorManagerBase* errors, BSTR resource) {
  // state is not checked here; it is passed on to the base Initialize as given.
  if (!errors || !resource) return E_INVALIDARG;
  // Dropping any earlier session first lets one provider be initialized again without keeping the
  // old objects.
  Close();
  HRESULT hr = CDriverIOProvider::Initialize(state, errors, resource);
  if (FAILED(hr)) return hr;

  com::ComPtr<IResourceManager> manager;
  hr = CoCreateInstance(visa::CLSID_ResourceManager, nullptr, kClassContext, IResourceManager::iid,
                        manager.put_void());
  // When both classes fail, the error reported names the primary class but carries the second
  // call's result.
  if (FAILED(hr)) {
    hr = CoCreateInstance(visa::CLSID_ResourceManagerFallback, nullptr, kClassContext, IResourceManager::iid,
                          manager.put_void());
    if (FAILED(hr)) {
      return ReportMissingComponent(hr, visa::CLSID_ResourceManager, IResourceManager::iid,
                                    "Could not create instance of VISA-COM Global Resource Manager Component. "
                                    "Make sure it is installed properly.");
    }
  }

  com::Bstr options = com::Bstr::FromLatin1("");
  hr = manager->Open(resource, visa::kNoLock, kOpenTimeout, options.get(), session_.put());
  // Cleared after every Open, so it holds only the reason from the latest open, and only when that
  // open failed and the manager offers IOpenFailure.
  openFailureReason_.clear();
  if (FAILED(hr)) {
    com::ComPtr<IOpenFailure> failure;
    if (SUCCEEDED(manager.As(failure))) failure->GetOpenFailureReason(&openFailureReason_);
  }
  // An instrument that does not answer the open (a VXI-11 link is made by a call to it)
  // timed out, as it would on the first query over a raw socket; any other failure is a
  // resource that cannot be reached.
  if (hr == visa::kTimeout) return errors->ReportIOTimeout();
  // Any other open failure becomes kVisaOpenFailedResult, and the manager's own code is not
  // returned.
  if (FAILED(hr)) return kVisaOpenFailedResult;
  // The session must also answer IMessage; without it no message I/O is possible and Initialize
  // fails.
  hr = session_.As(message_);
  if (FAILED(hr)) return MapTimeout(hr);
  // message_ must be set before this, because FindNarrowText queries it.
  FindNarrowText();
  hr = CoCreateInstance(visa::CLSID_FormattedIO488, nullptr, kClassContext, IFormattedIO488::iid,
                        formattedIO_.put_void());
  if (FAILED(hr)) {
    return ReportMissingComponent(hr, visa::CLSID_FormattedIO488, IFormattedIO488::iid,
                                  "Could not create instance of VISA-COM FormattedIO488 Component. "
                                  "Make sure it is installed properly.");
  }
  // Binds the formatted object to the message interface, so the Fio calls send and receive on the
  // same session as the Message calls.
  return MapTimeout(formattedIO_->put_IO(message_.get()));
}

HRESULT CVisaComIOProvider::Close() {
  // After this the primitives that need these objects answer E_FAIL until the next Initialize or
  // AttachSession.
  ReleaseObjects();
  return CDriverIOProvider::Close();
}

HRESULT CVisaComIOProvider::MessageRead(LONG count, SAFEARRAY** bytes) {
  if (!message_) return E_FAIL;
  return MapTimeout(message_->Read(count, bytes));
}

HRESULT CVisaComIOProvider::MessageReadToBuffer(BYTE* buffer, LONG count, LONG* actual) {
  if (!buffer) return E_POINTER;
  // A null pointer or a negative count returns before the session is touched; a count of 0 is
  // passed on.
  if (count < 0) return E_INVALIDARG;
  if (!actual) return E_POINTER;
  *actual = 0;
  com::Variant reply;
  HRESULT hr = MessageRead(count, &reply.parray);
  // The array is given its type only when Read returned one, so the Variant frees it on every
  // path, failure included.
  if (reply.parray) reply.vt = VT_ARRAY | VT_UI1;
  if (FAILED(hr)) return hr;
  // CopyOut moves the reply into buffer, with count as its capacity.
  return CopyOut(reply, buffer, count, actual);
}

HRESULT CVisaComIOProvider::MessageReadString(LONG count, BSTR* text) {
  if (!message_) return E_FAIL;
  return MapTimeout(message_->ReadString(count, text));
}

// [[gnu::hot]]: on every query's path (see io_provider.cpp).
[[gnu::hot]] HRESULT CVisaComIOProvider::MessageReadText(LONG count, std::string* text) {
  if (!message_) return E_FAIL;
  // The stand-in's sessions hand the bytes over as they arrived; another session's text
  // goes through its BSTR.
  if (!narrow_) return CDriverIOProvider::MessageReadText(count, text);
  // The session finds the first NUL while it looks for the terminator; only a read that
  // did not look is searched again here.
  size_t nul = INarrowText::kNulUnknown;
  HRESULT hr = MapTimeout(narrow_->ReadNarrow(count, text, &nul));
  if (FAILED(hr)) return hr;
  // Example: a 6-byte reply of 1.5, NUL, x, x with no NUL reported gives nul 3, and the text is
  // cut to 1.5.
  if (nul == INarrowText::kNulUnknown) {
    const void* at = std::memchr(text->data(), '\0', text->size());
    nul = at ? static_cast<size_t>(static_cast<const char*>(at) - text->data()) : std::string::npos;
  }
  // A reply with no NUL leaves nul at npos, which is never below the size, so the text is kept
  // whole.
  if (nul < text->size()) text->resize(nul);
  return hr;
}

HRESULT CVisaComIOProvider::MessageWrite(SAFEARRAY* bytes, LONG count, LONG* actual) {
  if (!message_) return E_FAIL;
  return MapTimeout(message_->Write(bytes, count, actual));
}

HRESULT CVisaComIOProvider::MessageWriteBuffer(const BYTE* buffer, LONG count, LONG* actual) {
  if (!buffer) return E_POINTER;
  if (count < 0) return E_INVALIDARG;
  if (!actual) return E_POINTER;
  OwnedArray vector;
  // The bytes are copied into an owned SAFEARRAY that lives through the write; the session check
  // runs in MessageWrite, after the copy.
  if (HRESULT hr = OwnedArray::CopyOf(buffer, count, &vector); FAILED(hr)) return hr;
  return MessageWrite(vector.get(), count, actual);
}

HRESULT CVisaComIOProvider::MessageWriteString(BSTR text, LONG* actual) {
  if (!message_) return E_FAIL;
  return MapTimeout(message_->WriteString(text, actual));
}

[[gnu::hot]] HRESULT CVisaComIOProvider::MessageWriteText(std::string_view text, LONG* actual) {
  if (!message_) return E_FAIL;
  if (!narrow_) return CDriverIOProvider::MessageWriteText(text, actual);
  return MapTimeout(narrow_->WriteNarrow(text, actual));
}

HRESULT CVisaComIOProvider::MessageClear() {
  if (!message_) return E_FAIL;
  return MapTimeout(message_->Clear());
}

HRESULT CVisaComIOProvider::MessageReadSTB(LONG* status) {
  if (!message_) return E_FAIL;
  if (!status) return E_POINTER;
  *status = 0;
  // status is zeroed first, so a failed read leaves 0; the SHORT is widened to LONG only on
  // success.
  SHORT value = 0;
  HRESULT hr = MapTimeout(message_->ReadSTB(&value));
  if (SUCCEEDED(hr)) *status = value;
  return hr;
}

HRESULT CVisaComIOProvider::PutTerminationCharacterEnabled(bool enabled) {
  if (!message_) return E_FAIL;
  return MapTimeout(message_->put_TerminationCharacterEnabled(ToVariantBool(enabled)));
}

HRESULT CVisaComIOProvider::GetTerminationCharacterEnabled(bool* enabled) {
  if (!message_) return E_FAIL;
  if (!enabled) return E_POINTER;
  VARIANT_BOOL value = VARIANT_FALSE;
  HRESULT hr = MapTimeout(message_->get_TerminationCharacterEnabled(&value));
  // Tests value != 0 rather than equality with VARIANT_TRUE, so any non-zero VARIANT_BOOL reads as
  // true.
  if (SUCCEEDED(hr)) *enabled = value != 0;
  return hr;
}

HRESULT CVisaComIOProvider::PutTerminationCharacter(BYTE character) {
  if (!message_) return E_FAIL;
  return MapTimeout(message_->put_TerminationCharacter(character));
}

HRESULT CVisaComIOProvider::GetTerminationCharacter(BYTE* character) {
  if (!message_) return E_FAIL;
  if (!character) return E_POINTER;
  // Unlike the bool getters, character is written by the session directly and is not reset here on
  // failure.
  return MapTimeout(message_->get_TerminationCharacter(character));
}

HRESULT CVisaComIOProvider::PutSendEndEnabled(bool enabled) {
  if (!message_) return E_FAIL;
  return MapTimeout(message_->put_SendEndEnabled(ToVariantBool(enabled)));
}

HRESULT CVisaComIOProvider::GetSendEndEnabled(bool* enabled) {
  if (!message_) return E_FAIL;
  if (!enabled) return E_POINTER;
  VARIANT_BOOL value = VARIANT_FALSE;
  HRESULT hr = MapTimeout(message_->get_SendEndEnabled(&value));
  if (SUCCEEDED(hr)) *enabled = value != 0;
  return hr;
}

HRESULT CVisaComIOProvider::SessionPutTimeout(LONG milliseconds) {
  if (!session_) return E_FAIL;
  return MapTimeout(session_->put_Timeout(milliseconds));
}

HRESULT CVisaComIOProvider::SessionGetTimeout(LONG* milliseconds) {
  if (!session_) return E_FAIL;
  return MapTimeout(session_->get_Timeout(milliseconds));
}

HRESULT CVisaComIOProvider::PutInstrumentBigEndian(bool bigEndian) {
  if (!formattedIO_) return E_FAIL;
  return MapTimeout(formattedIO_->put_InstrumentBigEndian(ToVariantBool(bigEndian)));
}

HRESULT CVisaComIOProvider::GetInstrumentBigEndian(bool* bigEndian) {
  if (!formattedIO_) return E_FAIL;
  if (!bigEndian) return E_POINTER;
  VARIANT_BOOL value = VARIANT_FALSE;
  HRESULT hr = MapTimeout(formattedIO_->get_InstrumentBigEndian(&value));
  if (SUCCEEDED(hr)) *bigEndian = value != 0;
  return hr;
}

HRESULT CVisaComIOProvider::FioWriteString(std::string_view data, bool flushAndEnd) {
  if (!formattedIO_) return E_FAIL;
  // The bytes are widened as Latin-1, one UTF-16 unit each.
  com::Bstr text = com::Bstr::FromLatin1(data);
  return MapTimeout(formattedIO_->WriteString(text.get(), ToVariantBool(flushAndEnd)));
}

HRESULT CVisaComIOProvider::FioWriteNumber(const VARIANT& data, LONG type, bool flushAndEnd) {
  if (!formattedIO_) return E_FAIL;
  return MapTimeout(formattedIO_->WriteNumber(data, NumberTypeCode(type), ToVariantBool(flushAndEnd)));
}

HRESULT CVisaComIOProvider::FioWriteList(const VARIANT& data, LONG type, std::string_view separator,
                                         bool flushAndEnd) {
  if (!formattedIO_) return E_FAIL;
  com::Bstr sep = com::Bstr::FromLatin1(separator);
  VARIANT copy = data;  // the call takes a pointer but only reads through it
  // copy is a plain bitwise copy that is never cleared, so whatever data points to stays owned by
  // the caller.
  return MapTimeout(formattedIO_->WriteList(&copy, NumberTypeCode(type), sep.get(), ToVariantBool(flushAndEnd)));
}

HRESULT CVisaComIOProvider::FioWriteIEEEBlock(std::string_view command, const VARIANT& data, bool flushAndEnd) {
  if (!formattedIO_) return E_FAIL;
  com::Bstr text = com::Bstr::FromLatin1(command);
  return MapTimeout(formattedIO_->WriteIEEEBlock(text.get(), data, ToVariantBool(flushAndEnd)));
}

HRESULT CVisaComIOProvider::FioReadString(std::string* text) {
  if (!formattedIO_) return E_FAIL;
  if (!text) return E_POINTER;
  com::Bstr reply;
  HRESULT hr = MapTimeout(formattedIO_->ReadString(reply.put()));
  // text is assigned only on success; on failure the caller's string keeps its old content.
  if (SUCCEEDED(hr)) *text = NarrowReply(reply.get());
  return hr;
}

HRESULT CVisaComIOProvider::FioReadNumber(LONG type, VARIANT* value, bool flushToEnd) {
  if (!formattedIO_) return E_FAIL;
  return MapTimeout(formattedIO_->ReadNumber(NumberTypeCode(type), ToVariantBool(flushToEnd), value));
}

HRESULT CVisaComIOProvider::FioReadList(LONG type, std::string_view separator, VARIANT* values) {
  if (!formattedIO_) return E_FAIL;
  com::Bstr sep = com::Bstr::FromLatin1(separator);
  return MapTimeout(formattedIO_->ReadList(NumberTypeCode(type), sep.get(), values));
}

HRESULT CVisaComIOProvider::FioReadIEEEBlock(LONG type, VARIANT* values, bool seekToBlock, bool flushToEnd) {
  if (!formattedIO_) return E_FAIL;
  // The block type goes through BlockTypeCode, not NumberTypeCode, so it accepts fewer codes.
  return MapTimeout(formattedIO_->ReadIEEEBlock(BlockTypeCode(type), ToVariantBool(seekToBlock),
                                                ToVariantBool(flushToEnd), values));
}

HRESULT CVisaComIOProvider::FioFlushWrite(bool sendEnd) {
  if (!formattedIO_) return E_FAIL;
  return MapTimeout(formattedIO_->FlushWrite(ToVariantBool(sendEnd)));
}

HRESULT CVisaComIOProvider::FioFlushRead() {
  if (!formattedIO_) return E_FAIL;
  return MapTimeout(formattedIO_->FlushRead());
}

HRESULT CVisaComIOProvider::FioSetBufferSize(LONG mask, LONG size) {
  if (!formattedIO_) return E_FAIL;
  return MapTimeout(formattedIO_->SetBufferSize(BufferMask(mask), size));
}

HRESULT CVisaComIOProvider::AttachSession(IIOSessionState* state, CErrorManagerBase* errors, IVisaSession* session,
                                          IMessage* message, IFormattedIO488* formattedIO) {
  // Every argument must be non-null. put_IO is not called here, so formattedIO is used exactly as
  // it is handed in.
  if (!state || !errors || !session || !message || !formattedIO) return E_INVALIDARG;
  com::Bstr empty = com::Bstr::FromLatin1("");
  // The base is initialized with an empty resource name, and openFailureReason_ is left as it was.
  HRESULT hr = CDriverIOProvider::Initialize(state, errors, empty.get());
  if (FAILED(hr)) return hr;
  session_ = com::ComPtr<IVisaSession>(session);
  message_ = com::ComPtr<IMessage>(message);
  formattedIO_ = com::ComPtr<IFormattedIO488>(formattedIO);
  // Queried again for the attached message object, so a narrow interface from an earlier session
  // is not kept.
  FindNarrowText();
  return S_OK;
}

// Leaves narrow_ null unless message_ answers INarrowText; MessageReadText and MessageWriteText
// then use the base class's path.
void CVisaComIOProvider::FindNarrowText() {
  narrow_.reset();
  // The second reset keeps a failed query from leaving anything in narrow_.
  if (FAILED(message_.As(narrow_))) narrow_.reset();
}

// Returns S_OK even while no session is open, unlike GetFormattedIO, which answers S_FALSE.
HRESULT CVisaComIOProvider::GetSession(IVisaSession** session) {
  if (!session) return E_POINTER;
  session_.CopyTo(session);
  return S_OK;
}

HRESULT CVisaComIOProvider::GetMessage(IMessage** message) {
  if (!message) return E_POINTER;
  message_.CopyTo(message);
  return S_OK;
}

HRESULT CVisaComIOProvider::GetFormattedIO(IFormattedIO488** formattedIO) {
  if (!formattedIO) return E_POINTER;
  formattedIO_.CopyTo(formattedIO);
  return formattedIO_ ? S_OK : S_FALSE;
}

}  // namespace vltq
