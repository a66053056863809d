#include "platform/files/files.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace files {
namespace {

constexpr int kMaxLinks = 40;  // as the system follows them

std::string RandomSuffix() {
  std::random_device rd;
  const uint64_t r = (uint64_t(rd()) << 32) ^ rd();
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(r));
  return buf;
}

// A hidden name for a new file beside `name`: its name with a random part and `ending`
// (".tmp" for a new file, ".old" for a copy of the old text), the name shortened (never
// inside a UTF-8 sequence) where the whole would pass a name's limit.
std::string NameBeside(const std::string& name, std::string_view ending = ".tmp") {
  const size_t added = 1 + 1 + 16 + ending.size();  // "." name "." suffix ending
  size_t keep = name.size();
  if (keep + added > NAME_MAX) {
    keep = NAME_MAX - added;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  return "." + name.substr(0, keep) + "." + RandomSuffix() + std::string(ending);
}

// Whether `entry` is a name NameBeside gives beside `name`, ending in ".tmp" or ".old".
bool IsNameBeside(const std::string& name, std::string_view entry) {
  const std::string probe = NameBeside(name);
  if (entry.size() != probe.size()) return false;
  const size_t hex = probe.size() - 4 - 16;
  if (entry.substr(0, hex) != std::string_view(probe).substr(0, hex)) return false;
  for (const char c : entry.substr(hex, 16)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string_view ending = entry.substr(hex + 16);
  return ending == ".tmp" || ending == ".old";
}

// A lock on the whole of the open file `fd`, of `type` (F_WRLCK needs it open for
// writing), owned by its open file description: it ends when the last descriptor of that
// description is closed, so with the process however it ends.
bool LockWhole(int fd, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Holds the file just made as `name` in `folder` (open for writing on `fd`) locked, so
// that RemoveLeftBeside knows it is in use: true when the name is still that file once
// the lock is held (a save of another process may have found it meanwhile, before the
// lock, and removed it). Where the file system takes no such lock the file stays as it
// is, and nothing that takes none is ever removed.
bool HoldMade(int fd, int folder, const std::string& name) {
  (void)LockWhole(fd, F_WRLCK, true);
  struct stat made {}, there {};
  return ::fstat(fd, &made) == 0 && ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         made.st_dev == there.st_dev && made.st_ino == there.st_ino;
}

std::error_code ErrorOf(int e) { return {e, std::generic_category()}; }

// Whether the system's protected-links rule lets this process follow the link `link`
// (its lstat) standing in `folder`.
bool MayFollow(int folder, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat dir {};
  if (::fstat(folder, &dir) != 0) return false;
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return dir.st_uid == link.st_uid;
}

std::error_code ReadLinkAt(int folder, const std::string& name, std::string& text) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return LastError();
    if (size_t(n) < buffer.size()) {
      text.assign(buffer.data(), size_t(n));
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The parts of a path, in order, without the empty ones and ".".
void PushParts(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = end + 1;
  }
  // The next part to go is the last one.
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// The text of the link `name` (`st`) in `folder`, one more of the `links` followed (up
// to the system's limit), where the rule for links (MayFollow) lets the process follow it.
std::error_code FollowLink(int folder, const std::string& name, const struct stat& st, int& links,
                           std::string& text) {
  if (links == kMaxLinks) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  ++links;
  if (!MayFollow(folder, st)) return make_error_code(Refusal::kLinkNotFollowed);
  if (auto ec = ReadLinkAt(folder, name, text)) return ec;
  if (text.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  return {};
}

// Opens the folder `path` names from `from` (a folder, or AT_FDCWD), a part at a time,
// following each link on the way with the rule the file's own link is held to
// (MayFollow); `links` counts the links followed against the system's limit.
std::error_code WalkToFolder(int from, std::string_view path, FileDescriptor& out, int& links) {
  const auto root = [] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); };
  FileDescriptor at(path.starts_with('/') ? root() : ::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return LastError();
  std::vector<std::string> pending;
  PushParts(path, pending);
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    struct stat st {};
    if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
    if (S_ISLNK(st.st_mode)) {
      std::string text;
      if (auto ec = FollowLink(at.get(), name, st, links, text)) return ec;
      if (text.starts_with('/')) {
        at.Reset(root());
        if (at.get() < 0) return LastError();
      }
      PushParts(text, pending);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    FileDescriptor next(::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return LastError();
    at = std::move(next);
  }
  out = std::move(at);
  return {};
}

// Opens the folder `path` names from `from` as Resolve reaches a file's folder: a link
// on the way is judged as the file's own link is (WalkToFolder). Most paths hold none,
// which one open that refuses any link tells.
std::error_code OpenFolder(int from, const std::string& path, FileDescriptor& out, int& links) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, from, path.c_str(), &how, sizeof how);
  if (fd >= 0) {
    out.Reset(int(fd));
    return {};
  }
  // A link on the way, a system without openat2, or a path that cannot be opened: the
  // walk follows the links it may and gives the error the system would.
  return WalkToFolder(from, path, out, links);
}

// The append-only and immutable attributes, where the file system reports them.
bool AppendOnlyOrImmutable(int dirfd, const char* name, int flags) {
  struct statx sx {};
  if (::statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) != 0) return false;
  const uint64_t bits = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (sx.stx_attributes & sx.stx_attributes_mask & bits) != 0;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Opens a regular file for reading (or with `access`, O_RDWR, for reading and writing):
// first without opening it (O_PATH: no FIFO waited on, no device opened), then, once it
// is known to be a regular file, through /proc, which waits as an open does for a lease
// to be let go.
int OpenRegular(int dirfd, const char* name, bool follow, int access = O_RDONLY) {
  const int noFollow = follow ? 0 : O_NOFOLLOW;
  FileDescriptor at(::openat(dirfd, name, O_PATH | O_CLOEXEC | noFollow));
  if (at.get() < 0) return -1;
  struct stat st {};
  if (::fstat(at.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    return -1;
  }
  FileDescriptor file(::open(ProcPath(at.get()).c_str(), access | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    if (errno != ENOENT) return -1;
    // No /proc: by name again, without waiting (a file under a lease is refused then).
    file.Reset(::openat(dirfd, name, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow));
    if (file.get() < 0) return -1;
  }
  struct stat now {};
  if (::fstat(file.get(), &now) != 0) return -1;
  if (!S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    errno = EINVAL;
    return -1;
  }
  return file.Release();
}

// The file a new one takes its ACL and extended attributes from: by its /proc name
// (which needs no right to read it), or where /proc is missing by a descriptor open for
// reading.
struct Source {
  std::string path;  // empty when `fd` is used
  int fd = -1;
};

ssize_t ListAttributes(const Source& from, char* list, size_t size) {
  return from.path.empty() ? ::flistxattr(from.fd, list, size) : ::listxattr(from.path.c_str(), list, size);
}

ssize_t GetAttribute(const Source& from, const char* name, void* value, size_t size) {
  return from.path.empty() ? ::fgetxattr(from.fd, name, value, size)
                           : ::getxattr(from.path.c_str(), name, value, size);
}

bool NotSupported(int e) { return e == ENOTSUP || e == ENOSYS; }

// The access ACL: the same entries on the new file, or, where its file system keeps
// none, only an ACL that says no more than the permission bits.
std::error_code CopyAcl(const Source& from, int to) {
  acl_t acl = from.path.empty() ? ::acl_get_fd(from.fd) : ::acl_get_file(from.path.c_str(), ACL_TYPE_ACCESS);
  if (!acl) return NotSupported(errno) ? std::error_code() : LastError();
  std::error_code ec;
  if (::acl_set_fd(to, acl) != 0) {
    const int e = errno;
    if (!NotSupported(e) || ::acl_equiv_mode(acl, nullptr) != 0) ec = ErrorOf(e);
  }
  ::acl_free(acl);
  return ec;
}

// The extended attributes that libattr's copy rule (/etc/xattr.conf) copies: those of
// the ACL go with the permissions, and a few that belong to one file are left.
std::error_code CopyAttributes(const Source& from, int to) {
  std::vector<char> list;
  for (;;) {
    const ssize_t size = ListAttributes(from, nullptr, 0);
    if (size < 0) return NotSupported(errno) ? std::error_code() : LastError();
    if (size == 0) return {};
    list.resize(size_t(size));
    const ssize_t got = ListAttributes(from, list.data(), list.size());
    if (got >= 0) {
      list.resize(size_t(got));
      break;
    }
    if (errno != ERANGE) return LastError();
  }
  std::vector<char> value;
  for (size_t at = 0; at < list.size(); at += std::strlen(list.data() + at) + 1) {
    const char* name = list.data() + at;
    if (!::attr_copy_check_permissions(name, nullptr)) continue;
    ssize_t size = 0;
    for (;;) {
      size = GetAttribute(from, name, nullptr, 0);
      if (size < 0) break;
      value.resize(size_t(size));
      size = GetAttribute(from, name, value.data(), value.size());
      if (size >= 0 || errno != ERANGE) break;
    }
    if (size < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return LastError();
    }
    // A security label the new file has already (given by the folder's policy) is not
    // set again: that could need a right the process lacks.
    if (std::strncmp(name, "security.", 9) == 0) {
      std::vector<char> present(size_t(size) + 1);
      const ssize_t got = ::fgetxattr(to, name, present.data(), present.size());
      if (got == size && std::memcmp(present.data(), value.data(), size_t(size)) == 0) continue;
    }
    if (::fsetxattr(to, name, value.data(), size_t(size), 0) != 0) return LastError();
  }
  return {};
}

// Gives the new file `to` what the regular file `name` in `folder` has: owner and
// group, ACL, extended attributes, permission bits.
std::error_code TakeWhatItHad(int folder, const std::string& name, int to) {
  FileDescriptor old(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (old.get() < 0) return LastError();
  struct stat st {};
  if (::fstat(old.get(), &st) != 0) return LastError();
  if (!S_ISREG(st.st_mode)) return make_error_code(Refusal::kNotRegularFile);
  Source from{ProcPath(old.get())};
  FileDescriptor readable;
  if (::access(from.path.c_str(), F_OK) != 0) {
    readable.Reset(OpenRegular(folder, name.c_str(), false));
    if (readable.get() < 0) return LastError();
    from = Source{std::string(), readable.get()};
  }
  // The owner first: giving a file away drops what only its owner's file may carry.
  struct stat made {};
  if (::fstat(to, &made) != 0) return LastError();
  if (made.st_uid != st.st_uid || made.st_gid != st.st_gid) {
    if (::fchown(to, st.st_uid, st.st_gid) != 0 && made.st_gid != st.st_gid) (void)::fchown(to, uid_t(-1), st.st_gid);
  }
  if (auto ec = CopyAcl(from, to)) return ec;
  if (auto ec = CopyAttributes(from, to)) return ec;
  // The permission bits last; with an ACL their group bits are its mask, as copied.
  if (::fchmod(to, st.st_mode & 07777) != 0) return LastError();
  return {};
}

// Whether the process may give files away (CAP_CHOWN in its effective set; root has it).
bool MayChown() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_CHOWN)].effective & CAP_TO_MASK(CAP_CHOWN)) != 0;
}

bool InMyGroups(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[size_t(i)] == gid) return true;
  }
  return false;
}

class RefusalCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "files"; }
  std::string message(int value) const override {
    switch (static_cast<Refusal>(value)) {
      case Refusal::kLinkNotFollowed:
        return "a symbolic link owned by another user in a shared folder with the sticky bit is not followed";
      case Refusal::kNotRegularFile:
        return "not a regular file";
      case Refusal::kAppendOnlyOrImmutable:
        return "the file or its folder is append-only or immutable";
    }
    return "unknown refusal";
  }
  std::error_condition default_error_condition(int value) const noexcept override {
    switch (static_cast<Refusal>(value)) {
      case Refusal::kLinkNotFollowed: return std::errc::permission_denied;
      case Refusal::kNotRegularFile: return std::errc::invalid_argument;
      case Refusal::kAppendOnlyOrImmutable: return std::errc::operation_not_permitted;
    }
    return {value, *this};
  }
};

}  // namespace

const std::error_category& RefusalCategory() {
  static const RefusalCategoryImpl category;
  return category;
}

std::error_code make_error_code(Refusal r) { return {static_cast<int>(r), RefusalCategory()}; }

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
  fd_ = -1;
  return r;
}

std::error_code LastError() { return {errno, std::generic_category()}; }

std::error_code WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data.remove_prefix(size_t(n));
  }
  return {};
}

