/*
 * Saves a file by writing a hidden temporary file beside it and renaming that over it, so the name
 * always shows either the old content or the whole new content. ReplaceFile first resolves
 * symbolic links with FollowLinks, then CreateBeside makes the temporary file with the old file's
 * owner and mode via TakeOwnerAndMode. WriteAll, fsync and Close follow, and SyncFolderOf runs
 * after the rename. FileDescriptor closes every descriptor on early returns. CheckReplaceable
 * predicts permission failures before a save, and OpenRegularFile opens only regular files for
 * reading.
 */
#include "platform/xml/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace xml::files {
namespace {

std::string RandomSuffix() {
  std::random_device rd;
  // random_device yields 32-bit values, so two are joined into 64 bits, which is 16 hex digits
  // plus the terminating NUL in buf.
  const uint64_t r = (uint64_t(rd()) << 32) ^ rd();
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(r));
  return buf;
}

}  // namespace

FileDescriptor::~FileDescriptor() { Reset(-1); }

void FileDescriptor::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int FileDescriptor::Close() {
  int r = ::close(fd_);
  // Cleared even when close fails, so the destructor never closes the number a second time.
  fd_ = -1;
  return r;
}

std::error_code LastError() { return {errno, std::generic_category()}; }

std::error_code WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // A write interrupted before sending anything is retried. A short write, say 4 of 10 bytes,
      // drops those 4 and sends the other 6 next.
      if (errno == EINTR) continue;
      return LastError();
    }
    data.remove_prefix(size_t(n));
  }
  return {};
}

std::error_code FollowLinks(const std::filesystem::path& target, std::filesystem::path& file) {
  constexpr int kMaxLinks = 40;  // as the system follows them
  std::filesystem::path at = target;
  // Reads up to 41 links. For example, target→a→file reads target and a, then finds file is not a
  // link and returns it.
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      // A missing file is made where the last link points; any other failure is the
      // save's own to meet.
      file = std::move(at);
      return {};
    }
    std::error_code ec;
    const std::filesystem::path named = std::filesystem::read_symlink(at, ec);
    if (ec) return ec;
    // A relative link is resolved against the folder holding the link itself.
    at = named.is_absolute() ? named : at.parent_path() / named;
  }
  return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

std::error_code CheckReplaceable(const std::filesystem::path& target) {
  std::filesystem::path file;
  if (auto ec = FollowLinks(target, file)) return ec;
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  struct stat fileStat {};
  const bool exists = ::stat(file.c_str(), &fileStat) == 0;
  if (exists && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return LastError();
  // The new file is made in the folder and renamed over the old one there.
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return LastError();
  struct stat dirStat {};
  if (::stat(dir.c_str(), &dirStat) != 0) return LastError();
  const uid_t me = ::geteuid();
  // In a sticky folder, a non-root process may rename over a file only if it owns the file or the
  // folder.
  if (exists && (dirStat.st_mode & S_ISVTX) && me != 0 && fileStat.st_uid != me && dirStat.st_uid != me)
    return std::make_error_code(std::errc::operation_not_permitted);
  return {};
}

std::error_code TakeOwnerAndMode(int fd, const struct stat& replaced) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return LastError();
  if (made.st_uid != replaced.st_uid || made.st_gid != replaced.st_gid) {
    // A non-root owner cannot give the file away, so only the group is tried, and that failure is
    // ignored.
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 && made.st_gid != replaced.st_gid)
      (void)::fchown(fd, uid_t(-1), replaced.st_gid);
  }
  // After the owner: giving a file away clears its set-user and set-group bits.
  if (::fchmod(fd, replaced.st_mode & 07777) != 0) return LastError();
  return {};
}

int OpenRegularFile(const std::filesystem::path& path) {
  // Looked at before it is opened, so that no device is opened at all; looked at again
  // once open, as it may have been replaced meanwhile.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK keeps open from waiting if a FIFO was swapped in after the stat.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return -1;
  if (::fstat(file.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  // Released so the destructor does not close the descriptor handed to the caller.
  return file.Release();
}

std::error_code CreateBeside(const std::filesystem::path& target, std::filesystem::path& path, FileDescriptor& fd) {
  const std::filesystem::path name = target.filename();
  if (name.empty() || name == "." || name == "..") return std::make_error_code(std::errc::invalid_argument);
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  for (int attempt = 0;; ++attempt) {
    // For "doc.xml" this gives ".doc.xml.<16 hex digits>.tmp". O_EXCL refuses a clash with EEXIST,
    // which is retried up to 17 attempts in all.
    auto candidate = dir / ("." + name.string() + "." + RandomSuffix() + ".tmp");
    const int created = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created >= 0) {
      fd.Reset(created);
      struct stat st {};
      // A missing or non-regular target leaves the new file at 0666 as reduced by the umask.
      if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (const std::error_code ec = TakeOwnerAndMode(created, st)) {
          fd.Reset(-1);
          ::unlink(candidate.c_str());
          return ec;
        }
      }
      path = std::move(candidate);
      return {};
    }
    if (errno != EEXIST || attempt >= 16) return LastError();
  }
}

void SyncFolderOf(const std::filesystem::path& target) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  FileDescriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Syncing the folder makes the rename itself durable.
  if (d.get() >= 0) (void)::fsync(d.get());
}

std::error_code ReplaceFile(const std::filesystem::path& link, std::string_view data) {
  std::filesystem::path target;
  if (auto ec = FollowLinks(link, target)) return ec;
  std::filesystem::path temp;
  FileDescriptor file;
  if (auto ec = CreateBeside(target, temp, file)) return ec;
  std::error_code ec = WriteAll(file.get(), data);
  // The data is synced and closed before the rename, so the name never points at a partial file,
  // and close reports delayed write errors.
  if (!ec && ::fsync(file.get()) != 0) ec = LastError();
  if (!ec && file.Close() != 0) ec = LastError();
  if (!ec && ::rename(temp.c_str(), target.c_str()) != 0) ec = LastError();
  if (ec) {
    ::unlink(temp.c_str());
    return ec;
  }
  SyncFolderOf(target);
  return {};
}

}  // namespace xml::files
