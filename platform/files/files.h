// The file handling under the program's and the driver's saves: owned descriptors,
// whole writes, and new files written beside their target and renamed into place, so
// that readers see either the old file or the whole new one.
//
// A save keeps what the user made of the file it replaces: a symbolic link stays a link
// and the file it names is replaced (made when it does not exist yet), and the new file
// takes the old one's permission bits (set-id bits included), ACL and extended
// attributes, and its owner and group. Where the process may not give a new file the old
// one's owner and group (a user saving a colleague's file), or the file has other hard
// links, the save writes into the file itself instead, so that all of it stays and every
// name shows the save. Links are followed as the system follows them, with the rule the
// common distributions switch on (fs.protected_symlinks), for every link on the path:
// in a folder that others may write and that has the sticky bit, a link is followed only
// when it is the process's own or the folder owner's. Only a regular file is replaced.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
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
// Writes all of `data` at `offset`, leaving the descriptor's position alone.
std::error_code WriteAllAt(int fd, std::string_view data, off_t offset);

// How a save's data reaches the open file, from the descriptor's position: all of it, or
// the error (WriteAll, or a caller's own step).
using WriteStep = std::function<std::error_code(int fd, std::string_view data)>;

// Whether a new file made beside the existing file `st` (lstat of the file at the place)
// can be given its owner and group by this process: root (or CAP_CHOWN), or the file is
// the process's own and its group is the process's group or one of its supplementary
// groups.
bool MayGiveOwnerAndGroup(const struct stat& st);

// Whether a save of the existing regular file `st` writes into the file itself
// (WriteInPlace) rather than renaming a new file over it: a new file could not be given
// its owner and group, or the file has other hard links, which a new file would leave on
// the old text.
bool SavedInPlace(const struct stat& st);

// Gives the open file `fd` the permission bits `mode` (07777) when it does not have them
// already. A write by a process without CAP_FSETID clears the set-id bits, so they are
// set once the data is written.
std::error_code SetModeAfterWrite(int fd, mode_t mode);

// Where a file stands: its folder (held open, so that renaming or replacing the folder
// meanwhile does not move the saves elsewhere) and its name in it.
struct Place {
  FileDescriptor folder;  // opened with O_PATH
  std::string name;
  std::filesystem::path path;  // for messages: the folder as reached, joined to the name
};

// The file a save to `target` replaces: `target` itself, or, when it is a symbolic
// link, the file the link names (through a chain of links, each relative one read from
// its link's folder), whether that file exists or not. The links on the way to a folder
// (in `target`'s folder part or in a link's) are followed here too, each held to the
// rule above as the file's own link is, up to 40 links in all. Fails with ELOOP past
// that, with Refusal::kLinkNotFollowed for a link the rule does not let the process
// follow, and with the system's error for a folder it cannot reach.
std::error_code Resolve(const std::filesystem::path& target, Place& place);

// The file at `place`, not following a link: false (errno ENOENT) when it is missing.
bool StatAt(const Place& place, struct stat& st);

// Whether a save may replace the file at `place` (see Resolve) by a new file renamed
// over it: the file, when it exists, is a regular file the process may write, neither it
// nor its folder is append-only or immutable, the process may write the folder, and, in
// a folder with the sticky bit, the file or the folder is the process's own (or the
// process is root). The error a save would meet otherwise.
std::error_code CheckReplaceable(const Place& place);

// Whether new files may be made in `place`'s folder and renamed there: the process may
// write it, and it is neither append-only nor immutable (where nothing made could be
// renamed or removed again). The error a save would meet otherwise.
std::error_code CheckFolder(const Place& place);

// Whether a save may write the existing file at `place` itself (WriteInPlace): the
// process may read and write it, and it is neither append-only nor immutable. The error
// such a save would meet otherwise.
std::error_code CheckWritableInPlace(const Place& place);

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
// regular file is refused, Refusal::kNotRegularFile). A folder that is append-only or
// immutable, where the new file could never be renamed or removed, is refused before
// anything is made (Refusal::kAppendOnlyOrImmutable). The new file gets: owner and group
// (root both; another user the group when a member of it;
// nothing more, and no failure, otherwise), permission bits, ACL and extended attributes; a file being
// replaced keeps its permissions, so a private one stays private, and a user's file
// saved by root stays the user's. Fails, leaving nothing, where they cannot all be given
// to the new file. Sets `name` (in the folder) and `fd` (to close) on success. The new
// file is locked (an open file description lock, which ends with the process) while `fd`
// or a duplicate of it is open, so that RemoveLeftBeside never takes it for one left.
std::error_code CreateBeside(const Place& place, std::string& name, FileDescriptor& fd);

// Makes the renames in `place`'s folder durable. Best effort: the new content is in
// place already, so a failure is not reported.
void SyncFolder(const Place& place);

// Removes what saves of the file at `place` that did not finish left beside it (a new
// file or a copy of the old text cut short, ".NAME.<hex>.tmp", a whole copy of the old
// text, ".NAME.<hex>.old"): each one whose maker no longer holds it (its lock went with
// the process) and that the process may remove. One that stays (held, or not the
// process's to remove) but is the process's own is made no wider than the file is now.
// One look at the folder; best effort: where the folder cannot be opened or listed to
// its end, nothing is removed.
void RemoveLeftBeside(const Place& place);

// Writes `data` into the existing regular file at `place` itself (its inode: owner,
// group, permission bits, ACL, attributes and hard links all stay; the set-id bits,
// which the system clears at a write, are set again when the file is the process's
// own), synced. Before the first byte is overwritten the old text is copied beside the
// file (a hidden file, the process's own, readable by those who may read the file and no
// one else: its owner, group and ACL or permission bits where the process can give them;
// sharing the old blocks where the file system can), synced, named with ".old" only once
// whole and synced, and removed once the file holds a whole text again; no room for the
// copy refuses the save, the file untouched. A save that completes removes what earlier
// saves of the file that did not finish left beside it (RemoveLeftBeside). Where the
// folder takes no new file (the process may not write it, or it is append-only or
// immutable), the old text is kept only in memory. Room for a longer text is reserved
// first where the file system can; any failure then gives the file its old text back
// (the copy's blocks, or the text written again), and where even that fails the copy
// stays. Refused, the file untouched, where the process may not read and write the file
// itself (EACCES), or it is append-only or immutable; saves of one file in place take
// turns (an exclusive flock). A reader reading the file meanwhile can see it part
// written, and a crash during the write can leave it so, the copy beside it.
std::error_code WriteInPlace(const Place& place, std::string_view data);
std::error_code WriteInPlace(const Place& place, std::string_view data, const WriteStep& write);

// Saves `data` as the file at `place`. A file there that the process may not write is
// refused (as an open for writing would refuse it, although a rename needs only the
// folder), and one that is not regular too, both unchanged. A file whose owner and group
// a new file could not be given, or that has other hard links (SavedInPlace), is written
// in place (WriteInPlace). Otherwise the data goes to a new file beside it (CreateBeside), which
// is given its permission bits once written (SetModeAfterWrite), synced and renamed over
// the file, and the folder is synced; what earlier saves that did not finish left beside
// the file then goes (RemoveLeftBeside).
std::error_code ReplaceAt(const Place& place, std::string_view data);
std::error_code ReplaceAt(const Place& place, std::string_view data, const WriteStep& write);
// The same for the file `target` names (see Resolve).
std::error_code ReplaceFile(const std::filesystem::path& target, std::string_view data);

}  // namespace files

namespace std {
template <>
struct is_error_code_enum<files::Refusal> : true_type {};
}  // namespace std