bool MayGiveOwnerAndGroup(const struct stat& st) {
  if (MayChown()) return true;
  return st.st_uid == ::geteuid() && InMyGroups(st.st_gid);
}

bool SavedInPlace(const struct stat& st) { return st.st_nlink > 1 || !MayGiveOwnerAndGroup(st); }

std::error_code SetModeAfterWrite(int fd, mode_t mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return LastError();
  if ((st.st_mode & 07777) != (mode & 07777) && ::fchmod(fd, mode & 07777) != 0) return LastError();
  return {};
}

std::error_code WriteAllAt(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data.remove_prefix(size_t(n));
    offset += n;
  }
  return {};
}

std::error_code Resolve(const std::filesystem::path& target, Place& place) {
  std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return std::make_error_code(std::errc::invalid_argument);
  const std::string first = target.parent_path().string();
  int links = 0;  // followed so far, on the way and at the end
  FileDescriptor folder;
  if (auto ec = OpenFolder(AT_FDCWD, first.empty() ? "." : first, folder, links)) return ec;
  std::filesystem::path shown = target;
  for (;;) {
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) break;  // made here
      return LastError();
    }
    if (!S_ISLNK(st.st_mode)) break;
    std::string text;
    if (auto ec = FollowLink(folder.get(), name, st, links, text)) return ec;
    // The link's folder part is reached from the link's own folder, its links judged as
    // this one; its last part is followed here.
    const std::filesystem::path named(text);
    std::string next = named.filename().string();
    if (next.empty() || next == "." || next == "..") return std::make_error_code(std::errc::is_a_directory);
    const std::string part = named.parent_path().string();
    FileDescriptor nextFolder;
    if (auto ec = OpenFolder(named.is_absolute() ? AT_FDCWD : folder.get(), part.empty() ? "." : part, nextFolder,
                             links))
      return ec;
    shown = named.is_absolute() ? named : shown.parent_path() / named;
    folder = std::move(nextFolder);
    name = std::move(next);
  }
  place.folder = std::move(folder);
  place.name = std::move(name);
  place.path = std::move(shown);
  return {};
}

