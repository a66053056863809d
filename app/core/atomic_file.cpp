// Whole-file replacement by rename.
#include "app/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "app/core/file_descriptor.h"

namespace wavorin {
namespace {

// The temporary file: closed and removed on every way out unless it was renamed.
class TempFile {
 public:
  ~TempFile() {
    fd_.Close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  bool Create(const std::filesystem::path& target) {
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::filesystem::path candidate = target;
      candidate += "." + std::to_string(rd()) + ".tmp";
      fd_.Reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (fd_.valid()) {
        path_ = candidate;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  int fd() const { return fd_.get(); }
  bool Close() { return fd_.Close(); }
  bool RenameTo(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    return true;
  }
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

 private:
  FileDescriptor fd_;
  std::filesystem::path path_;
};

}  // namespace

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(size_t(n));
  }
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                         const WriteStep& write) {
  if (!target.has_filename()) return false;
  // Asked as an open for writing would ask it (the program runs under its user's own
  // IDs). A missing target is created; any other answer than yes refuses it.
  if (::access(target.c_str(), W_OK) != 0 && errno != ENOENT) return false;
  TempFile temp;
  if (!temp.Create(target)) return false;
  // A file being replaced keeps its permissions.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::fchmod(temp.fd(), st.st_mode & 07777) != 0)
    return false;
  if (!write(temp.fd(), bytes)) return false;
  if (::fsync(temp.fd()) != 0) return false;
  if (!temp.Close()) return false;
  return temp.RenameTo(target);
}

}  // namespace wavorin
