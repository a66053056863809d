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

std::error_code CreateBeside(const std::filesystem::path& target, std::filesystem::path& path, FileDescriptor& fd) {
  const std::filesystem::path name = target.filename();
  if (name.empty() || name == "." || name == "..") return std::make_error_code(std::errc::invalid_argument);
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  for (int attempt = 0;; ++attempt) {
    auto candidate = dir / ("." + name.string() + "." + RandomSuffix() + ".tmp");
    const int created = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created >= 0) {
      fd.Reset(created);
      struct stat st {};
      if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(created, st.st_mode & 07777) != 0) {
        const std::error_code ec = LastError();
        fd.Reset(-1);
        ::unlink(candidate.c_str());
        return ec;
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
  if (d.get() >= 0) (void)::fsync(d.get());
}

std::error_code ReplaceFile(const std::filesystem::path& target, std::string_view data) {
  std::filesystem::path temp;
  FileDescriptor file;
  if (auto ec = CreateBeside(target, temp, file)) return ec;
  std::error_code ec = WriteAll(file.get(), data);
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
