// The I/O provider over the VISA-COM stand-in against the emulator: terminators, numeric
// replies, scoped timeouts, error handling with device clear, the status poll, opening, narrow
// string reads as the BSTR read gave them, and the byte-array and timeout arguments it refuses.
#include <cfloat>
#include <climits>
#include <utility>
#include <vector>

#include "tests/driver/io/io_fixture.h"

namespace vltq::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(IOTest, WriteAppendsTheTrailingStringOnlyWhenMissing) {
  // The expected transcript shows "\n" as the default trailing string: "SQ1" gains it, "SQ0\n"
  // already ends with it and is sent unchanged, and the empty command goes out as a lone "\n".
  EXPECT_EQ(S_OK, provider().InstrWrite("SQ1", kKeepTimeout));
  EXPECT_EQ(S_OK, provider().InstrWrite("SQ0\n", kKeepTimeout));
  EXPECT_EQ(S_OK, provider().InstrWrite("", kKeepTimeout));
  EXPECT_EQ(Received(3), (std::vector<std::string>{"SQ1\n", "SQ0\n", "\n"}));
  // Commands on both sides of the length that is put together without the heap, with a
  // trailing string of two characters.
  ASSERT_EQ(S_OK, provider().SetTrailingForWrites("\r\n"));
  // The three earlier commands stay in the list so that the single Received call at the end checks
  // all seven transfers, in order.
  std::vector<std::string> sent = {"SQ1\n", "SQ0\n", "\n"};
  for (size_t size : {253, 254, 255, 1000}) {
    // Each command is "SQ" plus size - 2 ones, so its length is exactly size: 253, 254, 255 and
    // 1000 characters before the trailing string, e.g. 255 + 2 = 257 bytes on the wire.
    const std::string command = "SQ" + std::string(size - 2, '1');
    EXPECT_EQ(S_OK, provider().InstrWriteNoPoll(command, kKeepTimeout));
    // None of these commands ends with "\r\n", so each must arrive with the two characters
    // appended.
    sent.push_back(command + "\r\n");
  }
  EXPECT_EQ(Received(sent.size()), sent);
}

TEST_F(IOTest, ReadStripsOneReadTrailingString) {
  emu_.AddCommand("LFONLY", [](tq482x::InstrumentState&, const tq482x::Captures&) {
    // This reply ends with "\n" alone, which does not match the read trailing string "\r\n" set
    // below.
    return tq482x::Reply::Bytes("12.5\n");
  });
  ASSERT_EQ(S_OK, provider().SetTrailingForReads("\r\n"));
  std::string reply;
  // The echoed reply ends with "\r\n", as the last read of this test shows, so stripping the read
  // trailing string leaves "12.5".
  EXPECT_EQ(S_OK, provider().InstrQuery("ECHO 12.5", &reply, 100, kKeepTimeout));
  EXPECT_EQ(reply, "12.5");
  EXPECT_EQ(S_OK, provider().InstrQuery("LFONLY", &reply, 100, kKeepTimeout));
  // Only a complete match of the trailing string is removed; a lone "\n" stays part of the reply.
  EXPECT_EQ(reply, "12.5\n");
  // Without removal the terminator stays.
  ASSERT_EQ(S_OK, provider().InstrWrite("ECHO 7", kKeepTimeout));
  // The last argument false turns removal off for this read, so the full echoed reply comes back.
  EXPECT_EQ(S_OK, provider().InstrRead(&reply, 100, kKeepTimeout, false));
  EXPECT_EQ(reply, "7\r\n");
}

TEST_F(IOTest, TextReadsStopAtTheirMaximumAndLeaveTheRest) {
  provider().SetTrailingForReads("\r\n");
  std::string reply;
  // RPT 25 answers 25 'A' characters: the maximum of 10 cuts the first read, and the remaining 15
  // stay in the session for the next read.
  EXPECT_EQ(S_OK, provider().InstrQuery("RPT 25", &reply, 10, kKeepTimeout));
  EXPECT_EQ(reply, std::string(10, 'A'));
  // This read gets exactly the 15 characters left over, which shows the first read dropped nothing
  // beyond its maximum.
  EXPECT_EQ(S_OK, provider().InstrRead(&reply, 100, kKeepTimeout, true));
  EXPECT_EQ(reply, std::string(15, 'A'));
}

