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

/* Each identifier stands for one setting of the driver object, read or written with the
   accessor of its type. An unknown identifier, an accessor of another type, a read of a
   write-only or a write of a read-only identifier is refused before the session is
   looked at, and recorded as the error of the session passed. The repeated-capability
   name is not read: the driver has none. No identifier is of type ViSession, so the
   ViSession pair refuses every one.

   Texts are read by the copy rule. VLTQ482X_ATTR_SPECIFIC_DRIVER_PREFIX needs no
   session; the vendor, description, revision and specification versions may be read
   with VI_NULL, from a driver object made for the call. The four status-byte
   identifiers read 0 to 255 and write only the low 8 bits. */
/* Inherent attributes. */
#define VLTQ482X_ATTR_RANGE_CHECK 1050002
#define VLTQ482X_ATTR_QUERY_INSTRUMENT_STATUS 1050003
#define VLTQ482X_ATTR_CACHE 1050004
#define VLTQ482X_ATTR_SIMULATE 1050005
#define VLTQ482X_ATTR_RECORD_COERCIONS 1050006
#define VLTQ482X_ATTR_DRIVER_SETUP 1050007
#define VLTQ482X_ATTR_INTERCHANGE_CHECK 1050021
#define VLTQ482X_ATTR_IO_RESOURCE_DESCRIPTOR 1050304
#define VLTQ482X_ATTR_LOGICAL_NAME 1050305
#define VLTQ482X_ATTR_SPECIFIC_DRIVER_PREFIX 1050302
#define VLTQ482X_ATTR_SUPPORTED_INSTRUMENT_MODELS 1050327
#define VLTQ482X_ATTR_GROUP_CAPABILITIES 1050401
#define VLTQ482X_ATTR_INSTRUMENT_FIRMWARE_REVISION 1050510
#define VLTQ482X_ATTR_INSTRUMENT_MANUFACTURER 1050511
#define VLTQ482X_ATTR_INSTRUMENT_MODEL 1050512
#define VLTQ482X_ATTR_SPECIFICATION_MAJOR_VERSION 1050515
#define VLTQ482X_ATTR_SPECIFICATION_MINOR_VERSION 1050516
#define VLTQ482X_ATTR_VENDOR 1050513
#define VLTQ482X_ATTR_DESCRIPTION 1050514
#define VLTQ482X_ATTR_REVISION 1050551
/* Instrument-specific attributes. */
#define VLTQ482X_ATTR_POWER_LEVELING_ALC_POWER_SLOPE_ENABLED 1150000
#define VLTQ482X_ATTR_POWER_LEVELING_ALC_STEP_ATTENUATOR_DE_COUPLED_ENABLED 1150001
#define VLTQ482X_ATTR_POWER_LEVELING_EXTERNAL_SOURCE 1150002
#define VLTQ482X_ATTR_POWER_LEVELING_LEVELING_MODE 1150003
#define VLTQ482X_ATTR_POWER_LEVELING_SLOPE_PIVOT_POINT_FREQUENCY 1150004
#define VLTQ482X_ATTR_POWER_LEVELING_SLOPE_VALUE 1150005
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_ALTERNATE_RANGE 1150006
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_DUAL_STEP_ENABLED 1150007
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_DWELL_TIME 1150008
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_FREQUENCY_RANGE 1150009
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_MODE 1150010
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_NON_EQUALLY_SPACED_STEP_ENABLED 1150011
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_RANGE 1150012
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_SPACING 1150013
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_STEPS 1150014
#define VLTQ482X_ATTR_LIST_SWEEP_LIST_INDEX 1150015
#define VLTQ482X_ATTR_LIST_SWEEP_LIST_NUMBER 1150016
#define VLTQ482X_ATTR_LIST_SWEEP_LIST_START_INDEX 1150017
#define VLTQ482X_ATTR_LIST_SWEEP_LIST_STOP_INDEX 1150018
#define VLTQ482X_ATTR_MODULATE_AM_CONFIGURATION 1150019
#define VLTQ482X_ATTR_MODULATE_AM_EXTERNAL_SENSITIVITY_DB 1150020
#define VLTQ482X_ATTR_MODULATE_AM_EXTERNAL_SENSITIVITY_PERCENT 1150021
#define VLTQ482X_ATTR_MODULATE_AM_EXTERNAL_SOURCE 1150022
#define VLTQ482X_ATTR_MODULATE_AM_INPUT_IMPEDANCE 1150023
#define VLTQ482X_ATTR_MODULATE_AM_INTERNAL_DEPTH_DB 1150024
#define VLTQ482X_ATTR_MODULATE_AM_INTERNAL_DEPTH_PERCENT 1150025
#define VLTQ482X_ATTR_MODULATE_AM_INTERNAL_RATE 1150026
#define VLTQ482X_ATTR_MODULATE_AM_WAVEFORM 1150027
#define VLTQ482X_ATTR_MODULATE_FM_CONFIGURATION 1150028
#define VLTQ482X_ATTR_MODULATE_FM_EXTERNAL_SENSITIVITY 1150029
#define VLTQ482X_ATTR_MODULATE_FM_EXTERNAL_SOURCE 1150030
#define VLTQ482X_ATTR_MODULATE_FM_INPUT_IMPEDANCE 1150031
#define VLTQ482X_ATTR_MODULATE_FM_INTERNAL_DEVIATION 1150032
#define VLTQ482X_ATTR_MODULATE_FM_INTERNAL_RATE 1150033
#define VLTQ482X_ATTR_MODULATE_FM_LOCK_STATUS 1150034
#define VLTQ482X_ATTR_MODULATE_FM_WAVEFORM 1150035
#define VLTQ482X_ATTR_MODULATE_PM_CONFIGURATION 1150036
#define VLTQ482X_ATTR_MODULATE_PM_EXTERNAL_SENSITIVITY 1150037
#define VLTQ482X_ATTR_MODULATE_PM_EXTERNAL_SOURCE 1150038
#define VLTQ482X_ATTR_MODULATE_PM_INPUT_IMPEDANCE 1150039
#define VLTQ482X_ATTR_MODULATE_PM_INTERNAL_DEVIATION 1150040
#define VLTQ482X_ATTR_MODULATE_PM_INTERNAL_RATE 1150041
#define VLTQ482X_ATTR_MODULATE_PM_MODE 1150042
#define VLTQ482X_ATTR_MODULATE_PM_WAVEFORM 1150043
#define VLTQ482X_ATTR_MODULATE_PULSE_CONFIGURATION 1150044
#define VLTQ482X_ATTR_MODULATE_PULSE_DELAY1_START 1150045
#define VLTQ482X_ATTR_MODULATE_PULSE_DELAY1_STOP 1150046
#define VLTQ482X_ATTR_MODULATE_PULSE_DWELL_TIME_PER_STEP 1150047
#define VLTQ482X_ATTR_MODULATE_PULSE_EXTERNAL_SOURCE 1150048
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_EDGE 1150049
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_FREQUENCY 1150050
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_MODE 1150051
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_PERIOD 1150052
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_RATE 1150053
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_STEPPED_DELAY_ENABLED 1150054
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_TRIGGER 1150055
#define VLTQ482X_ATTR_MODULATE_PULSE_SQUARE_WAVE_PRESET 1150056
#define VLTQ482X_ATTR_MODULATE_PULSE_STEP_SIZE 1150057
#define VLTQ482X_ATTR_CALIBRATION_ACTIVE_TABLE 1150058
#define VLTQ482X_ATTR_CONFIGURATION_BLANKING_OUTPUT 1150059
#define VLTQ482X_ATTR_CONFIGURATION_FREQUENCY_MULTIPLIER 1150060
#define VLTQ482X_ATTR_CONFIGURATION_PENLIFT_CONTACTS 1150061
#define VLTQ482X_ATTR_CONFIGURATION_RF_OFF_ATTENUATION 1150062
#define VLTQ482X_ATTR_CONFIGURATION_RF_STATE_AFTER_RESET 1150063
#define VLTQ482X_ATTR_CONFIGURATION_RF_STATE_DURING_FREQUENCY_CHANGE 1150064
#define VLTQ482X_ATTR_CONFIGURATION_RF_STATE_DURING_RETRACE 1150065
#define VLTQ482X_ATTR_MASTER_SLAVE_ALTERNATE_SWEEP_POWER_LEVEL 1150066
#define VLTQ482X_ATTR_MASTER_SLAVE_ENABLED 1150071
#define VLTQ482X_ATTR_MASTER_SLAVE_FREQUENCY_OFFSET 1150072
#define VLTQ482X_ATTR_MASTER_SLAVE_FREQUENCY_RANGE 1150073
#define VLTQ482X_ATTR_MASTER_SLAVE_POWER_LEVEL 1150074
#define VLTQ482X_ATTR_CW_FREQUENCY_RAMP_ENABLED 1150067
#define VLTQ482X_ATTR_FAST_FREQUENCY_SWITCH_TABLE_POINTER 1150068
#define VLTQ482X_ATTR_MARKER_ACTIVE_FREQUENCY_ENABLED 1150069
#define VLTQ482X_ATTR_MARKER_MODE 1150070
#define VLTQ482X_ATTR_MEASUREMENT_MODULATION_MEASUREMENT 1150075
#define VLTQ482X_ATTR_MEASUREMENT_MODULATION_MEASUREMENT_MODE 1150076
#define VLTQ482X_ATTR_MEASUREMENT_POWER_METER_ENABLED 1150077
#define VLTQ482X_ATTR_MEASUREMENT_POWER_METER_MEASUREMENT 1150078
#define VLTQ482X_ATTR_POWER_OFFSET_TABLE_ENABLED 1150079
#define VLTQ482X_ATTR_POWER_OFFSET_TABLE_OFFSET 1150080
#define VLTQ482X_ATTR_STATUS_ESB1_SRQ_MASK_BYTE 1150081
#define VLTQ482X_ATTR_STATUS_ESB2_SRQ_MASK_BYTE 1150082
#define VLTQ482X_ATTR_STATUS_PRIMARY_GPIB_STATUS_BYTE 1150083
#define VLTQ482X_ATTR_STATUS_PRIMARY_SRQ_MASK_BYTE 1150084
#define VLTQ482X_ATTR_STATUS_SRQ_GENERATION_FUNCTION_ENABLED 1150085
#define VLTQ482X_ATTR_SYSTEM_HIGH_END_FREQUENCY 1150086
#define VLTQ482X_ATTR_SYSTEM_LOW_END_FREQUENCY 1150087
#define VLTQ482X_ATTR_SYSTEM_SECURE_MODE_ENABLED 1150088
#define VLTQ482X_ATTR_SYSTEM_TIMEOUT_MILLISECONDS 1150089
#define VLTQ482X_ATTR_TRIGGER_MODE 1150090
#define VLTQ482X_ATTR_MODULATE_SCAN_ENABLED 1150091
#define VLTQ482X_ATTR_POWER_LEVEL_OFFSET 1150092
#define VLTQ482X_ATTR_POWER_RF_ENABLED 1150093
#define VLTQ482X_ATTR_POWER_LEVEL_OFFSET_ENABLED 1150094
#define VLTQ482X_ATTR_POWER_STEP_ATTENUATOR 1150095
#define VLTQ482X_ATTR_POWER_SCALING 1150096
#define VLTQ482X_ATTR_POWER_SWEEP_DWELL_TIME 1150097
#define VLTQ482X_ATTR_POWER_SWEEP_STEPS 1150098
#define VLTQ482X_ATTR_POWER_SWEEP_ALTERNATE_SWEEP_RF_LEVEL 1150099
/* RF signal generator class attributes. */
#define VLTQ482X_ATTR_RF_FREQUENCY 1250001
#define VLTQ482X_ATTR_RF_LEVEL 1250002
#define VLTQ482X_ATTR_RF_OUTPUT_ENABLED 1250004
#define VLTQ482X_ATTR_ALC_ENABLED 1250003
#define VLTQ482X_ATTR_ALC_SOURCE 1250301
#define VLTQ482X_ATTR_ALC_BANDWIDTH 1250302
#define VLTQ482X_ATTR_AM_ENABLED 1250011
#define VLTQ482X_ATTR_AM_SOURCE 1250012
#define VLTQ482X_ATTR_AM_SCALING 1250013
#define VLTQ482X_ATTR_AM_EXTERNAL_COUPLING 1250014
#define VLTQ482X_ATTR_AM_NOMINAL_VOLTAGE 1250015
#define VLTQ482X_ATTR_AM_DEPTH 1250016
#define VLTQ482X_ATTR_FM_ENABLED 1250021
#define VLTQ482X_ATTR_FM_SOURCE 1250022
#define VLTQ482X_ATTR_FM_EXTERNAL_COUPLING 1250023
#define VLTQ482X_ATTR_FM_NOMINAL_VOLTAGE 1250024
#define VLTQ482X_ATTR_FM_DEVIATION 1250025
#define VLTQ482X_ATTR_PM_ENABLED 1250031
#define VLTQ482X_ATTR_PM_SOURCE 1250032
#define VLTQ482X_ATTR_PM_EXTERNAL_COUPLING 1250033
#define VLTQ482X_ATTR_PM_NOMINAL_VOLTAGE 1250034
#define VLTQ482X_ATTR_PM_DEVIATION 1250035
#define VLTQ482X_ATTR_ANALOG_MODULATION_SOURCE_COUNT 1250041
#define VLTQ482X_ATTR_PULSE_MODULATION_ENABLED 1250051
#define VLTQ482X_ATTR_PULSE_MODULATION_SOURCE 1250052
#define VLTQ482X_ATTR_PULSE_MODULATION_EXTERNAL_POLARITY 1250053
#define VLTQ482X_ATTR_LF_GENERATOR_ACTIVE_LF_GENERATOR 1250101
#define VLTQ482X_ATTR_LF_GENERATOR_FREQUENCY 1250102
#define VLTQ482X_ATTR_LF_GENERATOR_WAVEFORM 1250103
#define VLTQ482X_ATTR_LF_GENERATOR_COUNT 1250104
#define VLTQ482X_ATTR_LF_GENERATOR_OUTPUT_AMPLITUDE 1250111
#define VLTQ482X_ATTR_LF_GENERATOR_OUTPUT_ENABLED 1250112
#define VLTQ482X_ATTR_PULSE_GENERATOR_INTERNAL_TRIGGER_PERIOD 1250121
#define VLTQ482X_ATTR_PULSE_GENERATOR_WIDTH 1250122
#define VLTQ482X_ATTR_PULSE_GENERATOR_GATING_ENABLED 1250123
#define VLTQ482X_ATTR_PULSE_GENERATOR_TRIGGER_SOURCE 1250124
#define VLTQ482X_ATTR_PULSE_GENERATOR_EXTERNAL_TRIGGER_SLOPE 1250125
#define VLTQ482X_ATTR_PULSE_GENERATOR_EXTERNAL_TRIGGER_DELAY 1250126
#define VLTQ482X_ATTR_PULSE_GENERATOR_DOUBLE_ENABLED 1250131
#define VLTQ482X_ATTR_PULSE_GENERATOR_DOUBLE_DELAY 1250132
#define VLTQ482X_ATTR_PULSE_GENERATOR_OUTPUT_POLARITY 1250141
#define VLTQ482X_ATTR_PULSE_GENERATOR_OUTPUT_ENABLED 1250142
#define VLTQ482X_ATTR_SWEEP_MODE 1250201
#define VLTQ482X_ATTR_SWEEP_TRIGGER_SOURCE 1250202
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_START 1250211
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_STOP 1250212
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_TIME 1250213
#define VLTQ482X_ATTR_FREQUENCY_STEP_START 1250241
#define VLTQ482X_ATTR_FREQUENCY_STEP_STOP 1250242
#define VLTQ482X_ATTR_FREQUENCY_STEP_SCALING 1250243
#define VLTQ482X_ATTR_FREQUENCY_STEP_SIZE 1250244
#define VLTQ482X_ATTR_FREQUENCY_STEP_SINGLE_STEP_ENABLED 1250245
#define VLTQ482X_ATTR_FREQUENCY_STEP_DWELL 1250246
#define VLTQ482X_ATTR_POWER_STEP_START 1250261
#define VLTQ482X_ATTR_POWER_STEP_STOP 1250262
#define VLTQ482X_ATTR_POWER_STEP_SIZE 1250263
#define VLTQ482X_ATTR_POWER_STEP_SINGLE_STEP_ENABLED 1250264
#define VLTQ482X_ATTR_POWER_STEP_DWELL 1250265
#define VLTQ482X_ATTR_LIST_SELECTED_NAME 1250281
#define VLTQ482X_ATTR_LIST_SINGLE_STEP_ENABLED 1250282
#define VLTQ482X_ATTR_LIST_DWELL 1250283
#define VLTQ482X_ATTR_REFERENCE_OSCILLATOR_SOURCE 1250321
#define VLTQ482X_ATTR_REFERENCE_OSCILLATOR_EXTERNAL_FREQUENCY 1250322

ViStatus _VI_FUNC vltq482x_GetAttributeViInt32(ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,
                                               ViInt32* attributeValue);
ViStatus _VI_FUNC vltq482x_GetAttributeViReal64(ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,
                                                ViReal64* attributeValue);
ViStatus _VI_FUNC vltq482x_GetAttributeViBoolean(ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,
                                                 ViBoolean* attributeValue);
ViStatus _VI_FUNC vltq482x_GetAttributeViString(ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,
                                                ViInt32 bufferSize, ViChar attributeValue[]);
ViStatus _VI_FUNC vltq482x_GetAttributeViSession(ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,
                                                 ViSession* attributeValue);
ViStatus _VI_FUNC vltq482x_SetAttributeViInt32(ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,
                                               ViInt32 attributeValue);
ViStatus _VI_FUNC vltq482x_SetAttributeViReal64(ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,
                                                ViReal64 attributeValue);
ViStatus _VI_FUNC vltq482x_SetAttributeViBoolean(ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,
                                                 ViBoolean attributeValue);
ViStatus _VI_FUNC vltq482x_SetAttributeViString(ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,
                                                ViConstString attributeValue);
ViStatus _VI_FUNC vltq482x_SetAttributeViSession(ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,
                                                 ViSession attributeValue);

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
