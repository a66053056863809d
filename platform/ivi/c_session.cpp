/*
 * Keeps one process-wide table, guarded by a single mutex, that maps session numbers to shared
 * Session records, each holding a data pointer, an error slot and a recursive lock made of an
 * owner thread and a depth. Every extern "C" entry point holds the table mutex for its whole body,
 * looks the number up and acts on the record; the error calls fall back to a thread_local slot for
 * numbers the table does not know. Lock waits on the record's condition variable with that same
 * mutex, so Unlock and Dispose wake waiters while the state they test cannot change.
 */
#include "platform/ivi/c_session.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace ivi {

// Example with "héllo" (6 bytes, é taking two): needed is 7. With size 8, 6 < 8, so all of it is
// copied and 0 is returned. With size 3, cut starts at 2, which is é's continuation byte, so it
// backs off to 1. Only "h" is copied, and 7 is returned.
ViInt32 CopyToCharBuffer(std::optional<std::string_view> text, ViInt32 size, ViChar* buffer) {
  // No text returns 1, room for the terminator alone, when only the size is asked for; otherwise
  // it writes an empty string and counts as delivered.
  if (!text) {
    if (!buffer || size == 0) return 1;
    buffer[0] = '\0';
    return 0;
  }
  const size_t n = text->size();
  // Clamped so that a text of 2 GiB or more still reports a positive size instead of wrapping
  // negative.
  const ViInt32 needed = n + 1 > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<ViInt32>(n + 1);
  if (!buffer || size == 0) return needed;
  // n < size is the same as n + 1 <= size: the text and its terminator both fit.
  if (size < 0 || n < static_cast<size_t>(size)) {
    text->copy(buffer, n);
    buffer[n] = '\0';
    return 0;
  }
  // The last byte is kept for the terminator; with a size of 1 the cut is 0 and the caller gets an
  // empty string.
  size_t cut = static_cast<size_t>(size) - 1;
  // Back off over continuation bytes to the start of the character that does not fit.
  while (cut > 0 && (static_cast<unsigned char>((*text)[cut]) & 0xC0u) == 0x80u) --cut;
  text->copy(buffer, cut);
  buffer[cut] = '\0';
  return needed;
}

namespace {

struct SessionError {
  ViStatus code = kSuccess;
  std::optional<std::string> description;
};

// owner means something only while lockDepth > 0. disposed is how a waiter learns that Dispose
// removed the entry it was waiting on.
struct Session {
  void* data = nullptr;
  SessionError error;
  std::thread::id owner;
  unsigned lockDepth = 0;
  bool disposed = false;
  // Shared with the threads waiting for the lock, which may outlive the table entry.
  std::condition_variable lockFree;
};

class SessionTable {
 public:
  std::mutex mutex;
  std::map<ViSession, std::shared_ptr<Session>> sessions;
  // Numbers are never reused, so a stale number can never reach a newer session.
  ViSession last = 0;

  // The raw pointer is valid only while the table mutex is held; Lock, which waits, copies the
  // shared_ptr instead.
  Session* Find(ViSession vi) {
    auto it = sessions.find(vi);
    return it == sessions.end() ? nullptr : it->second.get();
  }
};

SessionTable& Table() {
  static SessionTable table;
  return table;
}

// The error of VI_NULL and of sessions the table does not know.
thread_local SessionError t_threadError;

// The error slot of `vi`: the session's own, or the thread's. Called with the table locked.
SessionError& ErrorSlot(SessionTable& table, ViSession vi) {
  Session* s = table.Find(vi);
  return s ? s->error : t_threadError;
}

}  // namespace
}  // namespace ivi

using ivi::kInvalidSession;
using ivi::kSuccess;

