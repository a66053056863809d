// The file handling under the program's and the driver's saves: owned descriptors,
// whole writes, and new files written beside their target and renamed into place, so
// that readers see either the old file or the whole new one.
//
// A save keeps what the user made of the file it replaces: a symbolic link stays a link
// and the file it names is replaced (made when it does not exist yet), and the new file
// takes the old one's permission bits, ACL and extended attributes, and its owner and
// group as far as the process may give them. Links are followed as the system follows
// them, with the rule the common distributions switch on (fs.protected_symlinks): in a
// folder that others may write and that has the sticky bit, a link is followed only when
// it is the process's own or the folder owner's. Only a regular file is replaced.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace files {

// Closes a descriptor on every path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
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

// Why a save or a start refuses a file where the system alone would not.
enum class Refusal {
  kLinkNotFollowed = 1,  // another user's link in a sticky folder others may write
  kNotRegularFile,       // a device, FIFO, socket or folder
  kAppendOnlyOrImmutable,  // the file or its folder may not have names replaced
};
const std::error_category& RefusalCategory();
std::error_code make_error_code(Refusal r);

// Writes all of `data` at the descriptor's position.
std::error_code WriteAll(int fd, std::string_view data);

// Where a file stands: its folder (held open, so that renaming or replacing the folder
// meanwhile does not move the saves elsewhere) and its name in it.
struct Place {
  FileDescriptor folder;  // opened with O_PATH
  std::string name;
  std::filesystem::path path;  // for messages: the folder as reached, joined to the name
};

// The file a save to `target` replaces: `target` itself, or, when it is a symbolic
// link, the file the link names (through a chain of up to 40 links, each relative one
// read from its link's folder), whether that file exists or not. Fails with ELOOP for a
// longer chain, with Refusal::kLinkNotFollowed for a link the rule above does not let
// the process follow, and with the system's error for a folder it cannot reach.
std::error_code Resolve(const std::filesystem::path& target, Place& place);

// The file at `place`, not following a link: false (errno ENOENT) when it is missing.
bool StatAt(const Place& place, struct stat& st);

// Whether a save may replace the file at `place` (see Resolve): the file, when it exists,
// is a regular file the process may write, neither it nor its folder is append-only or
// immutable, the process may write the folder, and, in a folder with the sticky bit, the
// file or the folder is the process's own (or the process is root). The error a save
// would meet otherwise.
std::error_code CheckReplaceable(const Place& place);

// Opens `path` for reading when it is a regular file, without waiting on a writer (a
// FIFO) or opening a device; a regular file held under a lease is opened once the lease
// is let go. The descriptor, or -1 with errno set (EINVAL for anything but a regular
// file).
int OpenRegularFile(const std::filesystem::path& path);
// The same for the file at `place`, which is not followed when it is a link (ELOOP).
int OpenRegularFileAt(const Place& place);

// Reads the whole of `fd` from its position into `out`.
std::error_code ReadAll(int fd, std::string& out);

// Creates a new, empty hidden file in `place`'s folder, named after it (shortened to fit
// a name's limit), with what the file at `place` has, when there is one (anything but a
// regular file is refused, Refusal::kNotRegularFile): owner and group
// (root both; another user the group when a member of it;
// nothing more, and no failure, otherwise), permission bits, ACL and extended attributes; a file being
// replaced keeps its permissions, so a private one stays private, and a user's file
// saved by root stays the user's. Fails, leaving nothing, where they cannot all be given
// to the new file. Sets `name` (in the folder) and `fd` (to close) on success.
std::error_code CreateBeside(const Place& place, std::string& name, FileDescriptor& fd);

// Makes the renames in `place`'s folder durable. Best effort: the new content is in
// place already, so a failure is not reported.
void SyncFolder(const Place& place);

// Writes `data` to a new file beside the file at `place`, syncs it and renames it over
// that file; a file there that is not regular is refused, unchanged (see CreateBeside).
std::error_code ReplaceAt(const Place& place, std::string_view data);
// The same for the file `target` names (see Resolve).
std::error_code ReplaceFile(const std::filesystem::path& target, std::string_view data);

}  // namespace files

namespace std {
template <>
struct is_error_code_enum<files::Refusal> : true_type {};
}  // namespace std
