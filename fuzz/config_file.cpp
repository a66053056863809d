// The program's configuration files: any bytes are refused or taken, and what is taken
// is saved so that it opens again to the same state and saves to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/core/app_core.h"
#include "app/core/config_codec.h"
#include "app/core/defaults.h"
#include "bench/quiet_ui.h"

namespace {

// The state an open of `bytes` leaves in a program just started, as the open does it.
struct Opened {
  bench::QuietUi ui;
  wavorin::AppCore core{ui, "/nonexistent"};
  explicit Opened(std::span<const uint8_t> bytes) {
    wavorin::LoadMainWindow(core.state, core.main);
    core.state.uiReady = false;
    wavorin::NewConfiguration(core.state, core.main);
    wavorin::ApplyConfiguration(bytes, core.state, core.main, {});
    core.state.uiReady = true;
  }
  wavorin::ConfigImage Saved() const { return wavorin::EncodeConfiguration(core.state, {}); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (wavorin::FirstBadItem(bytes) != 0) return 0;
  const Opened first(bytes);
  const wavorin::ConfigImage saved = first.Saved();
  if (wavorin::FirstBadItem(saved) != 0) std::abort();  // saved, then refused
  const Opened second(saved);
  if (!(second.core.state == first.core.state)) std::abort();
  if (second.Saved() != saved) std::abort();
  return 0;
}
