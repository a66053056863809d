/* A C client of the driver library: opens a session on an instrument, sets the RF
   output, reads a setting back, sets enumerated settings by their VLTQ482X_VAL_*
   constants and reads them back, has attribute calls refused with the statuses the
   header names, shows how an error reads, talks to the instrument directly and closes.
   Exits non-zero when a step does not go as expected.
     c-client <resource>     e.g. c-client TCPIP0::127.0.0.1::5025::SOCKET */
#include <stdio.h>
#include <string.h>

#include "vltq482x.h"

static int failures = 0;

/* Reports a step's status; on an error also the session's description of it. */
static int check(ViSession vi, ViStatus status, const char* step) {
  ViStatus code = 0;
  ViChar description[256];
  if (status == VI_SUCCESS) {
    printf("%-32s ok\n", step);
    return 1;
  }
  vltq482x_GetError(vi, &code, sizeof description, description);
  printf("%-32s status 0x%08lX: %s\n", step, (unsigned long)(uint32_t)status, description);
  ++failures;
  return 0;
}

/* Reports a step that must be refused with `expected`, as its status and as the
   session's error. */
static void refused(ViSession vi, ViStatus status, ViStatus expected, const char* step) {
  ViStatus code = 0;
  ViChar description[256];
  vltq482x_GetError(vi, &code, sizeof description, description);
  if (status == expected && code == expected) {
    printf("%-32s refused: %s\n", step, description);
    return;
  }
  printf("%-32s status 0x%08lX, error 0x%08lX, expected 0x%08lX\n", step, (unsigned long)(uint32_t)status,
         (unsigned long)(uint32_t)code, (unsigned long)(uint32_t)expected);
  ++failures;
}

int main(int argc, char** argv) {
  ViSession vi = VI_NULL;
  ViStatus status;
  ViStatus code = 0;
  ViReal64 frequency = 0.0;
  ViChar text[256];
  ViInt32 received = 0;
  size_t i;
  static const struct {
    ViAttr attribute;
    ViInt32 value;
    const char* set;
    const char* read;
  } choices[] = {
      {VLTQ482X_ATTR_AM_SCALING, VLTQ482X_VAL_AM_SCALING_LOGARITHMIC, "set AM scaling logarithmic", "read AM scaling"},
      {VLTQ482X_ATTR_SWEEP_MODE, VLTQ482X_VAL_SWEEP_MODE_FREQUENCY_STEP, "set sweep mode frequency step",
       "read sweep mode"},
  };
  ViInt32 sweepMode = -1;
  ViReal64 real = 0.0;

  if (argc != 2) {
    fprintf(stderr, "usage: %s <resource>\n", argv[0]);
    return 2;
  }

  /* Asking the identity makes sure it is an instrument this driver knows. */
  if (!check(VI_NULL, vltq482x_init(argv[1], VI_TRUE, VI_FALSE, &vi), "init with identity query")) return 1;

  check(vi, vltq482x_ConfigureRF(vi, 1e9, -10.0), "ConfigureRF 1 GHz, -10 dBm");

  if (check(vi, vltq482x_GetAttributeViReal64(vi, "", VLTQ482X_ATTR_RF_FREQUENCY, &frequency), "read RF frequency")) {
    printf("  frequency: %.0f Hz\n", frequency);
    if (frequency != 1e9) {
      printf("  expected 1000000000 Hz\n");
      ++failures;
    }
  }

  /* Enumerated settings take the header's VLTQ482X_VAL_* constants, named after the
     attribute that takes them: the instrument's own frequency sweep mode (write only),
     then the class sweep mode over it. */
  check(vi,
        vltq482x_SetAttributeViInt32(vi, "", VLTQ482X_ATTR_FREQUENCY_SWEEP_MODE, VLTQ482X_VAL_FREQUENCY_SWEEP_MODE_MANUAL),
        "set frequency sweep mode manual");
  for (i = 0; i < sizeof choices / sizeof choices[0]; ++i) {
    ViInt32 value = -1;
    check(vi, vltq482x_SetAttributeViInt32(vi, "", choices[i].attribute, choices[i].value), choices[i].set);
    if (check(vi, vltq482x_GetAttributeViInt32(vi, "", choices[i].attribute, &value), choices[i].read) &&
        value != choices[i].value) {
      printf("  read %ld, expected %ld\n", (long)value, (long)choices[i].value);
      ++failures;
    }
  }

  /* The class sweep mode set through ConfigureSweep reads back as set. */
  check(vi, vltq482x_ConfigureSweep(vi, VLTQ482X_VAL_SWEEP_MODE_NONE, VLTQ482X_VAL_SWEEP_TRIGGER_SOURCE_IMMEDIATE),
        "ConfigureSweep none, immediate");
  if (check(vi, vltq482x_GetAttributeViInt32(vi, "", VLTQ482X_ATTR_SWEEP_MODE, &sweepMode), "read sweep mode") &&
      sweepMode != VLTQ482X_VAL_SWEEP_MODE_NONE) {
    printf("  read %ld, expected %ld\n", (long)sweepMode, (long)VLTQ482X_VAL_SWEEP_MODE_NONE);
    ++failures;
  }

  /* Calls the attribute checks refuse before the session is looked at, each with the
     status the header names. */
  refused(vi,
          vltq482x_SetAttributeViInt32(vi, "", VLTQ482X_ATTR_MODULATE_FM_LOCK_STATUS,
                                       VLTQ482X_VAL_MODULATE_FM_LOCK_STATUS_LOCKED),
          VLTQ482X_ERROR_ATTRIBUTE_NOT_WRITABLE, "write a read-only attribute");
  refused(vi, vltq482x_GetAttributeViReal64(vi, "", VLTQ482X_ATTR_SWEEP_MODE, &real), VLTQ482X_ERROR_TYPES_DO_NOT_MATCH,
          "read a ViInt32 as ViReal64");
  refused(vi, vltq482x_GetAttributeViInt32(vi, "", 1, &sweepMode), VLTQ482X_ERROR_INVALID_ATTRIBUTE,
          "read an unknown attribute");

  /* An error on purpose: 99 is no trigger configuration. The session keeps the
     description with the values filled in; error_message gives the status's fixed text. */
  status = vltq482x_ConfigureTrigger(vi, 99);
  if (status < 0) {
    vltq482x_GetError(vi, &code, sizeof text, text);
    printf("provoked error                   status 0x%08lX\n  GetError: %s\n", (unsigned long)(uint32_t)code, text);
    vltq482x_error_message(vi, status, text);
    printf("  error_message: %s\n", text);
    if (code != status || status != VLTQ482X_ERROR_INVALID_VALUE) ++failures;
  } else {
    printf("provoked error                   not reported\n");
    ++failures;
  }

  /* Direct I/O: the command goes as written, with its own terminator; a buffer one byte
     longer than the longest expected reply keeps it whole. */
  check(vi, vltq482x_SystemWrite(vi, "*IDN?\n"), "SystemWrite *IDN?");
  if (check(vi, vltq482x_SystemRead(vi, sizeof text, text, &received), "SystemRead")) {
    text[strcspn(text, "\r\n")] = '\0';
    printf("  %ld bytes: %s\n", (long)received, text);
    if (received == 0) ++failures;
  }

  check(vi, vltq482x_close(vi), "close");

  if (failures != 0) {
    printf("c-client: %d steps failed\n", failures);
    return 1;
  }
  printf("c-client: all steps passed\n");
  return 0;
}
