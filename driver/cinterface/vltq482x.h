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

/* The session's lock, recursive per thread. No other function takes it by itself: it
   holds back only the other threads that lock the same session too, so a sequence of
   calls stays together only where every thread that uses the session locks it around
   its calls. A null callerHasLock locks or unlocks unconditionally; otherwise the call
   acts only if the flag says it must, then flips the flag. Unlocking a lock this thread
   does not hold fails. */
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
   identifiers read 0 to 255 and write only the low 8 bits.

   The comment beside each identifier gives its type, the accessor pair it is read and
   written with, and its access: R read only, W write only, RW both. The values a ViInt32
   identifier takes from an enumeration are the VLTQ482X_VAL_* constants below. */
/* ---- Generated by tools/idl/cheader.py: attribute identifiers; do not edit ---- */
/* Inherent attributes. */
#define VLTQ482X_ATTR_RANGE_CHECK 1050002 /* ViBoolean, RW */
#define VLTQ482X_ATTR_QUERY_INSTRUMENT_STATUS 1050003 /* ViBoolean, RW */
#define VLTQ482X_ATTR_CACHE 1050004 /* ViBoolean, RW */
#define VLTQ482X_ATTR_SIMULATE 1050005 /* ViBoolean, RW */
#define VLTQ482X_ATTR_RECORD_COERCIONS 1050006 /* ViBoolean, RW */
#define VLTQ482X_ATTR_DRIVER_SETUP 1050007 /* ViString, R */
#define VLTQ482X_ATTR_INTERCHANGE_CHECK 1050021 /* ViBoolean, RW */
#define VLTQ482X_ATTR_IO_RESOURCE_DESCRIPTOR 1050304 /* ViString, R */
#define VLTQ482X_ATTR_LOGICAL_NAME 1050305 /* ViString, R */
#define VLTQ482X_ATTR_SPECIFIC_DRIVER_PREFIX 1050302 /* ViString, R */
#define VLTQ482X_ATTR_SUPPORTED_INSTRUMENT_MODELS 1050327 /* ViString, R */
#define VLTQ482X_ATTR_GROUP_CAPABILITIES 1050401 /* ViString, R */
#define VLTQ482X_ATTR_INSTRUMENT_FIRMWARE_REVISION 1050510 /* ViString, R */
#define VLTQ482X_ATTR_INSTRUMENT_MANUFACTURER 1050511 /* ViString, R */
#define VLTQ482X_ATTR_INSTRUMENT_MODEL 1050512 /* ViString, R */
#define VLTQ482X_ATTR_SPECIFICATION_MAJOR_VERSION 1050515 /* ViInt32, R */
#define VLTQ482X_ATTR_SPECIFICATION_MINOR_VERSION 1050516 /* ViInt32, R */
#define VLTQ482X_ATTR_VENDOR 1050513 /* ViString, R */
#define VLTQ482X_ATTR_DESCRIPTION 1050514 /* ViString, R */
#define VLTQ482X_ATTR_REVISION 1050551 /* ViString, R */
/* Instrument-specific attributes. */
#define VLTQ482X_ATTR_POWER_LEVELING_ALC_POWER_SLOPE_ENABLED 1150000 /* ViBoolean, W */
#define VLTQ482X_ATTR_POWER_LEVELING_ALC_STEP_ATTENUATOR_DE_COUPLED_ENABLED 1150001 /* ViBoolean, W */
#define VLTQ482X_ATTR_POWER_LEVELING_EXTERNAL_SOURCE 1150002 /* ViInt32, W */
#define VLTQ482X_ATTR_POWER_LEVELING_LEVELING_MODE 1150003 /* ViInt32, W */
#define VLTQ482X_ATTR_POWER_LEVELING_SLOPE_PIVOT_POINT_FREQUENCY 1150004 /* ViReal64, W */
#define VLTQ482X_ATTR_POWER_LEVELING_SLOPE_VALUE 1150005 /* ViInt32, W */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_ALTERNATE_RANGE 1150006 /* ViInt32, W */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_DUAL_STEP_ENABLED 1150007 /* ViBoolean, W */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_DWELL_TIME 1150008 /* ViReal64, RW */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_FREQUENCY_RANGE 1150009 /* ViReal64, RW */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_MODE 1150010 /* ViInt32, W */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_NON_EQUALLY_SPACED_STEP_ENABLED 1150011 /* ViBoolean, W */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_RANGE 1150012 /* ViInt32, W */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_SPACING 1150013 /* ViInt32, W */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_STEPS 1150014 /* ViInt32, RW */
#define VLTQ482X_ATTR_LIST_SWEEP_LIST_INDEX 1150015 /* ViInt32, W */
#define VLTQ482X_ATTR_LIST_SWEEP_LIST_NUMBER 1150016 /* ViInt32, W */
#define VLTQ482X_ATTR_LIST_SWEEP_LIST_START_INDEX 1150017 /* ViInt32, W */
#define VLTQ482X_ATTR_LIST_SWEEP_LIST_STOP_INDEX 1150018 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_AM_CONFIGURATION 1150019 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_AM_EXTERNAL_SENSITIVITY_DB 1150020 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_AM_EXTERNAL_SENSITIVITY_PERCENT 1150021 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_AM_EXTERNAL_SOURCE 1150022 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_AM_INPUT_IMPEDANCE 1150023 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_AM_INTERNAL_DEPTH_DB 1150024 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_AM_INTERNAL_DEPTH_PERCENT 1150025 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_AM_INTERNAL_RATE 1150026 /* ViReal64, RW */
#define VLTQ482X_ATTR_MODULATE_AM_WAVEFORM 1150027 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_FM_CONFIGURATION 1150028 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_FM_EXTERNAL_SENSITIVITY 1150029 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_FM_EXTERNAL_SOURCE 1150030 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_FM_INPUT_IMPEDANCE 1150031 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_FM_INTERNAL_DEVIATION 1150032 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_FM_INTERNAL_RATE 1150033 /* ViReal64, RW */
#define VLTQ482X_ATTR_MODULATE_FM_LOCK_STATUS 1150034 /* ViInt32, R */
#define VLTQ482X_ATTR_MODULATE_FM_WAVEFORM 1150035 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_PM_CONFIGURATION 1150036 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_PM_EXTERNAL_SENSITIVITY 1150037 /* ViReal64, RW */
#define VLTQ482X_ATTR_MODULATE_PM_EXTERNAL_SOURCE 1150038 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_PM_INPUT_IMPEDANCE 1150039 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_PM_INTERNAL_DEVIATION 1150040 /* ViReal64, RW */
#define VLTQ482X_ATTR_MODULATE_PM_INTERNAL_RATE 1150041 /* ViReal64, RW */
#define VLTQ482X_ATTR_MODULATE_PM_MODE 1150042 /* ViInt32, R */
#define VLTQ482X_ATTR_MODULATE_PM_WAVEFORM 1150043 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_PULSE_CONFIGURATION 1150044 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_PULSE_DELAY1_START 1150045 /* ViReal64, RW */
#define VLTQ482X_ATTR_MODULATE_PULSE_DELAY1_STOP 1150046 /* ViReal64, RW */
#define VLTQ482X_ATTR_MODULATE_PULSE_DWELL_TIME_PER_STEP 1150047 /* ViReal64, RW */
#define VLTQ482X_ATTR_MODULATE_PULSE_EXTERNAL_SOURCE 1150048 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_EDGE 1150049 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_FREQUENCY 1150050 /* ViReal64, RW */
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_MODE 1150051 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_PERIOD 1150052 /* ViReal64, RW */
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_RATE 1150053 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_STEPPED_DELAY_ENABLED 1150054 /* ViBoolean, W */
#define VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_TRIGGER 1150055 /* ViInt32, RW */
#define VLTQ482X_ATTR_MODULATE_PULSE_SQUARE_WAVE_PRESET 1150056 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_PULSE_STEP_SIZE 1150057 /* ViReal64, RW */
#define VLTQ482X_ATTR_CALIBRATION_ACTIVE_TABLE 1150058 /* ViInt32, W */
#define VLTQ482X_ATTR_CONFIGURATION_BLANKING_OUTPUT 1150059 /* ViInt32, W */
#define VLTQ482X_ATTR_CONFIGURATION_FREQUENCY_MULTIPLIER 1150060 /* ViReal64, W */
#define VLTQ482X_ATTR_CONFIGURATION_PENLIFT_CONTACTS 1150061 /* ViInt32, W */
#define VLTQ482X_ATTR_CONFIGURATION_RF_OFF_ATTENUATION 1150062 /* ViInt32, W */
#define VLTQ482X_ATTR_CONFIGURATION_RF_STATE_AFTER_RESET 1150063 /* ViInt32, W */
#define VLTQ482X_ATTR_CONFIGURATION_RF_STATE_DURING_FREQUENCY_CHANGE 1150064 /* ViInt32, W */
#define VLTQ482X_ATTR_CONFIGURATION_RF_STATE_DURING_RETRACE 1150065 /* ViInt32, W */
#define VLTQ482X_ATTR_MASTER_SLAVE_ALTERNATE_SWEEP_POWER_LEVEL 1150066 /* ViReal64, W */
#define VLTQ482X_ATTR_MASTER_SLAVE_ENABLED 1150071 /* ViBoolean, W */
#define VLTQ482X_ATTR_MASTER_SLAVE_FREQUENCY_OFFSET 1150072 /* ViReal64, W */
#define VLTQ482X_ATTR_MASTER_SLAVE_FREQUENCY_RANGE 1150073 /* ViReal64, W */
#define VLTQ482X_ATTR_MASTER_SLAVE_POWER_LEVEL 1150074 /* ViReal64, W */
#define VLTQ482X_ATTR_CW_FREQUENCY_RAMP_ENABLED 1150067 /* ViBoolean, W */
#define VLTQ482X_ATTR_FAST_FREQUENCY_SWITCH_TABLE_POINTER 1150068 /* ViInt32, W */
#define VLTQ482X_ATTR_MARKER_ACTIVE_FREQUENCY_ENABLED 1150069 /* ViBoolean, W */
#define VLTQ482X_ATTR_MARKER_MODE 1150070 /* ViInt32, W */
#define VLTQ482X_ATTR_MEASUREMENT_MODULATION_MEASUREMENT 1150075 /* ViReal64, R */
#define VLTQ482X_ATTR_MEASUREMENT_MODULATION_MEASUREMENT_MODE 1150076 /* ViInt32, W */
#define VLTQ482X_ATTR_MEASUREMENT_POWER_METER_ENABLED 1150077 /* ViBoolean, W */
#define VLTQ482X_ATTR_MEASUREMENT_POWER_METER_MEASUREMENT 1150078 /* ViReal64, R */
#define VLTQ482X_ATTR_POWER_OFFSET_TABLE_ENABLED 1150079 /* ViBoolean, W */
#define VLTQ482X_ATTR_POWER_OFFSET_TABLE_OFFSET 1150080 /* ViInt32, W */
#define VLTQ482X_ATTR_STATUS_ESB1_SRQ_MASK_BYTE 1150081 /* ViInt32, RW */
#define VLTQ482X_ATTR_STATUS_ESB2_SRQ_MASK_BYTE 1150082 /* ViInt32, RW */
#define VLTQ482X_ATTR_STATUS_PRIMARY_GPIB_STATUS_BYTE 1150083 /* ViInt32, R */
#define VLTQ482X_ATTR_STATUS_PRIMARY_SRQ_MASK_BYTE 1150084 /* ViInt32, RW */
#define VLTQ482X_ATTR_STATUS_SRQ_GENERATION_FUNCTION_ENABLED 1150085 /* ViBoolean, W */
#define VLTQ482X_ATTR_SYSTEM_HIGH_END_FREQUENCY 1150086 /* ViReal64, R */
#define VLTQ482X_ATTR_SYSTEM_LOW_END_FREQUENCY 1150087 /* ViReal64, R */
#define VLTQ482X_ATTR_SYSTEM_SECURE_MODE_ENABLED 1150088 /* ViBoolean, W */
#define VLTQ482X_ATTR_SYSTEM_TIMEOUT_MILLISECONDS 1150089 /* ViInt32, RW */
#define VLTQ482X_ATTR_TRIGGER_MODE 1150090 /* ViInt32, W */
#define VLTQ482X_ATTR_MODULATE_SCAN_ENABLED 1150091 /* ViBoolean, W */
#define VLTQ482X_ATTR_POWER_LEVEL_OFFSET 1150092 /* ViReal64, RW */
#define VLTQ482X_ATTR_POWER_RF_ENABLED 1150093 /* ViBoolean, W */
#define VLTQ482X_ATTR_POWER_LEVEL_OFFSET_ENABLED 1150094 /* ViBoolean, W */
#define VLTQ482X_ATTR_POWER_STEP_ATTENUATOR 1150095 /* ViInt32, W */
#define VLTQ482X_ATTR_POWER_SCALING 1150096 /* ViInt32, W */
#define VLTQ482X_ATTR_POWER_SWEEP_DWELL_TIME 1150097 /* ViReal64, RW */
#define VLTQ482X_ATTR_POWER_SWEEP_STEPS 1150098 /* ViInt32, RW */
#define VLTQ482X_ATTR_POWER_SWEEP_ALTERNATE_SWEEP_RF_LEVEL 1150099 /* ViInt32, W */
/* RF signal generator class attributes. */
#define VLTQ482X_ATTR_RF_FREQUENCY 1250001 /* ViReal64, RW */
#define VLTQ482X_ATTR_RF_LEVEL 1250002 /* ViReal64, RW */
#define VLTQ482X_ATTR_RF_OUTPUT_ENABLED 1250004 /* ViBoolean, RW */
#define VLTQ482X_ATTR_ALC_ENABLED 1250003 /* ViBoolean, RW */
#define VLTQ482X_ATTR_ALC_SOURCE 1250301 /* ViInt32, RW */
#define VLTQ482X_ATTR_ALC_BANDWIDTH 1250302 /* ViReal64, RW */
#define VLTQ482X_ATTR_AM_ENABLED 1250011 /* ViBoolean, RW */
#define VLTQ482X_ATTR_AM_SOURCE 1250012 /* ViString, RW */
#define VLTQ482X_ATTR_AM_SCALING 1250013 /* ViInt32, RW */
#define VLTQ482X_ATTR_AM_EXTERNAL_COUPLING 1250014 /* ViInt32, RW */
#define VLTQ482X_ATTR_AM_NOMINAL_VOLTAGE 1250015 /* ViReal64, R */
#define VLTQ482X_ATTR_AM_DEPTH 1250016 /* ViReal64, RW */
#define VLTQ482X_ATTR_FM_ENABLED 1250021 /* ViBoolean, RW */
#define VLTQ482X_ATTR_FM_SOURCE 1250022 /* ViString, RW */
#define VLTQ482X_ATTR_FM_EXTERNAL_COUPLING 1250023 /* ViInt32, RW */
#define VLTQ482X_ATTR_FM_NOMINAL_VOLTAGE 1250024 /* ViReal64, R */
#define VLTQ482X_ATTR_FM_DEVIATION 1250025 /* ViReal64, RW */
#define VLTQ482X_ATTR_PM_ENABLED 1250031 /* ViBoolean, RW */
#define VLTQ482X_ATTR_PM_SOURCE 1250032 /* ViString, RW */
#define VLTQ482X_ATTR_PM_EXTERNAL_COUPLING 1250033 /* ViInt32, RW */
#define VLTQ482X_ATTR_PM_NOMINAL_VOLTAGE 1250034 /* ViReal64, R */
#define VLTQ482X_ATTR_PM_DEVIATION 1250035 /* ViReal64, RW */
#define VLTQ482X_ATTR_ANALOG_MODULATION_SOURCE_COUNT 1250041 /* ViInt32, R */
#define VLTQ482X_ATTR_PULSE_MODULATION_ENABLED 1250051 /* ViBoolean, RW */
#define VLTQ482X_ATTR_PULSE_MODULATION_SOURCE 1250052 /* ViInt32, RW */
#define VLTQ482X_ATTR_PULSE_MODULATION_EXTERNAL_POLARITY 1250053 /* ViInt32, RW */
#define VLTQ482X_ATTR_LF_GENERATOR_ACTIVE_LF_GENERATOR 1250101 /* ViString, RW */
#define VLTQ482X_ATTR_LF_GENERATOR_FREQUENCY 1250102 /* ViReal64, RW */
#define VLTQ482X_ATTR_LF_GENERATOR_WAVEFORM 1250103 /* ViInt32, RW */
#define VLTQ482X_ATTR_LF_GENERATOR_COUNT 1250104 /* ViInt32, R */
#define VLTQ482X_ATTR_LF_GENERATOR_OUTPUT_AMPLITUDE 1250111 /* ViReal64, RW */
#define VLTQ482X_ATTR_LF_GENERATOR_OUTPUT_ENABLED 1250112 /* ViBoolean, RW */
#define VLTQ482X_ATTR_PULSE_GENERATOR_INTERNAL_TRIGGER_PERIOD 1250121 /* ViReal64, RW */
#define VLTQ482X_ATTR_PULSE_GENERATOR_WIDTH 1250122 /* ViReal64, RW */
#define VLTQ482X_ATTR_PULSE_GENERATOR_GATING_ENABLED 1250123 /* ViBoolean, RW */
#define VLTQ482X_ATTR_PULSE_GENERATOR_TRIGGER_SOURCE 1250124 /* ViInt32, RW */
#define VLTQ482X_ATTR_PULSE_GENERATOR_EXTERNAL_TRIGGER_SLOPE 1250125 /* ViInt32, RW */
#define VLTQ482X_ATTR_PULSE_GENERATOR_EXTERNAL_TRIGGER_DELAY 1250126 /* ViReal64, RW */
#define VLTQ482X_ATTR_PULSE_GENERATOR_DOUBLE_ENABLED 1250131 /* ViBoolean, RW */
#define VLTQ482X_ATTR_PULSE_GENERATOR_DOUBLE_DELAY 1250132 /* ViReal64, RW */
#define VLTQ482X_ATTR_PULSE_GENERATOR_OUTPUT_POLARITY 1250141 /* ViInt32, RW */
#define VLTQ482X_ATTR_PULSE_GENERATOR_OUTPUT_ENABLED 1250142 /* ViBoolean, RW */
#define VLTQ482X_ATTR_SWEEP_MODE 1250201 /* ViInt32, RW */
#define VLTQ482X_ATTR_SWEEP_TRIGGER_SOURCE 1250202 /* ViInt32, RW */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_START 1250211 /* ViReal64, RW */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_STOP 1250212 /* ViReal64, RW */
#define VLTQ482X_ATTR_FREQUENCY_SWEEP_TIME 1250213 /* ViReal64, RW */
#define VLTQ482X_ATTR_FREQUENCY_STEP_START 1250241 /* ViReal64, RW */
#define VLTQ482X_ATTR_FREQUENCY_STEP_STOP 1250242 /* ViReal64, RW */
#define VLTQ482X_ATTR_FREQUENCY_STEP_SCALING 1250243 /* ViInt32, RW */
#define VLTQ482X_ATTR_FREQUENCY_STEP_SIZE 1250244 /* ViReal64, RW */
#define VLTQ482X_ATTR_FREQUENCY_STEP_SINGLE_STEP_ENABLED 1250245 /* ViBoolean, RW */
#define VLTQ482X_ATTR_FREQUENCY_STEP_DWELL 1250246 /* ViReal64, RW */
#define VLTQ482X_ATTR_POWER_STEP_START 1250261 /* ViReal64, RW */
#define VLTQ482X_ATTR_POWER_STEP_STOP 1250262 /* ViReal64, RW */
#define VLTQ482X_ATTR_POWER_STEP_SIZE 1250263 /* ViReal64, RW */
#define VLTQ482X_ATTR_POWER_STEP_SINGLE_STEP_ENABLED 1250264 /* ViBoolean, RW */
#define VLTQ482X_ATTR_POWER_STEP_DWELL 1250265 /* ViReal64, RW */
#define VLTQ482X_ATTR_LIST_SELECTED_NAME 1250281 /* ViString, RW */
#define VLTQ482X_ATTR_LIST_SINGLE_STEP_ENABLED 1250282 /* ViBoolean, RW */
#define VLTQ482X_ATTR_LIST_DWELL 1250283 /* ViReal64, RW */
#define VLTQ482X_ATTR_REFERENCE_OSCILLATOR_SOURCE 1250321 /* ViInt32, RW */
#define VLTQ482X_ATTR_REFERENCE_OSCILLATOR_EXTERNAL_FREQUENCY 1250322 /* ViReal64, RW */
/* ---- End of the generated part ---- */

