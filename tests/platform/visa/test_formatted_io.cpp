// The formatted I/O object over a session to the emulator: numbers, lists and IEEE 488.2
// blocks written and read back through test commands that store and echo what they got.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/visa/visacom.h"
#include "tests/platform/visa/open_message.h"

namespace visa {
namespace {

using namespace std::chrono_literals;
using tq482x::Captures;
using tq482x::InstrumentState;
using tq482x::Reply;

// A VT_ARRAY VARIANT over a new vector of `values` (element type `vt`).
template <class T>
void MakeArray(com::Variant& v, VARTYPE vt, std::initializer_list<T> values) {
  // Clearing first releases whatever v held before, so the same Variant can be filled again.
  VariantClear(&v);
  // The lower bound is 0, so elements are indexed from 0 to size - 1.
  SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(values.size()));
  {
    com::SafeArrayAccess access(array);
    std::memcpy(access.data<T>(), values.begin(), values.size() * sizeof(T));
  }
  // v now owns the array, and clearing or destroying v frees it.
  v.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  v.parray = array;
}

template <class T>
std::vector<T> Elements(const VARIANT& v) {
  std::vector<T> out;
  if (!(v.vt & VT_ARRAY) || !v.parray) return out;
  // If a bound query fails, the starting values give upper - lower + 1 = -1 - 0 + 1 = 0, which is
  // an empty result.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  out.resize(static_cast<size_t>(upper - lower + 1));
  if (!out.empty()) {
    com::SafeArrayAccess access(v.parray);
    std::memcpy(out.data(), access.data<T>(), out.size() * sizeof(T));
  }
  return out;
}

class FormattedIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Test commands: each stores what it was given, and its query gives it back.
    emu_.AddCommand("NUM %f", Store(number_));
    emu_.AddCommand("NUM?", Echo(number_));
    emu_.AddCommand("LIST %t", Store(list_));
    emu_.AddCommand("LIST?", Echo(list_));
    emu_.AddCommand("BLK %b", Store(block_));
    emu_.AddCommand("BLK?", [this](InstrumentState&, const Captures&) {
      // For a block of "abc" the length is "3", so the reply is the definite-length block
      // "#13abc": '#', the digit count, the length, then the data.
      std::string length = std::to_string(block_.size());
      return Reply::Text("#" + std::to_string(length.size()) + length + block_);
    });
    // "#0" opens an indefinite-length block whose data runs to the end of the reply.
    emu_.AddCommand("BLK0?", [this](InstrumentState&, const Captures&) { return Reply::Text("#0" + block_); });
    // Here data comes before the '#', and block reads either skip it or refuse it.
    emu_.AddCommand("SEEK?", [](InstrumentState&, const Captures&) { return Reply::Text("HDR 7,#13abc"); });
    emu_.Start();

    // An empty option string opens the session without options. The formatted I/O object can do
    // nothing until its session is set with put_IO.
    ASSERT_EQ(S_OK, testing::OpenMessage(emu_.ResourceName(), "", msg_));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FormattedIO488, nullptr, CLSCTX_ALL, IFormattedIO488::iid, fio_.put_void()));
    ASSERT_EQ(S_OK, fio_->put_IO(msg_.get()));
  }

  static tq482x::Handler Store(std::string& slot) {
    // The handler keeps a reference to the member, so the member must outlive the emulator's use
    // of the handler.
    return [&slot](InstrumentState&, const Captures& a) {
      slot = a.Text(0);
      return Reply::Nothing();
    };
  }
  static tq482x::Handler Echo(const std::string& slot) {
    return [&slot](InstrumentState&, const Captures&) { return Reply::Text(slot); };
  }

  HRESULT Send(std::string_view text, bool flush = true) {
    com::Bstr b = com::Bstr::FromLatin1(text);
    // With flush false the text stays in the write buffer. The next write then joins the same
    // message, as "NUM " does with the number written after it.
    return fio_->WriteString(b.get(), flush ? VARIANT_TRUE : VARIANT_FALSE);
  }
  std::string LastMessage() {
    auto t = emu_.Transcript();
    return t.empty() ? std::string() : t.back();
  }
  std::string ReadString() {
    com::Bstr text;
    EXPECT_EQ(S_OK, fio_->ReadString(text.put()));
    return text.ToLatin1();
  }

  tq482x::Emulator emu_;
  std::string number_, list_, block_;  // written by the emulator's thread under its lock
  com::ComPtr<IMessage> msg_;
  com::ComPtr<IFormattedIO488> fio_;
};

