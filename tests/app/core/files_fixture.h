// Test helpers for the program's files: whole-file reads and writes, waveform files of
// n values, and the core started over a data root with its cfg and wfm folders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/core/started_core.h"

namespace wavorin_test {

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// The entries of `folder`, sorted (a temporary file a save left behind shows here).
inline std::vector<std::filesystem::path> Listing(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

// n values v(0), v(1), ... separated by commas, eight to a line.
template <typename F>
std::string WaveText(size_t n, F v) {
  std::string text;
  for (size_t k = 0; k < n; ++k) {
    text += std::to_string(v(k));
    text += (k % 8 == 7) ? "\r\n" : ",";
  }
  return text;
}

inline std::vector<uint8_t> GoldenDefaults() {
  return ReadBytes(std::filesystem::path(WAVORIN_FIXTURES) / "default.cfg");
}

// The started core with cfg/ and wfm/ under its data root, and the UI recording the
// progress panel.
struct FilesCore : StartedCore {
  std::filesystem::path cfg = root.path() / "cfg";
  std::filesystem::path wfm = root.path() / "wfm";
  FilesCore() {
    std::filesystem::create_directory(cfg);
    std::filesystem::create_directory(wfm);
    ui.watched = &state;
  }
};

}  // namespace wavorin_test
