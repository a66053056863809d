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

/* Each carries out one driver operation and returns its status; the ViBoolean
   arguments take any non-zero value as true. */

/* Utility: reset the instrument (and its driver settings), put it in a quiescent state,
   forget the values the driver keeps, and the interchange check (not supported). */
ViStatus _VI_FUNC vltq482x_reset(ViSession vi);
ViStatus _VI_FUNC vltq482x_ResetWithDefaults(ViSession vi);
ViStatus _VI_FUNC vltq482x_Disable(ViSession vi);
ViStatus _VI_FUNC vltq482x_InvalidateAllAttributes(ViSession vi);
ViStatus _VI_FUNC vltq482x_ResetInterchangeCheck(ViSession vi);
ViStatus _VI_FUNC vltq482x_ClearInterchangeWarnings(ViSession vi);

/* Texts from the driver. The 256-byte buffers must not be null (the call is refused
   before anything is asked, so no error is taken off the instrument's queue and lost);
   errorCode and testResult are passed in as starting values and may be null. The
   driver revision of vltq482x_revision_query is cut silently; only the cut of the
   instrument revision gives the needed size. */
ViStatus _VI_FUNC vltq482x_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[256]);
ViStatus _VI_FUNC vltq482x_self_test(ViSession vi, ViInt16* testResult, ViChar testMessage[256]);
ViStatus _VI_FUNC vltq482x_revision_query(ViSession vi, ViChar driverRev[256], ViChar instrRev[256]);
/* The next text by the copy rule; 1 with a size of 0 when there is none. */
ViStatus _VI_FUNC vltq482x_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[]);
ViStatus _VI_FUNC vltq482x_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize, ViChar interchangeWarning[]);

/* RF output, settling and the software trigger. */
ViStatus _VI_FUNC vltq482x_ConfigureRF(ViSession vi, ViReal64 frequency, ViReal64 powerLevel);
ViStatus _VI_FUNC vltq482x_DisableAllModulation(ViSession vi);
ViStatus _VI_FUNC vltq482x_WaitUntilSettled(ViSession vi, ViInt32 maxTimeMilliseconds);
ViStatus _VI_FUNC vltq482x_IsSettled(ViSession vi, ViBoolean* done);
ViStatus _VI_FUNC vltq482x_SendSoftwareTrigger(ViSession vi);
ViStatus _VI_FUNC vltq482x_ConfigureALC(ViSession vi, ViInt32 source, ViReal64 bandwidth);
ViStatus _VI_FUNC vltq482x_ConfigureReferenceOscillator(ViSession vi, ViInt32 source, ViReal64 frequency);

/* Analog modulation; sources are named ("INTERNAL", "FRONT", "REAR", ...). The name
   getters copy by the copy rule. */
ViStatus _VI_FUNC vltq482x_ConfigureAM(ViSession vi, ViConstString source, ViInt32 scaling, ViReal64 depth);
ViStatus _VI_FUNC vltq482x_ConfigureFM(ViSession vi, ViConstString source, ViReal64 deviation);
ViStatus _VI_FUNC vltq482x_ConfigurePM(ViSession vi, ViConstString source, ViReal64 deviation);
ViStatus _VI_FUNC vltq482x_GetAnalogModulationSourceName(ViSession vi, ViInt32 index, ViInt32 bufferSize,
                                                         ViChar name[]);

/* LF and pulse generators. */
ViStatus _VI_FUNC vltq482x_ConfigureLFGenerator(ViSession vi, ViReal64 frequency, ViInt32 waveform);
ViStatus _VI_FUNC vltq482x_GetLFGeneratorName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]);
ViStatus _VI_FUNC vltq482x_ConfigureLFGeneratorOutput(ViSession vi, ViReal64 amplitude, ViBoolean enabled);
ViStatus _VI_FUNC vltq482x_ConfigurePulse(ViSession vi, ViInt32 pulseTriggerSource, ViReal64 pulseWidth,
                                          ViBoolean gatingEnabled);
ViStatus _VI_FUNC vltq482x_ConfigurePulseExternalTrigger(ViSession vi, ViInt32 slope, ViReal64 delay);
ViStatus _VI_FUNC vltq482x_ConfigurePulseDouble(ViSession vi, ViBoolean enabled, ViReal64 delay);
ViStatus _VI_FUNC vltq482x_ConfigurePulseOutput(ViSession vi, ViInt32 polarity, ViBoolean enabled);

