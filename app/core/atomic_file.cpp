// Whole-file replacement by rename.
#include "app/core/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/xml/files.h"

namespace wavorin {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  return !xml::files::WriteAll(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                         const WriteStep& write) {
  if (!target.has_filename()) return false;
  // A link stays a link: the file it names is the one replaced.
  std::filesystem::path file;
  if (xml::files::FollowLinks(target, file)) return false;
  // Asked as an open for writing would ask it (the program runs under its user's own
  // IDs). A missing file is created; any other answer than yes refuses it.
  if (::access(file.c_str(), W_OK) != 0 && errno != ENOENT) return false;
  // Made with the replaced file's permissions, and its owner and group where the
  // process may give them.
  std::filesystem::path temp;
  xml::files::FileDescriptor fd;
  if (xml::files::CreateBeside(file, temp, fd)) return false;
  const bool replaced = write(fd.get(), bytes) && ::fsync(fd.get()) == 0 && fd.Close() == 0 &&
                        ::rename(temp.c_str(), file.c_str()) == 0;
  if (!replaced) {
    fd.Reset(-1);
    ::unlink(temp.c_str());
  }
  return replaced;
}

}  // namespace wavorin
