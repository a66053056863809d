// The emulator's VXI-11 server: any byte stream from a client, record-marked ONC RPC or
// not, is answered or refused; nothing it claims makes the server reserve more than it
// allows, and its connection ends with the client.
#include <cstdint>

#include "fuzz/emulator_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t port = fuzz::TheEmulator().StartVxi11();
  fuzz::ExchangeOnce(port, data, size);
  return 0;
}
