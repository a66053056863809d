// Saves of a growing document that write only from the first record that may have
// changed, into a spare copy one save behind the file that then trades names with it.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/xml/document.h"
#include "platform/xml/files.h"

namespace xml {
namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Writes all of `data` at `offset`.
std::error_code WriteAllAt(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return files::LastError();
    }
    data.remove_prefix(size_t(n));
    offset += n;
  }
  return {};
}

}  // namespace

GrowingFile::GrowingFile(const Document& document, std::filesystem::path path)
    : document_(document), path_(std::move(path)) {
  link_error_ = files::FollowLinks(path_, file_);
}

GrowingFile::~GrowingFile() { DropSpare(); }

void GrowingFile::DropSpare() {
  if (!spare_.empty()) ::unlink(spare_.c_str());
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
  if (!written_ || ::stat(file_.c_str(), &st) != 0) return false;
  return st.st_dev == written_->device && st.st_ino == written_->inode && st.st_size == written_->size &&
         SameTime(st.st_mtim, written_->modified) && SameTime(st.st_ctim, written_->changed);
}

void GrowingFile::Remember(const Mark& last) {
  last_ = last;
  struct stat st {};
  if (::stat(file_.c_str(), &st) == 0) {
    written_ = FileId{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  } else {
    written_.reset();
  }
  files::SyncFolderOf(file_);
}

std::error_code GrowingFile::WriteSpare(std::string_view text, size_t at) {
  files::FileDescriptor file;
  if (spare_.empty()) {
    if (auto ec = files::CreateBeside(file_, spare_, file)) return ec;
  } else {
    file.Reset(::open(spare_.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0) return files::LastError();
  }
  std::error_code ec = WriteAllAt(file.get(), text, static_cast<off_t>(at));
  if (!ec && ::ftruncate(file.get(), static_cast<off_t>(at + text.size())) != 0) ec = files::LastError();
  if (!ec && ::fsync(file.get()) != 0) ec = files::LastError();
  if (!ec && file.Close() != 0) ec = files::LastError();
  return ec;
}

std::error_code GrowingFile::Install(bool& traded) {
  traded = false;
  if (can_trade_) {
    if (::renameat2(AT_FDCWD, spare_.c_str(), AT_FDCWD, file_.c_str(), RENAME_EXCHANGE) == 0) {
      traded = true;
      return {};
    }
    // No file to trade with (a first save, or one removed meanwhile) is replaced as
    // usual; a file system that cannot trade names is not asked again.
    if (errno != ENOENT) {
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return files::LastError();
      can_trade_ = false;
    }
  }
  if (::rename(spare_.c_str(), file_.c_str()) != 0) return files::LastError();
  spare_.clear();
  return {};
}

std::error_code GrowingFile::Save() {
  if (link_error_) return link_error_;
  const bool ours = FileIsOurs();
  if (!ours || !spare_holds_behind_ || !behind_.child || !last_.child) return SaveWhole(ours);
  std::string text;
  size_t last_at = 0;
  if (!document_.TextFrom(behind_.child, text, last_at)) return SaveWhole(ours);
  // The spare holds the save before last, which the new text matches up to the child
  // that save ended with.
  spare_holds_behind_ = false;  // until it is whole again
  if (auto ec = WriteSpare(text, behind_.at)) return ec;
  bool traded = false;
  if (auto ec = Install(traded)) return ec;
  const Mark last{document_.LastRecord(), behind_.at + last_at};
  behind_ = last_;
  spare_holds_behind_ = traded;
  Remember(last);
  return {};
}

std::error_code GrowingFile::SaveWhole(bool file_is_ours) {
  const std::string whole = document_.ToString();
  // Where the last child's text begins, for saves that go on from it.
  Mark last;
  std::string text;
  size_t last_at = 0;
  if (pugi::xml_node child = document_.LastRecord();
      child && document_.TextFrom(child, text, last_at) && whole.ends_with(text)) {
    last = {child, whole.size() - text.size()};
  }
  if (!can_trade_) {
    if (auto ec = files::ReplaceFile(file_, whole)) return ec;
    Remember(last);
    return {};
  }
  spare_holds_behind_ = false;
  if (auto ec = WriteSpare(whole, 0)) return ec;
  bool traded = false;
  if (auto ec = Install(traded)) return ec;
  // Traded with a file as the last save left it, the spare now holds that save.
  behind_ = last_;
  spare_holds_behind_ = traded && file_is_ours && last_.child;
  Remember(last);
  return {};
}

}  // namespace xml