struct NumberCase {
  VARTYPE vt;
  double value;
  LONG type;
  const char* wire;
  VARTYPE read_vt;
};

TEST_F(FormattedIOTest, NumbersRoundTrip) {
  // Fields: vt is the Variant type the value is converted to before writing, type is the format
  // passed to WriteNumber and ReadNumber, wire is the expected text, and read_vt is the type read
  // back. For example, -3.75 as Int16 goes out as "-4" and returns as VT_I2.
  const NumberCase cases[] = {
      {VT_R8, 2.5e-6, kTypeReal64, "2.5e-006", VT_R8},
      {VT_R8, 1e15, kTypeReal64, "1e+015", VT_R8},
      {VT_R8, 1234.5678, kTypeAny, "1234.5678", VT_R8},
      {VT_R4, 0.1, kTypeReal32, "0.1", VT_R4},
      {VT_I4, 42, kTypeInt32, "42", VT_I4},
      {VT_R8, -3.75, kTypeInt16, "-4", VT_I2},
      {VT_UI1, 200, kTypeByte, "200", VT_UI1},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.wire);
    com::Variant v;
    v.vt = VT_R8;
    v.dblVal = c.value;
    // The conversion happens in place, so 0.1 as VT_R4 is the single-precision value that gets
    // written.
    ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, c.vt));
    ASSERT_EQ(S_OK, Send("NUM ", false));
    ASSERT_EQ(S_OK, fio_->WriteNumber(v, c.type, VARIANT_FALSE));
    ASSERT_EQ(S_OK, Send("\n"));
    ASSERT_EQ(S_OK, Send("NUM?\n"));
    com::Variant back;
    ASSERT_EQ(S_OK, fio_->ReadNumber(c.type, VARIANT_TRUE, &back));
    EXPECT_EQ(LastMessage(), "NUM?\n");
    // The message before "NUM?" is the one built from three writes: "NUM ", the number and "\n",
    // with only the last one flushed.
    EXPECT_EQ(emu_.Transcript().end()[-2], std::string("NUM ") + c.wire + "\n");

    com::Variant expected;
    // The expected value is the sent Variant converted to read_vt, so single-precision rounding
    // and the -4 rounding apply to both sides. They are compared as doubles within
    // EXPECT_DOUBLE_EQ's few-ULP tolerance.
    ASSERT_EQ(S_OK, VariantChangeType(&expected, &v, 0, c.read_vt));
    ASSERT_EQ(back.vt, c.read_vt);
    com::Variant a, b;
    ASSERT_EQ(S_OK, VariantChangeType(&a, &back, 0, VT_R8));
    ASSERT_EQ(S_OK, VariantChangeType(&b, &expected, 0, VT_R8));
    EXPECT_DOUBLE_EQ(a.dblVal, b.dblVal);
  }
}

