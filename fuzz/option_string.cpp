// Option strings and DriverSetup text from a client, and identity replies from an
// instrument: the splitters keep their promises on any text.
#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/core/driver_object.h"
#include "driver/inherent/option_string.h"
#include "fuzz/temp_folder.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registry.h"
#include "platform/eventserver/component.h"
#include "platform/text/ascii.h"

namespace {

bool Trimmed(const std::string& s) { return text::TrimAscii(s).size() == s.size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (const auto& [name, value] : vltq::SplitOptionPairs(text)) {
    if (!Trimmed(name) || !Trimmed(value)) std::abort();
    if (name.find_first_of(",=") != std::string::npos || value.find_first_of(",=") != std::string::npos) std::abort();
    if (text.find(name) == std::string_view::npos || text.find(value) == std::string_view::npos) std::abort();
  }

  if (auto word = vltq::ParseBoolWord(text)) {
    if (text.size() > 5) std::abort();
  }

  // As strtol, clamped to 32 bits. The blanks it skips are space, tab, CR and LF: the
  // C library's vertical tab and form feed are left out of the comparison.
  const std::string copy(text.substr(0, text.find_first_of(std::string_view("\0\v\f", 3))));
  errno = 0;
  long long expected = std::strtoll(copy.c_str(), nullptr, 10);
  if (expected > INT32_MAX) expected = INT32_MAX;
  if (expected < INT32_MIN) expected = INT32_MIN;
  if (vltq::ParseDecimalLong(copy) != expected) std::abort();

  // The whole option string as Initialize hands it to a session: the pairs before the
  // DriverSetup key and the DriverSetup text after it. Switching tracing on only makes
  // a document in memory; no file is started here.
  // One session for the whole run: making a driver object costs far more than parsing,
  // and each option string starts from empty option maps anyway.
  static const com::ComPtr<IUnknown> unknown = [] {
    // Errors name the driver's ProgID from the registry: an empty one of the run's own.
    ::setenv(com::registry::kPlatformRootVariable, fuzz::TempFolder().c_str(), 1);
    eventserver::RegisterComponent();  // a session links to it
    com::ComPtr<IUnknown> made;
    if (com::CreateAggregatable<vltq::CObjectModelRootNode>(nullptr, IUnknown::iid, made.put_void()) != S_OK)
      std::abort();
    return made;
  }();
  auto* session = static_cast<vltq::CObjectModelRootNode*>(static_cast<ISupportErrorInfo*>(unknown.get()));
  session->ProcessOptionString(text);
  session->GetDriverSetupOption("model");
  com::TakeThreadErrorDescription();

  const auto fields = vltq::SplitIdentityReply(text);
  size_t total = 0;
  for (const std::string& f : fields) {
    if (f.find(',') != std::string::npos) std::abort();
    total += f.size();
  }
  if (total > text.size()) std::abort();
  return 0;
}
