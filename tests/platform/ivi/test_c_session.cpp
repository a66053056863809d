// The shared C session table: numbers, data pointers, per-session and per-thread
// errors, the copy rule, and the recursive session lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "platform/ivi/c_session.h"

namespace {

// Opens a session in the constructor and records a failed open as a test error rather than
// aborting the test. Disposes it when the scope ends, so each test that uses it leaves the table
// as it found it.
struct NewSession {
  ViSession vi = 0;
  NewSession() { EXPECT_EQ(IviSession_New(&vi), ivi::kSuccess); }
  ~NewSession() { IviSession_Dispose(vi); }
};

// Each case copies "abc" (four bytes with its terminator) and checks both the return value and the
// buffer. A full copy returns 0; a short size returns the 4 bytes needed. Size 3 keeps "ab" plus
// the terminator, and size 1 keeps only the terminator. Size 0, or no buffer, leaves the buffer
// alone. Size -1 copies everything and returns 0.
TEST(CopyRule, DeliversCutsAndSizes) {
  struct Case {
    ViInt32 size;
    bool buffer;
    const char* written;  // null: buffer untouched
    ViInt32 result;
  } cases[] = {
      {4, true, "abc", 0}, {3, true, "ab", 4}, {1, true, "", 4}, {0, true, nullptr, 4},
      {-1, true, "abc", 0}, {5, false, nullptr, 4},
  };
  for (const Case& c : cases) {
    // Refilled on every pass, so a buffer the call never touched still reads as seven '#'
    // characters.
    char buffer[8] = "#######";
    EXPECT_EQ(ivi::CopyToCharBuffer("abc", c.size, c.buffer ? buffer : nullptr), c.result) << c.size;
    EXPECT_STREQ(buffer, c.written ? c.written : "#######") << c.size;
  }
}

TEST(CopyRule, NoTextAndCutCharacters) {
  char buffer[8] = "#######";
  // No text needs one byte, just the terminator. With size 0, or without a buffer, that 1 is
  // returned and nothing is written.
  EXPECT_EQ(ivi::CopyToCharBuffer(std::nullopt, 0, buffer), 1);
  EXPECT_EQ(ivi::CopyToCharBuffer(std::nullopt, 4, nullptr), 1);
  EXPECT_STREQ(buffer, "#######");
  // With room available, no text is delivered as an empty string and the call returns 0.
  EXPECT_EQ(ivi::CopyToCharBuffer(std::nullopt, 4, buffer), 0);
  EXPECT_STREQ(buffer, "");
  // "aé" is three bytes: a size of 3 has room for two, which would split the é.
  EXPECT_EQ(ivi::CopyToCharBuffer("a\xC3\xA9", 3, buffer), 4);
  EXPECT_STREQ(buffer, "a");
  EXPECT_EQ(ivi::CopyToCharBuffer("a\xC3\xA9", 4, buffer), 0);
  EXPECT_STREQ(buffer, "a\xC3\xA9");
  // A three-byte character cut after each of its bytes.
  EXPECT_EQ(ivi::CopyToCharBuffer("\xE2\x82\xAC", 3, buffer), 4);
  // Size 3 leaves room for only two bytes of a three-byte character, so none of it is kept. Only
  // the terminator is written, and the full need of 4 is returned.
  EXPECT_STREQ(buffer, "");
}

// Each number is disposed before the next is made, yet all fifty are nonzero and distinct from
// every earlier one. So within this run a freed number is not handed out again.
TEST(SessionTable, NumbersAreNeverZeroNorReused) {
  std::set<ViSession> seen;
  for (int i = 0; i < 50; ++i) {
    ViSession vi = 0;
    ASSERT_EQ(IviSession_New(&vi), ivi::kSuccess);
    EXPECT_NE(vi, 0u);
    EXPECT_TRUE(seen.insert(vi).second) << vi;
    ASSERT_EQ(IviSession_Dispose(vi), ivi::kSuccess);
  }
  // A null out-pointer is refused with the same status as an unknown session.
  EXPECT_EQ(IviSession_New(nullptr), ivi::kInvalidSession);
}

// Zero, a disposed number and a number never obtained from IviSession_New must each be rejected by
// every entry point.
TEST(SessionTable, UnknownSessionsAreInvalid) {
  ViSession disposed = 0;
  ASSERT_EQ(IviSession_New(&disposed), ivi::kSuccess);
  ASSERT_EQ(IviSession_Dispose(disposed), ivi::kSuccess);
  void* data = nullptr;
  // Starts non-null on purpose, so the check after GetInterfaceRef shows that a failed call clears
  // its out-parameter.
  IUnknown* unknown = reinterpret_cast<IUnknown*>(&data);
  ViBoolean flag = 0;
  for (ViSession vi : {ViSession{0}, disposed, ViSession{0x7FFFFFF0u}}) {
    EXPECT_EQ(IviSession_GetDataPtr(vi, &data), ivi::kInvalidSession);
    EXPECT_EQ(IviSession_SetDataPtr(vi, &data), ivi::kInvalidSession);
    EXPECT_EQ(IviSession_GetInterfaceRef(vi, &unknown), ivi::kInvalidSession);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(IviSession_Dispose(vi), ivi::kInvalidSession);
    EXPECT_EQ(IviSession_Lock(vi, &flag), ivi::kInvalidSession);
    EXPECT_EQ(IviSession_Unlock(vi, nullptr), ivi::kInvalidSession);
  }
}

// A COM object that only counts its references.
struct Counted : IUnknown {
  // Starts at 1 for the test's own reference. Release only counts and never deletes, so the object
  // can live on the stack.
  int refs = 1;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

TEST(SessionTable, DataPointerAndInterfaceReference) {
  NewSession s;
  Counted object;
  // Storing the pointer must not add a reference; the count is still 1 after it is read back.
  ASSERT_EQ(IviSession_SetDataPtr(s.vi, &object), ivi::kSuccess);
  void* data = nullptr;
  ASSERT_EQ(IviSession_GetDataPtr(s.vi, &data), ivi::kSuccess);
  EXPECT_EQ(data, &object);
  EXPECT_EQ(object.refs, 1);
  IUnknown* unknown = nullptr;
  // GetInterfaceRef returns the same pointer and adds one reference for the caller, taking the
  // count from 1 to 2.
  ASSERT_EQ(IviSession_GetInterfaceRef(s.vi, &unknown), ivi::kSuccess);
  EXPECT_EQ(unknown, &object);
  EXPECT_EQ(object.refs, 2);
}

// Reads through a 64-byte buffer and fails the test unless the full read returns kSuccess. A full
// read is the call that clears the slot.
std::string ReadError(ViSession vi, ViStatus* code) {
  char buffer[64] = "";
  EXPECT_EQ(IviSession_GetError(vi, sizeof buffer, code, buffer), ivi::kSuccess);
  return buffer;
}

TEST(SessionErrors, SizeQueryKeepsTheErrorAndReadingClearsIt) {
  NewSession s;
  ASSERT_EQ(IviSession_SetError(s.vi, -5, "bad thing"), ivi::kSuccess);
  ViStatus code = 0;
  // "bad thing" is nine bytes, 10 with its terminator. A query with size 0, or without a buffer,
  // returns that size and leaves the error in place.
  EXPECT_EQ(IviSession_GetError(s.vi, 0, &code, nullptr), 10);
  EXPECT_EQ(IviSession_GetError(s.vi, 20, nullptr, nullptr), 10);
  char small[4];
  EXPECT_EQ(IviSession_GetError(s.vi, 0, nullptr, small), 10);
  // The code was filled in by the first size query, even though no text was copied.
  EXPECT_EQ(code, -5);
  // A cut text is delivered, and the error goes with it.
  EXPECT_EQ(IviSession_GetError(s.vi, sizeof small, nullptr, small), 10);
  EXPECT_STREQ(small, "bad");
  // Set to 1 so that reading 0 back proves the cleared slot reports code 0.
  code = 1;
  EXPECT_EQ(ReadError(s.vi, &code), "");
  EXPECT_EQ(code, 0);

  ASSERT_EQ(IviSession_SetError(s.vi, -6, nullptr), ivi::kSuccess);
  EXPECT_EQ(IviSession_GetError(s.vi, 0, &code, nullptr), 1);  // no text
  EXPECT_EQ(code, -6);
  // Clears the slot without reading it; the read afterwards finds nothing.
  ASSERT_EQ(IviSession_ClearError(s.vi), ivi::kSuccess);
  EXPECT_EQ(ReadError(s.vi, &code), "");
  EXPECT_EQ(code, 0);
}

// Errors set on session 0 go to a slot per thread. The other thread's "theirs" neither overwrites
// this thread's "mine" nor is seen here.
TEST(SessionErrors, NullAndUnknownSessionsUseTheThreadsSlot) {
  ASSERT_EQ(IviSession_SetError(0, -7, "mine"), ivi::kSuccess);
  std::thread other([] {
    IviSession_SetError(0, -8, "theirs");
    ViStatus code = 0;
    EXPECT_EQ(ReadError(0, &code), "theirs");
    EXPECT_EQ(code, -8);
  });
  other.join();
  NewSession s;
  // A real session keeps its own error, apart from the thread slot that still holds "mine".
  ASSERT_EQ(IviSession_SetError(s.vi, -9, "session"), ivi::kSuccess);
  ViStatus code = 0;
  // An unknown number reaches the same slot as VI_NULL.
  EXPECT_EQ(ReadError(0x7FFFFFF1u, &code), "mine");
  EXPECT_EQ(code, -7);
  EXPECT_EQ(ReadError(s.vi, &code), "session");
}

// Count trace: Lock with the flag at 0 takes the lock and sets the flag (count 1). Lock with the
// flag at 1 takes nothing. Lock with null takes again (count 2), and Unlock with null gives one
// back (count 1). Unlock with the flag at 1 gives back and clears the flag (count 0). Unlock with
// the flag at 0 gives nothing and still succeeds.
TEST(SessionLock, FlagsFollowTheIviRule) {
  NewSession s;
  ViBoolean has = 0;
  ASSERT_EQ(IviSession_Lock(s.vi, &has), ivi::kSuccess);
  EXPECT_EQ(has, 1);
  ASSERT_EQ(IviSession_Lock(s.vi, &has), ivi::kSuccess);  // flag set: nothing more taken
  ASSERT_EQ(IviSession_Lock(s.vi, nullptr), ivi::kSuccess);  // recursive
  ASSERT_EQ(IviSession_Unlock(s.vi, nullptr), ivi::kSuccess);
  ASSERT_EQ(IviSession_Unlock(s.vi, &has), ivi::kSuccess);
  EXPECT_EQ(has, 0);
  ASSERT_EQ(IviSession_Unlock(s.vi, &has), ivi::kSuccess);  // flag clear: nothing to give back
  // The count is zero here, so a plain Unlock reports kNotLocked.
  EXPECT_EQ(IviSession_Unlock(s.vi, nullptr), ivi::kNotLocked);
  // The lock is free: another thread gets it at once.
  std::thread([&] {
    EXPECT_EQ(IviSession_Lock(s.vi, nullptr), ivi::kSuccess);
    EXPECT_EQ(IviSession_Unlock(s.vi, nullptr), ivi::kSuccess);
  }).join();
}

// A thread that holds none of the lock gets kNotLocked, its flag untouched. Its Lock then blocks
// until the main thread's Unlock.
TEST(SessionLock, AnotherThreadCannotUnlockAndWaitsForIt) {
  NewSession s;
  ASSERT_EQ(IviSession_Lock(s.vi, nullptr), ivi::kSuccess);
  std::atomic<bool> got{false};
  std::thread other([&] {
    ViBoolean has = 1;
    EXPECT_EQ(IviSession_Unlock(s.vi, &has), ivi::kNotLocked);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(IviSession_Lock(s.vi, nullptr), ivi::kSuccess);
    got = true;
    EXPECT_EQ(IviSession_Unlock(s.vi, nullptr), ivi::kSuccess);
  });
  // Whether or not the other thread already waits, it cannot have the lock yet.
  std::this_thread::yield();
  EXPECT_FALSE(got.load());
  // Only this Unlock lets the other thread's Lock return and set got.
  ASSERT_EQ(IviSession_Unlock(s.vi, nullptr), ivi::kSuccess);
  other.join();
  EXPECT_TRUE(got.load());
}

TEST(SessionLock, DisposeWakesAWaiter) {
  // Created by hand, not through NewSession, because the test disposes the session itself.
  ViSession vi = 0;
  ASSERT_EQ(IviSession_New(&vi), ivi::kSuccess);
  ASSERT_EQ(IviSession_Lock(vi, nullptr), ivi::kSuccess);
  // Shows only that the lambda has started, not that Lock has been entered. Either way the result
  // must be kInvalidSession.
  std::promise<void> started;
  auto waiter = std::async(std::launch::async, [&] {
    started.set_value();
    return IviSession_Lock(vi, nullptr);
  });
  started.get_future().wait();
  ASSERT_EQ(IviSession_Dispose(vi), ivi::kSuccess);
  EXPECT_EQ(waiter.get(), ivi::kInvalidSession);
}

}  // namespace