extern "C" {

ViStatus IviSession_New(ViSession* vi) {
  if (!vi) return kInvalidSession;
  std::shared_ptr<ivi::Session> session;
  // Allocating before taking the mutex keeps other callers from waiting on it. A failure here
  // leaves the counter unchanged.
  try {
    session = std::make_shared<ivi::Session>();
  } catch (const std::bad_alloc&) {
    return ivi::kOutOfMemory;
  }
  ivi::SessionTable& table = ivi::Table();
  std::lock_guard lock(table.mutex);
  ViSession number = ++table.last;
  if (number == 0) number = ++table.last;  // 0 is VI_NULL
  // If this throws, the number has already been consumed and *vi is left untouched.
  try {
    table.sessions.emplace(number, std::move(session));
  } catch (const std::bad_alloc&) {
    return ivi::kOutOfMemory;
  }
  *vi = number;
  return kSuccess;
}

ViStatus IviSession_Dispose(ViSession vi) {
  ivi::SessionTable& table = ivi::Table();
  std::lock_guard lock(table.mutex);
  auto it = table.sessions.find(vi);
  if (it == table.sessions.end()) return kInvalidSession;
  // The flag and the wake-up come before the erase. Waiters reacquire the mutex, see disposed, and
  // return, with their own shared_ptr keeping the condition variable alive.
  it->second->disposed = true;
  it->second->lockFree.notify_all();
  table.sessions.erase(it);
  return kSuccess;
}

ViStatus IviSession_SetDataPtr(ViSession vi, void* dataPtr) {
  ivi::SessionTable& table = ivi::Table();
  std::lock_guard lock(table.mutex);
  ivi::Session* s = table.Find(vi);
  if (!s) return kInvalidSession;
  s->data = dataPtr;
  return kSuccess;
}

ViStatus IviSession_GetDataPtr(ViSession vi, void** dataPtr) {
  ivi::SessionTable& table = ivi::Table();
  std::lock_guard lock(table.mutex);
  ivi::Session* s = table.Find(vi);
  if (!s) return kInvalidSession;
  if (dataPtr) *dataPtr = s->data;
  return kSuccess;
}

ViStatus IviSession_GetInterfaceRef(ViSession vi, IUnknown** unknown) {
  if (unknown) *unknown = nullptr;
  ivi::SessionTable& table = ivi::Table();
  std::lock_guard lock(table.mutex);
  ivi::Session* s = table.Find(vi);
  if (!s) return kInvalidSession;
  if (!unknown) return kSuccess;
  // The data pointer is reinterpreted as a COM interface; a null pointer is handed out with no
  // AddRef.
  auto* p = static_cast<IUnknown*>(s->data);
  if (p) p->AddRef();
  *unknown = p;
  return kSuccess;
}

ViStatus IviSession_SetError(ViSession vi, ViStatus code, const ViChar* description) {
  std::optional<std::string> text;
  // Copying before the mutex is taken keeps the allocation out of the critical section.
  try {
    if (description) text.emplace(description);
  } catch (const std::bad_alloc&) {
    text.reset();  // the code alone is better than nothing
  }
  ivi::SessionTable& table = ivi::Table();
  std::lock_guard lock(table.mutex);
  ivi::ErrorSlot(table, vi) = {code, std::move(text)};
  return kSuccess;
}

ViStatus IviSession_GetError(ViSession vi, ViInt32 bufferSize, ViStatus* code, ViChar* description) {
  ivi::SessionTable& table = ivi::Table();
  std::lock_guard lock(table.mutex);
  ivi::SessionError& slot = ivi::ErrorSlot(table, vi);
  if (code) *code = slot.code;
  const ViInt32 result = ivi::CopyToCharBuffer(slot.description, bufferSize, description);
  // The slot is cleared whenever a buffer was offered, even when the text was cut and the needed
  // size is returned.
  if (description && bufferSize != 0) slot = {};
  return result;
}

ViStatus IviSession_ClearError(ViSession vi) {
  ivi::SessionTable& table = ivi::Table();
  std::lock_guard lock(table.mutex);
  ivi::ErrorSlot(table, vi) = {};
  return kSuccess;
}

ViStatus IviSession_Lock(ViSession vi, ViBoolean* callerHasLock) {
  ivi::SessionTable& table = ivi::Table();
  std::unique_lock lock(table.mutex);
  auto it = table.sessions.find(vi);
  if (it == table.sessions.end()) return kInvalidSession;
  // The flag says the caller already holds the lock, so the depth is not raised.
  if (callerHasLock && *callerHasLock) return kSuccess;
  // This copy keeps the record alive if Dispose erases the entry while this thread waits.
  std::shared_ptr<ivi::Session> s = it->second;
  const std::thread::id self = std::this_thread::get_id();
  // The wait ends when the lock is free, when this thread already owns it (recursion), or when the
  // session is disposed.
  s->lockFree.wait(lock, [&] { return s->disposed || s->lockDepth == 0 || s->owner == self; });
  if (s->disposed) return kInvalidSession;
  s->owner = self;
  ++s->lockDepth;
  if (callerHasLock) *callerHasLock = 1;
  return kSuccess;
}

ViStatus IviSession_Unlock(ViSession vi, ViBoolean* callerHasLock) {
  ivi::SessionTable& table = ivi::Table();
  std::lock_guard lock(table.mutex);
  ivi::Session* s = table.Find(vi);
  if (!s) return kInvalidSession;
  if (callerHasLock && !*callerHasLock) return kSuccess;
  // An Unlock by a non-owner or on an unheld lock is refused and changes nothing.
  if (s->lockDepth == 0 || s->owner != std::this_thread::get_id()) return ivi::kNotLocked;
  // Only the outermost Unlock releases ownership and wakes waiters; the inner ones only lower the
  // depth.
  if (--s->lockDepth == 0) {
    s->owner = {};
    s->lockFree.notify_all();
  }
  if (callerHasLock) *callerHasLock = 0;
  return kSuccess;
}

}  // extern "C"
