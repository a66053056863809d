// The file handling under the document's saves: owned descriptors, whole writes, and
// new files written beside their target and renamed into place, so that readers see
// either the old file or the whole new one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace xml::files {

// Closes a descriptor on every path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes the descriptor held and holds `fd` instead.
  void Reset(int fd);
  // Closes now and reports the error close() gives (delayed write errors).
  int Close();

 private:
  int fd_;
};

std::error_code LastError();

// Writes all of `data` at the descriptor's position.
std::error_code WriteAll(int fd, std::string_view data);

// Creates a new, empty hidden file in `target`'s folder, named after it, with the
// permission bits of an existing `target` (the process's defaults otherwise): a file
// being replaced keeps its permissions, so a private one stays private. Sets `path` and
// `fd` (to close) on success.
std::error_code CreateBeside(const std::filesystem::path& target, std::filesystem::path& path, FileDescriptor& fd);

// Makes the renames in `target`'s folder durable. Best effort: the new content is in
// place already, so a failure is not reported.
void SyncFolderOf(const std::filesystem::path& target);

// Writes `data` to a new file beside `target`, syncs it and renames it over the target.
std::error_code ReplaceFile(const std::filesystem::path& target, std::string_view data);

}  // namespace xml::files