bool StatAt(const Place& place, struct stat& st) {
  return ::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::error_code CheckFolder(const Place& place) {
  if (::faccessat(place.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return LastError();
  if (AppendOnlyOrImmutable(place.folder.get(), "", AT_EMPTY_PATH))
    return make_error_code(Refusal::kAppendOnlyOrImmutable);
  return {};
}

std::error_code CheckReplaceable(const Place& place) {
  struct stat fileStat {};
  const bool exists = StatAt(place, fileStat);
  if (!exists && errno != ENOENT) return LastError();
  if (exists) {
    if (!S_ISREG(fileStat.st_mode)) return make_error_code(Refusal::kNotRegularFile);
    if (::faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0) return LastError();
    if (AppendOnlyOrImmutable(place.folder.get(), place.name.c_str(), 0))
      return make_error_code(Refusal::kAppendOnlyOrImmutable);
  }
  // The new file is made in the folder and renamed over the old one there.
  if (auto ec = CheckFolder(place)) return ec;
  struct stat dirStat {};
  if (::fstat(place.folder.get(), &dirStat) != 0) return LastError();
  const uid_t me = ::geteuid();
  if (exists && (dirStat.st_mode & S_ISVTX) && me != 0 && fileStat.st_uid != me && dirStat.st_uid != me)
    return std::make_error_code(std::errc::operation_not_permitted);
  return {};
}

std::error_code CheckWritableInPlace(const Place& place) {
  if (::faccessat(place.folder.get(), place.name.c_str(), R_OK | W_OK, AT_EACCESS) != 0) return LastError();
  if (AppendOnlyOrImmutable(place.folder.get(), place.name.c_str(), 0))
    return make_error_code(Refusal::kAppendOnlyOrImmutable);
  return {};
}

int OpenRegularFile(const std::filesystem::path& path) { return OpenRegular(AT_FDCWD, path.c_str(), true); }

int OpenRegularFileAt(const Place& place) { return OpenRegular(place.folder.get(), place.name.c_str(), false); }

std::error_code ReadAll(int fd, std::string& out) {
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return {};
    out.append(buffer, size_t(n));
  }
}

std::error_code CreateBeside(const Place& place, std::string& name, FileDescriptor& fd) {
  struct stat st {};
  const bool replaces = StatAt(place, st);
  // Only a regular file is replaced: a device, FIFO or socket stays as it is.
  if (replaces && !S_ISREG(st.st_mode)) return make_error_code(Refusal::kNotRegularFile);
  // Nothing made in the folder could be renamed or removed there again.
  if (AppendOnlyOrImmutable(place.folder.get(), "", AT_EMPTY_PATH))
    return make_error_code(Refusal::kAppendOnlyOrImmutable);
  for (int attempt = 0;; ++attempt) {
    std::string candidate = NameBeside(place.name);
    // A file being replaced is private to the process until it has what the old one had.
    const int created = ::openat(place.folder.get(), candidate.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replaces ? 0600 : 0666);
    if (created >= 0) {
      fd.Reset(created);
      if (!HoldMade(created, place.folder.get(), candidate)) {
        fd.Reset(-1);  // removed before it was held: another name
        if (attempt >= 16) return std::make_error_code(std::errc::no_such_file_or_directory);
        continue;
      }
      if (replaces) {
        if (const std::error_code ec = TakeWhatItHad(place.folder.get(), place.name, created)) {
          fd.Reset(-1);
          ::unlinkat(place.folder.get(), candidate.c_str(), 0);
          return ec;
        }
      }
      name = std::move(candidate);
      return {};
    }
    if (errno != EEXIST || attempt >= 16) return LastError();
  }
}

void SyncFolder(const Place& place) {
  FileDescriptor d(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() >= 0) (void)::fsync(d.get());
}

namespace {

// Removes `name` in `place`'s folder, something a save of the file at `place` made
// beside it, when no one holds it any longer (its maker's lock is gone: it ended) and the
// process may remove it. One that stays (held, or not the process's to remove) but that
// the process owns is made no wider than the file is now: a session holding it sees it
// changed and makes another.
void RemoveIfLeft(const Place& place, const std::string& name) {
  const int folder = place.folder.get();
  struct stat seen {};
  if (::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return;
  // Not waiting: a file being written under a lease is in use.
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  short type = F_RDLCK;
  FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | flags));
  if (fd.get() < 0 && errno == EACCES) {
    fd.Reset(::openat(folder, name.c_str(), O_WRONLY | flags));
    type = F_WRLCK;
  }
  struct stat st {}, now {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) return;
  const bool held = !LockWhole(fd.get(), type, false);  // by its maker, still running
  if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
      now.st_ino != st.st_ino)
    return;
  if (!held && ::unlinkat(folder, name.c_str(), 0) == 0) return;
  struct stat file {};
  if (st.st_uid == ::geteuid() && StatAt(place, file) && S_ISREG(file.st_mode)) {
    const mode_t narrowed = st.st_mode & file.st_mode & 0777;
    if (narrowed != (st.st_mode & 07777)) (void)::fchmod(fd.get(), narrowed);
  }
}

}  // namespace

