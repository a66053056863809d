// Waveform files.
#include "app/core/waveform_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/names.h"
#include "app/core/status_scope.h"
#include "platform/files/files.h"

namespace wavorin {
namespace {

// Every other byte, letters and '+' included, goes into the token, so ParseWhole rejects it later.
bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A whole decimal int32 with an optional '-' and nothing else.
std::optional<int32_t> ParseWhole(std::string_view token) {
  int32_t v = 0;
  const char* end = token.data() + token.size();
  // from_chars accepts a leading '-' but not '+' or blanks. A value beyond int32, such as
  // "2147483648", returns an error code.
  const auto [ptr, ec] = std::from_chars(token.data(), end, v, 10);
  // ptr != end rejects trailing characters, so "12.5" or "7x" is not a number.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

}  // namespace

// n & (n - 1) is zero only for powers of two. Example: 96 & 95 = 64, so 96 points are refused; n
// >= 2 excludes 0 and 1.
bool ValidPointCount(size_t n) { return n >= 2 && n <= size_t(kWavePoints) && (n & (n - 1)) == 0; }

WaveformValues ReadWaveformValues(const std::filesystem::path& file) noexcept {
  WaveformValues out;
  files::FileDescriptor fd(files::OpenRegularFile(file));
  if (fd.get() < 0) {
    out.status = WaveformRead::kCannotRead;
    return out;
  }
  // Room for every value a slot holds, taken once: nothing grows while the file is read.
  try {
    out.values.reserve(size_t(kWavePoints));
  } catch (const std::bad_alloc&) {
    out.status = WaveformRead::kCannotRead;
    return out;
  }
  // The buffer is exactly as long as the longest int32 text, so a twelfth character makes the
  // format invalid.
  char token[kMaxValueChars];
  size_t tokenLength = 0;
  // Ends the token in hand; false when it is no number or one value too many.
  auto endToken = [&]() {
    // Consecutive separators give an empty token, which is skipped; this is how empty fields are
    // passed over.
    if (tokenLength == 0) return true;
    const std::optional<int32_t> v = ParseWhole(std::string_view(token, tokenLength));
    tokenLength = 0;
    // The length check refuses value 65537, so values never grows past what was reserved.
    if (!v || out.values.size() == size_t(kWavePoints)) return false;
    out.values.push_back(*v);
    return true;
  };
  char buffer[65536];
  size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // An interrupted read is retried rather than treated as a failure.
      if (errno == EINTR) continue;
      // Values read before the error are dropped, so kCannotRead never comes with partial data.
      out.values.clear();
      out.status = WaveformRead::kCannotRead;
      return out;
    }
    if (n == 0) break;
    total += size_t(n);
    // The running total is checked before the chunk is scanned, so an endless file stops after at
    // most kMaxWaveformFileBytes plus one buffer.
    if (total > kMaxWaveformFileBytes) {
      out.status = WaveformRead::kInvalidFormat;
      return out;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (!IsSeparator(c)) {
        if (tokenLength == sizeof token) {
          out.status = WaveformRead::kInvalidFormat;
          return out;
        }
        token[tokenLength++] = c;
      } else if (!endToken()) {
        out.status = WaveformRead::kInvalidFormat;
        return out;
      }
    }
  }
  // A last number with no separator after it is ended here.
  if (!endToken()) out.status = WaveformRead::kInvalidFormat;
  return out;
}

WaveformLoad LoadWaveformFile(AppState& state, Ui& ui, const std::filesystem::path& dataRoot,
                              int slot, bool showDialog) {
  WaveformSlot& target = state.slot(slot);
  StatusScope status(state, ui);  // the common exit, whatever happens

  std::filesystem::path file;
  std::string bareName;
  if (showDialog) {
    const std::optional<std::string> chosen = ui.AskOpenFile(FileDialog{
        "Open WaveForm", (dataRoot / "wfm").string(), "WaveForm (*.wfm)|*.wfm", "wfm", "",
        false});
    if (!chosen) return WaveformLoad::kCancelled;
    file = *chosen;
    bareName = file.filename().string();
  } else {
    bareName = target.fileName;
    file = dataRoot / "wfm" / TrimName(target.fileName);
  }

  BusyPointer busy(ui);
  status.Show("Loading Waveform");

  const WaveformValues read = ReadWaveformValues(file);
  if (read.status == WaveformRead::kCannotRead) {
    ui.ShowMessage(kProgramName, "Could not read the waveform file " + file.string() + ".");
    return WaveformLoad::kRefused;
  }
  // An empty file would also fail ValidPointCount; it is checked first so that its message names
  // the file.
  if (read.status == WaveformRead::kOk && read.values.empty()) {
    ui.ShowMessage(kProgramName, "The waveform file " + file.string() + " holds no waveform values.");
    return WaveformLoad::kRefused;
  }
  if (read.status == WaveformRead::kInvalidFormat || !ValidPointCount(read.values.size())) {
    if (!showDialog) {
      // Only a reload by the slot's name clears the points. A file picked in the dialog leaves the
      // slot untouched.
      std::fill(target.points.begin(), target.points.end(), 0);
      target.lastIndex = kWavePoints - 1;
    }
    ui.ShowMessage(kProgramName, kInvalidWaveform);
    return WaveformLoad::kRefused;
  }
  target.fileName = PadName(bareName);
  // Point k lives at row k / 8, column k % 8: the table fills in point order.
  for (size_t c = 0; c < read.values.size(); ++c) {
    target.points[c] = read.values[c];
    // Progress is a share of the 65536-point maximum. Example: a 1024-point file ends at 1024 *
    // 100 / 65536 = 1 percent.
    status.Percent(int((c + 1) * 100 / size_t(kWavePoints)));
  }
  // At least two values reach this line, so size - 1 cannot wrap.
  target.lastIndex = int32_t(read.values.size() - 1);
  return WaveformLoad::kLoaded;
}

}  // namespace wavorin