TEST_F(FormattedIOTest, ListsRoundTrip) {
  com::Variant reals;
  MakeArray<double>(reals, VT_R8, {1.5, -2, 3e10});
  ASSERT_EQ(S_OK, Send("LIST ", false));
  ASSERT_EQ(S_OK, fio_->WriteList(&reals, kTypeReal64, nullptr, VARIANT_FALSE));
  ASSERT_EQ(S_OK, Send("\nLIST?\n"));
  // The emulator handles messages on its own thread, so the transcript is read only after both
  // have arrived.
  ASSERT_TRUE(emu_.WaitForMessages(2, 2s));
  // Real64 list items are written without an exponent here, so 3e10 appears as 30000000000.
  EXPECT_EQ(emu_.Transcript()[0], "LIST 1.5,-2,30000000000\n");
  com::Variant back;
  ASSERT_EQ(S_OK, fio_->ReadList(kTypeReal64, nullptr, &back));
  EXPECT_EQ(back.vt, VT_ARRAY | VT_R8);
  EXPECT_EQ(Elements<double>(back), (std::vector<double>{1.5, -2, 3e10}));

  // Another separator, integer elements.
  com::Variant ints;
  MakeArray<int32_t>(ints, VT_I4, {7, -8, 9});
  // The same separator is given to both WriteList and ReadList.
  com::Bstr semicolon(u";");
  ASSERT_EQ(S_OK, Send("LIST ", false));
  ASSERT_EQ(S_OK, fio_->WriteList(&ints, kTypeInt32, semicolon.get(), VARIANT_FALSE));
  ASSERT_EQ(S_OK, Send("\nLIST?\n"));
  VariantClear(&back);
  ASSERT_EQ(S_OK, fio_->ReadList(kTypeInt32, semicolon.get(), &back));
  EXPECT_EQ(Elements<int32_t>(back), (std::vector<int32_t>{7, -8, 9}));

  // Numbers of one message read one at a time; the rest waits for the next read.
  ASSERT_EQ(S_OK, Send("LIST 1.25,2,3e3\nLIST?\n"));
  double got[3] = {};
  for (double& g : got) {
    com::Variant n;
    // With flush false, each ReadNumber takes one item of "1.25,2,3e3" and leaves the rest
    // buffered for the next call.
    ASSERT_EQ(S_OK, fio_->ReadNumber(kTypeReal64, VARIANT_FALSE, &n));
    g = n.dblVal;
  }
  EXPECT_EQ(got[0], 1.25);
  EXPECT_EQ(got[1], 2);
  EXPECT_EQ(got[2], 3000);

  // Any: numbers where the text is one, strings elsewhere.
  ASSERT_EQ(S_OK, Send("LIST 1.5, abc\nLIST?\n"));
  VariantClear(&back);
  // Any makes an array of Variants. "1.5" becomes VT_R8, and " abc" becomes the string "abc"
  // without its leading space.
  ASSERT_EQ(S_OK, fio_->ReadList(kTypeAny, nullptr, &back));
  ASSERT_EQ(back.vt, VT_ARRAY | VT_VARIANT);
  LONG i = 0;
  com::Variant e;
  ASSERT_EQ(S_OK, SafeArrayGetElement(back.parray, &i, &e));
  EXPECT_EQ(e.vt, VT_R8);
  EXPECT_EQ(e.dblVal, 1.5);
  i = 1;
  ASSERT_EQ(S_OK, SafeArrayGetElement(back.parray, &i, &e));
  ASSERT_EQ(e.vt, VT_BSTR);
  EXPECT_EQ(com::BstrView(e.bstrVal), u"abc");
}