void RemoveLeftBeside(const Place& place) {
  FileDescriptor folder(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return;
  DIR* listing = ::fdopendir(folder.get());
  if (!listing) return;
  folder.Release();
  std::vector<std::string> left;
  // readdir ends the listing and fails alike, with null: errno tells them apart. A
  // listing that failed is given up, as a folder that cannot be opened is.
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) break;
    if (IsNameBeside(place.name, entry->d_name)) left.emplace_back(entry->d_name);
  }
  const bool listed = errno == 0;
  ::closedir(listing);
  if (!listed) return;
  for (const std::string& name : left) RemoveIfLeft(place, name);
}

std::error_code WriteInPlace(const Place& place, std::string_view data) {
  return WriteInPlace(place, data, WriteAll);
}

namespace {

// The entry of `acl` with `tag` (and `id`, for a named one); null when it has none.
acl_entry_t FindEntry(acl_t acl, acl_tag_t tag, id_t id = id_t(-1)) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t got;
    if (::acl_get_tag_type(entry, &got) != 0 || got != tag) continue;
    if (tag != ACL_USER && tag != ACL_GROUP) return entry;
    void* qualifier = ::acl_get_qualifier(entry);
    const bool same = qualifier && *static_cast<id_t*>(qualifier) == id;
    ::acl_free(qualifier);
    if (same) return entry;
  }
  return nullptr;
}

