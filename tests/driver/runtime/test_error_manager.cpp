// The driver's error reporting: message texts and HRESULTs, the thread's error object
// (description, source, interface), the internal-error path, I/O errors that quote
// the previous error object, the per-call interface scope, and running out of memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <latch>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/runtime/errors/error_interface_scope.h"
#include "driver/runtime/errors/error_manager.h"
#include "driver/runtime/errors/error_map.h"
#include "driver/runtime/errors/message_table.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registry.h"
#include "tests/platform/com/fixtures/platform_root.h"

// Allocation failure on demand: the allocation after the next `t_allocationsBeforeFailure`
// ones fails once; -1 lets every allocation succeed. A build that cannot replace operator
// new (tests/CMakeLists.txt) leaves the replacement out, and the test that needs it skips.
#ifndef VLTQ_TEST_CANNOT_REPLACE_NEW
namespace {
// Allocations this thread may still make before the injected failure; thread_local, so a failure
// armed by the test hits only the report running on this thread. A negative value disarms
// injection.
thread_local int t_allocationsBeforeFailure = -1;
// Set once a failure has actually been delivered, so the memory test can tell a run that met the
// failure from one that finished first.
thread_local bool t_failureInjected = false;

// Post-decrement gives exactly one failure per arming. With the counter at 2, the first two calls
// succeed (2→1, 1→0). The third sees 0 and fails, leaving -1. Every later call sees -1 and
// succeeds.
bool FailThisAllocation() noexcept {
  if (t_allocationsBeforeFailure < 0) return false;
  if (t_allocationsBeforeFailure-- > 0) return false;
  t_failureInjected = true;
  return true;
}
// Shared by the throwing and nothrow forms so both consume the counter. A zero-byte request is
// raised to 1 because malloc(0) may return null, which would look like a failure.
void* Allocate(std::size_t size) noexcept {
  if (FailThisAllocation()) return nullptr;
  return std::malloc(size ? size : 1);
}
// Out of line, so that the compiler does not pair an inlined free() with operator new.
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace

// Turns a null from Allocate into std::bad_alloc, as a replacement throwing operator new must. The
// memory test then expects the report to come back as E_OUTOFMEMORY.
void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, so array allocations count against the same counter.
void* operator new[](std::size_t size) { return ::operator new(size); }
// The nothrow forms return null on an injected failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// Every delete form ends in free, matching the malloc in Allocate. The size and nothrow arguments
// are ignored.
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
#endif

namespace vltq {
namespace {

// The fixture writes this value before each test. The error object's source is expected to equal
// kProgId, and a test that deletes the value expects no source at all.
constexpr char kProgIdKey[] = "HKEY_CLASSES_ROOT\\CLSID\\{BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC}\\ProgID";
constexpr char kProgId[] = "VelmoraTQ482X.VelmoraTQ482X.1";
// Two distinct interface IDs; the tests only compare them for equality to see which one an error
// object names.
constexpr IID kOuterInterface = com::MakeGuid("6B1C3A10-2F4E-4D8A-9C61-0A1B2C3D4E5F");
constexpr IID kInnerInterface = com::MakeGuid("6B1C3A11-2F4E-4D8A-9C61-0A1B2C3D4E5F");

// Reinterprets an unsigned code as the signed HRESULT, so literals with the top bit set compare
// equal to what the driver returns.
constexpr HRESULT Hr(uint32_t code) { return static_cast<HRESULT>(code); }

// One message-table row: the index given to ReportError, the HRESULT it must return, and the text
// with its %1..%3 placeholders.
struct ExpectedRow {
  int32_t index;
  uint32_t hr;
  const char* text;
};

// A copy of the message table as the driver must report it.
constexpr ExpectedRow kExpectedTable[] = {
    {1, 0x80044210u, "VelmoraTQ482X: An unexpected error occurred."},
    {5, 0x80044214u, "VelmoraTQ482X: IO error: %1."},
    {6, 0x80044215u, "VelmoraTQ482X: IO timeout error: %1."},
    {7, 0x80044216u, "VelmoraTQ482X: Instrument model does not support this feature: %1."},
    {8, 0x80044217u, "VelmoraTQ482X: Value out of range (%1) for method %2, parameter %3."},
    {9, 0x80044218u, "VelmoraTQ482X: Error in call to wrapped driver: ViStatus = %1."},
    {10, 0x80044001u, "VelmoraTQ482X: The value %1 must be set before operation %2 can be performed."},
    {11, 0x00000000u, "VelmoraTQ482X: Success."},
    {12, 0x00047065u, "VelmoraTQ482X: ID Query is not supported by this instrument."},
    {13, 0x00047066u, "VelmoraTQ482X: Reset is not supported by this instrument."},
    {14, 0x00047067u, "VelmoraTQ482X: Self test is not supported by this instrument."},
    {15, 0x00047068u, "VelmoraTQ482X: Error query is not supported by this instrument."},
    {16, 0x00047069u, "VelmoraTQ482X: Firmware revision query is not supported by this instrument."},
    {17, 0x80047000u, "VelmoraTQ482X: Failure cannot recover."},
    {18, 0x80047001u, "VelmoraTQ482X: Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
    {19, 0x80047002u, "VelmoraTQ482X: Cannot open file."},
    {20, 0x80047003u, "VelmoraTQ482X: Error reading file."},
    {21, 0x80047004u, "VelmoraTQ482X: Error writing file."},
    {22, 0x8004700Bu, "VelmoraTQ482X: The pathname is invalid."},
    {23, 0x80047010u, "VelmoraTQ482X: Invalid value (%1) for method %2, parameter %3."},
    {24, 0x80047011u, "VelmoraTQ482X: Does not support this class-compliant feature: method %1"},
    {25, 0x80047012u, "VelmoraTQ482X: Does not support this class-compliant feature: property %1."},
    {26, 0x80047013u, "VelmoraTQ482X: Does not support this class-compliant feature:  (enumeration) value %1 passed as the value for parameter %2 in method %3."},
    {27, 0x8004701Du, "VelmoraTQ482X: A connection to the instrument has not been established."},
    {28, 0x80047020u, "VelmoraTQ482X: Unknown channel name."},
    {29, 0x80047023u, "VelmoraTQ482X: Too many files are open."},
    {30, 0x80047044u, "VelmoraTQ482X: A channel name is required."},
    {31, 0x80047049u, "VelmoraTQ482X: The option string is missing an option name."},
    {32, 0x8004704Au, "VelmoraTQ482X: The option string is missing an option value."},
    {33, 0x8004704Bu, "VelmoraTQ482X: The %1 name in the option string is unknown."},
    {34, 0x8004704Cu, "VelmoraTQ482X: The %1 value in the option string is unknown."},
    {35, 0x80047056u, "VelmoraTQ482X: Could not allocate necessary memory."},
    {36, 0x80047057u, "VelmoraTQ482X: Operation in progress."},
    {37, 0x80047058u, "VelmoraTQ482X: Null pointer passed for method %1, parameter %2."},
    {38, 0x80047059u, "VelmoraTQ482X: Unexpected response from instrument."},
    {39, 0x8004705Bu, "VelmoraTQ482X: File not found."},
    {40, 0x8004705Cu, "VelmoraTQ482X: Invalid file format."},
    {41, 0x8004705Du, "VelmoraTQ482X: The instrument status is not available."},
    {42, 0x8004705Eu, "VelmoraTQ482X: Instrument ID query failed."},
    {43, 0x8004705Fu, "VelmoraTQ482X: Instrument reset failed."},
    {44, 0x80047060u, "VelmoraTQ482X: Unknown resource."},
    {45, 0x80047061u, "VelmoraTQ482X: The driver is already initialized."},
    {46, 0x80047062u, "VelmoraTQ482X: The simulation state cannot be changed."},
    {47, 0x80047063u, "VelmoraTQ482X: The number of levels in the selector is not valid for the %1 repeated capability."},
    {48, 0x80047064u, "VelmoraTQ482X: The range %1 is not valid for the repeated capability %2."},
    {49, 0x80047065u, "VelmoraTQ482X: Unknown name in selector."},
    {50, 0x80047066u, "VelmoraTQ482X: The repeated capability selector is badly-formed."},
    {51, 0x80047067u, "VelmoraTQ482X: Unknown physical repeated capability selector."},
    {52, 0x80041001u, "VelmoraTQ482X: The trigger source is not set to software trigger."},
    {53, 0x80042003u, "VelmoraTQ482X: Maximum time exceeded before the operation completed."},
    {54, 0x8004200Au, "VelmoraTQ482X: The selected list is not defined."},
};

// What the thread's error object held, taken out of the slot.
struct TakenError {
  // False when the thread had no error object; the other fields then keep these defaults.
  bool present = false;
  std::string description;          // UTF-8
  // nullopt when the object gives a null BSTR for the source, which the tests keep apart from an
  // empty string.
  std::optional<std::string> source;
  GUID iid = GUID_NULL;
  std::optional<std::string> helpFile;
  DWORD helpContext = 0;
};

// GetErrorInfo hands over the thread's error object and clears the slot, so each call consumes the
// report. When there is no object it returns S_FALSE, and the default TakenError comes back.
TakenError TakeError() {
  TakenError r;
  com::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK) return r;
  r.present = true;
  com::Bstr text;
  EXPECT_EQ(info->GetDescription(text.put()), S_OK);
  r.description = text.ToUtf8();
  EXPECT_EQ(info->GetSource(text.put()), S_OK);
  // A null BSTR stays nullopt, so an unset source is visible as such.
  if (text.get()) r.source = text.ToUtf8();
  EXPECT_EQ(info->GetGUID(&r.iid), S_OK);
  EXPECT_EQ(info->GetHelpFile(text.put()), S_OK);
  if (text.get()) r.helpFile = text.ToUtf8();
  EXPECT_EQ(info->GetHelpContext(&r.helpContext), S_OK);
  return r;
}

// Also consumes an object if one is present, so it is called only where the slot is expected to be
// empty.
bool SlotIsEmpty() {
  com::ComPtr<IErrorInfo> info;
  return GetErrorInfo(0, info.put()) == S_FALSE;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not scanned
// again. For example, "%1 %1" with "first" becomes "first first".
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// Builds the exact description of the internal-error path: the fixed header, the index asked for,
// language 0, and the reason in quotes. InternalError(99, r) ends "Resource ID = 99\nLanguage ID =
// 0\nReason = 'r'".
std::string InternalError(int32_t index, std::string_view reason) {
  return "Internal Error: Unable to retrieve and format error message from message table.\nResource ID = " +
         std::to_string(index) + "\nLanguage ID = 0\nReason = '" + std::string(reason) + "'";
}

// The reason's own %1 and %2 are compared literally, so the driver must leave them unexpanded in
// the description.
constexpr char kMissingEntryReason[] =
    "The system cannot find message text for message number 0x%1 in the message file for %2.";

// Each test gets new members, built in declaration order: root_ before manager_.
class ErrorManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered afresh in every test, so the test that deletes it affects no other.
    ASSERT_EQ(com::registry::SetValue(kProgIdKey, "", kProgId), S_OK);
    // Drops any error object already on the thread, so TakeError sees only what this test reports.
    SetErrorInfo(0, nullptr);
  }
  void TearDown() override { SetErrorInfo(0, nullptr); }

