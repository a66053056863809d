// Saving and opening configuration files.
#include "app/core/config_file.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/config_codec.h"
#include "app/core/defaults.h"
#include "app/core/names.h"
#include "app/core/status_scope.h"
#include "app/core/waveform_file.h"
#include "platform/files/files.h"

namespace wavorin {
namespace {

constexpr const char* kConfigFilter = "Configuration (*.cfg)|*.cfg";
constexpr const char* kConfigSuffix = "cfg";

std::string CaptionFor(const std::string& configurationName) {
  return std::string(kMainCaption) + " - " + configurationName;
}

// Up to `limit` bytes from the file's start; nothing when it cannot be opened or read,
// or is no regular file (a FIFO is refused at once, not waited on).
std::optional<std::vector<uint8_t>> ReadPrefix(const std::filesystem::path& file, size_t limit) {
  files::FileDescriptor fd(files::OpenRegularFile(file));
  if (fd.get() < 0) return std::nullopt;
  std::vector<uint8_t> bytes(limit);
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += size_t(n);
  }
  bytes.resize(got);
  return bytes;
}

// UIReady is false for the whole of an open and true again on every way out, so the
// shape lists open no window while the file sets them.
class NotReadyScope {
 public:
  explicit NotReadyScope(AppState& state) : state_(state) { state_.uiReady = false; }
  ~NotReadyScope() { state_.uiReady = true; }
  NotReadyScope(const NotReadyScope&) = delete;
  NotReadyScope& operator=(const NotReadyScope&) = delete;

 private:
  AppState& state_;
};

}  // namespace

ConfigFiles::ConfigFiles(AppState& state, Ui& ui, MainController& main,
                         std::filesystem::path dataRoot)
    : state_(state), ui_(ui), main_(main), root_(std::move(dataRoot)) {}

void ConfigFiles::SaveConfiguration(bool saveAs) {
  StatusScope status(state_, ui_);  // the common exit, whatever happens

  // A save goes into cfg/ and nowhere else: without that folder there is nothing to
  // choose a name in, so the dialog does not open on some other folder.
  const std::filesystem::path folder = root_ / "cfg";
  const bool named = HoldsName(state_.configurationName);
  if (!std::filesystem::is_directory(folder)) {
    ui_.ShowMessage(kProgramName,
                    named ? "Could not save the configuration file " +
                                (folder / TrimName(state_.configurationName)).string() + "."
                          : "Could not save the configuration file: the folder " + folder.string() +
                                " does not exist.");
    return;
  }

  std::filesystem::path file;
  if (saveAs || !named) {
    const std::optional<std::string> chosen = ui_.AskSaveFile(
        FileDialog{"Save Configuration", folder.string(), kConfigFilter, kConfigSuffix,
                   named ? TrimName(state_.configurationName) : "", true});
    if (!chosen) return;
    file = *chosen;
  } else {
    file = folder / TrimName(state_.configurationName);
  }

  BusyPointer busy(ui_);
  status.Show("Saving Configuration");
  const ConfigImage image =
      EncodeConfiguration(state_, [&status](int percent) { status.Percent(percent); });
  if (!WriteFileAtomically(file, image, write_)) {
    ui_.ShowMessage(kProgramName, "Could not save the configuration file " + file.string() + ".");
    return;
  }
  // The file chosen names the configuration once it holds it.
  if (saveAs || !named) state_.configurationName = PadName(file.filename().string());
  state_.windowCaption = CaptionFor(state_.configurationName);
}

void ConfigFiles::OpenConfiguration(bool showDialog) {
  NotReadyScope notReady(state_);
  StatusScope status(state_, ui_);  // the common exit, whatever happens

  std::filesystem::path file;
  if (showDialog) {
    const std::optional<std::string> chosen = ui_.AskOpenFile(FileDialog{
        "Open Configuration", (root_ / "cfg").string(), kConfigFilter, kConfigSuffix, "", false});
    if (!chosen) return;
    file = *chosen;
  } else {
    file = root_ / TrimName(state_.configurationName);
  }

  BusyPointer busy(ui_);
  status.Show("Loading Configuration");

  // The whole file is checked before anything changes.
  const std::optional<std::vector<uint8_t>> bytes = ReadPrefix(file, kConfigFileSize);
  if (!bytes) {
    ui_.ShowMessage(kProgramName, "Could not read the configuration file " + file.string() + ".");
    return;
  }
  if (const int bad = FirstBadItem(*bytes)) {
    ui_.ShowMessage(kProgramName, "The configuration file " + file.string() +
                                      " is not valid: item " + std::to_string(bad) + ".");
    return;
  }

  NewConfiguration(state_, main_);
  state_.configurationName = PadName(file.filename().string());
  ApplyConfiguration(*bytes, state_, main_, [&status](int percent) { status.Percent(percent); });
  ReloadWaveforms();
  state_.SettingChanged();
  state_.windowCaption = CaptionFor(state_.configurationName);
}

// Slot 1 (PM), then 2 (FM), then 3 (AM). Only names that count as configuration names
// are reloaded; a file that fails to load still leaves the slot marked and named.
void ConfigFiles::ReloadWaveforms() {
  for (int slot = 1; slot <= 3; ++slot) {
    WaveformSlot& target = state_.slot(slot);
    std::string& item = state_.userWaveItem[size_t(slot - 1)];
    if (!HoldsName(target.fileName)) {
      item = kUserDefinedWaveText;
      continue;
    }
    LoadWaveformFile(state_, ui_, root_, slot, false);
    target.changed = true;
    item = "User - " + target.fileName;
  }
}

}  // namespace wavorin
