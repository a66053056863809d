// IVI-C statuses: the HRESULT rows and the rule for the rest, the fixed texts, and the
// move of the thread's COM error description into a session's error.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "driver/cinterface/status.h"
#include "platform/com/errorinfo.h"
#include "platform/ivi/c_session.h"
#include "tests/driver/cinterface/session_errors.h"

namespace vltq::cinterface {
namespace {

using vltq_ctest::SessionError;
using vltq_ctest::TakeError;
using vltq_ctest::V;

std::string Message(ViStatus status, ViSession vi = VI_NULL) {
  char buffer[256];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(vltq482x_error_message(vi, status, buffer), VI_SUCCESS);
  return buffer;
}


// The rows follow the numbering of the IVI shared codes, the driver's own codes and the
// class codes; checking each row against that rule catches a mistyped number.
ViStatus ExpectedStatus(HRESULT hr) {
  const uint32_t u = static_cast<uint32_t>(hr);
  if (u == 0) return 0;
  if ((u & 0xFFFFFF00u) == 0x80047000u) return V(0xBFFA0000u | (u & 0xFFu));
  if ((u & 0xFFFFFF00u) == 0x00047000u) return V(0x3FFA0000u | (u & 0xFFu));
  if (u == 0x80044001u) return V(0xBFFA400Au);
  if (u >= 0x80044210u && u <= 0x80044218u) return V(0xBFFA4001u + (u - 0x80044210u));
  if (u == 0x80041001u) return V(0xBFFA2001u);
  if (u == 0x80042003u) return V(0xBFFA2003u);
  if (u == 0x8004200Au) return V(0xBFFA200Au);
  return V(0xDEADBEEFu);
}

TEST(StatusMap, EveryRowTranslatesAndHasItsText) {
  ASSERT_EQ(StatusRows().size(), 51u);
  std::set<HRESULT> hrs;
  std::set<ViStatus> statuses;
  for (const StatusRow& row : StatusRows()) {
    EXPECT_TRUE(hrs.insert(row.hr).second);
    EXPECT_TRUE(statuses.insert(row.status).second);
    EXPECT_EQ(row.status, ExpectedStatus(row.hr)) << std::hex << row.hr;
    EXPECT_EQ(StatusFromHResult(VI_NULL, row.hr), row.status) << std::hex << row.hr;
    EXPECT_EQ(Message(row.status), row.text);
    EXPECT_LT(row.text.size(), 256u);
  }
}

TEST(StatusMap, UnlistedResultsAndKnownTexts) {
  struct Case {
    uint32_t hr;
    uint32_t status;
  } cases[] = {
      {0x80047060u, 0xBFFA0060u}, {0x00047065u, 0x3FFA0065u}, {0, 0}, {1, 0},  // S_FALSE
      {0x80004005u, 0x80000000u},                                             // E_FAIL
      {0x80070057u, 0x80000000u}, {0x00040001u, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusFromHResult(VI_NULL, static_cast<HRESULT>(c.hr)), V(c.status));

  EXPECT_EQ(Message(V(0xBFFA0013u)),
            "Does not support this class-compliant feature:  (enumeration) value %1 passed as the value for "
            "parameter %2 in method %3");
  EXPECT_EQ(Message(V(0xBFFA0060u), 1234), "Unknown resource.");
  EXPECT_EQ(Message(V(0xBFFA0001u)), "Instrument error detected.  Use ErrorQuery() to determine the error(s).");
  EXPECT_EQ(Message(0), "Success.");
  EXPECT_EQ(Message(V(0xBFFA000Cu)), "");
  EXPECT_EQ(Message(V(0x80000000u)), "");
}

TEST(StatusMap, NullMessageBufferIsRefused) {
  EXPECT_EQ(vltq482x_error_message(VI_NULL, 0, nullptr), V(0xBFFA0058u));
  const SessionError e = TakeError(VI_NULL);
  EXPECT_EQ(e.code, V(0xBFFA0058u));
  EXPECT_EQ(e.text, "Null pointer passed for method vltq482x_error_message, parameter errorMessage.");
}

// An error object whose description cannot be read.
struct UnreadableError : com::ComObject<UnreadableError, IErrorInfo> {
  HRESULT GetGUID(GUID*) override { return E_NOTIMPL; }
  HRESULT GetSource(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetDescription(BSTR*) override { return E_FAIL; }
  HRESULT GetHelpFile(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetHelpContext(DWORD*) override { return E_NOTIMPL; }
};

TEST(TransferErrorInfo, MovesTheDescriptionIntoTheSession) {
  ViSession vi = 0;
  ASSERT_EQ(IviSession_New(&vi), ivi::kSuccess);
  // A failure's description becomes the session's error and the object is consumed.
  com::SetThreadError(static_cast<HRESULT>(0x80047010u), "VelmoraTQ482X: Invalid value (7) for method M, parameter P.");
  EXPECT_EQ(StatusFromHResult(vi, static_cast<HRESULT>(0x80047010u)), V(0xBFFA0010u));
  com::ComPtr<IErrorInfo> left;
  EXPECT_EQ(GetErrorInfo(0, left.put()), S_FALSE);
  // A later success without an error object keeps it.
  EXPECT_EQ(StatusFromHResult(vi, S_OK), 0);
  SessionError e = TakeError(vi);
  EXPECT_EQ(e.code, V(0xBFFA0010u));
  EXPECT_EQ(e.text, "VelmoraTQ482X: Invalid value (7) for method M, parameter P.");

  // An unlisted failure keeps its description too.
  com::SetThreadError(E_FAIL, "something \xC3\xA9lse");
  EXPECT_EQ(StatusFromHResult(vi, E_FAIL), VI_ERROR);
  e = TakeError(vi);
  EXPECT_EQ(e.code, VI_ERROR);
  EXPECT_EQ(e.text, "something \xC3\xA9lse");

  // Unreadable: the status with "". Missing: the status with no text at all.
  ASSERT_EQ(SetErrorInfo(0, UnreadableError::Make().get()), S_OK);
  EXPECT_EQ(TransferErrorInfo(vi, V(0xBFFA0059u)), V(0xBFFA0059u));
  ViStatus code = 0;
  EXPECT_EQ(vltq482x_GetError(vi, &code, 0, nullptr), 1);  // "" needs one byte
  EXPECT_EQ(code, V(0xBFFA0059u));
  com::ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
  com::ComPtr<IErrorInfo> empty;
  ASSERT_EQ(create.As(empty), S_OK);
  ASSERT_EQ(SetErrorInfo(0, empty.get()), S_OK);
  EXPECT_EQ(TransferErrorInfo(vi, V(0xBFFA005Bu)), V(0xBFFA005Bu));
  char buffer[8] = "#";
  EXPECT_EQ(vltq482x_GetError(vi, &code, sizeof buffer, buffer), 0);
  EXPECT_EQ(code, V(0xBFFA005Bu));
  EXPECT_STREQ(buffer, "");
  IviSession_Dispose(vi);
}

}  // namespace
}  // namespace vltq::cinterface