  com::testing::TempPlatformRoot root_;
  CErrorManager manager_;
};

// The size check comes first, so a missing or extra table entry fails before any row is compared.
TEST_F(ErrorManagerTest, EveryEntryGivesItsTextAndHresult) {
  ASSERT_EQ(MessageTable().size(), std::size(kExpectedTable));
  for (const ExpectedRow& row : kExpectedTable) {
    SCOPED_TRACE(row.index);
    // Three inserts are passed to every row; rows with fewer placeholders simply leave the rest
    // unused.
    const HRESULT hr = manager_.ReportError(row.index, {"first", "second", "third"});
    // A mapped success code of 0 would tell the client nothing went wrong.
    EXPECT_EQ(hr, row.hr == 0 ? DISP_E_EXCEPTION : Hr(row.hr));
    // Placeholders are filled in order. For entry 8 this gives "Value out of range (first) for
    // method second, parameter third."
    std::string expected = ReplaceAll(row.text, "%1", "first");
    expected = ReplaceAll(expected, "%2", "second");
    expected = ReplaceAll(expected, "%3", "third");
    const TakenError error = TakeError();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.description, expected);
    // No entry carries a help file or a help context.
    EXPECT_FALSE(error.helpFile.has_value());
    EXPECT_EQ(error.helpContext, 0u);
  }
}

// The indices cover gaps in the table (0, 2–4), one past the last row (55), a far value, a
// negative value, and kFrameworkIoError. That last one is passed as a raw index, without
// GetErrorIndex, so it also has no row.
TEST_F(ErrorManagerTest, IndicesOutsideTheTableTakeTheInternalErrorPath) {
  // Set so the test can show that the internal path leaves the IID null even when an interface is
  // current.
  manager_.SetCurrentInterface(kOuterInterface);
  for (int32_t index : {0, 2, 3, 4, 55, 99, -1, kFrameworkIoError}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(manager_.ReportError(index, {"first"}), DISP_E_EXCEPTION);
    const TakenError error = TakeError();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.description, InternalError(index, kMissingEntryReason));
    EXPECT_EQ(error.iid, GUID_NULL);  // not the interface being called
    EXPECT_EQ(error.source, kProgId);
    EXPECT_FALSE(error.helpFile.has_value());
  }
}

