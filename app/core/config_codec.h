// The configuration file's 131 items as one table that both the writer and the reader
// walk: the byte image of a state, its check item by item, and its application.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "app/core/app_state.h"
#include "app/core/main_controller.h"

namespace wavorin {

inline constexpr int kConfigItemCount = 131;
inline constexpr size_t kConfigFileSize = 914;
using ConfigImage = std::array<uint8_t, kConfigFileSize>;

// Told the panel's percentage at each of the file's progress steps.
using ProgressSink = std::function<void(int percent)>;

// Every item from the state as it stands, in table order.
ConfigImage EncodeConfiguration(const AppState& state, const ProgressSink& progress);

// 0 when every item is well formed, else the number (1 to 131) of the first that is
// not: beyond the end, a wrong tag, a list position outside its list, a double its entry
// box could not have left (EntryCanLeave), a caption field without a blank, a waveform
// name with '/' or NUL.
int FirstBadItem(std::span<const uint8_t> bytes);

// Applies the items of a well-formed image in table order through the program-set
// entry points, so each control's reaction runs before the next item.
void ApplyConfiguration(std::span<const uint8_t> bytes, AppState& state, MainController& main,
                        const ProgressSink& progress);

}  // namespace wavorin
