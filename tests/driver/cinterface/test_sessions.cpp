// The session exports and the export frame over a scripted stand-in of the driver's
// coclass: init and its failures, close, attach, the native pointer, refusals, the
// thread's COM initialization, and a close racing a running call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "driver/cinterface/conversions.h"
#include "driver/cinterface/export_frame.h"
#include "platform/com/activation.h"
#include "tests/driver/cinterface/driver_double.h"
#include "tests/driver/cinterface/session_errors.h"
#include "tests/platform/com/fixtures/platform_root.h"

// Allocation failure on demand: the next allocations of this thread fail. Every plain
// form of new and delete is replaced, so they stay a matched pair. A build that cannot
// replace operator new (tests/CMakeLists.txt) leaves the replacement out, and the test
// that needs it skips.
#ifndef VLTQ_TEST_CANNOT_REPLACE_NEW
namespace {
// Counted per thread, so only allocations made on the test's own thread fail. Each failed
// allocation uses up one unit of the count.
thread_local int t_failAllocations = 0;
// Returns null while failures are pending, otherwise takes memory from malloc. A zero-byte request
// asks malloc for 1 byte, so new of size zero still gets its own non-null pointer.
void* Allocate(std::size_t n) {
  if (t_failAllocations > 0) {
    --t_failAllocations;
    return nullptr;
  }
  return std::malloc(n ? n : 1);
}
// The throwing forms turn a null from Allocate into std::bad_alloc, while the nothrow forms below
// hand the null straight back.
void* AllocateOrThrow(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
}  // namespace
void* operator new(std::size_t n) { return AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
// Every new form allocates through malloc, so every delete form releases with std::free. The sized
// forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace vltq::cinterface {
namespace {

using testing::DriverDouble;
using testing::DriverScript;

using vltq_ctest::SessionError;
using vltq_ctest::TakeError;
using vltq_ctest::V;


// get_Initialized through the export frame, as an attribute read would run it.
ViStatus ReadInitialized(ViSession vi, ViBoolean* out) {
  // The output lambda writes value only after the member has run. The tests below show that out is
  // left untouched when the member fails, and that a null out yields VI_ERROR.
  VARIANT_BOOL value = 0;
  return ExportFrame<IIviDriver>(
      vi, [&](IIviDriver& d) { return d.get_Initialized(&value); },
      [&](ViStatus) { return WriteViBoolean(value, out); });
}

// script_ is declared before double_ because double_ is built from a reference to it, and members
// are constructed in declaration order.
class SessionsTest : public ::testing::Test {
 protected:
  // Clears the session-less error and the thread's COM error object, so nothing left over from an
  // earlier test can satisfy a later TakeError or GetErrorInfo check.
  void SetUp() override {
    vltq482x_ClearError(VI_NULL);
    SetErrorInfo(0, nullptr);
  }
  // Every test must end with no DriverDouble object alive, including objects held by sessions the
  // test forgot to close.
  void TearDown() override { EXPECT_EQ(DriverDouble::live.load(), 0); }

  // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
  // value. On a mismatch it still returns whatever vi holds.
  ViSession Open(ViStatus expected = VI_SUCCESS) {
    ViSession vi = 0;
    EXPECT_EQ(vltq482x_InitWithOptions("Resource", 1, 0, "Opt", &vi), expected);
    return vi;
  }

  com::testing::TempPlatformRoot root_;
  DriverScript script_;
  testing::DoubleInClassTable double_{script_};
};

// The nonzero flags 2 and 0x8000 both reach the driver as VARIANT_TRUE, and the zero flags passed
// to vltq482x_init below arrive as VARIANT_FALSE.
TEST_F(SessionsTest, InitPassesItsArgumentsAndAWarningKeepsTheSession) {
  script_.initialize = static_cast<HRESULT>(0x00047065u);
  script_.description = "ID Query is not supported by this instrument.";
  ViSession vi = 0;
  ASSERT_EQ(vltq482x_InitWithOptions("GPIB0::7::INSTR", 2, 0x8000, "Cache=false", &vi), V(0x3FFA0065u));
  ASSERT_NE(vi, 0u);
  EXPECT_EQ(DriverDouble::lastResource, "GPIB0::7::INSTR");
  EXPECT_EQ(DriverDouble::lastOptions, "Cache=false");
  EXPECT_EQ(DriverDouble::lastIdQuery, VARIANT_TRUE);
  EXPECT_EQ(DriverDouble::lastReset, VARIANT_TRUE);
  // The warning's code and the driver's description are recorded on the new session, not on
  // VI_NULL.
  const SessionError e = TakeError(vi);
  EXPECT_EQ(e.code, V(0x3FFA0065u));
  EXPECT_EQ(e.text, script_.description);
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);

  script_.initialize = S_OK;
  // vltq482x_init takes no options argument, and the driver then sees an empty option string.
  ASSERT_EQ(vltq482x_init("R", 0, 0, &vi), VI_SUCCESS);
  EXPECT_EQ(DriverDouble::lastOptions, "");
  EXPECT_EQ(DriverDouble::lastIdQuery, VARIANT_FALSE);
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
}

// Covers three cases: the driver interface is refused so Initialize never runs, Initialize fails
// with a mapped code, and Initialize fails with a code that has no mapping (E_FAIL gives
// VI_ERROR).
TEST_F(SessionsTest, FailedInitLeavesNoSessionNoObjectAndItsErrorOnNull) {
  struct Case {
    bool refuse;
    HRESULT initialize;
    ViStatus status;
    int closes;  // a failed Initialize is closed again
  } cases[] = {
      {true, S_OK, VI_ERROR, 0},                                   // E_NOINTERFACE has no row
      {false, static_cast<HRESULT>(0x8004705Eu), V(0xBFFA005Eu), 1},
      {false, E_FAIL, VI_ERROR, 1},
  };
  for (const Case& c : cases) {
    script_.refuseDriver = c.refuse;
    script_.initialize = c.initialize;
    // Close is scripted to fail as well, yet the recorded error is still Initialize's failure.
    script_.close = static_cast<HRESULT>(0x8004701Du);  // Close of a failed Initialize fails too
    script_.description = "why it failed";
    DriverDouble::closeCalls = 0;
    // A failed init must undo any COM initialization it did on this thread.
    const ULONG before = com::ThreadInitCount();
    // A nonzero starting value shows that a failed init writes 0 to vi.
    ViSession vi = 1234;
    EXPECT_EQ(vltq482x_init("R", 0, 0, &vi), c.status);
    EXPECT_EQ(vi, 0u);
    EXPECT_EQ(DriverDouble::closeCalls.load(), c.closes);
    EXPECT_EQ(DriverDouble::live.load(), 0);
    EXPECT_EQ(com::ThreadInitCount(), before);
    const SessionError e = TakeError(VI_NULL);
    EXPECT_EQ(e.code, c.status);
    EXPECT_EQ(e.text, "why it failed");
    com::ComPtr<IErrorInfo> left;  // Close's error object was dropped
    EXPECT_EQ(GetErrorInfo(0, left.put()), S_FALSE);
  }
}

// Runs once with a warning code and once with an error code. The expected status is computed by
// StatusFromHResult, so the test uses the same mapping as the export.
TEST_F(SessionsTest, CloseReturnsItsWarningOrErrorAndEndsTheSessionAnyway) {
  for (HRESULT close : {static_cast<HRESULT>(0x00047066u), static_cast<HRESULT>(0x80047000u)}) {
    const ViSession vi = Open();
    script_.close = close;
    script_.description = "closing";
    const ViStatus status = StatusFromHResult(VI_NULL, close);
    EXPECT_EQ(vltq482x_close(vi), status);
    EXPECT_EQ(DriverDouble::live.load(), 0);
    // Its description outlives the session.
    const SessionError e = TakeError(vi);
    EXPECT_EQ(e.code, status);
    EXPECT_EQ(e.text, "closing");
    // The first close ended the session even though it returned a warning or an error.
    EXPECT_EQ(vltq482x_close(vi), IVI_ERROR_INVALID_SESSION);
  }
}

// When the IIviDriver query is refused, close fails and the session survives, as the later
// successful read proves.
TEST_F(SessionsTest, CloseKeepsASessionWhoseDriverInterfaceIsRefused) {
  const ViSession vi = Open();
  script_.refuseDriver = true;
  EXPECT_EQ(vltq482x_close(vi), VI_ERROR);
  ViBoolean on = 0;
  EXPECT_EQ(ReadInitialized(vi, &on), VI_ERROR);  // the frame asks for IIviDriver too
  script_.refuseDriver = false;
  EXPECT_EQ(ReadInitialized(vi, &on), VI_SUCCESS);
  EXPECT_EQ(on, VI_TRUE);
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
}

// Covers three unknown handles: zero, one that was never issued, and one that has been closed.
TEST_F(SessionsTest, UnknownSessionsGiveTheTablesStatusAndNoText) {
  ViSession closed = Open();
  ASSERT_EQ(vltq482x_close(closed), VI_SUCCESS);
  DriverDouble::initializedCalls = 0;
  for (ViSession vi : {ViSession{0}, ViSession{0x7FFFFFF0u}, closed}) {
    ViBoolean on = 7;
    EXPECT_EQ(ReadInitialized(vi, &on), IVI_ERROR_INVALID_SESSION);
    EXPECT_EQ(on, 7);
    // A non-null junk value that is never dereferenced. It only lets the test see that the export
    // writes null on failure.
    IUnknown* native = reinterpret_cast<IUnknown*>(&on);
    EXPECT_EQ(vltq482x_GetNativeIUnknownPtr(vi, &native), IVI_ERROR_INVALID_SESSION);
    EXPECT_EQ(native, nullptr);
    EXPECT_EQ(vltq482x_close(vi), IVI_ERROR_INVALID_SESSION);
    // Code 0 means no error was recorded for the handle, and the zero initializedCalls check at
    // the end shows no member ran.
    EXPECT_EQ(TakeError(vi).code, 0);
  }
  EXPECT_EQ(DriverDouble::initializedCalls.load(), 0);
}

TEST_F(SessionsTest, MemberErrorsBecomeTheSessionsErrorAndOutputsComeAfterTheMember) {
  const ViSession vi = Open();
  script_.initialized = static_cast<HRESULT>(0x80047059u);
  script_.description = "VelmoraTQ482X: Unexpected response from instrument.";
  ViBoolean on = 5;
  EXPECT_EQ(ReadInitialized(vi, &on), V(0xBFFA0059u));
  EXPECT_EQ(on, 5);
  script_.initialized = S_OK;
  EXPECT_EQ(ReadInitialized(vi, &on), VI_SUCCESS);
  EXPECT_EQ(on, 1);
  // A null output still runs the member.
  DriverDouble::initializedCalls = 0;
  // The VI_ERROR returned for the null output does not replace the recorded error, as the check
  // below shows.
  EXPECT_EQ(ReadInitialized(vi, nullptr), VI_ERROR);
  EXPECT_EQ(DriverDouble::initializedCalls.load(), 1);
  // The failure's text outlived the successes after it.
  const SessionError e = TakeError(vi);
  EXPECT_EQ(e.code, V(0xBFFA0059u));
  EXPECT_EQ(e.text, script_.description);
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
}

TEST_F(SessionsTest, AnInputThatCannotBeAllocatedStopsTheCallBeforeTheMember) {
#ifdef VLTQ_TEST_CANNOT_REPLACE_NEW
  GTEST_SKIP() << "this build cannot replace operator new";
#else
  // The session is opened before the failure is armed, so that Open's own allocations succeed.
  const ViSession vi = Open();
  DriverDouble::initializeCalls = 0;
  const std::string longText(200, 'x');  // beyond any small-string buffer
  // Only the next allocation on this thread fails. The resulting status and the zero
  // initializeCalls show the call stops before the member runs.
  t_failAllocations = 1;
  const ViStatus status = ExportFrame<IIviDriver>(vi, [&](IIviDriver& d) {
    const com::Bstr resource = InputText(longText.c_str());
    return d.Initialize(resource.get(), 0, 0, nullptr);
  });
  // Disarmed at once, so a pending failure cannot carry over into TakeError or close.
  t_failAllocations = 0;
  EXPECT_EQ(status, V(0xBFFA0056u));
  EXPECT_EQ(DriverDouble::initializeCalls.load(), 0);
  const SessionError e = TakeError(vi);
  EXPECT_EQ(e.code, V(0xBFFA0056u));
  EXPECT_EQ(e.text, "Could not allocate necessary memory.");
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
#endif
}

// With hold set, the double blocks inside get_Initialized until release is set, and it fulfils
// entered once it is inside, so close is certain to happen mid-call.
TEST_F(SessionsTest, ACloseDuringACallLetsItFinishOnALiveObject) {
  const ViSession vi = Open();
  std::promise<void> release;
  script_.hold = true;
  script_.release = release.get_future().share();
  std::future<void> entered = script_.entered.get_future();
  ViBoolean on = 0;
  std::thread call([&] { EXPECT_EQ(ReadInitialized(vi, &on), VI_SUCCESS); });
  entered.wait();
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
  // close has already returned, yet the object is destroyed only after the running call returns.
  EXPECT_EQ(DriverDouble::live.load(), 1);  // the running call still holds it
  release.set_value();
  call.join();
  EXPECT_EQ(on, VI_TRUE);
  EXPECT_EQ(DriverDouble::live.load(), 0);
}

// The init exports record the error on VI_NULL because no session exists yet, while
// GetNativeIUnknownPtr records it on vi.
TEST_F(SessionsTest, NullArgumentsAreRefusedBeforeAnythingIsDone) {
  const ViSession vi = Open();
  struct Case {
    std::function<ViStatus()> call;
    ViSession errorOf;
    const char* text;
  } cases[] = {
      {[] { return vltq482x_init("R", 0, 0, nullptr); }, VI_NULL, "vltq482x_init, parameter vi."},
      {[] { return vltq482x_InitWithOptions("R", 0, 0, "", nullptr); }, VI_NULL,
       "vltq482x_InitWithOptions, parameter vi."},
      {[] { return vltq482x_AttachToExistingCOMSession(nullptr, nullptr); }, VI_NULL,
       "vltq482x_AttachToExistingCOMSession, parameter vi."},
      {[&] { return vltq482x_GetNativeIUnknownPtr(vi, nullptr); }, vi,
       "vltq482x_GetNativeIUnknownPtr, parameter nativeIUnknownPtr."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), V(0xBFFA0058u));
    const SessionError e = TakeError(c.errorOf);
    EXPECT_EQ(e.code, V(0xBFFA0058u));
    EXPECT_EQ(e.text, std::string("Null pointer passed for method ") + c.text);
  }
  ViSession attached = 99;
  // With vi valid and only the COM session null, the error names existingIviComSession and
  // attached keeps its value.
  EXPECT_EQ(vltq482x_AttachToExistingCOMSession(nullptr, &attached), V(0xBFFA0058u));
  EXPECT_EQ(attached, 99u);
  EXPECT_EQ(TakeError(VI_NULL).text,
            "Null pointer passed for method vltq482x_AttachToExistingCOMSession, parameter existingIviComSession.");
  EXPECT_EQ(DriverDouble::initializeCalls.load(), 1);  // only Open's
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
}

TEST_F(SessionsTest, AttachedSessionsShareTheCallersObject) {
  com::ComPtr<DriverDouble> object = DriverDouble::Make();
  const ULONG before = com::ThreadInitCount();
  ViSession vi = 0;
  // The object comes from the test, and attach gets it from the caller instead of creating one
  // itself.
  ASSERT_EQ(vltq482x_AttachToExistingCOMSession(static_cast<IIviDriver*>(object.get()), &vi), VI_SUCCESS);
  ASSERT_NE(vi, 0u);
  IUnknown* native = nullptr;
  ASSERT_EQ(vltq482x_GetNativeIUnknownPtr(vi, &native), VI_SUCCESS);
  EXPECT_EQ(native, static_cast<IIviDriver*>(object.get()));
  // GetNativeIUnknownPtr added a reference for the caller. Releasing it leaves the test's
  // reference and the session's.
  EXPECT_EQ(native->Release(), 2u);  // ours and the session's
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
  EXPECT_EQ(DriverDouble::closeCalls.load(), 1);
  EXPECT_EQ(com::ThreadInitCount(), before);  // attach initialized nothing, close undid nothing
  // close called Close on the object but did not destroy it, because the test still holds a
  // reference. Dropping that reference lets TearDown see zero live objects.
  EXPECT_EQ(DriverDouble::live.load(), 1);
  object = nullptr;
}

// The thread joins the multithreaded apartment first. init adds one to the count and close removes
// it again, while a failed init leaves the count where it was. CoUninitialize then balances the
// test's own CoInitializeEx.
TEST_F(SessionsTest, InitAndCloseOnAMultithreadedThreadKeepItsCount) {
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ViSession vi = 0;
    ASSERT_EQ(vltq482x_init("R", 0, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(com::ThreadInitCount(), 2u);
    EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
    EXPECT_EQ(com::ThreadInitCount(), 1u);
    script_.initialize = E_FAIL;
    EXPECT_EQ(vltq482x_init("R", 0, 0, &vi), VI_ERROR);
    EXPECT_EQ(com::ThreadInitCount(), 1u);
    CoUninitialize();
  }).join();
}

}  // namespace
}  // namespace vltq::cinterface
