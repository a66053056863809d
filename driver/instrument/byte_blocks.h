// Byte blocks the instrument hooks exchange whole: command letters followed by binary
// data, written as one byte array, and raw replies read into the caller's array.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/safearray.h"
#include "platform/com/types.h"

namespace vltq {

class VelmoraTQ482X;

// The instrument takes at most this many bytes in one raw reply.
inline constexpr LONG kMaxRawReplyBytes = 64000;

// Writes `letters` and `data` as one block: one byte array of the driver's own, written
// whole with the session's timeout and destroyed on every path.
HRESULT WriteByteBlock(VelmoraTQ482X& driver, std::string_view letters, std::span<const BYTE> data);

// Writes `letters` followed by the bytes of the caller's array (no length, no
// terminator). A null array counts as empty ("The <what> array cannot be empty."); an
// array of more than one dimension or of elements that are not bytes is refused with a
// text naming `parameter`. Nothing is sent when the array is refused.
HRESULT SendCallerBytes(VelmoraTQ482X& driver, std::string_view letters, SAFEARRAY** array,
                        std::string_view parameter, std::string_view what);

// Sends `command` without the status check, then reads the raw reply into the caller's
// array, which is replaced only when the read succeeds.
HRESULT ReceiveCallerBytes(VelmoraTQ482X& driver, std::string_view command, SAFEARRAY** array);

}  // namespace vltq