TEST_F(FormattedIOTest, BinaryBlocksRoundTripInEitherByteOrder) {
  com::Variant shorts;
  MakeArray<int16_t>(shorts, VT_I2, {1, -2, 0x0A0B});
  com::Bstr command(u"BLK ");
  ASSERT_EQ(S_OK, fio_->WriteIEEEBlock(command.get(), shorts, VARIANT_FALSE));
  ASSERT_EQ(S_OK, Send("\nBLK?\n"));
  ASSERT_TRUE(emu_.WaitForMessages(2, 2s));
  const std::string big("\x00\x01\xFF\xFE\x0A\x0B", 6);
  // Three shorts take 6 bytes, so the header is "#16" with a one-digit length. The bytes are in
  // the instrument's default order.
  EXPECT_EQ(emu_.Transcript()[0], "BLK #16" + big + "\n");
  com::Variant back;
  // The second argument false means no seeking to '#'. The third, true, also reads the reply's
  // terminator.
  ASSERT_EQ(S_OK, fio_->ReadIEEEBlock(kTypeInt16, VARIANT_FALSE, VARIANT_TRUE, &back));
  EXPECT_EQ(Elements<int16_t>(back), (std::vector<int16_t>{1, -2, 0x0A0B}));

  // From here on, elements go out low byte first, and the block's stored bytes show it.
  ASSERT_EQ(S_OK, fio_->put_InstrumentBigEndian(VARIANT_FALSE));
  com::Variant reals;
  MakeArray<double>(reals, VT_R8, {-0.5, 1e300});
  ASSERT_EQ(S_OK, fio_->WriteIEEEBlock(command.get(), reals, VARIANT_FALSE));
  ASSERT_EQ(S_OK, Send("\nBLK?\n"));
  VariantClear(&back);
  ASSERT_EQ(S_OK, fio_->ReadIEEEBlock(kTypeReal64, VARIANT_FALSE, VARIANT_TRUE, &back));
  EXPECT_EQ(Elements<double>(back), (std::vector<double>{-0.5, 1e300}));
  EXPECT_EQ(block_.substr(0, 8), std::string("\x00\x00\x00\x00\x00\x00\xE0\xBF", 8));  // -0.5, low byte first
}

TEST_F(FormattedIOTest, ALongBlockFullOfLineFeedsSurvivesSmallReadChunks) {
  std::vector<uint8_t> bytes(300);
  // Every third byte is a line feed, so reading up to a terminator would cut the block short. With
  // 300 bytes the header is "#3300".
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 3 == 0 ? '\n' : static_cast<uint8_t>(i);
  com::Variant v;
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  {
    com::SafeArrayAccess access(v.parray);
    std::memcpy(access.data<uint8_t>(), bytes.data(), bytes.size());
  }
  // The read and write buffers both shrink to 7 bytes, so the block is written and read in many
  // chunks.
  ASSERT_EQ(S_OK, fio_->SetBufferSize(kBothBuffers, 7));
  com::Bstr command(u"BLK ");
  ASSERT_EQ(S_OK, fio_->WriteIEEEBlock(command.get(), v, VARIANT_FALSE));
  ASSERT_EQ(S_OK, Send("\nBLK?\n"));
  com::Variant back;
  ASSERT_EQ(S_OK, fio_->ReadIEEEBlock(kTypeByte, VARIANT_FALSE, VARIANT_TRUE, &back));
  EXPECT_EQ(Elements<uint8_t>(back), bytes);
  // The block's terminator was consumed with it: the next reply is read in step.
  ASSERT_EQ(S_OK, Send("*ESR?\n"));
  EXPECT_EQ(ReadString(), "0\r\n");
}

TEST_F(FormattedIOTest, AnIndefiniteBlockRunsToTheEndOfTheMessage) {
  // The first message stores "xyz", and BLK0? sends it back as "#0xyz" followed by the reply's
  // end.
  ASSERT_EQ(S_OK, Send("BLK #13xyz\nBLK0?\n"));
  com::Variant back;
  ASSERT_EQ(S_OK, fio_->ReadIEEEBlock(kTypeByte, VARIANT_FALSE, VARIANT_FALSE, &back));
  EXPECT_EQ(Elements<uint8_t>(back), (std::vector<uint8_t>{'x', 'y', 'z'}));
  ASSERT_EQ(S_OK, Send("*ESR?\n"));
  EXPECT_EQ(ReadString(), "0\r\n");
}

TEST_F(FormattedIOTest, BlockReadsSeekOrRefuseLeadingData) {
  ASSERT_EQ(S_OK, Send("SEEK?\n"));
  com::Variant back;
  // Seeking true skips "HDR 7," up to the '#' and then reads "#13abc".
  ASSERT_EQ(S_OK, fio_->ReadIEEEBlock(kTypeByte, VARIANT_TRUE, VARIANT_TRUE, &back));
  EXPECT_EQ(Elements<uint8_t>(back), (std::vector<uint8_t>{'a', 'b', 'c'}));

  ASSERT_EQ(S_OK, Send("SEEK?\n"));
  VariantClear(&back);
  EXPECT_EQ(kInvalidFormat, fio_->ReadIEEEBlock(kTypeByte, VARIANT_FALSE, VARIANT_TRUE, &back));
  EXPECT_NE(com::TakeThreadErrorDescription().find("does not start with '#'"), std::string::npos);
  // The unreadable reply was dropped; the next one is read in step.
  ASSERT_EQ(S_OK, Send("*ESR?\n"));
  EXPECT_EQ(ReadString(), "0\r\n");
}

