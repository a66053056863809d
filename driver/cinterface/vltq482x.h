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

/* 8-bit data as the instrument keeps it: calibration tables and setups. */
typedef unsigned char ViByte;

/* Each function below carries out one operation of the instrument's own command set;
   the enumerated ViInt32 arguments take the values of the driver's type library, and the
   driver checks them. A getter writes its value only when the operation succeeded; a
   null output pointer still runs the operation and gives VI_ERROR.

   Array functions pass the first count elements of the array to the driver and copy
   back at most count elements of the data the driver hands back (the Receive functions:
   the instrument's data). Only elements that changed are written, so an array that is
   only sent may be constant. A non-null actualCount receives the number of elements the
   driver handed back, which may exceed count. A null array with a positive count is
   refused (0xBFFA0058) before anything is sent. */

/* List sweep. */
ViStatus _VI_FUNC vltq482x_LearnList(ViSession vi);
ViStatus _VI_FUNC vltq482x_IncreaseListIndex(ViSession vi);
ViStatus _VI_FUNC vltq482x_DecreaseListIndex(ViSession vi);
ViStatus _VI_FUNC vltq482x_ListSweepEnable(ViSession vi);
ViStatus _VI_FUNC vltq482x_ListSweepCopy(ViSession vi);

/* User level calibration tables. */
ViStatus _VI_FUNC vltq482x_SendCalibrationTables(ViSession vi, ViInt32 count, ViByte calibrationData[],
                                                 ViInt32* actualCount);
ViStatus _VI_FUNC vltq482x_ReceiveCalibrationTables(ViSession vi, ViInt32 count, ViByte calibrationData[],
                                                    ViInt32* actualCount);

/* CW frequency parameters. */
ViStatus _VI_FUNC vltq482x_SetOutputFrequency(ViSession vi, ViInt32 frequencyParameter, ViReal64 frequencyValue);
ViStatus _VI_FUNC vltq482x_ScanToNextHigherPreset(ViSession vi);
ViStatus _VI_FUNC vltq482x_ScanDownToNextLowerPreset(ViSession vi);
ViStatus _VI_FUNC vltq482x_GetFrequencyParameter(ViSession vi, ViInt32 frequencyParameter, ViReal64* frequencyValue);
ViStatus _VI_FUNC vltq482x_ActivateFrequencyParameter(ViSession vi, ViInt32 frequencyParameter);
ViStatus _VI_FUNC vltq482x_SetFrequencyParameter(ViSession vi, ViInt32 frequencyParameter, ViReal64 frequencyValue);

/* Fast frequency switching, frequency sweep and master-slave operation. */
ViStatus _VI_FUNC vltq482x_LoadFastFrequencyTable(ViSession vi, ViInt32 startLocation, ViInt32 count,
                                                  ViReal64 frequencyData[], ViInt32* actualCount);
ViStatus _VI_FUNC vltq482x_StepsToNextPoint(ViSession vi);
ViStatus _VI_FUNC vltq482x_SetSlaveFrequency(ViSession vi, ViInt32 frequency, ViReal64 value);

/* Power offset table. */
ViStatus _VI_FUNC vltq482x_LoadPowerOffsetTable(ViSession vi, ViInt32 count, ViInt16 powerOffsetData[],
                                                ViInt32* actualCount);

/* Stored setups. */
ViStatus _VI_FUNC vltq482x_SaveCurrentSetup(ViSession vi, ViInt32 memoryLocation);
ViStatus _VI_FUNC vltq482x_RecallSetup(ViSession vi, ViInt32 memoryLocation);
ViStatus _VI_FUNC vltq482x_RecallNextSetup(ViSession vi);
ViStatus _VI_FUNC vltq482x_ReceiveCurrentSetup(ViSession vi, ViInt32 count, ViByte currentSetup[], ViInt32* actualCount);
ViStatus _VI_FUNC vltq482x_SendCurrentSetup(ViSession vi, ViInt32 count, ViByte currentSetup[], ViInt32* actualCount);
ViStatus _VI_FUNC vltq482x_ReceiveAllSetups(ViSession vi, ViInt32 count, ViByte allSetups[], ViInt32* actualCount);
ViStatus _VI_FUNC vltq482x_SendAllSetups(ViSession vi, ViInt32 count, ViByte allSetups[], ViInt32* actualCount);

/* System, trigger and status. */
ViStatus _VI_FUNC vltq482x_FrontPanelControl(ViSession vi);
ViStatus _VI_FUNC vltq482x_ConfigureTrigger(ViSession vi, ViInt32 configuration);
ViStatus _VI_FUNC vltq482x_ResetSweep(ViSession vi);
ViStatus _VI_FUNC vltq482x_GroupExecuteTrigger(ViSession vi);
ViStatus _VI_FUNC vltq482x_ClearAllStatusBytes(ViSession vi);

/* Power level parameters and power sweep. */
ViStatus _VI_FUNC vltq482x_PowerActivatePowerLevelParameter(ViSession vi, ViInt32 powerLevelParameter);
ViStatus _VI_FUNC vltq482x_PowerSetPowerLevelParameter(ViSession vi, ViInt32 powerLevelParameter,
                                                       ViReal64 powerLevelValue);
ViStatus _VI_FUNC vltq482x_PowerGetPowerLevelParameter(ViSession vi, ViInt32 powerLevelParameter,
                                                       ViReal64* powerLevelValue);
ViStatus _VI_FUNC vltq482x_PowerSetOutputPowerLevel(ViSession vi, ViInt32 powerLevelParameter,
                                                    ViReal64 powerLevelValue);
ViStatus _VI_FUNC vltq482x_SelectPowerSweepMode(ViSession vi);

/* Pulse modulation delays and widths. */
ViStatus _VI_FUNC vltq482x_GetDelay(ViSession vi, ViInt32 pulseDelay, ViReal64* value);
ViStatus _VI_FUNC vltq482x_PULSE_DELAY(ViSession vi, ViInt32 pulseDelay, ViReal64 value);
ViStatus _VI_FUNC vltq482x_GetPulseWidth(ViSession vi, ViInt32 pulseWidth, ViReal64* value);
ViStatus _VI_FUNC vltq482x_SetPulseWidth(ViSession vi, ViInt32 pulseWidth, ViReal64 value);

/* Direct I/O: the session's own link to the instrument. Texts pass byte for byte in
   both directions (no character set is applied) and counts are bytes; a simulated
   session has no link, so nothing is sent and nothing comes back.

   vltq482x_SystemWrite sends the command exactly as given: the caller adds the
   terminator the instrument needs ("*IDN?\n").

   vltq482x_SystemRead reads at most count bytes into buffer by the copy rule, with
   count as the buffer size, and puts the number of bytes received into *actualCount
   (0 when nothing was read). A reply of count bytes or more arrives cut to count - 1
   bytes with count + 1 returned: to read replies of up to n bytes whole, pass a buffer
   of n + 1 bytes and n + 1 as count. A count of 0 reads nothing. A null actualCount, a
   negative count or a null buffer with a positive count is refused before anything is
   read, since the reply would be lost. */
ViStatus _VI_FUNC vltq482x_SystemWrite(ViSession vi, ViConstString command);
ViStatus _VI_FUNC vltq482x_SystemRead(ViSession vi, ViInt32 count, ViChar buffer[], ViInt32* actualCount);

#ifdef __cplusplus
}
#endif

#endif /* VLTQ482X_H */
