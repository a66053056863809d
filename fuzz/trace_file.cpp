// Continuing a trace file: whatever the file holds, the start either continues a
// trace of the driver's own shape (and saves it) or refuses and leaves it unchanged.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "driver/runtime/errors/error_manager.h"
#include "driver/runtime/trace/trace_owner.h"
#include "fuzz/temp_folder.h"

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path path = fuzz::TempFolder() / "run.xml";
  const std::string content(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  vltq::CErrorManager errors;
  vltq::CTraceOwner owner;
  owner.SetTraceName(path.string());
  owner.SetTraceSizeMax(1 << 30);
  if (owner.Enable(true) != S_OK) std::abort();
  const HRESULT hr = owner.StartTraceFile(errors, "VelmoraTQ482X");
  if (FAILED(hr)) {
    if (owner.IsOpen() || ReadFile(path) != content) std::abort();
    return 0;
  }
  if (!owner.IsOpen() || owner.SaveTrace() != S_OK) std::abort();
  // What was continued saves to a size of the same order as what was read.
  if (ReadFile(path).size() > 48 * content.size() + 1024) std::abort();
  return 0;
}
