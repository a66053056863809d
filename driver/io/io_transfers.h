// The transfers that the I/O manager (the instrument code's door, which traces each call)
// and the provider (which does the work) both offer with the same parameters, listed
// once: X(name, (parameters)), one form a line. Each class declares its members from this
// list, so the two cannot drift apart; what only one of them has (the manager's extra
// query forms, the list reads of type-first form, whose parameters the two order
// differently) each declares itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"

// Timeouts are in milliseconds (see kKeepTimeout). PollInstrumentErrors is the status
// check after a polling transfer.
#define VLTQ_IO_TRANSFERS(X)                                                                                         \
  X(PollInstrumentErrors, ())                                                                                        \
  X(DeviceClear, ())                                                                                                 \
  X(ReadSTB, (LONG* status))                                                                                         \
  X(SetIOTimeout, (LONG milliseconds))                                                                               \
  X(GetIOTimeout, (LONG* milliseconds))                                                                              \
  X(IsTimeout, (bool* timedOut))                                                                                     \
  X(InstrQuery, (std::string_view command, std::string* reply, LONG maxCharacters, LONG timeout))                    \
  X(InstrQuery, (std::string_view command, LONG* result, LONG timeout))                                              \
  X(InstrQuery, (std::string_view command, double* result, LONG timeout))                                            \
  X(InstrRead, (SAFEARRAY**bytes, LONG count, LONG timeout))                                                         \
  X(InstrRead, (std::string* text, LONG maxCharacters, LONG timeout, bool removeTrailing))                           \
  X(InstrRead, (BYTE* buffer, LONG count, LONG* actual, LONG timeout))                                               \
  X(InstrWrite, (SAFEARRAY* bytes, LONG count, LONG timeout))                                                        \
  X(InstrWrite, (std::string_view command, LONG timeout))                                                            \
  X(InstrWrite, (const BYTE* buffer, LONG count, LONG* actual, LONG timeout))                                        \
  X(InstrWriteNoPoll, (SAFEARRAY* bytes, LONG count, LONG timeout))                                                  \
  X(InstrWriteNoPoll, (std::string_view command, LONG timeout))                                                      \
  X(InstrWriteNoPoll, (const BYTE* buffer, LONG count, LONG* actual, LONG timeout))                                  \
  X(FormattedWriteString, (std::string_view data, bool flushAndEnd, LONG timeout))                                   \
  X(FormattedWriteNumber, (const VARIANT& data, LONG type, bool flushAndEnd, LONG timeout))                          \
  X(FormattedWriteNumber, (BYTE value, bool flushAndEnd, LONG timeout))                                              \
  X(FormattedWriteNumber, (LONG value, bool flushAndEnd, LONG timeout))                                              \
  X(FormattedWriteNumber, (double value, bool flushAndEnd, LONG timeout))                                            \
  X(FormattedWriteList,                                                                                              \
    (const VARIANT& data, LONG type, std::string_view separator, bool flushAndEnd, LONG timeout))                    \
  X(FormattedWriteList, (SAFEARRAY* data, LONG type, std::string_view separator, bool flushAndEnd, LONG timeout))    \
  X(FormattedWriteList,                                                                                              \
    (const BYTE* values, LONG length, std::string_view separator, bool flushAndEnd, LONG timeout))                   \
  X(FormattedWriteList,                                                                                              \
    (const LONG* values, LONG length, std::string_view separator, bool flushAndEnd, LONG timeout))                   \
  X(FormattedWriteList,                                                                                              \
    (const double* values, LONG length, std::string_view separator, bool flushAndEnd, LONG timeout))                 \
  X(FormattedWriteIEEEBlock, (std::string_view command, SAFEARRAY* data, bool flushAndEnd, LONG timeout))            \
  X(FormattedWriteIEEEBlock, (std::string_view command, const VARIANT& data, bool flushAndEnd, LONG timeout))        \
  X(FormattedWriteIEEEBlock,                                                                                         \
    (std::string_view command, const BYTE* values, LONG length, bool flushAndEnd, LONG timeout))                     \
  X(FormattedWriteIEEEBlock,                                                                                         \
    (std::string_view command, const SHORT* values, LONG length, bool flushAndEnd, LONG timeout))                    \
  X(FormattedWriteIEEEBlock,                                                                                         \
    (std::string_view command, const LONG* values, LONG length, bool flushAndEnd, LONG timeout))                     \
  X(FormattedWriteIEEEBlock,                                                                                         \
    (std::string_view command, const double* values, LONG length, bool flushAndEnd, LONG timeout))                   \
  X(FormattedReadString, (BSTR* result, LONG timeout))                                                               \
  X(FormattedReadString, (std::string* result, LONG timeout))                                                        \
  X(FormattedReadNumber, (LONG type, VARIANT* data, bool flushToEnd, LONG timeout))                                  \
  X(FormattedReadNumber, (BYTE* value, bool flushToEnd, LONG timeout))                                               \
  X(FormattedReadNumber, (LONG* value, bool flushToEnd, LONG timeout))                                               \
  X(FormattedReadNumber, (double* value, bool flushToEnd, LONG timeout))                                             \
  X(FormattedReadList, (BSTR* values, LONG maxLength, LONG* actual, std::string_view separator, LONG timeout))       \
  X(FormattedReadList, (BYTE* values, LONG maxLength, LONG* actual, std::string_view separator, LONG timeout))       \
  X(FormattedReadList, (LONG* values, LONG maxLength, LONG* actual, std::string_view separator, LONG timeout))       \
  X(FormattedReadList, (double* values, LONG maxLength, LONG* actual, std::string_view separator, LONG timeout))     \
  X(FormattedReadIEEEBlock, (LONG type, SAFEARRAY** data, bool seekToBlock, bool flushToEnd, LONG timeout))          \
  X(FormattedReadIEEEBlock, (LONG type, VARIANT* data, bool seekToBlock, bool flushToEnd, LONG timeout))             \
  X(FormattedReadIEEEBlock,                                                                                          \
    (BYTE* values, LONG maxLength, LONG* actual, bool seekToBlock, bool flushToEnd, LONG timeout))                   \
  X(FormattedReadIEEEBlock,                                                                                          \
    (LONG* values, LONG maxLength, LONG* actual, bool seekToBlock, bool flushToEnd, LONG timeout))                   \
  X(FormattedReadIEEEBlock,                                                                                          \
    (double* values, LONG maxLength, LONG* actual, bool seekToBlock, bool flushToEnd, LONG timeout))                 \
  X(FormattedFlushWrite, (bool sendEnd, LONG timeout))                                                               \
  X(FormattedFlushRead, (LONG timeout))                                                                              \
  X(FormattedSetBufferSize, (LONG mask, LONG size))

// One virtual member declaration of the list.
#define VLTQ_IO_DECLARE_TRANSFER(name, parameters) virtual HRESULT name parameters;