/* The values of the enumerations the ViInt32 attributes and function arguments take,
   each under the name of its enumeration and the attributes that take it. */
/* ---- Generated by tools/idl/cheader.py: enumeration values; do not edit ---- */
/* VelmoraTQ482XFrequencyParameterEnum. */
#define VLTQ482X_VAL_FREQUENCY_F0 1
#define VLTQ482X_VAL_FREQUENCY_F1 2
#define VLTQ482X_VAL_FREQUENCY_F2 3
#define VLTQ482X_VAL_FREQUENCY_F3 4
#define VLTQ482X_VAL_FREQUENCY_F4 5
#define VLTQ482X_VAL_FREQUENCY_F5 6
#define VLTQ482X_VAL_FREQUENCY_F6 7
#define VLTQ482X_VAL_FREQUENCY_F7 8
#define VLTQ482X_VAL_FREQUENCY_F8 9
#define VLTQ482X_VAL_FREQUENCY_F9 10
#define VLTQ482X_VAL_FREQUENCY_M0 11
#define VLTQ482X_VAL_FREQUENCY_M1 12
#define VLTQ482X_VAL_FREQUENCY_M2 13
#define VLTQ482X_VAL_FREQUENCY_M3 14
#define VLTQ482X_VAL_FREQUENCY_M4 15
#define VLTQ482X_VAL_FREQUENCY_M5 16
#define VLTQ482X_VAL_FREQUENCY_M6 17
#define VLTQ482X_VAL_FREQUENCY_M7 18
#define VLTQ482X_VAL_FREQUENCY_M8 19
#define VLTQ482X_VAL_FREQUENCY_M9 20

