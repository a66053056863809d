// Saves of a growing document that write only from the first record that may have
// changed, into a spare copy one save behind the file that then trades names with it.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/files.h"
#include "platform/xml/document.h"

namespace xml {
namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Takes a write lease on `fd`, open for writing: the kernel grants it only while no one
// else has the file open, and while it is held anyone opening the file waits until it is
// let go (the descriptor closed). A lease broken that way would signal this process,
// with SIGIO by default, which ends it: the signal is made one ignored by default, and
// once the lease is held no one is signalled at all. False where it is not granted (the
// file is open elsewhere, or the file system or the system's settings have no leases).
bool TakeWriteLease(int fd) {
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return false;
  ::fcntl(fd, F_SETOWN, 0);
  return true;
}

}  // namespace

GrowingFile::GrowingFile(const Document& document, std::filesystem::path path) : document_(document) {
  link_error_ = files::Resolve(path, place_);
  if (link_error_) place_.path = std::move(path);
}

GrowingFile::GrowingFile(const Document& document, files::Place place)
    : document_(document), place_(std::move(place)) {}

GrowingFile::~GrowingFile() { DropSpare(); }

bool GrowingFile::Is(const struct stat& st, const FileId& id) {
  return id.held.get() >= 0 && st.st_dev == id.device && st.st_ino == id.inode;
}

bool GrowingFile::Unchanged(const struct stat& st, const FileId& id) {
  return Is(st, id) && st.st_size == id.size && SameTime(st.st_mtim, id.modified) &&
         SameTime(st.st_ctim, id.changed);
}

