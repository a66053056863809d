// Whole-file replacement by rename.
#include "app/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/files/files.h"

namespace wavorin {

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  return !files::WriteAll(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                         const WriteStep& write) {
  if (!target.has_filename()) return false;
  // A link stays a link: the file it names is the one replaced, where the system would
  // follow the link for this process.
  files::Place place;
  if (files::Resolve(target, place)) return false;
  struct stat st {};
  const bool exists = files::StatAt(place, st);
  if (!exists && errno != ENOENT) return false;
  // Asked as an open for writing would ask it (the program runs under its user's own
  // IDs). A missing file is created; any other answer than yes refuses it. Only a
  // regular file is replaced: CreateBeside refuses a device, FIFO or socket, untouched.
  if (exists && ::faccessat(place.folder.get(), place.name.c_str(), W_OK, 0) != 0) return false;
  // Made with the replaced file's permissions, ACL and attributes, and its owner and
  // group where the process may give them.
  std::string temp;
  files::FileDescriptor fd;
  if (files::CreateBeside(place, temp, fd)) return false;
  const int folder = place.folder.get();
  const bool replaced = write(fd.get(), bytes) && ::fsync(fd.get()) == 0 && fd.Close() == 0 &&
                        ::renameat(folder, temp.c_str(), folder, place.name.c_str()) == 0;
  if (!replaced) {
    fd.Reset(-1);
    ::unlinkat(folder, temp.c_str(), 0);
  }
  return replaced;
}

}  // namespace wavorin