// Names `id` in `acl` (a user or a group, `tag`) with the permissions of its entry
// `from` (the owner's or the group's), where it is not named already.
bool NameInAcl(acl_t& acl, acl_tag_t tag, id_t id, acl_tag_t from) {
  if (FindEntry(acl, tag, id)) return true;
  acl_entry_t source = FindEntry(acl, from), entry;
  acl_permset_t permissions;
  return source && ::acl_get_permset(source, &permissions) == 0 && ::acl_create_entry(&acl, &entry) == 0 &&
         ::acl_set_tag_type(entry, tag) == 0 && ::acl_set_qualifier(entry, &id) == 0 &&
         ::acl_set_permset(entry, permissions) == 0;
}

// Gives the copy `copy` of the regular file `file` (`st`), the process's own with mode
// 0600, the readers the file has, and no one else: the file's owner (root may give it)
// and group (a member of it may), and its ACL, or its permission bits, never the set-id
// ones. Whom the copy could not be given to is named in its ACL with the permissions
// the file gives them; where the file system keeps no ACL, the bits left say no more than
// the file's. Where even that fails the copy stays the process's alone, which read the
// file. Best effort: no failure is reported.
void ShareWithReaders(int copy, int file, const struct stat& st) {
  const bool chown = MayChown();
  if (chown || InMyGroups(st.st_gid)) (void)::fchown(copy, chown ? st.st_uid : uid_t(-1), st.st_gid);
  struct stat made {};
  if (::fstat(copy, &made) != 0) return;
  const bool owner = made.st_uid == st.st_uid, group = made.st_gid == st.st_gid;
  acl_t acl = ::acl_get_fd(file);
  if (!acl) acl = ::acl_from_mode(st.st_mode & 0777);
  if (!acl) return;
  bool named = owner || NameInAcl(acl, ACL_USER, st.st_uid, ACL_USER_OBJ);
  if (named && !group) {
    // The copy's group is the process's: its entry gives nothing, the file's group is named.
    acl_entry_t groupEntry = FindEntry(acl, ACL_GROUP_OBJ);
    acl_permset_t none;
    named = NameInAcl(acl, ACL_GROUP, st.st_gid, ACL_GROUP_OBJ) && groupEntry &&
            ::acl_get_permset(groupEntry, &none) == 0 && ::acl_clear_perms(none) == 0 &&
            ::acl_set_permset(groupEntry, none) == 0;
  }
  if (named && (!owner || !group)) named = ::acl_calc_mask(&acl) == 0;
  if (named && ::acl_set_fd(copy, acl) != 0 && NotSupported(errno)) {
    mode_t mode = 0;
    if (::acl_equiv_mode(acl, &mode) == 0) {
      (void)::fchmod(copy, mode & 0777);  // the same, in the bits alone
    } else {
      // No ACL to name them in: the owner's bits for the process (which read the file),
      // the group's only for the file's group, the others' only as far as every one of
      // the file's classes has them.
      const mode_t m = st.st_mode;
      const mode_t others = m & 07 & ((m >> 6) & 07) & (group ? 07 : (m >> 3) & 07);
      (void)::fchmod(copy, (m & 0700) | (group ? m & 070 : 0) | others);
    }
  }
  ::acl_free(acl);
}