/* VelmoraTQ482XSlaveFrequencyParameterEnum. */
#define VLTQ482X_VAL_SLAVE_FREQUENCY_F0 1
#define VLTQ482X_VAL_SLAVE_FREQUENCY_F1 2
#define VLTQ482X_VAL_SLAVE_FREQUENCY_F2 3
#define VLTQ482X_VAL_SLAVE_FREQUENCY_F3 4
#define VLTQ482X_VAL_SLAVE_FREQUENCY_F4 5
#define VLTQ482X_VAL_SLAVE_FREQUENCY_F5 6
#define VLTQ482X_VAL_SLAVE_FREQUENCY_F6 7
#define VLTQ482X_VAL_SLAVE_FREQUENCY_F7 8
#define VLTQ482X_VAL_SLAVE_FREQUENCY_F8 9
#define VLTQ482X_VAL_SLAVE_FREQUENCY_F9 10
#define VLTQ482X_VAL_SLAVE_FREQUENCY_M0 11
#define VLTQ482X_VAL_SLAVE_FREQUENCY_M1 12
#define VLTQ482X_VAL_SLAVE_FREQUENCY_M2 13
#define VLTQ482X_VAL_SLAVE_FREQUENCY_M3 14
#define VLTQ482X_VAL_SLAVE_FREQUENCY_M4 15
#define VLTQ482X_VAL_SLAVE_FREQUENCY_M5 16
#define VLTQ482X_VAL_SLAVE_FREQUENCY_M6 17
#define VLTQ482X_VAL_SLAVE_FREQUENCY_M7 18
#define VLTQ482X_VAL_SLAVE_FREQUENCY_M8 19
#define VLTQ482X_VAL_SLAVE_FREQUENCY_M9 20