// On the internal path the extra text is not appended; the description is the internal error
// alone.
TEST_F(ErrorManagerTest, ReportErrorWithTextOnTheInternalPathDropsTheText) {
  EXPECT_EQ(manager_.ReportErrorWithText(99, "extra"), DISP_E_EXCEPTION);
  EXPECT_EQ(TakeError().description, InternalError(99, kMissingEntryReason));
}

// One way of reporting an invalid value, with the description it must produce.
struct InvalidValueCase {
  const char* name;
  std::function<HRESULT(CErrorManager&)> report;
  const char* description;
};

// Every ReportInvalid* call leads to entry 23 and its HRESULT; they differ only in how the value
// becomes the %1 text. A long is printed in full, so INT32_MIN gives all its digits. A double is
// printed with six decimals, so 2.5 gives "2.500000" and 1e20 gives all 21 digits. A null BSTR
// gives an empty insert.
TEST_F(ErrorManagerTest, InvalidValuesBecomeMessage23) {
  // In the expected description, é survives as UTF-8 while Ω comes back as '?'.
  com::Bstr latin = com::Bstr::FromUtf8("caf\xC3\xA9 \xCE\xA9");  // "café Ω": Ω has no ANSI form
  const InvalidValueCase cases[] = {
      {"long 0", [](CErrorManager& m) { return m.ReportInvalidLong("Initialize", "bstrResourceDescriptor", 0); },
       "VelmoraTQ482X: Invalid value (0) for method Initialize, parameter bstrResourceDescriptor."},
      {"negative long", [](CErrorManager& m) { return m.ReportInvalidLong("put_Count", "val", INT32_MIN); },
       "VelmoraTQ482X: Invalid value (-2147483648) for method put_Count, parameter val."},
      {"double", [](CErrorManager& m) { return m.ReportInvalidDouble("put_Frequency", "val", 2.5); },
       "VelmoraTQ482X: Invalid value (2.500000) for method put_Frequency, parameter val."},
      {"large double", [](CErrorManager& m) { return m.ReportInvalidDouble("put_Frequency", "val", 1e20); },
       "VelmoraTQ482X: Invalid value (100000000000000000000.000000) for method put_Frequency, parameter val."},
      {"string", [](CErrorManager& m) { return m.ReportInvalidString("Initialize", "OptionString", "Cache=maybe"); },
       "VelmoraTQ482X: Invalid value (Cache=maybe) for method Initialize, parameter OptionString."},
      {"bstr", [&](CErrorManager& m) { return m.ReportInvalidBstr("put_Name", "val", latin.get()); },
       "VelmoraTQ482X: Invalid value (caf\xC3\xA9 ?) for method put_Name, parameter val."},
      {"null bstr", [](CErrorManager& m) { return m.ReportInvalidBstr("put_Name", "val", nullptr); },
       "VelmoraTQ482X: Invalid value () for method put_Name, parameter val."},
  };
  // Each case also consumes its error object, so the next case starts with an empty slot.
  for (const InvalidValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.report(manager_), Hr(0x80047010u));
    EXPECT_EQ(TakeError().description, c.description);
  }
}

