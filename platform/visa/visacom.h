// The VISA-COM interfaces the driver uses: resource manager, session, message and the
// IEEE 488.2 formatted I/O object, with their identifiers and the results they return.
//
// Interfaces are abstract structs whose slots follow declaration order, IUnknown first
// (slots 0-2); the slot numbers below count from IUnknown's QueryInterface. Booleans are
// VARIANT_BOOL (any non-zero value is true), text is BSTR. Every failure leaves a
// description in the calling thread's error object (GetErrorInfo), which callers quote.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace visa {

// Class identifiers of the components, as the driver asks for them. The resource
// manager answers under both of its identifiers.
inline constexpr CLSID CLSID_ResourceManager = com::MakeGuid("DB8CBF1C-D6D3-11D4-AA51-00A024EE30BD");
inline constexpr CLSID CLSID_ResourceManagerFallback = com::MakeGuid("36F6E303-A9CE-11D4-98E5-00108301CB39");
inline constexpr CLSID CLSID_FormattedIO488 = com::MakeGuid("DB8CBF1D-D6D3-11D4-AA51-00A024EE30BD");

// Sources named in the error objects these components leave.
inline constexpr char kResourceManagerSource[] = "VISA.ResourceManager";
inline constexpr char kSessionSource[] = "VISA.Session";
inline constexpr char kFormattedIOSource[] = "VISA.FormattedIO488";

// Results. Besides the COM ones (E_POINTER for a null output, E_INVALIDARG for a bad
// argument, E_OUTOFMEMORY), failures carry VISA status codes in FACILITY_ITF:
inline constexpr HRESULT kInvalidObject = static_cast<HRESULT>(0x8004000Eu);      // session closed, or no I/O session attached
inline constexpr HRESULT kResourceNotFound = static_cast<HRESULT>(0x80040011u);   // host unknown, connection refused, or a resource kind with no transport
inline constexpr HRESULT kInvalidResourceName = static_cast<HRESULT>(0x80040012u);  // malformed resource name
inline constexpr HRESULT kInvalidAccessMode = static_cast<HRESULT>(0x80040013u);  // a lock was asked for; sessions do not lock
inline constexpr HRESULT kTimeout = static_cast<HRESULT>(0x80040015u);            // a transfer or an open did not finish in time
inline constexpr HRESULT kUnsupportedTimeout = static_cast<HRESULT>(0x8004001Eu);  // a timeout below -1
inline constexpr HRESULT kIoError = static_cast<HRESULT>(0x8004003Eu);            // the transport failed (socket error)
inline constexpr HRESULT kInvalidFormat = static_cast<HRESULT>(0x8004003Fu);      // formatted read: data not of the asked form
inline constexpr HRESULT kUnsupportedOperation = static_cast<HRESULT>(0x80040067u);  // e.g. a status byte on a raw socket
inline constexpr HRESULT kConnectionLost = static_cast<HRESULT>(0x800400A6u);     // the instrument closed or reset the connection

// Session timeouts in milliseconds: kInfiniteTimeout waits forever, 0 completes only
// what needs no waiting, 2000 at open.
inline constexpr LONG kInfiniteTimeout = -1;
inline constexpr LONG kDefaultTimeout = 2000;

// Access modes of IResourceManager::Open: only kNoLock is supported.
inline constexpr LONG kNoLock = 0;

// Type codes of the formatted I/O object: the VARTYPE of the element wanted.
inline constexpr LONG kTypeInt16 = 2;    // VT_I2
inline constexpr LONG kTypeInt32 = 3;    // VT_I4
inline constexpr LONG kTypeReal32 = 4;   // VT_R4
inline constexpr LONG kTypeReal64 = 5;   // VT_R8
inline constexpr LONG kTypeString = 8;   // VT_BSTR
inline constexpr LONG kTypeAny = 12;     // VT_VARIANT
inline constexpr LONG kTypeByte = 17;    // VT_UI1

// Buffer masks of IFormattedIO488::SetBufferSize.
inline constexpr LONG kReadBuffer = 16;
inline constexpr LONG kWriteBuffer = 32;
inline constexpr LONG kBothBuffers = 48;

}  // namespace visa

