// Saves of a growing document that write only from the first record that may have
// changed, into a spare copy one save behind the file that then trades names with it.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

void GrowingFile::DropSpare() {
  // Only the file made: a name someone else put there meanwhile is left alone.
  struct stat st {};
  if (!spare_.empty() && ::fstatat(place_.folder.get(), spare_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_dev == spare_device_ && st.st_ino == spare_inode_)
    ::unlinkat(place_.folder.get(), spare_.c_str(), 0);
  spare_.clear();
  spare_holds_behind_ = false;
}

void GrowingFile::ForgetMarks() {
  behind_ = Mark{};
  last_ = Mark{};
  spare_holds_behind_ = false;
}

bool GrowingFile::FileIsOurs() const {
  struct stat st {};
  if (!written_ || !files::StatAt(place_, st)) return false;
  return st.st_dev == written_->device && st.st_ino == written_->inode && st.st_size == written_->size &&
         SameTime(st.st_mtim, written_->modified) && SameTime(st.st_ctim, written_->changed);
}

void GrowingFile::Remember(const Mark& last, size_t size, const struct stat* installed) {
  last_ = last;
  saved_size_ = size;
  // Only the file this save put in place is ours: another process's put there since is
  // not gone on from.
  struct stat st {};
  if (files::StatAt(place_, st) &&
      (!installed || (st.st_dev == installed->st_dev && st.st_ino == installed->st_ino))) {
    written_ = FileId{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  } else {
    written_.reset();
  }
  files::SyncFolder(place_);
}

std::error_code GrowingFile::OpenSpare(files::FileDescriptor& fd, bool& fresh) {
  fresh = false;
  if (!spare_.empty()) {
    // Not following a link, and not waiting on a FIFO put in its place.
    fd.Reset(::openat(place_.folder.get(), spare_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && st.st_dev == spare_device_ && st.st_ino == spare_inode_) {
      // Until the last save the spare was the file under the file's name, and a reader
      // who opened it then may be reading it still: it is written only under a write
      // lease, and only while no other name leads to it. Otherwise its name goes (a
      // reader keeps what it opened, another name its file) and a new spare is made.
      if (S_ISREG(st.st_mode) && st.st_nlink == 1 && TakeWriteLease(fd.get())) {
        spare_mode_ = st.st_mode & 07777;
        return {};
      }
      fd.Reset(-1);
      ::unlinkat(place_.folder.get(), spare_.c_str(), 0);
    }
    fd.Reset(-1);
    spare_.clear();
    spare_holds_behind_ = false;
  }
  fresh = true;
  if (auto ec = files::CreateBeside(place_, spare_, fd)) return ec;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    const std::error_code ec = files::LastError();
    ::unlinkat(place_.folder.get(), spare_.c_str(), 0);
    spare_.clear();
    return ec;
  }
  spare_device_ = st.st_dev;
  spare_inode_ = st.st_ino;
  spare_mode_ = st.st_mode & 07777;
  return {};
}

std::error_code GrowingFile::WriteSpare(files::FileDescriptor& file, std::string_view text, size_t at) {
  std::error_code ec = files::WriteAllAt(file.get(), text, static_cast<off_t>(at));
  if (!ec && ::ftruncate(file.get(), static_cast<off_t>(at + text.size())) != 0) ec = files::LastError();
  // The write cleared any set-id bits the file has.
  if (!ec) ec = files::SetModeAfterWrite(file.get(), spare_mode_);
  if (!ec && ::fsync(file.get()) != 0) ec = files::LastError();
  if (!ec && file.Close() != 0) ec = files::LastError();
  return ec;
}

std::error_code GrowingFile::Install(bool file_is_ours, bool& traded, struct stat& installed) {
  traded = false;
  installed.st_dev = spare_device_;
  installed.st_ino = spare_inode_;
  const int folder = place_.folder.get();
  if (can_trade_ && file_is_ours && written_) {
    if (::renameat2(folder, spare_.c_str(), folder, place_.name.c_str(), RENAME_EXCHANGE) == 0) {
      // The spare's name now holds what stood under the file's name: the file the last
      // save left, or, where another process (another session on the same file) put its
      // own there since it was checked, that one, which a rename would have removed: it
      // goes, so that no file is left that no session knows of.
      struct stat st {};
      if (::fstatat(folder, spare_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == written_->device &&
          st.st_ino == written_->inode) {
        traded = true;
        spare_device_ = st.st_dev;
        spare_inode_ = st.st_ino;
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
  files::FileDescriptor spare;
  bool fresh = false;
  if (auto ec = OpenSpare(spare, fresh)) return ec;
  if (fresh) {
    spare.Reset(-1);
    return SaveWhole(ours);
  }
  if (auto ec = WriteSpare(spare, text, behind_.at)) return ec;
  bool traded = false;
  struct stat installed {};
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
  files::FileDescriptor spare;
  bool fresh = false;
  if (auto ec = OpenSpare(spare, fresh)) return ec;
  if (auto ec = WriteSpare(spare, whole, 0)) return ec;
  bool traded = false;
  struct stat installed {};
  if (auto ec = Install(file_is_ours, traded, installed)) return ec;
  // Traded with a file as the last save left it, the spare now holds that save.
  behind_ = last_;
  spare_holds_behind_ = traded && file_is_ours && last_.child;
  Remember(last, whole.size(), &installed);
  return {};
}

}  // namespace xml
