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
  // follow the link (and every link on the way) for this process.
  files::Place place;
  if (files::Resolve(target, place)) return false;
  struct stat st {};
  const bool exists = files::StatAt(place, st);
  if (!exists && errno != ENOENT) return false;
  // Asked as an open for writing would ask it (the program runs under its user's own
  // IDs). A missing file is created; any other answer than yes refuses it. Only a
  // regular file is replaced: a device, FIFO or socket is refused, untouched.
  if (exists && ::faccessat(place.folder.get(), place.name.c_str(), W_OK, 0) != 0) return false;
  // A new file with the replaced one's permissions, ACL, attributes, owner and group,
  // renamed into place and the folder synced; or, where the owner and group could not be
  // given or the file has other hard links, the file itself written, its old text kept
  // until the new one is whole.
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const files::WriteStep step = [&write](int fd, std::string_view text) {
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return write(fd, span) ? std::error_code() : std::make_error_code(std::errc::io_error);
  };
  return !files::ReplaceAt(place, data, step);
}

}  // namespace wavorin