// Inserts still fill the entry (here "true" for %1). The extra text follows after a CR LF, without
// formatting.
TEST_F(ErrorManagerTest, ExtraTextFollowsTheEntryAfterALineBreak) {
  EXPECT_EQ(manager_.ReportErrorWithText(34, "Interchange check is not supported by the driver.", {"true"}),
            Hr(0x8004704Cu));
  EXPECT_EQ(TakeError().description,
            "VelmoraTQ482X: The true value in the option string is unknown.\r\n"
            "Interchange check is not supported by the driver.");
}

// Each insert is substituted once, as plain text. The "%2" given for %1 is not replaced again by
// the second insert, and %s and %n stay literal. The extra text is appended as it is, even its own
// %1.
TEST_F(ErrorManagerTest, InsertsAndExtraTextAreNeverReadAsFormats) {
  EXPECT_EQ(manager_.ReportError(8, {"%2", "%3%%", "%s%n"}), Hr(0x80044217u));
  EXPECT_EQ(TakeError().description, "VelmoraTQ482X: Value out of range (%2) for method %3%%, parameter %s%n.");

  EXPECT_EQ(manager_.ReportErrorWithText(1, "100% sure: %1 %d %s"), Hr(0x80044210u));
  EXPECT_EQ(TakeError().description, "VelmoraTQ482X: An unexpected error occurred.\r\n100% sure: %1 %d %s");
}

