/* A C99 client of the driver library: no registration, a simulated session opened,
   inspected and closed, then a failed init and its error read back. */
#include <stdio.h>
#include <string.h>

#include "vltq482x.h"

/* The IVI-C widths, checked by C99 means. */
typedef char check_session[sizeof(ViSession) == 4 && (ViSession)-1 > 0 ? 1 : -1];
/* Each typedef gets a negative array size, and so fails to compile, when its check is false;
   casting -1 to the type tests its signedness. */
typedef char check_status[sizeof(ViStatus) == 4 && (ViStatus)-1 < 0 ? 1 : -1];
typedef char check_attr[sizeof(ViAttr) == 4 && (ViAttr)-1 > 0 ? 1 : -1];
typedef char check_int32[sizeof(ViInt32) == 4 ? 1 : -1];
typedef char check_int16[sizeof(ViInt16) == 2 && (ViInt16)-1 < 0 ? 1 : -1];
typedef char check_boolean[sizeof(ViBoolean) == 2 && (ViBoolean)-1 > 0 ? 1 : -1];
typedef char check_real64[sizeof(ViReal64) == 8 ? 1 : -1];
typedef char check_invalid[IVI_ERROR_INVALID_SESSION == (ViStatus)(VI_ERROR + 0x3FFA1190) ? 1 : -1];

/* A COM interface seen from C: a pointer to its table of functions, IUnknown's first. */
typedef struct {
  /* The slots follow IUnknown's order, so Release is read from the third entry of the object's
     table. */
  ViStatus (*QueryInterface)(IUnknown* self, const void* iid, void** object);
  uint32_t (*AddRef)(IUnknown* self);
  uint32_t (*Release)(IUnknown* self);
} UnknownFunctions;

static void release(IUnknown* unknown) {
  /* A COM object's first word points to its function table; Release is called through it. */
  const UnknownFunctions* functions = *(const UnknownFunctions* const*)unknown;
  functions->Release(unknown);
}

static int failures = 0;

/* A failed check is counted and reported, not fatal, so every later check still runs. */
static void expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  ViSession vi = VI_NULL;
  ViStatus status;
  IUnknown* native = NULL;
  ViChar text[256];
  ViStatus code = 0;

  status = vltq482x_InitWithOptions("GPIB0::1::INSTR", VI_TRUE, VI_FALSE, "Simulate=true,DriverSetup=Model=TQ4821A", &vi);
  expect(status == VI_SUCCESS && vi != VI_NULL, "simulated session opens");

  status = vltq482x_GetNativeIUnknownPtr(vi, &native);
  expect(status == VI_SUCCESS && native != NULL, "native pointer handed out");
  /* The handed-out pointer holds a reference that must be given back. */
  if (native) release(native);

  status = vltq482x_error_message(vi, (ViStatus)(VI_ERROR + 0x3FFA0060), text);
  expect(status == VI_SUCCESS && strcmp(text, "Unknown resource.") == 0, "error_message text");

  expect(vltq482x_close(vi) == VI_SUCCESS, "close");
  /* Closing the same handle a second time finds no session. */
  expect(vltq482x_close(vi) == IVI_ERROR_INVALID_SESSION, "closed session is invalid");

  status = vltq482x_init("NoSuchLogicalName", VI_FALSE, VI_FALSE, &vi);
  /* A failed init leaves the session handle at VI_NULL. */
  expect(status == (ViStatus)(VI_ERROR + 0x3FFA0060) && vi == VI_NULL, "failed init");
  /* With no session, the error from the failed init is read through VI_NULL; unlike
     error_message's text, it carries the driver's prefix. */
  status = vltq482x_GetError(VI_NULL, &code, sizeof text, text);
  expect(status == VI_SUCCESS && code == (ViStatus)(VI_ERROR + 0x3FFA0060), "error code on VI_NULL");
  expect(strcmp(text, "VelmoraTQ482X: Unknown resource.") == 0, "error text on VI_NULL");

  if (failures == 0) printf("c_client: all checks passed\n");
  /* The exit status is 0 only when no check failed. */
  return failures == 0 ? 0 : 1;
}