// The old text of a file written in place, kept where a failure of that write cannot
// reach it, as an editor's write-backup is: a hidden file beside it, the process's own,
// readable by those who may read the file and by no one else, made whole and synced under
// a name ending in ".tmp" and only then named for the copy it is (ending in ".old") and
// its folder synced, before the first byte of the file is overwritten, and removed once
// the file holds a whole text again. It is locked while the process holds it, so that
// only a copy no running save holds is taken for one an interrupted save left
// (RemoveLeftBeside). On a file system that lets files share blocks (btrfs, XFS) the copy
// shares the old text's blocks, taking no room for them, and a failed write gets them
// back as the file's text: writing the old text back there needs room that the write
// itself did not find.
class KeptCopy {
 public:
  explicit KeptCopy(const Place& place) : place_(place) {}
  ~KeptCopy() {
    if (!kept_) Remove();
  }
  KeptCopy(const KeptCopy&) = delete;
  KeptCopy& operator=(const KeptCopy&) = delete;

  // Copies `old`, the text of the open file `file` (`st`). A folder where the process may
  // not make files, or one that is append-only or immutable (where the copy could never
  // be removed), gets no copy, and no error. Any other failure (no room for the copy) is
  // the error, and nothing is left.
  std::error_code Make(int file, const struct stat& st, std::string_view old) {
    const int folder = place_.folder.get();
    if (AppendOnlyOrImmutable(folder, "", AT_EMPTY_PATH)) return {};
    for (int attempt = 0;; ++attempt) {
      std::string candidate = NameBeside(place_.name, ".tmp");
      const int made = ::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (made >= 0) {
        fd_.Reset(made);
        if (HoldMade(made, folder, candidate)) {
          name_ = std::move(candidate);
          break;
        }
        fd_.Reset(-1);  // removed before it was held: another name
        if (attempt >= 16) return std::make_error_code(std::errc::no_such_file_or_directory);
        continue;
      }
      if (errno == EACCES || errno == EPERM || errno == EROFS) return {};
      if (errno != EEXIST || attempt >= 16) return LastError();
    }
    shared_ = ::ioctl(fd_.get(), FICLONE, file) == 0;
    std::error_code ec;
    if (!shared_) {
      // Whatever a clone that failed part way left goes.
      ec = WriteAll(fd_.get(), old);
      if (!ec && ::ftruncate(fd_.get(), off_t(old.size())) != 0) ec = LastError();
    }
    if (!ec) ShareWithReaders(fd_.get(), file, st);
    if (!ec && ::fsync(fd_.get()) != 0) ec = LastError();
    // Whole and synced: named for what it is, never over another file.
    std::string copy = name_.substr(0, name_.size() - 4) + ".old";
    if (!ec && ::renameat2(folder, name_.c_str(), folder, copy.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) {
        ec = LastError();
      } else if (::renameat(folder, name_.c_str(), folder, copy.c_str()) != 0) {
        ec = LastError();
      }
    }
    if (!ec) name_ = std::move(copy);
    if (ec) {
      Remove();
      return ec;
    }
    SyncFolder(place_);
    return {};
  }

  // Makes the copy's shared blocks the whole text of `file` again (`size` bytes long);
  // false where they are not shared, or that fails.
  bool PutBack(int file, size_t size) const {
    return shared_ && ::ftruncate(file, off_t(size)) == 0 && ::ioctl(file, FICLONE, fd_.get()) == 0;
  }

  // Leaves the copy beside the file: the file could not be given its old text back.
  void Keep() { kept_ = true; }

  // Removes the copy, and only the file made: a name someone else put there meanwhile
  // is left alone.
  void Remove() {
    if (fd_.get() < 0) return;
    struct stat made {}, there {};
    if (::fstat(fd_.get(), &made) == 0 &&
        ::fstatat(place_.folder.get(), name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        made.st_dev == there.st_dev && made.st_ino == there.st_ino)
      ::unlinkat(place_.folder.get(), name_.c_str(), 0);
    fd_.Reset(-1);
  }

 private:
  const Place& place_;
  std::string name_;
  FileDescriptor fd_;
  bool shared_ = false;
  bool kept_ = false;
};

}  // namespace

