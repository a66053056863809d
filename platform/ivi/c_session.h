// The IVI shared C session table: session numbers with a data pointer, an error and a
// recursive lock each, one table per process for every IVI-C driver library loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"

// The IVI-C widths, as every driver's C interface declares them.
using ViStatus = int32_t;
using ViInt32 = int32_t;
using ViSession = uint32_t;
using ViBoolean = uint16_t;
using ViChar = char;

namespace ivi {

inline constexpr ViStatus kSuccess = 0;
// IVI-C's "invalid session": 0, a number never handed out, or a disposed one.
inline constexpr ViStatus kInvalidSession = static_cast<ViStatus>(0xBFFA1190u);
// IVI-C's "out of memory", for a session the table could not make.
inline constexpr ViStatus kOutOfMemory = static_cast<ViStatus>(0xBFFA0056u);
// VISA's "not locked": an unlock by a thread that holds no lock on the session.
inline constexpr ViStatus kNotLocked = static_cast<ViStatus>(0xBFFF009Cu);

// The rule by which every text reaches a C caller's buffer. 0 when the text and its
// terminator were delivered; otherwise the buffer size that would hold them. A null
// buffer or a size of 0 only asks for the size; a negative size trusts the buffer. No
// text (nullopt) counts as a text that has no bytes and no room for a terminator. A cut
// falls on a UTF-8 character boundary, so a caller never receives half a character.
ViInt32 CopyToCharBuffer(std::optional<std::string_view> text, ViInt32 size, ViChar* buffer);

}  // namespace ivi

// The table's operations. Sessions the table does not know (VI_NULL, never made,
// disposed) give kInvalidSession, except for the error operations: the error of such a
// session is kept in a slot of the calling thread.
extern "C" {

// A new session number, never 0 and never handed out before, into *vi.
ViStatus IviSession_New(ViSession* vi);
// Forgets the session; threads waiting for its lock wake and get kInvalidSession. The
// data pointer is not touched: its owner releases it after the session is gone.
ViStatus IviSession_Dispose(ViSession vi);

ViStatus IviSession_SetDataPtr(ViSession vi, void* dataPtr);
ViStatus IviSession_GetDataPtr(ViSession vi, void** dataPtr);
// The data pointer taken as a COM interface, with a reference added while the table is
// locked, so a dispose on another thread cannot free it before the caller holds it.
ViStatus IviSession_GetInterfaceRef(ViSession vi, IUnknown** unknown);

// Records a code and a description (null: none) as the session's error.
ViStatus IviSession_SetError(ViSession vi, ViStatus code, const ViChar* description);
// Delivers the error: *code (when the pointer is given) and the description by the copy
// rule, whose result it returns. The error is cleared unless the call only asked for the
// size (a null buffer or a size of 0).
ViStatus IviSession_GetError(ViSession vi, ViInt32 bufferSize, ViStatus* code, ViChar* description);
ViStatus IviSession_ClearError(ViSession vi);

// The session's recursive lock. A null flag locks or unlocks unconditionally; otherwise
// the call acts only when the flag says the caller does not hold (lock) or holds
// (unlock) the lock, then flips it.
ViStatus IviSession_Lock(ViSession vi, ViBoolean* callerHasLock);
ViStatus IviSession_Unlock(ViSession vi, ViBoolean* callerHasLock);

}  // extern "C"