/* VelmoraTQ482XPowerLevelParameterEnum: VLTQ482X_ATTR_POWER_SWEEP_ALTERNATE_SWEEP_RF_LEVEL. */
#define VLTQ482X_VAL_POWER_LEVEL_L0 1
#define VLTQ482X_VAL_POWER_LEVEL_L1 2
#define VLTQ482X_VAL_POWER_LEVEL_L2 3
#define VLTQ482X_VAL_POWER_LEVEL_L3 4
#define VLTQ482X_VAL_POWER_LEVEL_L4 5
#define VLTQ482X_VAL_POWER_LEVEL_L5 6
#define VLTQ482X_VAL_POWER_LEVEL_L6 7
#define VLTQ482X_VAL_POWER_LEVEL_L7 8
#define VLTQ482X_VAL_POWER_LEVEL_L8 9
#define VLTQ482X_VAL_POWER_LEVEL_L9 10

/* VelmoraTQ482XSweepRangeEnum: VLTQ482X_ATTR_FREQUENCY_SWEEP_RANGE. */
#define VLTQ482X_VAL_SWEEP_RANGE_F1_F2 1
#define VLTQ482X_VAL_SWEEP_RANGE_F3_F4 2
#define VLTQ482X_VAL_SWEEP_RANGE_FULL 3
#define VLTQ482X_VAL_SWEEP_RANGE_F0_DF 4
#define VLTQ482X_VAL_SWEEP_RANGE_F1_DF 5
#define VLTQ482X_VAL_SWEEP_RANGE_F5_DF 6
#define VLTQ482X_VAL_SWEEP_RANGE_F6_DF 7

