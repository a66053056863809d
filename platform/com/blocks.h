// Memory of the run time's strings and arrays: large blocks freed on a thread are kept
// there for the next allocation of about their size instead of going back to the system.
#pragma once

#include <cstddef>

namespace com::blocks {

// As malloc: uninitialised, null when there is no memory.
void* Allocate(size_t size);
// As calloc: zeroed.
void* AllocateZeroed(size_t count, size_t size);
// Frees a block of either (null does nothing).
void Free(void* block);

}  // namespace com::blocks