TEST_F(FormattedIOTest, WritesWaitInTheBufferUntilFlushedOrFull) {
  // An 8-byte write buffer holds "*RST\n" (5 bytes) unsent until FlushWrite.
  ASSERT_EQ(S_OK, fio_->SetBufferSize(kWriteBuffer, 8));
  ASSERT_EQ(S_OK, Send("*RST\n", false));
  // A direct write through the session overtakes the buffered one.
  com::Bstr direct(u"CSB\n");
  LONG written = 0;
  ASSERT_EQ(S_OK, msg_->WriteString(direct.get(), &written));
  ASSERT_EQ(S_OK, fio_->FlushWrite(VARIANT_TRUE));
  ASSERT_EQ(S_OK, Send("SQ1\n", false));
  // "SQ1\n" plus "SQ0\n" make 8 bytes, which fills the buffer and sends both without a flush.
  ASSERT_EQ(S_OK, Send("SQ0\n", false));  // fills the buffer: both go out
  ASSERT_TRUE(emu_.WaitForMessages(4, 2s));
  EXPECT_EQ(emu_.Transcript(), (std::vector<std::string>{"CSB\n", "*RST\n", "SQ1\n", "SQ0\n"}));
}

TEST_F(FormattedIOTest, ReadStringKeepsTheTerminatorAndFlushReadDropsTheRest) {
  ASSERT_EQ(S_OK, Send("*IDN?\n"));
  // ReadString returns the reply with its "\r\n" terminator.
  EXPECT_EQ(ReadString(), "Velmora,TQ4821A,4821A00001,2.1\r\n");

  ASSERT_EQ(S_OK, Send("LIST 5,6\nLIST?\n*ESR?\n"));
  com::Variant n;
  // Reading one number leaves ",6" of the LIST? reply. FlushRead drops it, so the next read gets
  // the *ESR? reply.
  ASSERT_EQ(S_OK, fio_->ReadNumber(kTypeInt32, VARIANT_FALSE, &n));
  EXPECT_EQ(n.lVal, 5);
  ASSERT_EQ(S_OK, fio_->FlushRead());
  EXPECT_EQ(ReadString(), "0\r\n");
}

// A read that leaves part of its reply (a block's terminator, unread in the session with
// reads in small chunks; a list's later items) for the next read: a write first drops that
// rest, here and in the session, so the next query's reply is read in step.
TEST_F(FormattedIOTest, AWriteDropsWhatIsLeftOfTheReplyBeingRead) {
  ASSERT_EQ(S_OK, Send("BLK #13abc\nLIST 5,6\n"));
  // A 3-byte read buffer leaves parts of each reply in the session as well as in the buffer.
  ASSERT_EQ(S_OK, fio_->SetBufferSize(kReadBuffer, 3));
  const struct {
    const char* name;
    const char* query;
    std::function<void()> read;
  } partReads[] = {
      {"a block without its terminator", "BLK?\n",
       [&] {
         com::Variant back;
         ASSERT_EQ(S_OK, fio_->ReadIEEEBlock(kTypeByte, VARIANT_FALSE, VARIANT_FALSE, &back));
         EXPECT_EQ(Elements<uint8_t>(back), (std::vector<uint8_t>{'a', 'b', 'c'}));
       }},
      {"the first item of a list", "LIST?\n",
       [&] {
         com::Variant n;
         ASSERT_EQ(S_OK, fio_->ReadNumber(kTypeInt32, VARIANT_FALSE, &n));
         EXPECT_EQ(n.lVal, 5);
       }},
  };
  for (const auto& r : partReads) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(S_OK, Send(r.query));
    r.read();
    // Two rounds show the replies stay in step after the first query, not only for it.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(S_OK, Send("*ESR?\n"));
      EXPECT_EQ(ReadString(), "0\r\n");
    }
  }
}