// A session opened by the resource manager.
//   3 get_ResourceName  the name the session was opened with
//   4 get_Timeout       milliseconds every transfer may take (see visa::kInfiniteTimeout)
//   5 put_Timeout       below -1: visa::kUnsupportedTimeout
//   6 Close             closes the connection; later transfers give visa::kInvalidObject
struct IVisaSession : IUnknown {
  static constexpr IID iid = com::MakeGuid("41200487-2465-4EF5-852E-B6F65D43319B");
  virtual HRESULT get_ResourceName(BSTR* name) = 0;
  virtual HRESULT get_Timeout(LONG* milliseconds) = 0;
  virtual HRESULT put_Timeout(LONG milliseconds) = 0;
  virtual HRESULT Close() = 0;
};

// Message-based transfers of a session (queried from it).
//   7 Read              up to `count` bytes into a new VT_UI1 vector; ends at the count or the timeout
//   8 ReadString        up to `count` characters; also ends after the termination character when enabled
//   9 Write             the first `count` bytes of a VT_UI1 (or VT_I1) vector
//  10 WriteString       every character of the BSTR by its length, zeros included, one byte each (Latin-1)
//  11 Clear             device clear: pending input is discarded
//  12 ReadSTB           the status byte
//  13 get_TerminationCharacter         14 put_TerminationCharacter         (line feed at open)
//  15 get_TerminationCharacterEnabled  16 put_TerminationCharacterEnabled  (true at open)
//  17 get_SendEndEnabled               18 put_SendEndEnabled               (true at open)
// Bytes that arrive after the end of a read stay buffered for the next one. A read that
// times out still hands out what arrived (the caller frees it) with visa::kTimeout; a
// write reports in `written` what went out, also when it fails. Writes send exactly the
// bytes given (the caller adds any line terminator); an empty write sends nothing.
// On a raw socket END does not exist: send-END is kept but changes nothing on the wire;
// ReadSTB gives visa::kUnsupportedOperation. Clear discards what is buffered and what
// has already arrived from the network; a reply still on its way when Clear runs
// arrives later.
// Over VXI-11 (INSTR) a write is one message whose last byte carries END when send-END
// is on; reads end at END, at the count, and (ReadString with termination on) at the
// termination character, never at a line feed otherwise; ReadSTB reads the device's
// status byte; Clear is the device clear, which also drops the device's pending reply.
// Device errors give: I/O timeout visa::kTimeout, invalid link or a lost connection
// visa::kConnectionLost, operation not supported visa::kUnsupportedOperation, any other
// visa::kIoError, each described as "VXI-11 <operation>: <meaning> (error <code>)".
// Over GPIB (INSTR) writes and reads end as over VXI-11; ReadSTB is a serial poll and
// Clear a selected device clear. A transfer that runs out of time gives visa::kTimeout,
// a controller that fails (its link gone) visa::kIoError.
struct IMessage : IVisaSession {
  static constexpr IID iid = com::MakeGuid("DB8CBF05-D6D3-11D4-AA51-00A024EE30BD");
  virtual HRESULT Read(LONG count, SAFEARRAY** bytes) = 0;
  virtual HRESULT ReadString(LONG count, BSTR* text) = 0;
  virtual HRESULT Write(SAFEARRAY* bytes, LONG count, LONG* written) = 0;
  virtual HRESULT WriteString(BSTR text, LONG* written) = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT ReadSTB(SHORT* status) = 0;
  virtual HRESULT get_TerminationCharacter(BYTE* character) = 0;
  virtual HRESULT put_TerminationCharacter(BYTE character) = 0;
  virtual HRESULT get_TerminationCharacterEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_TerminationCharacterEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_SendEndEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_SendEndEnabled(VARIANT_BOOL enabled) = 0;
};

// The global resource manager.
//   3 Open  resource name, access mode (visa::kNoLock), open timeout in ms (-1: no
//           limit), option string ("key=value" items separated by ';' or ',', keys in
//           any case; only VXI11CorePort is used, others are ignored) -> the session
// Resource names, letters in any case:
//   TCPIP[board]::host::port::SOCKET              raw socket
//   TCPIP[board]::host[::device]::INSTR           VXI-11 core channel; device "inst0" when
//                                                 absent, "gpib0,N" behind a LAN-to-GPIB gateway
//   GPIB[board]::primary[::secondary][::INSTR]     through the controller VLTQ_GPIB<board>
//                                                 names (adapter:, adapter-tcp:, vxi11:)
// The VXI-11 core channel's port: the option VXI11CorePort=<n>, else the environment
// variable VLTQ_VXI11_CORE_PORT, else what the host's portmapper (port 111, or the
// variable VLTQ_VXI11_PORTMAPPER_PORT) answers. A device that refuses the link, or a
// port setting that is not a number from 1 to 65535, gives visa::kResourceNotFound.
// A GPIB board with no controller named, or a device that does not answer a serial
// poll at open, gives visa::kResourceNotFound saying which.
// Malformed names give visa::kInvalidResourceName; a recognised kind without a transport,
// or another interface, visa::kResourceNotFound naming the kind.
struct IResourceManager : IUnknown {
  static constexpr IID iid = com::MakeGuid("DB8CBF02-D6D3-11D4-AA51-00A024EE30BD");
  virtual HRESULT Open(BSTR resourceName, LONG accessMode, LONG openTimeout, BSTR options,
                       IVisaSession** session) = 0;
};