void GrowingFile::DropSpare() {
  // Only the file made: a name someone else put there meanwhile is left alone.
  struct stat st {};
  if (!spare_.empty() && ::fstatat(place_.folder.get(), spare_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      Is(st, spare_id_))
    ::unlinkat(place_.folder.get(), spare_.c_str(), 0);
  spare_.clear();
  spare_id_ = FileId{};
  spare_holds_behind_ = false;
  // Nor is the file held any longer: the next save replaces it as another's.
  written_.reset();
}

void GrowingFile::ForgetMarks() {
  behind_ = Mark{};
  last_ = Mark{};
  spare_holds_behind_ = false;
}

bool GrowingFile::FileIsOurs() const {
  struct stat st {};
  return written_ && files::StatAt(place_, st) && Unchanged(st, *written_);
}

void GrowingFile::Remember(const Mark& last, size_t size, FileId* installed) {
  last_ = last;
  saved_size_ = size;
  // Only the file this save put in place is ours, and only as it wrote it (its times but
  // the change time, which the rename set): another process's put there since, or one a
  // colleague writing into the file itself wrote since, is not gone on from. A file
  // saved in place, or by a rename of files::ReplaceAt, is not one this object holds.
  written_.reset();
  struct stat st {};
  if (installed && files::StatAt(place_, st) && Is(st, *installed) && st.st_size == installed->size &&
      SameTime(st.st_mtim, installed->modified)) {
    installed->changed = st.st_ctim;
    written_ = std::move(*installed);
  }
  files::SyncFolder(place_);
}

std::error_code GrowingFile::OpenSpare(bool& fresh) {
  fresh = false;
  if (!spare_.empty()) {
    // Written through the descriptor it was made with, which holds it (and its lock),
    // while its name still leads to it: a link or another file put under the name is
    // left alone.
    const int fd = spare_id_.held.get();
    struct stat st {};
    if (::fstatat(place_.folder.get(), spare_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && Is(st, spare_id_)) {
      // Until the last save the spare was the file under the file's name, and a reader
      // who opened it then may be reading it still, a colleague saving into the file
      // itself writing it: it is written only under a write lease, only while no other
      // name leads to it, and only when no one wrote it since (looked at once the lease
      // holds, when no one else has it open). Otherwise its name goes (a reader keeps
      // what it opened, another name its file) and a new spare is made.
      if (S_ISREG(st.st_mode) && st.st_nlink == 1 && TakeWriteLease(fd) && ::fstat(fd, &st) == 0 &&
          Unchanged(st, spare_id_)) {
        spare_mode_ = st.st_mode & 07777;
        return {};
      }
      ::unlinkat(place_.folder.get(), spare_.c_str(), 0);
    }
    spare_.clear();
    spare_id_ = FileId{};
    spare_holds_behind_ = false;
  }
  fresh = true;
  files::FileDescriptor fd;
  if (auto ec = files::CreateBeside(place_, spare_, fd)) return ec;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    const std::error_code ec = files::LastError();
    fd.Reset(-1);
    ::unlinkat(place_.folder.get(), spare_.c_str(), 0);
    spare_.clear();
    return ec;
  }
  FileId made{std::move(fd)};
  made.device = st.st_dev;
  made.inode = st.st_ino;
  made.size = st.st_size;
  made.modified = st.st_mtim;
  made.changed = st.st_ctim;
  spare_id_ = std::move(made);
  spare_mode_ = st.st_mode & 07777;
  return {};
}

std::error_code GrowingFile::WriteSpare(std::string_view text, size_t at) {
  const int fd = spare_id_.held.get();
  std::error_code ec = files::WriteAllAt(fd, text, static_cast<off_t>(at));
  if (!ec && ::ftruncate(fd, static_cast<off_t>(at + text.size())) != 0) ec = files::LastError();
  // The write cleared any set-id bits the file has.
  if (!ec) ec = files::SetModeAfterWrite(fd, spare_mode_);
  if (!ec && ::fsync(fd) != 0) ec = files::LastError();
  // What it is once written: the file put in place must still be that.
  struct stat st {};
  if (!ec && ::fstat(fd, &st) != 0) ec = files::LastError();
  if (!ec) {
    spare_id_.size = st.st_size;
    spare_id_.modified = st.st_mtim;
    spare_id_.changed = st.st_ctim;
  }
  // Anyone waiting to open it goes on; the descriptor stays, holding the file.
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  return ec;
}

std::error_code GrowingFile::Install(bool file_is_ours, bool& traded, FileId& installed) {
  traded = false;
  const int folder = place_.folder.get();
  if (can_trade_ && file_is_ours && written_) {
    if (::renameat2(folder, spare_.c_str(), folder, place_.name.c_str(), RENAME_EXCHANGE) == 0) {
      installed = std::move(spare_id_);
      spare_id_ = FileId{};
      // The spare's name now holds what stood under the file's name: the file the last
      // save left, as it left it (but the change time, which the trade set), or, where
      // another process (another session on the same file) put its own there since it
      // was checked, or a colleague saving into the file itself wrote it since, another
      // text, which a rename would have removed: it goes, so that no file is left that no
      // session knows of, and none is gone on from.
      struct stat st {};
      if (::fstatat(folder, spare_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && Is(st, *written_) &&
          st.st_size == written_->size && SameTime(st.st_mtim, written_->modified)) {
        traded = true;
        spare_id_ = std::move(*written_);
        spare_id_.changed = st.st_ctim;
        written_.reset();
      } else {
        ::unlinkat(folder, spare_.c_str(), 0);
        spare_.clear();
      }
      return {};
    }
    // No file to trade with (one removed meanwhile) is replaced as usual; a file system
    // that cannot trade names is not asked again.
    if (errno != ENOENT) {
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return files::LastError();
      can_trade_ = false;
    }
  }
  if (::renameat(folder, spare_.c_str(), folder, place_.name.c_str()) != 0) return files::LastError();
  installed = std::move(spare_id_);
  spare_id_ = FileId{};
  spare_.clear();
  return {};
}

std::error_code GrowingFile::Save() {
  if (link_error_) return link_error_;
  // A file a new one could not be given the owner and group of (a colleague continuing
  // another user's trace), or one with other hard links, is written in place, whole: its
  // owner, group, permissions, ACL, attributes and links all stay, every name showing it.
  if (struct stat st {}; files::StatAt(place_, st) && S_ISREG(st.st_mode) && files::SavedInPlace(st))
    return SaveInPlace();
  const bool ours = FileIsOurs();
  if (!ours || !spare_holds_behind_ || !behind_.child || !last_.child) return SaveWhole(ours);
  std::string text;
  size_t last_at = 0;
  if (!document_.TextFrom(behind_.child, text, last_at)) return SaveWhole(ours);
  // The spare holds the save before last, which the new text matches up to the child
  // that save ended with.
  spare_holds_behind_ = false;  // until it is whole again
  bool fresh = false;
  if (auto ec = OpenSpare(fresh)) return ec;
  if (fresh) return SaveWhole(ours);
  if (auto ec = WriteSpare(text, behind_.at)) return ec;
  bool traded = false;
  FileId installed;
  if (auto ec = Install(true, traded, installed)) return ec;
  const Mark last{document_.LastRecord(), behind_.at + last_at};
  const size_t size = behind_.at + text.size();
  behind_ = last_;
  spare_holds_behind_ = traded;
  Remember(last, size, &installed);
  return {};
}

// Where the last child's text begins in `whole`, for saves that go on from it.
GrowingFile::Mark GrowingFile::LastMark(const std::string& whole) const {
  std::string text;
  size_t last_at = 0;
  if (pugi::xml_node child = document_.LastRecord();
      child && document_.TextFrom(child, text, last_at) && whole.ends_with(text))
    return {child, whole.size() - text.size()};
  return {};
}

std::error_code GrowingFile::SaveInPlace() {
  DropSpare();
  behind_ = Mark{};
  const std::string whole = document_.ToString();
  if (auto ec = files::WriteInPlace(place_, whole)) return ec;
  Remember(LastMark(whole), whole.size(), nullptr);
  return {};
}

std::error_code GrowingFile::SaveWhole(bool file_is_ours) {
  // Only a regular file is replaced: a device, FIFO or socket stays as it is.
  struct stat st {};
  if (!file_is_ours && files::StatAt(place_, st) && !S_ISREG(st.st_mode))
    return files::make_error_code(files::Refusal::kNotRegularFile);
  const std::string whole = document_.ToString();
  const Mark last = LastMark(whole);
  if (!can_trade_) {
    if (auto ec = files::ReplaceAt(place_, whole)) return ec;
    Remember(last, whole.size(), nullptr);
    return {};
  }
  spare_holds_behind_ = false;
  // A file someone else changed may have other permissions now: a new spare takes them.
  if (!file_is_ours) DropSpare();
  bool fresh = false;
  if (auto ec = OpenSpare(fresh)) return ec;
  if (auto ec = WriteSpare(whole, 0)) return ec;
  bool traded = false;
  FileId installed;
  if (auto ec = Install(file_is_ours, traded, installed)) return ec;
  // Traded with a file as the last save left it, the spare now holds that save.
  behind_ = last_;
  spare_holds_behind_ = traded && file_is_ours && last_.child;
  Remember(last, whole.size(), &installed);
  return {};
}

}  // namespace xml
