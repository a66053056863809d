// The library's C functions: init with any option string, then the session's error,
// lock and close calls, and the error message of any status, into buffers of any size.
// The resource is a GPIB one, which no transport here opens, so an option string that
// turns simulation off fails the open at once instead of reaching a network.
//   input: a byte for the buffer size, a status (4 bytes, big-endian), the options
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "driver/cinterface/vltq482x.h"
#include "fuzz/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A platform root and a working folder of the run's own: nothing is registered, and
  // the trace files an option string may ask for are written there, not where it runs.
  static const bool rooted = [] {
    std::error_code ec;
    std::filesystem::current_path(fuzz::TempFolder(), ec);
    return !ec && ::setenv("VLTQ_PLATFORM_ROOT", fuzz::TempFolder().c_str(), 1) == 0;
  }();
  if (!rooted || size < 5) return 0;
  const ViInt32 bufferSize = data[0];
  const ViStatus status = ViStatus((uint32_t(data[1]) << 24) | (uint32_t(data[2]) << 16) |
                                   (uint32_t(data[3]) << 8) | uint32_t(data[4]));
  const std::string options =
      "Simulate=true,DriverSetup=Model=TQ4821A," + std::string(reinterpret_cast<const char*>(data + 5), size - 5);

  ViSession vi = 0;
  vltq482x_InitWithOptions(const_cast<ViChar*>("GPIB0::9::INSTR"), VI_TRUE, VI_TRUE, options.c_str(), &vi);
  // One byte more than the call is told, which it must not touch.
  std::vector<ViChar> text(size_t(bufferSize) + 1, '\x7f');
  ViStatus code = 0;
  vltq482x_GetError(vi, &code, bufferSize, bufferSize ? text.data() : nullptr);
  if (text[size_t(bufferSize)] != '\x7f') std::abort();
  ViChar message[256];
  vltq482x_error_message(vi, status, message);
  vltq482x_ClearError(vi);
  if (vi != 0) {
    ViBoolean held = VI_FALSE;
    vltq482x_LockSession(vi, &held);
    vltq482x_UnlockSession(vi, &held);
    vltq482x_close(vi);
  }
  return 0;
}
