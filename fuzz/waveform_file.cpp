// Waveform files: any text is values or refused, and values never exceed what a slot
// holds.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "app/core/waveform_file.h"
#include "fuzz/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = fuzz::TempFolder() / "WAVE.WFM";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const wavorin::WaveformValues read = wavorin::ReadWaveformValues(file);
  if (read.status == wavorin::WaveformRead::kCannotRead) std::abort();  // the file is there
  if (read.status == wavorin::WaveformRead::kOk && read.values.size() > 65536) std::abort();
  return 0;
}
