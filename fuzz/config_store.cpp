// Configuration store files: any text is either a store or refused with a reason.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ivi/config_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ivi::StoreContent content;
  std::string error;
  const bool ok = ivi::ParseStore(std::string_view(reinterpret_cast<const char*>(data), size), content, error);
  if (!ok && error.empty()) std::abort();
  return 0;
}
