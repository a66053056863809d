// Waveform files (plain text, whole numbers) and loading one into a slot: the dialog or
// the wfm folder, the count rule, the progress and the messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/core/app_state.h"
#include "app/core/ui.h"

namespace wavorin {

inline constexpr const char* kInvalidWaveform = "Invalid waveform format!";

// The longest token a value can be: "-2147483648".
inline constexpr size_t kMaxValueChars = 11;
// The longest file the reader takes: 64 bytes for each of the 65536 values, far more
// than any layout of values and separators written for the program needs.
inline constexpr size_t kMaxWaveformFileBytes = size_t(kWavePoints) * 64;

enum class WaveformRead {
  kOk,             // `values` holds every value of the file (maybe none)
  kCannotRead,     // the file could not be opened or read, or is no regular file
  kInvalidFormat,  // a token that is no whole int32 number or is longer than any can be,
                   // more than 65536 values, or more than kMaxWaveformFileBytes bytes
};

struct WaveformValues {
  WaveformRead status = WaveformRead::kOk;
  std::vector<int32_t> values;
};

// Values are whole decimal numbers within int32, an optional '-' first, separated by
// commas, blanks, tabs, CR or LF; empty fields are skipped. The read stops at the first
// fault, so a file that never ends takes no more memory than a valid one.
WaveformValues ReadWaveformValues(const std::filesystem::path& file) noexcept;

// A waveform holds a power of two from 2 to 65536 points.
bool ValidPointCount(size_t n);

enum class WaveformLoad {
  kLoaded,     // the slot holds the file's waveform and its name
  kCancelled,  // the dialog was cancelled: nothing read, nothing changed
  kRefused,    // the file was refused with a message
};

// Reads a file into slot 1 to 3: with the dialog the operator picks it, otherwise it is
// the slot's name in `dataRoot`/wfm. Its changed flag is the caller's.
//  - A good file fills points 0 to n-1 (later points keep their values), last index n-1,
//    and the slot takes the file's bare name.
//  - A file that cannot be read (anything but a regular file among them: a FIFO is
//    refused at once, not waited on) or holds no value: a message naming it. A wrong count or
//    a bad token: "Invalid waveform format!". Either way a file picked in the dialog
//    leaves the slot as it was; a file named by the slot (a configuration's reload) that
//    has a wrong count or a bad token leaves all points 0 and last index 65535, so the
//    slot named after it holds no stale waveform.
WaveformLoad LoadWaveformFile(AppState& state, Ui& ui, const std::filesystem::path& dataRoot,
                              int slot, bool showDialog);

}  // namespace wavorin
