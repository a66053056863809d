// The I/O manager against the emulator: formatted commands, the prepared command, the
// boolean and enumeration replies, narrowing forms, and the formatted I/O round trips.
#include <cstring>

#include "tests/driver/io/io_fixture.h"

namespace vltq::testing {
namespace {

using namespace std::chrono_literals;

class IOManagerTest : public IOTest {
 protected:
  void SetUp() override {
    IOTest::SetUp();
    // The fixture's reads all run with this trailing setting, so a failure here stops the test
    // before any read result depends on it.
    ASSERT_EQ(S_OK, io().SetTrailingForReads("\r\n"));
  }
};

// Output is built from the format and its arguments, so its length is not capped.
TEST_F(IOManagerTest, PrintfFormatsInTheCLocaleWithoutAFixedBuffer) {
  // The `%lf` conversion gives six fractional digits, and each command goes out with a single "\n"
  // terminator.
  EXPECT_EQ(S_OK, io().InstrPrintf("CF1 %lf HZ", 2.5));
  EXPECT_EQ(Received(1), (std::vector<std::string>{"CF1 2.500000 HZ\n"}));
  std::string reply;
  ASSERT_EQ(S_OK, io().InstrQueryf("ECHO %lf", &reply, 1024, 1e308));
  // 1e308 has 309 integer digits, and `%lf` adds ".000000" (7 characters), so the echoed reply is
  // 316 characters long.
  EXPECT_EQ(reply.size(), 309u + 7u);
  EXPECT_EQ(reply.substr(reply.size() - 7), ".000000");
  LONG value = 0;
  // The reply form follows the output pointer's type, so the `LONG*` here gets the echoed text
  // parsed as an integer.
  EXPECT_EQ(S_OK, io().InstrQueryf("ECHO %d", &value, 42));
  EXPECT_EQ(value, 42);
  // Arguments are checked against their conversions: a string given for `%d` is refused with
  // `E_INVALIDARG`.
  EXPECT_EQ(E_INVALIDARG, io().InstrPrintf("CF1 %d", "not a number"));
}

// After the command is prepared, one prepared command is queried into each reply type in turn.
TEST_F(IOManagerTest, PreparedCommandIsSentAndQueried) {
  EXPECT_EQ(S_OK, io().InstrPrintCommand());  // nothing prepared: the terminator alone
  {
    PreparedCommandScope scope(io(), "SQ1");
    EXPECT_EQ(S_OK, io().InstrPrintCommand());
  }
  EXPECT_EQ(Received(2), (std::vector<std::string>{"\n", "SQ1\n"}));

  PreparedCommandScope scope(io(), "ECHO 2.5e3");
  double d = 0;
  LONG l = 0;
  SHORT s = 0;
  // The same prepared command can be queried again and again, and each query re-sends it and reads
  // a fresh reply.
  EXPECT_EQ(S_OK, io().InstrQueryCommand(&d, kKeepTimeout));
  EXPECT_EQ(d, 2500.0);
  EXPECT_EQ(S_OK, io().InstrQueryCommand(&l, kKeepTimeout));
  // "2.5e3" is parsed as a number before narrowing, so the integer forms get 2500 rather than
  // stopping at the "e".
  EXPECT_EQ(l, 2500);
  EXPECT_EQ(S_OK, io().InstrQueryCommand(&s, kKeepTimeout));
  EXPECT_EQ(s, 2500);
  BSTR text = nullptr;
  // The string form returns the reply text as sent, without turning it into a number.
  EXPECT_EQ(S_OK, io().InstrQueryCommand(&text, kKeepTimeout));
  EXPECT_EQ(com::Bstr::Adopt(text).ToUtf8(), "2.5e3");
}

TEST_F(IOManagerTest, QueryCommandBstrFormGivesAStringEvenWhenTheReadFails) {
  // Closing the provider makes every later read fail with `kIOError`.
  provider().Close();
  PreparedCommandScope scope(io(), "ECHO 1");
  BSTR text = nullptr;
  EXPECT_EQ(kIOError, io().InstrQueryCommand(&text, kKeepTimeout));
  ASSERT_NE(text, nullptr);
  // Even on failure the string form hands back a non-null, empty `BSTR`, which the caller still
  // owns and frees.
  EXPECT_EQ(SysStringLen(text), 0u);
  SysFreeString(text);
  BYTE b = 7;
  // Seeding 7 shows that the output is overwritten even though the read failed.
  EXPECT_EQ(kIOError, io().InstrQueryCommand(&b, kKeepTimeout));
  EXPECT_EQ(b, 0);  // the narrowing forms store their zero start on failure
}

TEST_F(IOManagerTest, BoolAndEnumRepliesMustBeInTheirTables) {
  struct BoolCase {
    const char* command;
    HRESULT hr;
    VARIANT_BOOL value;
  } bools[] = {{"ECHO 1", S_OK, VARIANT_TRUE}, {"ECHO 0", S_OK, VARIANT_FALSE},
               {"ECHO 2", kUnexpectedResponse, 5}, {"BLANK1", kUnexpectedResponse, 5}};
  // This command replies " 1" with a leading space, which the boolean form does not accept as "1".
  emu_.AddCommand("BLANK1", [](tq482x::InstrumentState&, const tq482x::Captures&) {
    return tq482x::Reply::Text(" 1");
  });
  for (const BoolCase& c : bools) {
    PreparedCommandScope scope(io(), c.command);
    VARIANT_BOOL v = 5;
    // Only "1" and "0" map to `VARIANT_TRUE` and `VARIANT_FALSE`; any other reply gives
    // `kUnexpectedResponse` and leaves the output alone.
    EXPECT_EQ(c.hr, io().InstrQueryCommandBool(&v, kKeepTimeout)) << c.command;
    EXPECT_EQ(v, c.value) << c.command;
  }
  // The failing queries also record a thread error description carrying this message.
  EXPECT_NE(com::TakeThreadErrorDescription().find("Unexpected response from instrument."), std::string::npos);

  struct EnumCase {
    const char* command;
    EnumTable table;
    HRESULT hr;
    LONG value;
  } enums[] = {
      {"ECHO LOCKED", EnumTable::FMLockStatusResponseTable, S_OK, 2},
      {"ECHO UNLOCKED NARROW", EnumTable::FMLockStatusResponseTable, S_OK, 1},
      {"ECHO locked", EnumTable::FMLockStatusResponseTable, kUnexpectedResponse, -9},
      {"ECHO UNLOCKED", EnumTable::FMLockStatusResponseTable, kUnexpectedResponse, -9},
      {"ECHO WIDE", EnumTable::PMModeResponseTable, S_OK, 2},
  };
  for (const EnumCase& c : enums) {
    PreparedCommandScope scope(io(), c.command);
    // The table argument alone chooses the mapping, so the PM table's "WIDE" gives 2 even through
    // this FM-typed output.
    VelmoraTQ482XFMLockStatusEnum value = static_cast<VelmoraTQ482XFMLockStatusEnum>(-9);
    EXPECT_EQ(c.hr, io().InstrQueryCommandEnum(&value, kKeepTimeout, c.table)) << c.command;
    EXPECT_EQ(static_cast<LONG>(value), c.value) << c.command;
  }
  // A null output is refused before anything is sent.
  EXPECT_EQ(E_POINTER, io().InstrQueryCommandEnum(static_cast<LONG*>(nullptr), kKeepTimeout,
                                                  EnumTable::PMModeResponseTable));
  // A failed query passes its failure on.
  provider().Close();
  PreparedCommandScope scope(io(), "ECHO LOCKED");
  LONG value = -9;
  EXPECT_EQ(kIOError, io().InstrQueryCommandEnum(&value, kKeepTimeout, EnumTable::FMLockStatusResponseTable));
  EXPECT_EQ(value, -9);
}

TEST_F(IOManagerTest, FormattedNumberRoundTrip) {
  // Writes with the flush flag false are held back, so the three writes below reach the instrument
  // as the single message "ECHO 2.5\n".
  ASSERT_EQ(S_OK, io().FormattedWriteString("ECHO ", false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteNumber(2.5, false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteString("\n", true, kKeepTimeout));
  double d = 0;
  EXPECT_EQ(S_OK, io().FormattedReadNumber(&d, true, 2000));
  EXPECT_EQ(d, 2.5);

  ASSERT_EQ(S_OK, io().FormattedWriteString("ECHO ", false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteNumber(static_cast<BYTE>(200), false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteString("\n", true, kKeepTimeout));
  BYTE b = 0;
  EXPECT_EQ(S_OK, io().FormattedReadNumber(&b, true, 2000));
  EXPECT_EQ(b, 200);

  ASSERT_EQ(S_OK, io().FormattedWriteString("ECHO -17\n", true, kKeepTimeout));
  com::Variant v;
  // Type code 5 yields a `VT_R8` result, as the checks below show.
  EXPECT_EQ(S_OK, io().FormattedReadNumber(5, &v, true, 2000));
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(v.dblVal, -17.0);
  EXPECT_EQ(Received(3), (std::vector<std::string>{"ECHO 2.5\n", "ECHO 200\n", "ECHO -17\n"}));
}

TEST_F(IOManagerTest, FormattedListRoundTrip) {
  const double values[] = {1.5, -2, 3e9};
  ASSERT_EQ(S_OK, io().FormattedWriteString("LIST ", false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteList(values, 3, ",", false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteString("\n", true, kKeepTimeout));
  // Numbers go out in short form without an exponent: -2 is written as "-2" and 3e9 as
  // "3000000000".
  EXPECT_EQ(Received(1), (std::vector<std::string>{"LIST 1.5,-2,3000000000\n"}));

  ASSERT_EQ(S_OK, io().FormattedWriteString("LIST?\n", true, kKeepTimeout));
  double got[4] = {};
  LONG actual = 0;
  // The buffer holds 4 values, and actual reports the 3 that were parsed.
  EXPECT_EQ(S_OK, io().FormattedReadList(got, 4, &actual, ",", 2000));
  ASSERT_EQ(actual, 3);
  EXPECT_EQ(got[0], 1.5);
  EXPECT_EQ(got[1], -2);
  EXPECT_EQ(got[2], 3e9);

  // Too small a buffer: the count is given, nothing copied.
  ASSERT_EQ(S_OK, io().FormattedWriteString("LIST?\n", true, kKeepTimeout));
  double small[2] = {9, 9};
  // Three items will not fit in two slots, so the call gives `E_FAIL`, reports the needed count of
  // 3, and leaves the buffer at its 9s.
  EXPECT_EQ(E_FAIL, io().FormattedReadList(small, 2, &actual, ",", 2000));
  EXPECT_EQ(actual, 3);
  EXPECT_EQ(small[0], 9);

  // A long list goes out whole.
  std::vector<LONG> many(2000, 123456);
  ASSERT_EQ(S_OK, io().FormattedWriteString("LIST ", false, kKeepTimeout));
  // 2000 items of 6 digits plus commas come to about 14,000 characters, and the echo checked below
  // shows they were all sent.
  ASSERT_EQ(S_OK, io().FormattedWriteList(many.data(), static_cast<LONG>(many.size()), ",", false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteString("\n", true, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteString("LIST?\n", true, kKeepTimeout));
  SAFEARRAY* array = nullptr;
  EXPECT_EQ(S_OK, io().FormattedReadList(3, &array, ",", 2000));
  ASSERT_NE(array, nullptr);
  LONG upper = 0;
  SafeArrayGetUBound(array, 1, &upper);
  // The array is zero-based, so 2000 items give an upper bound of 1999.
  EXPECT_EQ(upper, 1999);
  SafeArrayDestroy(array);
}

TEST_F(IOManagerTest, FormattedCodesAreMappedForTheFormattedIOObject) {
  // An unknown type code writes a 16-bit integer; an unknown buffer mask means both.
  com::Variant v;
  v.vt = VT_R8;
  v.dblVal = 2.7;
  ASSERT_EQ(S_OK, io().FormattedWriteString("LIST ", false, kKeepTimeout));
  // Code 11 falls back to a 16-bit integer, and 2.7 is written as "3", so the value is rounded
  // rather than truncated.
  ASSERT_EQ(S_OK, io().FormattedWriteNumber(v, 11, false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteString(",b,c\n", true, kKeepTimeout));
  EXPECT_EQ(Received(1), (std::vector<std::string>{"LIST 3,b,c\n"}));
  // A zero mask and an unknown mask are both accepted.
  EXPECT_EQ(S_OK, io().FormattedSetBufferSize(0, 4096));
  EXPECT_EQ(S_OK, io().FormattedSetBufferSize(64, 4096));

  // String lists come back as copies the caller frees.
  ASSERT_EQ(S_OK, io().FormattedWriteString("LIST?\n", true, kKeepTimeout));
  BSTR items[4] = {};
  LONG actual = 0;
  ASSERT_EQ(S_OK, io().FormattedReadList(items, 4, &actual, ",", 2000));
  ASSERT_EQ(actual, 3);
  EXPECT_EQ(com::Bstr::Adopt(items[0]).ToUtf8(), "3");
  EXPECT_EQ(com::Bstr::Adopt(items[1]).ToUtf8(), "b");
  // Only the first character of the last item is checked, so any trailing characters after it do
  // not affect the result.
  EXPECT_EQ(com::Bstr::Adopt(items[2]).ToUtf8().substr(0, 1), "c");
}

TEST_F(IOManagerTest, FormattedBlockRoundTrip) {
  // The bytes 10 and 13 are line-end characters, so the block read has to go by the block's length
  // rather than stop at a line end.
  const BYTE bytes[] = {0, 1, 10, 13, 255};
  ASSERT_EQ(S_OK, io().FormattedWriteIEEEBlock("DATA ", bytes, 5, false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteString("\n", true, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteString("DATA?\n", true, kKeepTimeout));
  BYTE got[8] = {};
  LONG actual = 0;
  EXPECT_EQ(S_OK, io().FormattedReadIEEEBlock(got, 8, &actual, true, true, 2000));
  ASSERT_EQ(actual, 5);
  EXPECT_EQ(std::memcmp(got, bytes, 5), 0);

  // Shorts travel big-endian and come back as the 16-bit type.
  const SHORT shorts[] = {1, -2, 300};
  // Clearing the transcript lets `Received(1)` see only the block message that follows.
  emu_.ClearTranscript();
  ASSERT_EQ(S_OK, io().FormattedWriteIEEEBlock("DATA ", shorts, 3, false, kKeepTimeout));
  ASSERT_EQ(S_OK, io().FormattedWriteString("\n", true, kKeepTimeout));
  std::vector<std::string> sent = Received(1);
  ASSERT_EQ(sent.size(), 1u);
  // The expected message is 15 bytes: "DATA " (5), the header "#16" (3), six data bytes holding
  // the three values high byte first, and "\n" (1).
  EXPECT_EQ(sent[0], std::string("DATA #16\x00\x01\xff\xfe\x01\x2c\n", 15));
  ASSERT_EQ(S_OK, io().FormattedWriteString("DATA?\n", true, kKeepTimeout));
  com::Variant v;
  // Type code 2 returns a `VT_I2` SAFEARRAY, which is read back below through access and unaccess.
  EXPECT_EQ(S_OK, io().FormattedReadIEEEBlock(2, &v, true, true, 2000));
  ASSERT_EQ(v.vt, VT_ARRAY | VT_I2);
  SHORT* data = nullptr;
  SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data));
  EXPECT_EQ(data[2], 300);
  SafeArrayUnaccessData(v.parray);
}

TEST_F(IOManagerTest, FormattedStatusErrorClearsTheReadAndFlagFormsPollOnlyOnRequest) {
  // Status polling is switched on, but as the steps below show, the formatted calls poll only when
  // the flag passed to them is true.
  driver_->SetQueryInstrumentStatus(true);
  auto setEvent = [&](uint8_t e) {
    emu_.With([e](tq482x::InstrumentState& s) {
      s.status.event = e;
      return 0;
    });
  };
  setEvent(16);
  // Passing false neither flushes nor polls, so the transcript stays empty.
  ASSERT_EQ(S_OK, io().FormattedWriteString("SQ1\n", false, kKeepTimeout));  // no poll yet
  EXPECT_TRUE(emu_.Transcript().empty());  // still in the write buffer
  // The flush sends the buffered "SQ1\n" and then "*ESR?", and the event value set above turns
  // that poll into `kInstrumentError`.
  EXPECT_EQ(kInstrumentError, io().FormattedFlushWrite(true, kKeepTimeout));
  EXPECT_EQ(Received(2), (std::vector<std::string>{"SQ1\n", "*ESR?\n"}));

  ASSERT_EQ(S_OK, io().InstrWriteNoPoll("ECHO 5", kKeepTimeout));
  // The event is set again before the read's poll, after the reply to "ECHO 5" was queued without
  // one.
  setEvent(16);
  com::Variant w;
  EXPECT_EQ(kInstrumentError, io().FormattedReadNumber(5, &w, true, 2000));
  // When the poll reports an error, the number already read is dropped and the variant stays
  // `VT_EMPTY`.
  EXPECT_EQ(w.vt, VT_EMPTY);
}

TEST_F(IOManagerTest, NullArgumentsAreRefusedWithoutReadingThroughThem) {
  EXPECT_EQ(E_POINTER, io().FormattedReadString(static_cast<BSTR*>(nullptr), kKeepTimeout));
  LONG actual = 0;
  // A null byte buffer here gives `kIOError`, not `E_POINTER`.
  EXPECT_EQ(kIOError, io().InstrWrite(static_cast<const BYTE*>(nullptr), 4, &actual, kKeepTimeout));
  // The null pointer is refused even though the count is negative.
  EXPECT_EQ(E_POINTER, io().FormattedWriteList(static_cast<const double*>(nullptr), -3, ",", true, kKeepTimeout));
  EXPECT_EQ(E_POINTER, io().FormattedReadList(static_cast<double*>(nullptr), 4, &actual, ",", kKeepTimeout));
  std::string name;
  // The reported I/O library name is the VISA library's file name.
  EXPECT_EQ(S_OK, driver_->GetIOLibraryName(&name));
  EXPECT_EQ(name, "visa32.dll");
}

}  // namespace
}  // namespace vltq::testing
