// The program's setup.ini: any bytes give a setup within the window's choices, and
// what the program writes back at its end reads again as the same setup.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "app/core/app_state.h"
#include "app/core/comm_setup.h"
#include "app/core/link_guard.h"
#include "bench/quiet_ui.h"
#include "fuzz/temp_folder.h"

namespace {

// The setup a program starting over `root` reads; with `writeBack` the program also
// ends, which writes setup.ini again.
wavorin::SetupState Read(const std::filesystem::path& root, bool writeBack) {
  bench::QuietUi ui;
  wavorin::AppState state;
  wavorin::LinkGuard guard(state);
  wavorin::CommSetup setup(ui, guard, root);
  setup.ChosenLink();  // the first link operation loads the window, which reads the file
  const wavorin::SetupState read = setup.state();
  if (writeBack) setup.Unload();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& root = fuzz::TempFolder();
  {
    std::ofstream out(root / "setup.ini", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const wavorin::SetupState first = Read(root, true);
  if (first.commList < 0 || first.commList >= wavorin::kCommPortCount) std::abort();
  if (first.gpibPort < 0 || first.gpibPort >= wavorin::kGpibAddressCount) std::abort();
  if (!(Read(root, false) == first)) std::abort();
  return 0;
}
