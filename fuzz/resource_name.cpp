// Resource names as a client types them: parsing never fails hard, and the canonical
// form of every accepted name is itself accepted, as the same resource.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/visa/resource_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const visa::ParsedResourceName parsed = visa::ParseResourceName(text);
  if (!parsed.ok()) return 0;
  const std::string canonical = parsed.name.Canonical();
  const visa::ParsedResourceName again = visa::ParseResourceName(canonical);
  if (!again.ok() || again.name.Canonical() != canonical || again.name.host != parsed.name.host ||
      again.name.device != parsed.name.device || again.name.port != parsed.name.port ||
      again.name.primary != parsed.name.primary || again.name.secondary != parsed.name.secondary ||
      again.name.resource_class != parsed.name.resource_class || again.name.board != parsed.name.board)
    std::abort();
  return 0;
}
