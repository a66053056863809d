// The I/O manager's trace records: method names, parameter names and their order, and
// buffers recorded safely whatever pointer and length the caller gave.
#include <gmock/gmock.h>

#include "tests/driver/io/io_fixture.h"
#include "tests/driver/runtime/trace_fixture.h"

namespace vltq::testing {
namespace {

using ::testing::ElementsAre;

// "name/Direction" of each record (values left out), or the nested call.
std::vector<std::string> Names(const xml::Element& method) {
  std::vector<std::string> out;
  // Each record string is cut before its first '=' or '[': "strCmd/In=CF1 2.500000 HZ" gives
  // "strCmd/In" and "pBuf/In[1;0]" gives "pBuf/In"; a nested method entry has neither character
  // and is kept whole.
  for (std::string s : Children(method)) out.push_back(s.substr(0, s.find_first_of("=[")));
  return out;
}

class IOTraceTest : public IOTest {
 protected:
  // The read trailing string is set to "\r\n" so echoed replies are recorded without it, e.g. "5",
  // and tracing is enabled and a trace file started before any call, so every call of the test is
  // recorded.
  void SetUp() override {
    IOTest::SetUp();
    io().SetTrailingForReads("\r\n");
    ASSERT_EQ(driver_->TraceOwner().Enable(true), S_OK);
    ASSERT_EQ(driver_->TraceOwner().StartTraceFile(*driver_, "VelmoraTQ482X"), S_OK);
  }
  // The method records under the trace document's root element; the tests index them in call
  // order.
  std::vector<xml::Element> Calls() { return Methods(driver_->TraceOwner().GetDocument()->DocumentElement()); }

