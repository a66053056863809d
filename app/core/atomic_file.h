// Replacing a whole file or none of it: the bytes go to a temporary file beside the
// target, which is renamed over it only once everything has been written and synced
// (and the folder synced after). Where the new file could not get the target's owner and
// group (a colleague's file), or the target has other hard links, the target itself is
// written, its old text kept in a copy beside it meanwhile and put back when the write
// fails (see files::WriteInPlace).
// A target the user may not write is refused as opening it for writing would refuse
// it, although the rename itself needs only the folder. A target that is a symbolic
// link stays one: the file it names is replaced (made when missing), where the system
// would follow the link (see files::Resolve: not another user's link in a shared sticky
// folder, there or anywhere on the path). Only a regular file is replaced: a device, FIFO or socket is refused. The new
// file keeps the replaced one's permissions (set-id bits too), ACL and extended
// attributes, owner and group (root saving a user's file leaves it the user's). A folder
// that is append-only or immutable is refused before anything is made there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace wavorin {

// How the bytes reach the open temporary file; true when all of them were written.
using WriteStep = std::function<bool(int fd, std::span<const uint8_t> bytes)>;
bool WriteAll(int fd, std::span<const uint8_t> bytes);

// False on any failure, a target the user may not write included; the target is then
// as it was and no temporary file is left.
bool WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                         const WriteStep& write = WriteAll);

}  // namespace wavorin