// Trimming applies to the finished description, not to each insert. The leading space of "
// Configure" stays, giving two spaces after "method", and only the trailing CR LF goes.
TEST_F(ErrorManagerTest, DescriptionsAreTrimmedOfWhiteSpace) {
  // Entry 24 ends with its insert, so an insert's trailing line break would end the text.
  EXPECT_EQ(manager_.ReportError(24, {" Configure \r\n"}), Hr(0x80047011u));
  EXPECT_EQ(TakeError().description, "VelmoraTQ482X: Does not support this class-compliant feature: method  Configure");
  EXPECT_EQ(manager_.ReportError(24, {"\t \r\n"}), Hr(0x80047011u));
  EXPECT_EQ(TakeError().description, "VelmoraTQ482X: Does not support this class-compliant feature: method");
}

// Entry 23 has three placeholders but only two inserts are given. The driver must fall back to the
// internal path rather than fill %3 from beyond the inserts. Only the fixed start is compared,
// because the reason text is not pinned down.
TEST_F(ErrorManagerTest, AMissingInsertIsAnInternalErrorNotARead) {
  EXPECT_EQ(manager_.ReportError(23, {"0", "Initialize"}), DISP_E_EXCEPTION);
  const std::string description = TakeError().description;
  EXPECT_TRUE(description.starts_with(
      "Internal Error: Unable to retrieve and format error message from message table.\n"
      "Resource ID = 23\nLanguage ID = 0\nReason = '"))
      << description;
}

// A new manager starts with no current interface; after SetCurrentInterface, the next report names
// that interface.
TEST_F(ErrorManagerTest, TheErrorObjectNamesTheProgIdAndTheCurrentInterface) {
  EXPECT_EQ(manager_.GetCurrentInterface(), GUID_NULL);
  manager_.SetCurrentInterface(kOuterInterface);
  // The returned HRESULT is not checked here; only the error object is.
  manager_.ReportError(27);
  const TakenError error = TakeError();
  EXPECT_EQ(error.source, kProgId);
  EXPECT_EQ(error.iid, kOuterInterface);
  EXPECT_FALSE(error.helpFile.has_value());
  EXPECT_EQ(error.helpContext, 0u);
}

// Without the ProgID, the report keeps its HRESULT and description; only the source is left unset.
TEST_F(ErrorManagerTest, AnUnregisteredClassLeavesTheSourceUnset) {
  ASSERT_EQ(com::registry::DeleteValue(kProgIdKey, ""), S_OK);
  EXPECT_EQ(manager_.ReportError(27), Hr(0x8004701Du));
  const TakenError error = TakeError();
  EXPECT_TRUE(error.present);
  EXPECT_FALSE(error.source.has_value());
  EXPECT_EQ(error.description, "VelmoraTQ482X: A connection to the instrument has not been established.");
}