/* VelmoraTQ482XAlternateSweepRangeEnum: VLTQ482X_ATTR_FREQUENCY_SWEEP_ALTERNATE_RANGE. */
#define VLTQ482X_VAL_ALTERNATE_SWEEP_RANGE_F1_F2 1
#define VLTQ482X_VAL_ALTERNATE_SWEEP_RANGE_F3_F4 2
#define VLTQ482X_VAL_ALTERNATE_SWEEP_RANGE_FULL 3
#define VLTQ482X_VAL_ALTERNATE_SWEEP_RANGE_F1_DF 4
#define VLTQ482X_VAL_ALTERNATE_SWEEP_RANGE_F5_DF 5
#define VLTQ482X_VAL_ALTERNATE_SWEEP_RANGE_F6_DF 6

/* VelmoraTQ482XSweepModeEnum: VLTQ482X_ATTR_FREQUENCY_SWEEP_MODE. */
#define VLTQ482X_VAL_SWEEP_MODE_ANALOG 1
#define VLTQ482X_VAL_SWEEP_MODE_STEP 2
#define VLTQ482X_VAL_SWEEP_MODE_MANUAL 3

/* VelmoraTQ482XTriggerModeEnum: VLTQ482X_ATTR_TRIGGER_MODE. */
#define VLTQ482X_VAL_TRIGGER_MODE_AUTO 1
#define VLTQ482X_VAL_TRIGGER_MODE_EXTERNAL 2
#define VLTQ482X_VAL_TRIGGER_MODE_SINGLE 3
#define VLTQ482X_VAL_TRIGGER_MODE_MANUAL 4

/* VelmoraTQ482XFrequencySweepSpacingEnum: VLTQ482X_ATTR_FREQUENCY_SWEEP_SPACING. */
#define VLTQ482X_VAL_SPACING_LINEAR 1
#define VLTQ482X_VAL_SPACING_LOGARITHMIC 2

/* VelmoraTQ482XMarkerModeEnum: VLTQ482X_ATTR_MARKER_MODE. */
#define VLTQ482X_VAL_MARKER_MODE_NONE 1
#define VLTQ482X_VAL_MARKER_MODE_INTENSITY 2
#define VLTQ482X_VAL_MARKER_MODE_VIDEO 3

/* VelmoraTQ482XPowerLevelingModeEnum: VLTQ482X_ATTR_POWER_LEVELING_LEVELING_MODE. */
#define VLTQ482X_VAL_POWER_LEVELING_MODE_INTERNAL 1
#define VLTQ482X_VAL_POWER_LEVELING_MODE_EXTERNAL_DETECTOR 2
#define VLTQ482X_VAL_POWER_LEVELING_MODE_EXTERNAL_POWER_METER 3
#define VLTQ482X_VAL_POWER_LEVELING_MODE_NONE 4

/* VelmoraTQ482XExternalSourceEnum: VLTQ482X_ATTR_POWER_LEVELING_EXTERNAL_SOURCE,
   VLTQ482X_ATTR_MODULATE_AM_EXTERNAL_SOURCE, VLTQ482X_ATTR_MODULATE_FM_EXTERNAL_SOURCE,
   VLTQ482X_ATTR_MODULATE_PM_EXTERNAL_SOURCE, VLTQ482X_ATTR_MODULATE_PULSE_EXTERNAL_SOURCE. */
#define VLTQ482X_VAL_EXTERNAL_SOURCE_FRONT 1
#define VLTQ482X_VAL_EXTERNAL_SOURCE_REAR 2

/* VelmoraTQ482XAMConfigurationEnum: VLTQ482X_ATTR_MODULATE_AM_CONFIGURATION. */
#define VLTQ482X_VAL_AM_CONFIGURATION_EXTERNAL_LINEAR 1
#define VLTQ482X_VAL_AM_CONFIGURATION_EXTERNAL_LOGARITHMIC 2
#define VLTQ482X_VAL_AM_CONFIGURATION_INTERNAL_LINEAR 3
#define VLTQ482X_VAL_AM_CONFIGURATION_INTERNAL_LOGARITHMIC 4
#define VLTQ482X_VAL_AM_CONFIGURATION_NONE 5