  // As a member, cwd_ is built before SetUp runs and destroyed after the test ends.
  TempCurrentDirectory cwd_;
};

TEST_F(IOTraceTest, CommandsAndQueriesRecordTheirDocumentedParameters) {
  // %lf formats 2.5 with six decimals, which is the text the record shows.
  ASSERT_EQ(S_OK, io().InstrPrintf("CF1 %lf HZ", 2.5));
  std::string reply;
  ASSERT_EQ(S_OK, io().InstrQuery("ECHO 5", &reply, 100, kKeepTimeout));
  LONG l = 0;
  ASSERT_EQ(S_OK, io().InstrQuery("ECHO 6", &l, kKeepTimeout));
  VARIANT_BOOL b = 0;
  {
    PreparedCommandScope scope(io(), "ECHO 1");
    ASSERT_EQ(S_OK, io().InstrQueryCommandBool(&b, kKeepTimeout));
  }
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(Attr(calls[0], "Interface"), "CDriverIOManager");
  EXPECT_EQ(Attr(calls[0], "Name"), "InstrPrintf");
  EXPECT_THAT(Children(calls[0]), ElementsAre("strCmd/In=CF1 2.500000 HZ"));
  EXPECT_EQ(Attr(calls[1], "Name"), "InstrPrintf");  // text queries are recorded so
  EXPECT_THAT(Children(calls[1]), ElementsAre("strCommand/In=ECHO 5", "cchDesired/In=100", "&bstrResult/Out=5"));
  EXPECT_EQ(Attr(calls[2], "Name"), "InstrQuery");
  EXPECT_THAT(Children(calls[2]), ElementsAre("strCommand/In=ECHO 6", "plResult/Out=6"));
  EXPECT_EQ(Attr(calls[3], "Name"), "InstrQueryCommandBool");
  // The bool query's record nests the InstrQueryCommand call between its timeout input and its
  // result output.
  EXPECT_THAT(Names(calls[3]), ElementsAre("lTimeout/In", "Method:CDriverIOManager.InstrQueryCommand", "plResult/Out"));
}

TEST_F(IOTraceTest, FormattedOperationsRecordInTheirOwnOrder) {
  const double values[] = {1, 2};
  com::Variant list;
  list.vt = VT_R8;
  list.dblVal = 4;
  ASSERT_EQ(S_OK, io().FormattedWriteString("LIST ", false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteList(list, 5, ",", false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteList(values, 2, ",", true, kKeepTimeout));
  // The leading "\n" ends the LIST line built by the three writes before it, and ECHO 3 gives the
  // reply that FormattedReadNumber reads.
  ASSERT_EQ(S_OK, io().FormattedWriteString("\nECHO 3\n", true, kKeepTimeout));
  com::Variant number;
  ASSERT_EQ(S_OK, io().FormattedReadNumber(5, &number, true, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteString("ECHO x\n", true, kKeepTimeout));
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, io().FormattedReadString(&text, kKeepTimeout));
  SysFreeString(text);
  EXPECT_EQ(E_POINTER, io().FormattedReadString(static_cast<BSTR*>(nullptr), kKeepTimeout));

  auto calls = Calls();
  // Eight records: the call refused with E_POINTER is recorded as well, as the last one.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_THAT(Names(calls[0]), ElementsAre("strData/In", "bFlushAndEnd/In", "lTimeout/In"));
  EXPECT_THAT(Names(calls[1]), ElementsAre("data/In", "type/In", "strListSeparator/In", "lTimeout/In"));
  EXPECT_THAT(Names(calls[2]),
              ElementsAre("pValues/In", "lLength/In", "strListSeparator/In", "bFlushAndEnd/In", "lTimeout/In"));
  // FormattedReadNumber lists its output last and names its flag bFlushToEnd, unlike the writes'
  // bFlushAndEnd.
  EXPECT_THAT(Names(calls[4]), ElementsAre("type/In", "bFlushToEnd/In", "lTimeout/In", "pData/Out"));
  EXPECT_EQ(Attr(calls[6], "Name"), "FormattedReadString");
  EXPECT_THAT(Names(calls[6]), ElementsAre("lTimeout/In", "pbstrResult/Out"));
  EXPECT_THAT(Names(calls[7]), ElementsAre("lTimeout/In", "pbstrResult/Out"));
}

TEST_F(IOTraceTest, BuffersAreRecordedSafelyWhateverTheCallerGave) {
  LONG actual = 0;
  EXPECT_EQ(kIOError, io().InstrWrite(static_cast<const BYTE*>(nullptr), 5, &actual, kKeepTimeout));
  EXPECT_EQ(kIOError, io().InstrWriteNoPoll(reinterpret_cast<const BYTE*>("ab"), -4, &actual, kKeepTimeout));
  EXPECT_EQ(E_POINTER, io().FormattedWriteIEEEBlock("DATA ", static_cast<const SHORT*>(nullptr), -3, true,
                                                    kKeepTimeout));
  const SHORT shorts[] = {1, 2, 3};
  ASSERT_EQ(S_OK, io().FormattedWriteIEEEBlock("DATA ", shorts, 3, false, kKeepTimeout));
  auto calls = Calls();
  // Four records: the calls that failed are recorded like the one that succeeded.
  ASSERT_EQ(calls.size(), 4u);
  // Inputs are written at the start of the record, outputs at its end.
  EXPECT_THAT(Names(calls[0]), ElementsAre("cbDesired/In", "lTimeout/In", "pBuf/In", "pcbActual/Out"));
  // The NoPoll byte write records pBuf first, unlike InstrWrite above, so the order belongs to
  // each method.
  EXPECT_THAT(Names(calls[1]), ElementsAre("pBuf/In", "cbDesired/In", "lTimeout/In", "pcbActual/Out"));
  // A null buffer or a negative length is recorded as an empty buffer.
  EXPECT_EQ(Children(calls[0])[2], "pBuf/In[1;0]");
  EXPECT_EQ(Children(calls[1])[0], "pBuf/In[1;0]");
  EXPECT_EQ(Children(calls[2])[1], "pValues/In[1;0]");
  // The three shorts are recorded with 3 in the brackets, against 0 for the empty buffers, and
  // kKeepTimeout is recorded as -2.
  EXPECT_THAT(Children(calls[3]), ElementsAre("strCommand/In=DATA ", "pValues/In[1;3]", "lLength/In=3",
                                              "bFlushAndEnd/In=false", "lTimeout/In=-2"));
}

}  // namespace
}  // namespace vltq::testing

namespace vltq::testing {
namespace {

TEST_F(IOTraceTest, OutputBuffersRecordOnlyWhatWasTransferred) {
  ASSERT_EQ(S_OK, io().FormattedWriteString("LIST 4,5,6\n", true, kKeepTimeout));
  // The query is sent and the list read back in the next call, which must be the last record.
  ASSERT_EQ(S_OK, io().FormattedWriteString("LIST?\n", true, kKeepTimeout));
  LONG values[10] = {};
  LONG actual = 0;
  ASSERT_EQ(S_OK, io().FormattedReadList(values, 10, &actual, ",", 2000));
  ASSERT_EQ(actual, 3);
  auto calls = Calls();
  ASSERT_FALSE(calls.empty());
  std::vector<std::string> records = Children(calls.back());
  // Ten elements were offered, three arrived: the record holds three.
  EXPECT_NE(std::find(records.begin(), records.end(), "pValues/Out[1;3]"), records.end())
      << ::testing::PrintToString(records);
}

}  // namespace
}  // namespace vltq::testing