// A pointer to a noexcept, argument-free member function, so one loop can drive both I/O
// reporters.
struct IoCase {
  const char* name;
  HRESULT (CErrorManager::*report)() noexcept;
  HRESULT hr;
  const char* prefix;
};

// Each reporter is tried three ways: after an object with a description, with an empty slot, and
// after an object that has no description.
TEST_F(ErrorManagerTest, IoFailuresQuoteThePreviousErrorAndTakeItAway) {
  const IoCase cases[] = {
      {"error", &CErrorManager::ReportIOError, Hr(0x80044214u), "VelmoraTQ482X: IO error: "},
      {"timeout", &CErrorManager::ReportIOTimeout, Hr(0x80044215u), "VelmoraTQ482X: IO timeout error: "},
  };
  for (const IoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The quoted description contains "%1" itself; the expected result keeps it as text and adds a
    // period after it.
    com::SetThreadError(Hr(0x80040011u), "Timeout expired before operation completed. %1", "VISA COM");
    // Calls the reporter chosen for this case through the member pointer.
    EXPECT_EQ((manager_.*c.report)(), c.hr);
    EXPECT_EQ(TakeError().description, std::string(c.prefix) + "Timeout expired before operation completed. %1.");
    EXPECT_TRUE(SlotIsEmpty());  // the quoted object is gone, not restored behind ours

    EXPECT_EQ((manager_.*c.report)(), c.hr);  // nothing to quote
    EXPECT_EQ(TakeError().description, std::string(c.prefix) + ".");

    // CreateErrorInfo makes an object whose description was never set; it is then placed in the
    // slot through its IErrorInfo interface.
    com::ComPtr<ICreateErrorInfo> create;  // an object without a description
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    com::ComPtr<IErrorInfo> info;
    ASSERT_EQ(create.As(info), S_OK);
    SetErrorInfo(0, info.get());
    EXPECT_EQ((manager_.*c.report)(), c.hr);
    EXPECT_EQ(TakeError().description, std::string(c.prefix) + ".");
  }
}

// A scope sets the manager's interface when built and puts back the previous one when it ends, so
// nested scopes unwind inner → outer → none.
TEST_F(ErrorManagerTest, InterfaceScopesNestAndRestore) {
  {
    CErrorInterfaceScope outer(manager_, kOuterInterface);
    {
      CErrorInterfaceScope inner(manager_, kInnerInterface);
      manager_.ReportError(1);
      EXPECT_EQ(TakeError().iid, kInnerInterface);
    }
    EXPECT_EQ(manager_.GetCurrentInterface(), kOuterInterface);
    manager_.ReportError(1);
    EXPECT_EQ(TakeError().iid, kOuterInterface);
  }
  EXPECT_EQ(manager_.GetCurrentInterface(), GUID_NULL);
}

// Framework codes map to table indices, and unknown codes give 0, which is no table row. 40016
// gives 0 even though it lies between mapped codes, so the mapping is per code, not per range.
// Negating a mapped code, as in -40013, also gives 0.
TEST(ErrorIndexTest, FrameworkCodesMapToTheirEntries) {
  const std::pair<int32_t, int32_t> cases[] = {
      {40013, 5}, {40014, 6}, {40015, 7}, {40017, 9}, {40016, 0}, {40012, 0}, {0, 0}, {5, 0}, {-40013, 0},
  };
  for (const auto& [code, index] : cases) EXPECT_EQ(GetErrorIndex(code), index) << code;
}

// Runs in a fresh process, so that these two lookups really are the first.
void FirstLookupsFromTwoThreads() {
  // Both threads block in arrive_and_wait until both have arrived, so their first Instance() calls
  // start as close together as possible.
  std::latch start(2);
  // Each thread writes only its own slot; the joins make those writes visible to the checks after
  // them.
  const CErrorMap* seen[2] = {};
  size_t sizes[2] = {};
  HRESULT last[2] = {};
  auto lookup = [&](int i) {
    start.arrive_and_wait();
    const CErrorMap& map = CErrorMap::Instance();
    seen[i] = &map;
    sizes[i] = map.size();
    // 54 is the last row. Finding it with its HRESULT shows that each thread got the complete map,
    // not one still being filled.
    const ErrorMapEntry* entry = map.Find(54);
    last[i] = entry ? entry->hr : 0;
  };
  std::thread a(lookup, 0), b(lookup, 1);
  a.join();
  b.join();
  const bool ok = seen[0] && seen[0] == seen[1] && sizes[0] == std::size(kExpectedTable) &&
                  sizes[1] == sizes[0] && last[0] == Hr(0x8004200Au) && last[1] == last[0];
  // EXPECT_EXIT judges only the exit code, so every check is folded into it.
  std::exit(ok ? 0 : 1);
}