/* Sweeps and steps. */
ViStatus _VI_FUNC vltq482x_ConfigureSweep(ViSession vi, ViInt32 mode, ViInt32 triggerSource);
ViStatus _VI_FUNC vltq482x_ConfigureFrequencySweepStartStop(ViSession vi, ViReal64 start, ViReal64 stop);
ViStatus _VI_FUNC vltq482x_ConfigureFrequencySweepCenterSpan(ViSession vi, ViReal64 center, ViReal64 span);
ViStatus _VI_FUNC vltq482x_ConfigureFrequencyStepStartStop(ViSession vi, ViReal64 start, ViReal64 stop,
                                                           ViInt32 scaling, ViReal64 stepSize);
ViStatus _VI_FUNC vltq482x_ConfigureFrequencyStepDwell(ViSession vi, ViBoolean singleStepEnabled, ViReal64 dwell);
ViStatus _VI_FUNC vltq482x_ResetFrequencyStep(ViSession vi);
ViStatus _VI_FUNC vltq482x_ConfigurePowerStepStartStop(ViSession vi, ViReal64 start, ViReal64 stop, ViReal64 stepSize);
ViStatus _VI_FUNC vltq482x_ConfigurePowerStepDwell(ViSession vi, ViBoolean singleStepEnabled, ViReal64 dwell);
ViStatus _VI_FUNC vltq482x_ResetPowerStep(ViSession vi);

/* Named lists. The arrays hold `length` elements (null only when length is 0) and get
   back what the driver hands back; an element is written only where it changed, so an
   array in read-only memory works. */
ViStatus _VI_FUNC vltq482x_CreateFrequencyList(ViSession vi, ViConstString name, ViInt32 length,
                                               ViReal64 frequency[]);
ViStatus _VI_FUNC vltq482x_CreatePowerList(ViSession vi, ViConstString name, ViInt32 length, ViReal64 power[]);
ViStatus _VI_FUNC vltq482x_CreateFrequencyPowerList(ViSession vi, ViConstString name, ViInt32 length,
                                                    ViReal64 frequency[], ViReal64 power[]);
ViStatus _VI_FUNC vltq482x_SelectList(ViSession vi, ViConstString name);
ViStatus _VI_FUNC vltq482x_ConfigureListDwell(ViSession vi, ViBoolean singleStepEnabled, ViReal64 dwell);
ViStatus _VI_FUNC vltq482x_ClearAllLists(ViSession vi);
ViStatus _VI_FUNC vltq482x_ResetList(ViSession vi);

/* One attribute each, set as the attribute setters would. */
ViStatus _VI_FUNC vltq482x_ConfigureOutputEnabled(ViSession vi, ViBoolean outputEnabled);
ViStatus _VI_FUNC vltq482x_ConfigureALCEnabled(ViSession vi, ViBoolean alcEnabled);
ViStatus _VI_FUNC vltq482x_ConfigureAMEnabled(ViSession vi, ViBoolean enabled);
ViStatus _VI_FUNC vltq482x_ConfigureAMExternalCoupling(ViSession vi, ViInt32 coupling);
ViStatus _VI_FUNC vltq482x_ConfigureFMEnabled(ViSession vi, ViBoolean enabled);
ViStatus _VI_FUNC vltq482x_ConfigureFMExternalCoupling(ViSession vi, ViInt32 coupling);
ViStatus _VI_FUNC vltq482x_ConfigurePMEnabled(ViSession vi, ViBoolean enabled);
ViStatus _VI_FUNC vltq482x_ConfigurePMExternalCoupling(ViSession vi, ViInt32 coupling);
ViStatus _VI_FUNC vltq482x_ConfigurePulseModulationEnabled(ViSession vi, ViBoolean enabled);
ViStatus _VI_FUNC vltq482x_ConfigurePulseModulationSource(ViSession vi, ViInt32 source);
ViStatus _VI_FUNC vltq482x_ConfigurePulseModulationExternalPolarity(ViSession vi, ViInt32 polarity);
ViStatus _VI_FUNC vltq482x_SetActiveLFGenerator(ViSession vi, ViConstString activeLFGenerator);
ViStatus _VI_FUNC vltq482x_ConfigurePulseInternalTrigger(ViSession vi, ViReal64 period);
ViStatus _VI_FUNC vltq482x_ConfigureFrequencySweepTime(ViSession vi, ViReal64 time);

/* ---- Instrument-specific functions and direct I/O ---- */

#ifdef __cplusplus
}
#endif

#endif /* VLTQ482X_H */