/* VelmoraTQ482XFMConfigurationEnum: VLTQ482X_ATTR_MODULATE_FM_CONFIGURATION. */
#define VLTQ482X_VAL_FM_CONFIGURATION_EXTERNAL_UNLOCKED_NARROW 1
#define VLTQ482X_VAL_FM_CONFIGURATION_EXTERNAL_LOCKED_LOW_NOISE 2
#define VLTQ482X_VAL_FM_CONFIGURATION_EXTERNAL_LOCKED 3
#define VLTQ482X_VAL_FM_CONFIGURATION_EXTERNAL_UNLOCKED_WIDE 4
#define VLTQ482X_VAL_FM_CONFIGURATION_INTERNAL_UNLOCKED_NARROW 5
#define VLTQ482X_VAL_FM_CONFIGURATION_INTERNAL_LOCKED_LOW_NOISE 6
#define VLTQ482X_VAL_FM_CONFIGURATION_INTERNAL_LOCKED 7
#define VLTQ482X_VAL_FM_CONFIGURATION_INTERNAL_UNLOCKED_WIDE 8
#define VLTQ482X_VAL_FM_CONFIGURATION_NONE 9

/* VelmoraTQ482XPMConfigurationEnum: VLTQ482X_ATTR_MODULATE_PM_CONFIGURATION. */
#define VLTQ482X_VAL_PM_CONFIGURATION_EXTERNAL_NARROW 1
#define VLTQ482X_VAL_PM_CONFIGURATION_EXTERNAL_WIDE 2
#define VLTQ482X_VAL_PM_CONFIGURATION_INTERNAL_NARROW 3
#define VLTQ482X_VAL_PM_CONFIGURATION_INTERNAL_WIDE 4
#define VLTQ482X_VAL_PM_CONFIGURATION_NONE 5

/* VelmoraTQ482XPulseConfigurationEnum: VLTQ482X_ATTR_MODULATE_PULSE_CONFIGURATION. */
#define VLTQ482X_VAL_PULSE_CONFIGURATION_INTERNAL 1
#define VLTQ482X_VAL_PULSE_CONFIGURATION_EXTERNAL 2
#define VLTQ482X_VAL_PULSE_CONFIGURATION_NONE 3

/* VelmoraTQ482XInputImpedanceEnum: VLTQ482X_ATTR_MODULATE_AM_INPUT_IMPEDANCE,
   VLTQ482X_ATTR_MODULATE_FM_INPUT_IMPEDANCE, VLTQ482X_ATTR_MODULATE_PM_INPUT_IMPEDANCE. */
#define VLTQ482X_VAL_INPUT_IMPEDANCE_50 1
#define VLTQ482X_VAL_INPUT_IMPEDANCE_600 2

/* VelmoraTQ482XFunctionShapeEnum: VLTQ482X_ATTR_MODULATE_AM_WAVEFORM,
   VLTQ482X_ATTR_MODULATE_FM_WAVEFORM, VLTQ482X_ATTR_MODULATE_PM_WAVEFORM. */
#define VLTQ482X_VAL_FUNCTION_SHAPE_SINE 1
#define VLTQ482X_VAL_FUNCTION_SHAPE_SQUARE 2
#define VLTQ482X_VAL_FUNCTION_SHAPE_POSITIVE_RAMP 3
#define VLTQ482X_VAL_FUNCTION_SHAPE_NEGATIVE_RAMP 4
#define VLTQ482X_VAL_FUNCTION_SHAPE_GAUSSIAN_NOISE 5
#define VLTQ482X_VAL_FUNCTION_SHAPE_UNIFORM_NOISE 6
#define VLTQ482X_VAL_FUNCTION_SHAPE_TRIANGLE 7

/* VelmoraTQ482XFMLockStatusEnum: VLTQ482X_ATTR_MODULATE_FM_LOCK_STATUS. */
#define VLTQ482X_VAL_FM_LOCK_STATUS_UNLOCKED_NARROW 1
#define VLTQ482X_VAL_FM_LOCK_STATUS_LOCKED 2
#define VLTQ482X_VAL_FM_LOCK_STATUS_UNLOCKED_WIDE 3
#define VLTQ482X_VAL_FM_LOCK_STATUS_LOCKED_LOW_NOISE 4

/* VelmoraTQ482XPMModeEnum: VLTQ482X_ATTR_MODULATE_PM_MODE. */
#define VLTQ482X_VAL_PM_MODE_NARROW 1
#define VLTQ482X_VAL_PM_MODE_WIDE 2

/* VelmoraTQ482XPulseWidthEnum. */
#define VLTQ482X_VAL_PULSE_WIDTH_1 1
#define VLTQ482X_VAL_PULSE_WIDTH_2 2
#define VLTQ482X_VAL_PULSE_WIDTH_3 3
#define VLTQ482X_VAL_PULSE_WIDTH_4 4

/* VelmoraTQ482XPulseDelayEnum. */
#define VLTQ482X_VAL_PULSE_DELAY_1 1
#define VLTQ482X_VAL_PULSE_DELAY_2 2
#define VLTQ482X_VAL_PULSE_DELAY_3 3
#define VLTQ482X_VAL_PULSE_DELAY_4 4

/* VelmoraTQ482XPulsePolarityEnum. */
#define VLTQ482X_VAL_PULSE_POLARITY_HIGH 1
#define VLTQ482X_VAL_PULSE_POLARITY_LOW 2

/* VelmoraTQ482XClockRateEnum: VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_RATE. */
#define VLTQ482X_VAL_CLOCK_RATE_10 1
#define VLTQ482X_VAL_CLOCK_RATE_40 2

/* VelmoraTQ482XPulseModeEnum: VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_MODE. */
#define VLTQ482X_VAL_PULSE_MODE_SINGLE 1
#define VLTQ482X_VAL_PULSE_MODE_DOUBLET 2
#define VLTQ482X_VAL_PULSE_MODE_TRIPLET 3
#define VLTQ482X_VAL_PULSE_MODE_QUADRUPLET 4