TEST(ErrorMapDeathTest, TwoThreadsMakingTheFirstLookupTogetherShareOneCompleteMap) {
  // Must be set before EXPECT_EXIT. The "threadsafe" style runs the child as a new run of the test
  // binary, so no lookup has happened there before these two.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FirstLookupsFromTwoThreads(), ::testing::ExitedWithCode(0), "");
}

// prepare runs before the counter is armed, so its own allocations never fail.
struct MemoryCase {
  const char* name;
  std::function<void()> prepare;
  std::function<HRESULT(CErrorManager&)> report;
  HRESULT hr;
  std::string description;
};

// Every allocation the report makes is failed in turn: each run either ends with
// E_OUTOFMEMORY and no error object, or completes with the full report.
TEST_F(ErrorManagerTest, RunningOutOfMemoryGivesOutOfMemoryAndNoErrorObject) {
#ifdef VLTQ_TEST_CANNOT_REPLACE_NEW
  GTEST_SKIP() << "this build cannot replace operator new";
#else
  // One case per reporting path: an entry with extra text, an invalid double, an I/O error that
  // quotes an earlier object, and the internal error.
  const MemoryCase cases[] = {
      {"entry with text", [] {},
       [](CErrorManager& m) { return m.ReportErrorWithText(34, "Interchange check is not supported by the driver.", {"true"}); },
       Hr(0x8004704Cu),
       "VelmoraTQ482X: The true value in the option string is unknown.\r\n"
       "Interchange check is not supported by the driver."},
      {"invalid double", [] {}, [](CErrorManager& m) { return m.ReportInvalidDouble("put_Frequency", "val", 2.5); },
       Hr(0x80047010u), "VelmoraTQ482X: Invalid value (2.500000) for method put_Frequency, parameter val."},
      {"io error", [] { com::SetThreadError(Hr(0x80040011u), "Timeout expired before operation completed."); },
       [](CErrorManager& m) { return m.ReportIOError(); }, Hr(0x80044214u),
       "VelmoraTQ482X: IO error: Timeout expired before operation completed.."},
      {"internal error", [] {}, [](CErrorManager& m) { return m.ReportError(99); }, DISP_E_EXCEPTION,
       InternalError(99, kMissingEntryReason)},
  };
  manager_.SetCurrentInterface(kOuterInterface);
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool completed = false;
    int failures = 0;
    // n is the number of allocations allowed before the failing one: n = 0 fails the first, n = 1
    // the second, and so on. The first run that meets no failure shows the report made at most n
    // allocations, and ends the loop. The limit of 10000 bounds the search.
    for (int n = 0; n < 10000 && !completed; ++n) {
      // The slot is cleared and prepare is run again on every pass, because an I/O report takes
      // the quoted object away.
      SetErrorInfo(0, nullptr);
      c.prepare();
      // Cleared before arming, so only a failure in this run counts.
      t_failureInjected = false;
      t_allocationsBeforeFailure = n;
      const HRESULT hr = c.report(manager_);
      // Disarmed right after the report, so allocations made by the checks that follow can never
      // be the failing one.
      t_allocationsBeforeFailure = -1;
      if (t_failureInjected) {
        ++failures;
        EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << n;
        // A failed report must leave no partial error object behind.
        EXPECT_TRUE(SlotIsEmpty()) << "allocation " << n;
      } else {
        completed = true;
        EXPECT_EQ(hr, c.hr);
        const TakenError error = TakeError();
        EXPECT_EQ(error.description, c.description);
        EXPECT_EQ(error.source, kProgId);
      }
    }
    // The report must finish within the limit.
    EXPECT_TRUE(completed);
    // At least one allocation must have been failed, or the loop tested nothing.
    EXPECT_GT(failures, 0);
  }
#endif
}

}  // namespace
}  // namespace vltq
