// Strings and arrays of tens of kilobytes and more come and go once per reply of a read.
// Each would be a fresh block from the system, faulted in page by page and handed back
// when freed, which costs more than moving the reply itself. So each thread keeps the
// last few large blocks it freed and hands one out again for a block that fills at least
// half of it. A kept block is poisoned for AddressSanitizer, so a use after free is
// still caught.
#include "platform/com/blocks.h"

#include <malloc.h>
#include <sanitizer/asan_interface.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace com::blocks {
namespace {

constexpr size_t kSmallest = size_t{32} << 10;  // below this malloc reuses blocks well
constexpr size_t kLargest = size_t{4} << 20;    // above this a block goes back at once

class KeptBlocks {
 public:
  // A kept block of at least `size` bytes, or null.
  void* Take(size_t size) {
    if (size < kSmallest || size > kLargest) return nullptr;
    for (Slot& s : slots_) {
      if (s.block && s.capacity >= size && s.capacity / 2 <= size) {
        void* block = s.block;
        ASAN_UNPOISON_MEMORY_REGION(block, s.capacity);
        s = Slot{};
        return block;
      }
    }
    return nullptr;
  }

  // Keeps a freed block in place of the smallest kept one, or says no (the caller frees it).
  bool Keep(void* block) {
    if (closed_) return false;
    const size_t capacity = ::malloc_usable_size(block);
    if (capacity < kSmallest || capacity > kLargest) return false;
    Slot* target = &slots_[0];
    for (Slot& s : slots_) {
      if (s.capacity < target->capacity) target = &s;
    }
    if (target->block) {
      if (target->capacity >= capacity) return false;
      ASAN_UNPOISON_MEMORY_REGION(target->block, target->capacity);
      std::free(target->block);
    }
    ArmClose();
    ASAN_POISON_MEMORY_REGION(block, capacity);
    *target = Slot{block, capacity};
    return true;
  }

  // At thread exit: frees what is kept and keeps nothing more.
  void Close() {
    closed_ = true;
    for (Slot& s : slots_) {
      if (s.block) {
        ASAN_UNPOISON_MEMORY_REGION(s.block, s.capacity);
        std::free(s.block);
      }
      s = Slot{};
    }
  }

 private:
  struct Slot {
    void* block = nullptr;
    size_t capacity = 0;
  };
  static void ArmClose();

  // A reply's string and its array, with room for the next reply's.
  std::array<Slot, 4> slots_{};
  bool closed_ = false;
};

// The kept blocks have no destructor: a separate thread-local object frees them, so that
// blocks freed by other thread-local destructors after it still find them usable.
struct CloseAtThreadExit {
  bool armed = false;
  ~CloseAtThreadExit();
};

thread_local constinit KeptBlocks kept;
thread_local CloseAtThreadExit close_at_exit;

CloseAtThreadExit::~CloseAtThreadExit() { kept.Close(); }
// Touching the object registers its destructor for this thread.
void KeptBlocks::ArmClose() { close_at_exit.armed = true; }

}  // namespace

void* Allocate(size_t size) {
  void* block = kept.Take(size);
  return block ? block : std::malloc(size);
}

void* AllocateZeroed(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  if (void* block = kept.Take(count * size)) return std::memset(block, 0, count * size);
  return std::calloc(count, size);
}

void Free(void* block) {
  if (block && !kept.Keep(block)) std::free(block);
}

}  // namespace com::blocks