/* VelmoraTQ482XPulseTriggerEnum: VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_TRIGGER. */
#define VLTQ482X_VAL_PULSE_TRIGGER_FREE_RUN 1
#define VLTQ482X_VAL_PULSE_TRIGGER_GATED 2
#define VLTQ482X_VAL_PULSE_TRIGGER_DELAYED 3
#define VLTQ482X_VAL_PULSE_TRIGGER_TRIGGERED 4
#define VLTQ482X_VAL_PULSE_TRIGGER_TRIGGERED_WITH_DELAY 5

/* VelmoraTQ482XPulseEdgeEnum: VLTQ482X_ATTR_MODULATE_PULSE_INTERNAL_EDGE. */
#define VLTQ482X_VAL_PULSE_EDGE_RISING 1
#define VLTQ482X_VAL_PULSE_EDGE_FALLING 2

/* VelmoraTQ482XSquareWavePresetEnum: VLTQ482X_ATTR_MODULATE_PULSE_SQUARE_WAVE_PRESET. */
#define VLTQ482X_VAL_SQUARE_WAVE_PRESET_400_HZ 1
#define VLTQ482X_VAL_SQUARE_WAVE_PRESET_1_KHZ 2
#define VLTQ482X_VAL_SQUARE_WAVE_PRESET_7825_KHZ 3
#define VLTQ482X_VAL_SQUARE_WAVE_PRESET_278_KHZ 4

/* VelmoraTQ482XMeasurementModeEnum: VLTQ482X_ATTR_MEASUREMENT_MODULATION_MEASUREMENT_MODE. */
#define VLTQ482X_VAL_MEASUREMENT_MODE_AM 1
#define VLTQ482X_VAL_MEASUREMENT_MODE_FM 2
#define VLTQ482X_VAL_MEASUREMENT_MODE_NONE 3

/* VelmoraTQ482XMemoryLocationEnum. */
#define VLTQ482X_VAL_MEMORY_LOCATION_1 1
#define VLTQ482X_VAL_MEMORY_LOCATION_2 2
#define VLTQ482X_VAL_MEMORY_LOCATION_3 3
#define VLTQ482X_VAL_MEMORY_LOCATION_4 4
#define VLTQ482X_VAL_MEMORY_LOCATION_5 5
#define VLTQ482X_VAL_MEMORY_LOCATION_6 6
#define VLTQ482X_VAL_MEMORY_LOCATION_7 7
#define VLTQ482X_VAL_MEMORY_LOCATION_8 8
#define VLTQ482X_VAL_MEMORY_LOCATION_9 9

/* VelmoraTQ482XBlankingOutputEnum: VLTQ482X_ATTR_CONFIGURATION_BLANKING_OUTPUT. */
#define VLTQ482X_VAL_BLANKING_OUTPUT_NEGATIVE_5 1
#define VLTQ482X_VAL_BLANKING_OUTPUT_POSITIVE_5 2

/* VelmoraTQ482XPenliftContactsEnum: VLTQ482X_ATTR_CONFIGURATION_PENLIFT_CONTACTS. */
#define VLTQ482X_VAL_PENLIFT_CONTACTS_NORMALLY_OPEN 1
#define VLTQ482X_VAL_PENLIFT_CONTACTS_NORMALLY_CLOSED 2

/* VelmoraTQ482XRfOffAttenuationEnum: VLTQ482X_ATTR_CONFIGURATION_RF_OFF_ATTENUATION. */
#define VLTQ482X_VAL_RF_OFF_ATTENUATION_0 1
#define VLTQ482X_VAL_RF_OFF_ATTENUATION_40 2

/* VelmoraTQ482XListNumberEnum: VLTQ482X_ATTR_LIST_SWEEP_LIST_NUMBER. */
#define VLTQ482X_VAL_LIST_NUMBER_0 1
#define VLTQ482X_VAL_LIST_NUMBER_1 2
#define VLTQ482X_VAL_LIST_NUMBER_2 3
#define VLTQ482X_VAL_LIST_NUMBER_3 4

/* VelmoraTQ482XUserLevelCalTableEnum: VLTQ482X_ATTR_CALIBRATION_ACTIVE_TABLE. */
#define VLTQ482X_VAL_USER_LEVEL_CAL_TABLE_1 1
#define VLTQ482X_VAL_USER_LEVEL_CAL_TABLE_2 2
#define VLTQ482X_VAL_USER_LEVEL_CAL_TABLE_3 3
#define VLTQ482X_VAL_USER_LEVEL_CAL_TABLE_4 4
#define VLTQ482X_VAL_USER_LEVEL_CAL_TABLE_5 5
#define VLTQ482X_VAL_USER_LEVEL_CAL_TABLE_NONE 6

/* VelmoraTQ482XTriggerConfigurationEnum. */
#define VLTQ482X_VAL_TRIGGER_CONFIGURATION_SQF 1
#define VLTQ482X_VAL_TRIGGER_CONFIGURATION_DN 2
#define VLTQ482X_VAL_TRIGGER_CONFIGURATION_FAST_FREQUENCY_STEP 3
#define VLTQ482X_VAL_TRIGGER_CONFIGURATION_TSS 4
#define VLTQ482X_VAL_TRIGGER_CONFIGURATION_TRS 5
#define VLTQ482X_VAL_TRIGGER_CONFIGURATION_TST 6
#define VLTQ482X_VAL_TRIGGER_CONFIGURATION_UP 7
#define VLTQ482X_VAL_TRIGGER_CONFIGURATION_NONE 8

/* VelmoraTQ482XStateEnum: VLTQ482X_ATTR_CONFIGURATION_RF_STATE_AFTER_RESET,
   VLTQ482X_ATTR_CONFIGURATION_RF_STATE_DURING_FREQUENCY_CHANGE,
   VLTQ482X_ATTR_CONFIGURATION_RF_STATE_DURING_RETRACE. */
#define VLTQ482X_VAL_STATE_ON 1
#define VLTQ482X_VAL_STATE_OFF 2

/* VelmoraTQ482XPowerScalingEnum: VLTQ482X_ATTR_POWER_SCALING. */
#define VLTQ482X_VAL_POWER_SCALING_LINEAR 0
#define VLTQ482X_VAL_POWER_SCALING_LOGARITHMIC 1

