// The file handling under the document's saves (and the program's own whole-file
// saves): owned descriptors, whole writes, and new files written beside their target and
// renamed into place, so that readers see either the old file or the whole new one.
//
// A save keeps what the user made of the file it replaces: a symbolic link stays a link
// and the file it names is replaced (made when it does not exist yet), and the new file
// takes the old one's permission bits, and its owner and group as far as the process
// may give them.
#pragma once

#include <sys/stat.h>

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
  // Gives the descriptor up without closing it.
  int Release();
  // Closes now and reports the error close() gives (delayed write errors).
  int Close();

 private:
  int fd_;
};

std::error_code LastError();

// Writes all of `data` at the descriptor's position.
std::error_code WriteAll(int fd, std::string_view data);

// The file a save to `target` replaces: `target` itself, or, when it is a symbolic
// link, the file the link names (through a chain of links, a relative one read from its
// link's folder), whether that file exists or not. Fails only for a chain that does not
// end (ELOOP).
std::error_code FollowLinks(const std::filesystem::path& target, std::filesystem::path& file);

// Whether a save may replace `target` (its links followed) where it stands: the process
// may write the file (when it exists) and its folder, and, in a folder with the sticky
// bit (as /tmp has), the file or the folder is the process's own (or the process is
// root). The error a save would meet otherwise (EACCES or the like).
std::error_code CheckReplaceable(const std::filesystem::path& target);

// Gives the new file `fd` what a file it replaces had (`replaced`): its owner and group
// as far as the process may (root both; another user the group when a member of it;
// nothing more, and no failure, otherwise), then its permission bits.
std::error_code TakeOwnerAndMode(int fd, const struct stat& replaced);

// Opens `path` for reading when it is a regular file, without waiting on a writer (a
// FIFO) or opening a device: the descriptor, or -1 with errno set (EINVAL for anything
// but a regular file).
int OpenRegularFile(const std::filesystem::path& path);

// Creates a new, empty hidden file in `target`'s folder, named after it, with the
// permission bits, owner and group of an existing `target` (see TakeOwnerAndMode; the
// process's defaults otherwise): a file being replaced keeps its permissions, so a
// private one stays private, and a user's file saved by root stays the user's. `target`
// is the file itself (links followed already, see FollowLinks). Sets `path` and `fd` (to
// close) on success.
std::error_code CreateBeside(const std::filesystem::path& target, std::filesystem::path& path, FileDescriptor& fd);

// Makes the renames in `target`'s folder durable. Best effort: the new content is in
// place already, so a failure is not reported.
void SyncFolderOf(const std::filesystem::path& target);

// Writes `data` to a new file beside the file `target` names (links followed), syncs it
// and renames it over that file.
std::error_code ReplaceFile(const std::filesystem::path& target, std::string_view data);

}  // namespace xml::files
