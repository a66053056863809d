// The part of VISA's C interface the visa controller calls, declared here from the
// interface's description: its types as they are on 64-bit Linux, the status codes and
// attributes it uses, and each call's function type, for loading a VISA library at run time.
#pragma once

#include <cstdint>

namespace gpib::visa_c {

using ViStatus = int32_t;
using ViUInt16 = uint16_t;
using ViUInt32 = uint32_t;
using ViObject = ViUInt32;
using ViSession = ViUInt32;
using ViAttr = ViUInt32;
using ViAttrState = uint64_t;  // 64 bits where pointers are
using ViAccessMode = ViUInt32;
using ViBoolean = ViUInt16;

inline constexpr ViBoolean kViFalse = 0;
inline constexpr ViBoolean kViTrue = 1;
inline constexpr ViAccessMode kViNoLock = 0;        // VI_NULL as an access mode
inline constexpr ViUInt32 kViTmoInfinite = 0xFFFFFFFFu;
inline constexpr int kViStatusDescSize = 256;       // viStatusDesc writes up to this many bytes

// Completion and error codes (an error is negative).
inline constexpr ViStatus kViSuccess = 0;
inline constexpr ViStatus kViSuccessTermChar = 0x3FFF0005;
inline constexpr ViStatus kViSuccessMaxCnt = 0x3FFF0006;
inline constexpr ViStatus kViWarnNullObject = 0x3FFF0082;
inline constexpr ViStatus kViWarnUnknownStatus = 0x3FFF0085;
inline constexpr ViStatus kViErrorSystemError = ViStatus(0xBFFF0000u);
inline constexpr ViStatus kViErrorInvObject = ViStatus(0xBFFF000Eu);
inline constexpr ViStatus kViErrorRsrcNfound = ViStatus(0xBFFF0011u);
inline constexpr ViStatus kViErrorInvRsrcName = ViStatus(0xBFFF0012u);
inline constexpr ViStatus kViErrorTmo = ViStatus(0xBFFF0015u);
inline constexpr ViStatus kViErrorNsupAttr = ViStatus(0xBFFF001Du);
inline constexpr ViStatus kViErrorNsupAttrState = ViStatus(0xBFFF001Eu);
inline constexpr ViStatus kViErrorIo = ViStatus(0xBFFF003Eu);
inline constexpr ViStatus kViErrorNlisteners = ViStatus(0xBFFF005Fu);
inline constexpr ViStatus kViErrorConnLost = ViStatus(0xBFFF00A6u);

// Attributes of an INSTR session.
inline constexpr ViAttr kViAttrSendEndEn = 0x3FFF0016;  // ViBoolean
inline constexpr ViAttr kViAttrTermchar = 0x3FFF0018;   // ViUInt8
inline constexpr ViAttr kViAttrTmoValue = 0x3FFF001A;   // ViUInt32, milliseconds
inline constexpr ViAttr kViAttrTermcharEn = 0x3FFF0038;  // ViBoolean

// The calls, as their function types.
using ViOpenDefaultRMFn = ViStatus(ViSession* rm);
using ViOpenFn = ViStatus(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 open_timeout, ViSession* vi);
using ViCloseFn = ViStatus(ViObject vi);
using ViWriteFn = ViStatus(ViSession vi, const unsigned char* buf, ViUInt32 count, ViUInt32* written);
using ViReadFn = ViStatus(ViSession vi, unsigned char* buf, ViUInt32 count, ViUInt32* read);
using ViReadSTBFn = ViStatus(ViSession vi, ViUInt16* status);
using ViClearFn = ViStatus(ViSession vi);
using ViSetAttributeFn = ViStatus(ViObject vi, ViAttr attribute, ViAttrState value);
using ViGetAttributeFn = ViStatus(ViObject vi, ViAttr attribute, void* value);
using ViStatusDescFn = ViStatus(ViObject vi, ViStatus status, char* description);

}  // namespace gpib::visa_c
