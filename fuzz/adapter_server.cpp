// The emulator's "++" GPIB adapter: any bytes from a client, "++" commands and data
// lines alike, are taken or answered, and its connection ends with the client.
#include <cstdint>

#include "fuzz/emulator_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t port = fuzz::TheEmulator().StartGpibAdapter();
  fuzz::ExchangeOnce(port, data, size);
  return 0;
}