// IEEE 488.2 formatted I/O over a message session. Writes collect in a write buffer
// that goes to the session when it fills or is flushed (flush-and-END, FlushWrite);
// reads take one message at a time from the session into a read buffer. A message ends
// at the termination character (line feed), which on a raw socket stands for END.
// Text forms:
//   numbers     integers "%d"; VT_R8 "%.15g"; VT_R4 "%.7g" (C locale, exponent with
//               three digits, e.g. "1e+009"); reads accept any decimal form, also in
//               exponent notation
//   lists       elements joined by the separator ("," when the separator is empty);
//               reads split the whole message at the separator
//   strings     as they are; ReadString gives the message with its terminator
//   IEEE block  definite length "#<n><len><data>"; elements in the instrument's byte
//               order (InstrumentBigEndian, true at creation); reads also accept "#0",
//               whose data runs to the end of the message (its terminator excluded)
// Nothing is appended to a write: a command that needs a line feed carries it.
//  3 get_IO                4 put_IO                  the message session used (AddRef'ed)
//  5 get_InstrumentBigEndian  6 put_InstrumentBigEndian
//  7 WriteString(data, flushAndEND)
//  8 WriteNumber(data, type, flushAndEND)            data converted to `type`, then written
//  9 WriteList(data*, type, separator, flushAndEND)  an array VARIANT (a scalar is a list of one)
// 10 WriteIEEEBlock(command, data, flushAndEND)      command text, then the array as a block
// 11 ReadString(text*)
// 12 ReadNumber(type, flushToEND, value*)            VARIANT of the asked type (VT_R8 for kTypeAny)
// 13 ReadList(type, separator, values*)              VT_ARRAY of the asked type (VT_VARIANT for kTypeAny)
// 14 ReadIEEEBlock(type, seekToBlock, flushToEND, values*)  VT_ARRAY of the asked type
// 15 FlushWrite(sendEND)
// 16 FlushRead()                                      discards the rest of the current message
// 17 SetBufferSize(mask, size)                        visa::kReadBuffer / kWriteBuffer / kBothBuffers
// With flushToEND a read also discards the rest of its message; without it the rest
// stays for the next read. Data that cannot be read as asked gives visa::kInvalidFormat.
struct IFormattedIO488 : IUnknown {
  static constexpr IID iid = com::MakeGuid("DB8CBF1A-D6D3-11D4-AA51-00A024EE30BD");
  virtual HRESULT get_IO(IMessage** io) = 0;
  virtual HRESULT put_IO(IMessage* io) = 0;
  virtual HRESULT get_InstrumentBigEndian(VARIANT_BOOL* bigEndian) = 0;
  virtual HRESULT put_InstrumentBigEndian(VARIANT_BOOL bigEndian) = 0;
  virtual HRESULT WriteString(BSTR data, VARIANT_BOOL flushAndEND) = 0;
  virtual HRESULT WriteNumber(VARIANT data, LONG type, VARIANT_BOOL flushAndEND) = 0;
  virtual HRESULT WriteList(VARIANT* data, LONG type, BSTR separator, VARIANT_BOOL flushAndEND) = 0;
  virtual HRESULT WriteIEEEBlock(BSTR command, VARIANT data, VARIANT_BOOL flushAndEND) = 0;
  virtual HRESULT ReadString(BSTR* text) = 0;
  virtual HRESULT ReadNumber(LONG type, VARIANT_BOOL flushToEND, VARIANT* value) = 0;
  virtual HRESULT ReadList(LONG type, BSTR separator, VARIANT* values) = 0;
  virtual HRESULT ReadIEEEBlock(LONG type, VARIANT_BOOL seekToBlock, VARIANT_BOOL flushToEND, VARIANT* values) = 0;
  virtual HRESULT FlushWrite(VARIANT_BOOL sendEND) = 0;
  virtual HRESULT FlushRead() = 0;
  virtual HRESULT SetBufferSize(LONG mask, LONG size) = 0;
};