// The narrow string read takes the session's bytes as they arrived instead of a BSTR; for
// the same reply it gives what the BSTR read gives: text cut at its first NUL, bytes above
// 0x7F as they are, and an end at the termination character only while that is enabled.
TEST_F(IOTest, NarrowStringReadsGiveWhatTheBstrReadGives) {
  // NULMID uses the length-taking string constructor so the embedded NUL and the bytes after it
  // are kept, 6 bytes in all.
  const std::pair<const char*, std::string> replies[] = {
      {"TWOLINES", std::string("ab\ncd\n")},
      {"NULMID", std::string("ab\0cd\n", 6)},
      {"HIGH", std::string("\xB5\xFF\x01z\n")},
  };
  // The lambda captures a plain copy: clang before 16 cannot capture a structured binding.
  for (const auto& [command, bytes] : replies) {
    // Each handler owns a copy of its reply bytes, so it stays valid after the loop ends.
    emu_.AddCommand(command, [reply = bytes](tq482x::InstrumentState&, const tq482x::Captures&) {
      return tq482x::Reply::Bytes(reply);
    });
  }
  // For one sent command, texts lists what each successive read must give: TWOLINES terminated
  // ends each read at "\n" ("ab\n", then "cd\n"), counted with 6 takes all six bytes at once, and
  // NULMID counted with 3 reads "ab\0", cut at the NUL to "ab", then "cd\n".
  struct Case {
    const char* command;
    bool terminated;
    LONG count;
    std::vector<std::string> texts;  // one per read
  } cases[] = {
      {"TWOLINES", true, 100, {"ab\n", "cd\n"}},
      {"TWOLINES", false, 6, {"ab\ncd\n"}},
      {"NULMID", true, 100, {"ab"}},
      {"NULMID", false, 3, {"ab", "cd\n"}},
      {"HIGH", true, 100, {"\xB5\xFF\x01z\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.terminated ? " terminated" : " counted"));
    ASSERT_EQ(S_OK, visa().PutTerminationCharacterEnabled(c.terminated));
    // The stale text makes sure each read replaces the whole string rather than leaving the old
    // content.
    std::string text = "earlier reply";
    ASSERT_EQ(S_OK, provider().InstrWriteNoPoll(c.command, kKeepTimeout));
    for (const std::string& expected : c.texts) {
      // The qualified name calls CDriverIOProvider's own MessageReadText without virtual dispatch;
      // the second pass below must give the same texts through InstrRead.
      EXPECT_EQ(S_OK, provider().CDriverIOProvider::MessageReadText(c.count, &text));
      EXPECT_EQ(text, expected) << "through the BSTR";
    }
    // The command is sent again so the second pass starts from the beginning of the same reply.
    ASSERT_EQ(S_OK, provider().InstrWriteNoPoll(c.command, kKeepTimeout));
    for (const std::string& expected : c.texts) {
      EXPECT_EQ(S_OK, provider().InstrRead(&text, c.count, kKeepTimeout, false));
      EXPECT_EQ(text, expected);
    }
  }
}

// A failed string read leaves the caller's text as it was, also when part of the reply
// arrived before the time-out, and the report quotes the session's ReadString failure.
TEST_F(IOTest, FailedStringReadsKeepTheCallersTextAndQuoteTheSession) {
  emu_.With([](tq482x::InstrumentState& s) {
    // For one reply the emulator sends only 2 characters, so a read asking for 100 runs into its
    // timeout with part of the reply already received.
    s.faults.short_reply.shots = 1;
    s.faults.short_length = 2;
    return 0;
  });
  std::string text = "earlier reply";
  ASSERT_EQ(S_OK, provider().InstrWriteNoPoll("ECHO partial", kKeepTimeout));
  // Waiting for the emulator's reply makes sure the 2 characters are on their way before the 100
  // ms read starts.
  ASSERT_TRUE(emu_.WaitForReplies(1, 5s));
  // The fourth argument is this read's timeout of 100 ms; the read fails with kIOTimeout and the 2
  // characters received do not reach the caller's text.
  EXPECT_EQ(kIOTimeout, provider().InstrRead(&text, 100, 100, false));
  EXPECT_EQ(text, "earlier reply");
  std::string description = com::TakeThreadErrorDescription();
  EXPECT_NE(description.find("ReadString on "), std::string::npos) << description;
  EXPECT_NE(description.find("2 of 100 characters arrived"), std::string::npos) << description;

  // A count of -1 is refused with kIOError, and the report quotes the negative count.
  EXPECT_EQ(kIOError, provider().InstrRead(&text, -1, kKeepTimeout, false));
  EXPECT_EQ(text, "earlier reply");
  description = com::TakeThreadErrorDescription();
  EXPECT_NE(description.find("ReadString: the count -1 is negative"), std::string::npos) << description;
}

TEST_F(IOTest, NumericQueriesParseTheLeadingNumberAndSaturate) {
  // Each reply with the LONG and double it must give: "2.7" and "-2.7" drop the fraction, giving 2
  // and -2; "12.5 MHZ" gives 12 and 12.5 because only the leading number is read; "OFF" has no
  // number and gives 0; and plus or minus 1e300 saturates the LONG at INT_MAX or INT_MIN.
  struct Case {
    const char* reply;
    LONG asLong;
    double asDouble;
  } cases[] = {
      {"2.7", 2, 2.7},          {"-2.7", -2, -2.7},   {"1E3", 1000, 1000.0},
      {"12.5 MHZ", 12, 12.5},   {"OFF", 0, 0.0},      {"1e300", INT_MAX, 1e300},
      {"-1e300", INT_MIN, -1e300},
  };
  provider().SetTrailingForReads("\r\n");
  for (const Case& c : cases) {
    std::string command = std::string("ECHO ") + c.reply;
    // The outputs start at -1, so the case "OFF" proves the query writes 0 rather than leaving the
    // variable alone.
    LONG l = -1;
    double d = -1.0;
    EXPECT_EQ(S_OK, provider().InstrQuery(command, &l, kKeepTimeout)) << c.reply;
    EXPECT_EQ(l, c.asLong) << c.reply;
    EXPECT_EQ(S_OK, provider().InstrQuery(command, &d, kKeepTimeout)) << c.reply;
    EXPECT_DOUBLE_EQ(d, c.asDouble) << c.reply;
  }
  float f = 0;
  EXPECT_EQ(S_OK, io().InstrQuery("ECHO 1e300", &f, kKeepTimeout));
  // The float query saturates at FLT_MAX for 1e300 instead of giving infinity.
  EXPECT_EQ(f, FLT_MAX);
  BYTE b = 0;
  EXPECT_EQ(S_OK, io().InstrQuery("ECHO 300", &b, kKeepTimeout));
  // A BYTE does not saturate: 300 comes back as 44, which is 300 - 256.
  EXPECT_EQ(b, 44);
  // A null output pointer is refused with E_POINTER.
  EXPECT_EQ(E_POINTER, provider().InstrQuery("ECHO 1", static_cast<LONG*>(nullptr), kKeepTimeout));
}

TEST_F(IOTest, TimeoutIsScopedAndReportedWithDeviceClear) {
  // The stored timeout is 1500 ms; the query below passes 50 for that one transfer, and
  // GetIOTimeout must still report 1500 afterwards.
  ASSERT_EQ(S_OK, provider().SetIOTimeout(1500));
  emu_.With([](tq482x::InstrumentState& s) {
    // One reply is delayed by 400 ms, far past the 50 ms the query allows.
    s.faults.delay_reply.shots = 1;
    s.faults.reply_delay = 400ms;
    return 0;
  });
  std::string reply;
  EXPECT_EQ(kIOTimeout, provider().InstrQuery("ECHO late", &reply, 100, 50));
  std::string description = com::TakeThreadErrorDescription();
  EXPECT_NE(description.find("IO timeout error"), std::string::npos) << description;
  // The description must be longer than the bare prefix, so it carries some detail after "IO
  // timeout error: ".
  EXPECT_GT(description.size(), std::string("VelmoraTQ482X: IO timeout error: .").size()) << description;
  bool timedOut = false;
  EXPECT_EQ(S_OK, provider().IsTimeout(&timedOut));
  EXPECT_TRUE(timedOut);
  LONG timeout = 0;
  EXPECT_EQ(S_OK, provider().GetIOTimeout(&timeout));
  EXPECT_EQ(timeout, 1500);
  EXPECT_TRUE(reply.empty());

  // The late reply is discarded, and the next timed operation clears the flag.
  ASSERT_TRUE(emu_.WaitForReplies(1, 5s));
  // The pause gives the late reply time to arrive, so DeviceClear has it in the session to
  // discard; otherwise the next query would read "late" instead of "next".
  std::this_thread::sleep_for(50ms);
  provider().DeviceClear();
  EXPECT_EQ(S_OK, provider().InstrQuery("ECHO next", &reply, 100, kKeepTimeout));
  // The echoed reply ends with "\r\n"; the default read trailing string removes only the final
  // "\n", leaving "next\r".
  EXPECT_EQ(reply, "next\r");
  EXPECT_EQ(S_OK, provider().IsTimeout(&timedOut));
  EXPECT_FALSE(timedOut);
}

TEST_F(IOTest, OtherFailuresReportIOErrorQuotingTheSession) {
  emu_.With([](tq482x::InstrumentState& s) {
    s.faults.drop_connection.shots = 1;
    return 0;
  });
  ASSERT_TRUE(emu_.WaitForConnections(1, 5s));
  std::string reply;
  HRESULT hr = provider().InstrQuery("ECHO x", &reply, 100, 2000);
  EXPECT_EQ(kIOError, hr);
  std::string description = com::TakeThreadErrorDescription();
  // rfind with a start position of 0 can only match at the start, so this checks that the
  // description begins with the prefix.
  EXPECT_EQ(description.rfind("VelmoraTQ482X: IO error: ", 0), 0u) << description;
  EXPECT_GT(description.size(), std::string("VelmoraTQ482X: IO error: .").size()) << description;
  // The flag starts true so the check proves IsTimeout wrote false: a dropped connection is an IO
  // error, not a timeout.
  bool timedOut = true;
  provider().IsTimeout(&timedOut);
  EXPECT_FALSE(timedOut);
}

TEST_F(IOTest, EventStatusPollAfterEachPollingTransfer) {
  // With the status query turned on, each polling write is followed by "*ESR?".
  driver_->SetQueryInstrumentStatus(true);
  struct Case {
    uint8_t event;
    HRESULT expected;
  } cases[] = {{0, S_OK}, {1, S_OK}, {128, S_OK}, {4, kInstrumentError}, {32, kInstrumentError},
               {60, kInstrumentError}};
  for (const Case& c : cases) {
    emu_.With([&](tq482x::InstrumentState& s) {
      s.status.event = c.event;
      return 0;
    });
    // Clearing the transcript makes Received(2) see just this case's write and its poll.
    emu_.ClearTranscript();
    // Even when the status reports an error, the command was sent and the poll still followed it.
    EXPECT_EQ(c.expected, provider().InstrWrite("SQ1", kKeepTimeout)) << int(c.event);
    EXPECT_EQ(Received(2), (std::vector<std::string>{"SQ1\n", "*ESR?\n"}));
  }
  // Writes that do not poll ask nothing.
  emu_.ClearTranscript();
  EXPECT_EQ(S_OK, provider().InstrWriteNoPoll("SQ0", kKeepTimeout));
  EXPECT_EQ(S_OK, provider().InstrWrite("SQ1", kKeepTimeout));
  // The NoPoll write is followed directly by the next command, and only the polling write asks
  // "*ESR?".
  EXPECT_EQ(Received(3), (std::vector<std::string>{"SQ0\n", "SQ1\n", "*ESR?\n"}));
}

TEST_F(IOTest, UnknownResourceFailsToOpenAndTransfersThenFail) {
  // After a failed open the transfers fail with kIOError, and the session hands out no formatted
  // I/O object (S_FALSE with a null pointer).
  EXPECT_EQ(kVisaOpenFailedResult, Open("TCPIP0::127.0.0.1::1::SOCKET"));
  EXPECT_EQ(kIOError, provider().InstrWrite("SQ1", kKeepTimeout));
  com::ComPtr<IFormattedIO488> fio;
  EXPECT_EQ(S_FALSE, visa().GetFormattedIO(fio.put()));
  EXPECT_FALSE(fio);
  // A successful open makes the formatted I/O object available, and Close removes it again.
  ASSERT_EQ(S_OK, Open(emu_.ResourceName()));
  EXPECT_EQ(S_OK, visa().GetFormattedIO(fio.put()));
  EXPECT_TRUE(fio);
  EXPECT_EQ(S_OK, provider().Close());
  EXPECT_EQ(S_FALSE, visa().GetFormattedIO(fio.put()));
  // The I/O manager hands the failed open on; the session reports it by name.
  com::Bstr bad = com::Bstr::FromUtf8("TCPIP0::127.0.0.1::1::SOCKET");
  // The I/O manager passes the same failure result on unchanged.
  EXPECT_EQ(kVisaOpenFailedResult, io().InitializeIO(bad.get()));
}

SAFEARRAY* Vector(VARTYPE vt, ULONG n) {
  // One-dimensional array of n elements of type vt with lower bound 0, every byte filled with 'a'
  // (for VT_I4 each element is four such bytes); the caller owns it and must call
  // SafeArrayDestroy.
  SAFEARRAY* a = SafeArrayCreateVector(vt, 0, n);
  void* data = nullptr;
  SafeArrayAccessData(a, &data);
  std::memset(data, 'a', SafeArrayGetElemsize(a) * n);
  SafeArrayUnaccessData(a);
  return a;
}

TEST_F(IOTest, ByteWritesTakeOnlyOneDimensionalByteArrays) {
  SAFEARRAY* bytes = Vector(VT_UI1, 4);
  // A count of -1 sends the whole array, 3 sends three bytes and 0 sends none; 5 asks for more
  // than the 4 elements and fails. Together these put 4 + 3 = 7 bytes on the wire.
  EXPECT_EQ(S_OK, provider().InstrWrite(bytes, -1, kKeepTimeout));
  EXPECT_EQ(S_OK, provider().InstrWrite(bytes, 3, kKeepTimeout));
  EXPECT_EQ(S_OK, provider().InstrWrite(bytes, 0, kKeepTimeout));
  EXPECT_EQ(kIOError, provider().InstrWrite(bytes, 5, kKeepTimeout));  // more than it holds
  SafeArrayDestroy(bytes);

  SAFEARRAY* longs = Vector(VT_I4, 2);
  // Two dimensions of 2 elements each with lower bound 0: a 2 x 2 byte array, refused because it
  // is not one-dimensional.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* square = SafeArrayCreate(VT_UI1, 2, bounds);
  EXPECT_EQ(kInvalidValue, provider().InstrWrite(longs, -1, kKeepTimeout));
  // The report for the wrong element type names the parameter psa.
  EXPECT_NE(com::TakeThreadErrorDescription().find("psa"), std::string::npos);
  EXPECT_EQ(kInvalidValue, provider().InstrWrite(square, -1, kKeepTimeout));
  EXPECT_EQ(kInvalidValue, provider().InstrWriteNoPoll(static_cast<SAFEARRAY*>(nullptr), -1, kKeepTimeout));
  SafeArrayDestroy(longs);
  SafeArrayDestroy(square);

  // "aaaa" then "aaa" arrive as one stream; nothing of the refused arrays follows.
  ASSERT_EQ(S_OK, provider().InstrWrite("SQ1", kKeepTimeout));
  std::vector<std::string> got = Received(1);
  ASSERT_EQ(got.size(), 1u);
  // The byte writes get no trailing string; only the text command gains "\n".
  EXPECT_EQ(got[0], "aaaaaaaSQ1\n");
}

TEST_F(IOTest, ByteReadReplacesTheCallersArrayOnlyOnSuccess) {
  SAFEARRAY* previous = Vector(VT_UI1, 2);
  SAFEARRAY* array = previous;
  emu_.AddCommand("OK3", [](tq482x::InstrumentState&, const tq482x::Captures&) {
    return tq482x::Reply::Bytes("abc");
  });
  // Nothing was sent, so the read times out after 50 ms and the pointer still holds the caller's
  // array.
  EXPECT_EQ(kIOTimeout, provider().InstrRead(&array, 3, 50));
  EXPECT_EQ(array, previous);  // still the caller's, still valid
  ASSERT_EQ(S_OK, provider().InstrWriteNoPoll("OK3", kKeepTimeout));
  // On success the pointer is replaced by a new array of the 3 bytes read, with upper bound 2 for
  // lower bound 0.
  EXPECT_EQ(S_OK, provider().InstrRead(&array, 3, 2000));
  ASSERT_NE(array, previous);
  LONG upper = -1;
  SafeArrayGetUBound(array, 1, &upper);
  EXPECT_EQ(upper, 2);
  SafeArrayDestroy(array);

  BYTE buffer[8] = {};
  LONG actual = -1;
  ASSERT_EQ(S_OK, provider().InstrWriteNoPoll("OK3", kKeepTimeout));
  // The raw-buffer read fills the first 3 bytes of the 8 and reports the count in actual.
  EXPECT_EQ(S_OK, provider().InstrRead(buffer, 3, &actual, 2000));
  EXPECT_EQ(actual, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
  // A null buffer gives kIOError here, not E_POINTER.
  EXPECT_EQ(kIOError, provider().InstrRead(static_cast<BYTE*>(nullptr), 3, &actual, 50));
}

TEST_F(IOTest, StoredTimeoutBelowMinusOneIsRefused) {
  ASSERT_EQ(S_OK, provider().SetIOTimeout(700));
  // Values below -1 are refused with kInvalidValue; -1 is accepted and stored as it is.
  EXPECT_EQ(kInvalidValue, provider().SetIOTimeout(-2));
  EXPECT_EQ(S_OK, provider().SetIOTimeout(-1));
  LONG t = 0;
  provider().GetIOTimeout(&t);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(S_OK, provider().SetIOTimeout(700));
  // -2 on a transfer keeps the session's timeout.
  std::string reply;
  // kKeepTimeout on a transfer leaves the stored 700 in place.
  EXPECT_EQ(S_OK, provider().InstrQuery("ECHO a", &reply, 100, kKeepTimeout));
  provider().GetIOTimeout(&t);
  EXPECT_EQ(t, 700);
}

}  // namespace
}  // namespace vltq::testing