std::error_code WriteInPlace(const Place& place, std::string_view data, const WriteStep& write) {
  if (AppendOnlyOrImmutable(place.folder.get(), place.name.c_str(), 0))
    return make_error_code(Refusal::kAppendOnlyOrImmutable);
  FileDescriptor file(OpenRegular(place.folder.get(), place.name.c_str(), false, O_RDWR));
  if (file.get() < 0) {
    if (errno == EINVAL) return make_error_code(Refusal::kNotRegularFile);
    return LastError();
  }
  const int fd = file.get();
  // Saves of this file in place take turns, so that two never mix their texts.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return LastError();
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) return LastError();
  const mode_t mode = st.st_mode & 07777;
  // Only the owner may set the mode again; for anyone else the system's rule stands (a
  // write by another user clears the set-id bits).
  const bool owner = st.st_uid == ::geteuid();
  std::string old;
  if (auto ec = ReadAll(fd, old)) return ec;
  // The old text beside the file before any of it is overwritten; no room for it
  // refuses the save, the file untouched.
  KeptCopy copy(place);
  if (auto ec = copy.Make(fd, st, old)) return ec;
  // Room for the new text first, where the file system reserves it: a full disk then
  // fails here, before the old text is touched. A failed reservation may leave blocks
  // past the end; truncating to the old length lets them go.
  if (data.size() > old.size() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(data.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    const std::error_code ec = LastError();
    (void)::ftruncate(fd, off_t(old.size()));
    return ec;
  }
  // Any failure from here on gives the file its old text back, as it was: the copy's
  // blocks where they are shared, or the text written again. Where neither can be done,
  // the copy stays beside the file.
  const auto restore = [&](std::error_code ec) {
    bool back = copy.PutBack(fd, old.size()) || (!WriteAllAt(fd, old, 0) && ::ftruncate(fd, off_t(old.size())) == 0);
    if (back) {
      if (owner) (void)SetModeAfterWrite(fd, mode);
      back = ::fsync(fd) == 0;
    }
    if (!back) copy.Keep();
    return ec;
  };
  if (::lseek(fd, 0, SEEK_SET) != 0) return restore(LastError());
  if (auto ec = write(fd, data)) return restore(ec);
  if (::ftruncate(fd, off_t(data.size())) != 0) return restore(LastError());
  if (owner) {
    if (auto ec = SetModeAfterWrite(fd, mode)) return restore(ec);
  }
  if (::fsync(fd) != 0) return restore(LastError());
  if (file.Close() != 0) return LastError();
  copy.Remove();
  RemoveLeftBeside(place);
  return {};
}

std::error_code ReplaceAt(const Place& place, std::string_view data) { return ReplaceAt(place, data, WriteAll); }

std::error_code ReplaceAt(const Place& place, std::string_view data, const WriteStep& write) {
  struct stat st {};
  const bool exists = StatAt(place, st);
  if (!exists && errno != ENOENT) return LastError();
  if (exists) {
    if (!S_ISREG(st.st_mode)) return make_error_code(Refusal::kNotRegularFile);
    // The file's permissions say whether it may be saved, whatever the folder allows.
    if (::faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0) return LastError();
    // A new file would be the process's, not the owner's, or would leave the file's other
    // names on the old text: the file itself is written.
    if (SavedInPlace(st)) return WriteInPlace(place, data, write);
  }
  std::string temp;
  FileDescriptor file;
  if (auto ec = CreateBeside(place, temp, file)) return ec;
  // The new file stays held (and so locked) until it has its name: a second descriptor
  // outlives the close that reports delayed write errors.
  FileDescriptor held(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
  struct stat made {};
  std::error_code ec;
  if (::fstat(file.get(), &made) != 0) ec = LastError();
  if (!ec) ec = write(file.get(), data);
  if (!ec) ec = SetModeAfterWrite(file.get(), made.st_mode & 07777);
  if (!ec && ::fsync(file.get()) != 0) ec = LastError();
  if (!ec && file.Close() != 0) ec = LastError();
  if (!ec && ::renameat(place.folder.get(), temp.c_str(), place.folder.get(), place.name.c_str()) != 0)
    ec = LastError();
  if (ec) {
    file.Reset(-1);
    ::unlinkat(place.folder.get(), temp.c_str(), 0);
    return ec;
  }
  held.Reset(-1);
  SyncFolder(place);
  RemoveLeftBeside(place);
  return {};
}

std::error_code ReplaceFile(const std::filesystem::path& target, std::string_view data) {
  Place place;
  if (auto ec = Resolve(target, place)) return ec;
  return ReplaceAt(place, data);
}

}  // namespace files