TEST_F(FormattedIOTest, DataOfTheWrongFormIsRefusedAndTheNextReplyStaysInStep) {
  ASSERT_EQ(S_OK, Send("*IDN?\n"));
  com::Variant n;
  // The *IDN? reply is not a number. The error names the text and consumes the reply, so the *ESR?
  // answer is read next.
  EXPECT_EQ(kInvalidFormat, fio_->ReadNumber(kTypeReal64, VARIANT_TRUE, &n));
  EXPECT_NE(com::TakeThreadErrorDescription().find("\"Velmora,TQ4821A,4821A00001,2.1\" is not a number"),
            std::string::npos);
  ASSERT_EQ(S_OK, Send("*ESR?\n"));
  ASSERT_EQ(S_OK, fio_->ReadNumber(kTypeReal64, VARIANT_TRUE, &n));
  EXPECT_EQ(n.dblVal, 0);

  // 11 is not a type this object accepts, 64 is not a buffer selector, and a buffer size of 0 is
  // refused.
  EXPECT_EQ(E_INVALIDARG, fio_->ReadNumber(11, VARIANT_TRUE, &n));
  EXPECT_EQ(E_INVALIDARG, fio_->SetBufferSize(64, 100));
  EXPECT_EQ(E_INVALIDARG, fio_->SetBufferSize(kReadBuffer, 0));
}

TEST_F(FormattedIOTest, TheIOSessionIsTheOneSetAndIsNeeded) {
  com::ComPtr<IMessage> io;
  ASSERT_EQ(S_OK, fio_->get_IO(io.put()));
  EXPECT_EQ(io.get(), msg_.get());

  // A client thread uses the object (and its session) while this one is idle.
  std::string reply;
  // Another thread uses the object, and the session it returned, while this thread only waits in
  // join.
  std::thread client([&] {
    com::Bstr q(u"*IDN?\n");
    ASSERT_EQ(S_OK, fio_->WriteString(q.get(), VARIANT_TRUE));
    com::Bstr text;
    ASSERT_EQ(S_OK, io->ReadString(100, text.put()));
    reply = text.ToLatin1();
  });
  client.join();
  EXPECT_EQ(reply, "Velmora,TQ4821A,4821A00001,2.1\r\n");

  // With the session cleared, writes and reads fail with kInvalidObject before any I/O is
  // attempted.
  ASSERT_EQ(S_OK, fio_->put_IO(nullptr));
  EXPECT_EQ(kInvalidObject, Send("*IDN?\n"));
  EXPECT_NE(com::TakeThreadErrorDescription().find("no I/O session"), std::string::npos);
  com::Bstr text;
  EXPECT_EQ(kInvalidObject, fio_->ReadString(text.put()));
}

TEST_F(FormattedIOTest, SessionFailuresPassThroughWithTheirResult) {
  com::ComPtr<IVisaSession> session;
  ASSERT_EQ(S_OK, msg_.As(session));
  // With a 50 ms timeout and the emulator left without a reply once, ReadNumber returns the
  // session's own kTimeout and its "timed out" description.
  ASSERT_EQ(S_OK, session->put_Timeout(50));
  emu_.With([](InstrumentState& s) { s.faults.no_reply.shots = 1; });
  ASSERT_EQ(S_OK, Send("*IDN?\n"));
  com::Variant n;
  EXPECT_EQ(kTimeout, fio_->ReadNumber(kTypeReal64, VARIANT_TRUE, &n));
  EXPECT_NE(com::TakeThreadErrorDescription().find("timed out"), std::string::npos);
}

}  // namespace
}  // namespace visa
