/* The C function interface of the VelmoraTQ482X driver library: IVI-C types, status
   values and the session functions. Valid C99 and C++; texts are UTF-8. */
#ifndef VLTQ482X_H
#define VLTQ482X_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* IVI-C types, fixed-width on every platform. */
typedef int32_t ViStatus;
typedef int32_t ViInt32;
typedef int16_t ViInt16;
typedef uint32_t ViSession;
typedef uint32_t ViAttr;
typedef uint16_t ViBoolean;
typedef double ViReal64;
typedef char ViChar;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViConstString ViRsrc;

#define VI_NULL 0
#define VI_TRUE ((ViBoolean)1)
#define VI_FALSE ((ViBoolean)0)
#define VI_SUCCESS ((ViStatus)0)
/* 0x80000000: a failure without a status of its own. */
#define VI_ERROR ((ViStatus)(-2147483647 - 1))
/* 0xBFFA1190: the session is 0, was never made, or is closed. */
#define IVI_ERROR_INVALID_SESSION ((ViStatus)(VI_ERROR + 0x3FFA1190))

/* The calling convention of the exports: the platform's default. */
#ifndef _VI_FUNC
#define _VI_FUNC
#endif

#ifdef __cplusplus
struct IUnknown;
#else
typedef struct IUnknown IUnknown; /* the driver object's COM interface, opaque in C */
#endif

/* Status values: 0 success, negative an error, positive a warning. An error of a
   function leaves its description as the session's error (vltq482x_GetError); errors of
   the functions that make a session go to VI_NULL, kept per thread.

   The copy rule, for every text handed back: with a buffer and a size larger than the
   text, the whole text and its terminating zero are written and 0 is returned; a
   smaller positive size gets the text cut (never inside a character) and the size that
   would hold it is returned; a null buffer or a size of 0 writes nothing and returns
   that size; a negative size writes the whole text whatever the buffer holds. */

/* Opens a driver session on a resource (a logical name or an instrument address),
   optionally asking the identity (idQuery) and resetting the instrument; any non-zero
   ViBoolean is true. On success *vi is the new session; on failure it is 0 and
   vltq482x_GetError(VI_NULL, ...) gives the reason. vi must not be null. */
ViStatus _VI_FUNC vltq482x_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* vi);
/* The same with an option string, e.g. "Simulate=true,DriverSetup=Model=TQ4821A". */
ViStatus _VI_FUNC vltq482x_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                           ViConstString optionString, ViSession* vi);
/* Closes the driver and ends the session, even when the driver reports a failure. */
ViStatus _VI_FUNC vltq482x_close(ViSession vi);

/* A new session over a driver object the caller already holds (any of its interfaces);
   the session keeps its own reference until vltq482x_close. */
ViStatus _VI_FUNC vltq482x_AttachToExistingCOMSession(IUnknown* existingIviComSession, ViSession* vi);
/* The session's driver object, with a reference the caller releases; null on failure. */
ViStatus _VI_FUNC vltq482x_GetNativeIUnknownPtr(ViSession vi, IUnknown** nativeIUnknownPtr);

/* The session's error: its code (errorCode may be null) and description by the copy
   rule. Reading it clears it, unless the call only asked for the size. */
ViStatus _VI_FUNC vltq482x_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar description[]);
ViStatus _VI_FUNC vltq482x_ClearError(ViSession vi);

/* The session's lock, recursive per thread, for a sequence of calls no other thread
   may interleave with. A null callerHasLock locks or unlocks unconditionally; otherwise
   the call acts only if the flag says it must, then flips the flag. Unlocking a lock
   this thread does not hold fails. */
ViStatus _VI_FUNC vltq482x_LockSession(ViSession vi, ViBoolean* callerHasLock);
ViStatus _VI_FUNC vltq482x_UnlockSession(ViSession vi, ViBoolean* callerHasLock);

/* The fixed text of a status of this driver, with its %1..%3 inserts unfilled, or the
   empty string for a status it does not know. vi is not used (VI_NULL works);
   errorMessage must hold 256 bytes. */
ViStatus _VI_FUNC vltq482x_error_message(ViSession vi, ViStatus errorCode, ViChar errorMessage[256]);

/* ---- Attribute identifiers and accessors ---- */

/* ---- Class and inherent functions ---- */

/* ---- Instrument-specific functions and direct I/O ---- */

#ifdef __cplusplus
}
#endif

#endif /* VLTQ482X_H */