/* IviRFSigGenALCSourceEnum: VLTQ482X_ATTR_ALC_SOURCE. */
#define VLTQ482X_VAL_ALC_SOURCE_INTERNAL 0
#define VLTQ482X_VAL_ALC_SOURCE_EXTERNAL 1

/* IviRFSigGenLFGeneratorWaveformEnum: VLTQ482X_ATTR_LF_GENERATOR_WAVEFORM. */
#define VLTQ482X_VAL_LF_GENERATOR_WAVEFORM_SINE 0
#define VLTQ482X_VAL_LF_GENERATOR_WAVEFORM_SQUARE 1
#define VLTQ482X_VAL_LF_GENERATOR_WAVEFORM_TRIANGLE 2
#define VLTQ482X_VAL_LF_GENERATOR_WAVEFORM_RAMP_UP 3
#define VLTQ482X_VAL_LF_GENERATOR_WAVEFORM_RAMP_DOWN 4

/* IviRFSigGenPulseGeneratorTriggerSourceEnum: VLTQ482X_ATTR_PULSE_GENERATOR_TRIGGER_SOURCE. */
#define VLTQ482X_VAL_PULSE_GENERATOR_TRIGGER_SOURCE_INTERNAL 0
#define VLTQ482X_VAL_PULSE_GENERATOR_TRIGGER_SOURCE_EXTERNAL 1
#define VLTQ482X_VAL_PULSE_GENERATOR_TRIGGER_SOURCE_SOFTWARE 2

/* IviRFSigGenPulseGeneratorExternalTriggerSlopeEnum:
   VLTQ482X_ATTR_PULSE_GENERATOR_EXTERNAL_TRIGGER_SLOPE. */
#define VLTQ482X_VAL_PULSE_GENERATOR_EXTERNAL_TRIGGER_SLOPE_POSITIVE 0
#define VLTQ482X_VAL_PULSE_GENERATOR_EXTERNAL_TRIGGER_SLOPE_NEGATIVE 1

/* IviRFSigGenPulseGeneratorOutputPolarityEnum: VLTQ482X_ATTR_PULSE_GENERATOR_OUTPUT_POLARITY. */
#define VLTQ482X_VAL_PULSE_GENERATOR_OUTPUT_POLARITY_NORMAL 0
#define VLTQ482X_VAL_PULSE_GENERATOR_OUTPUT_POLARITY_INVERTED 1

/* IviRFSigGenFrequencyStepScalingEnum: VLTQ482X_ATTR_FREQUENCY_STEP_SCALING. */
#define VLTQ482X_VAL_FREQUENCY_STEP_SCALING_LINEAR 0
#define VLTQ482X_VAL_FREQUENCY_STEP_SCALING_LOGARITHMIC 1

/* IviRFSigGenSweepModeEnum: VLTQ482X_ATTR_SWEEP_MODE. */
#define VLTQ482X_VAL_SWEEP_MODE_NONE 0
#define VLTQ482X_VAL_SWEEP_MODE_FREQUENCY_SWEEP 1
#define VLTQ482X_VAL_SWEEP_MODE_POWER_SWEEP 2
#define VLTQ482X_VAL_SWEEP_MODE_FREQUENCY_STEP 3
#define VLTQ482X_VAL_SWEEP_MODE_POWER_STEP 4
#define VLTQ482X_VAL_SWEEP_MODE_LIST 5

/* IviRFSigGenSweepTriggerSourceEnum: VLTQ482X_ATTR_SWEEP_TRIGGER_SOURCE. */
#define VLTQ482X_VAL_SWEEP_TRIGGER_SOURCE_IMMEDIATE 0
#define VLTQ482X_VAL_SWEEP_TRIGGER_SOURCE_EXTERNAL 1
#define VLTQ482X_VAL_SWEEP_TRIGGER_SOURCE_SOFTWARE 2

/* IviRFSigGenAMScalingEnum: VLTQ482X_ATTR_AM_SCALING. */
#define VLTQ482X_VAL_AM_SCALING_LINEAR 0
#define VLTQ482X_VAL_AM_SCALING_LOGARITHMIC 1

/* IviRFSigGenAMExternalCouplingEnum: VLTQ482X_ATTR_AM_EXTERNAL_COUPLING. */
#define VLTQ482X_VAL_AM_EXTERNAL_COUPLING_AC 0
#define VLTQ482X_VAL_AM_EXTERNAL_COUPLING_DC 1

/* IviRFSigGenFMExternalCouplingEnum: VLTQ482X_ATTR_FM_EXTERNAL_COUPLING. */
#define VLTQ482X_VAL_FM_EXTERNAL_COUPLING_AC 0
#define VLTQ482X_VAL_FM_EXTERNAL_COUPLING_DC 1

/* IviRFSigGenPMExternalCouplingEnum: VLTQ482X_ATTR_PM_EXTERNAL_COUPLING. */
#define VLTQ482X_VAL_PM_EXTERNAL_COUPLING_AC 0
#define VLTQ482X_VAL_PM_EXTERNAL_COUPLING_DC 1

/* IviRFSigGenPulseModulationSourceEnum: VLTQ482X_ATTR_PULSE_MODULATION_SOURCE. */
#define VLTQ482X_VAL_PULSE_MODULATION_SOURCE_INTERNAL 0
#define VLTQ482X_VAL_PULSE_MODULATION_SOURCE_EXTERNAL 1

/* IviRFSigGenPulseModulationExternalPolarityEnum:
   VLTQ482X_ATTR_PULSE_MODULATION_EXTERNAL_POLARITY. */
#define VLTQ482X_VAL_PULSE_MODULATION_EXTERNAL_POLARITY_NORMAL 0
#define VLTQ482X_VAL_PULSE_MODULATION_EXTERNAL_POLARITY_INVERSE 1
/* ---- End of the generated part ---- */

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
   the enumerated ViInt32 arguments take the values of the driver's type library (the
   VLTQ482X_VAL_* constants above), and the driver checks them. A getter writes its value only when the operation succeeded; a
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
