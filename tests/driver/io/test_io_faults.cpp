// The fault matrix: for each fault the emulator can play, a query through the I/O
// manager fails with its defined error and description, and the session works again on
// the next call, after its own recovery or, where the connection is gone, a re-open.
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/visa/read_end.h"
#include "tests/driver/io/io_fixture.h"

namespace vltq::testing {
namespace {

using namespace std::chrono_literals;

// A link to the emulator: the resource the session opens, and the GPIB controller behind
// it where it is one.
struct Link {
  const char* name;
  std::string resource;
  std::string controller;  // VLTQ_GPIB0
};

// Every link to the emulator's instrument (its VXI-11 and "++" adapter front ends started),
// which is set to 1 GHz ("OF0" answers 1000, in MHz) and -7.5 dBm ("OL0").
std::vector<Link> EveryLink(tq482x::Emulator& emu) {
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu.StartVxi11()).c_str(), 1);
  const std::string adapter = "adapter-tcp:127.0.0.1:" + std::to_string(emu.StartGpibAdapter());
  emu.With([](tq482x::InstrumentState& s) {
    s.settings.frequencies[0] = 1e9;
    s.settings.levels[0] = -7.5;
    return 0;
  });
  return {
      {"raw socket", emu.ResourceName(), ""},
      {"VXI-11", "TCPIP0::127.0.0.1::inst0::INSTR", ""},
      {"GPIB through the gateway", "GPIB0::5::INSTR", "vxi11:127.0.0.1"},
      {"GPIB through the adapter", "GPIB0::5::INSTR", adapter},
  };
}

enum class Recovery {
  None,         // the next call simply works
  DeviceClear,  // a late or partial reply is still on its way: the clear drops it
  Reopen,       // the connection is gone
};

struct Fault {
  const char* name;
  std::function<void(tq482x::InstrumentState&)> set;
  bool pollStatus;  // with the event-status poll after each transfer
  HRESULT result;
  const char* description;  // what the error description starts with
  Recovery recovery;
};

TEST_F(IOTest, EachFaultFailsWithItsErrorAndTheSessionRecovers) {
  const Fault faults[] = {
      {"no reply", [](auto& s) { s.faults.no_reply.shots = 1; }, false, kIOTimeout,
       "VelmoraTQ482X: IO timeout error", Recovery::None},
      {"reply held past the timeout",
       [](auto& s) {
         s.faults.delay_reply.shots = 1;
         s.faults.reply_delay = 300ms;
       },
       false, kIOTimeout, "VelmoraTQ482X: IO timeout error", Recovery::DeviceClear},
      {"short reply",
       [](auto& s) {
         s.faults.short_reply.shots = 1;
         s.faults.short_length = 2;
       },
       false, kIOTimeout, "VelmoraTQ482X: IO timeout error", Recovery::DeviceClear},
      {"dropped connection", [](auto& s) { s.faults.drop_connection.shots = 1; }, false, kIOError,
       "VelmoraTQ482X: IO error: ", Recovery::Reopen},
      {"forced status", [](auto& s) { s.status.event = 0x20; }, true, kInstrumentError,
       "VelmoraTQ482X: Instrument error detected.", Recovery::None},
  };
  // Replies the emulator has sent so far, counted here: its own count goes up only after
  // the client may already hold the reply, so it serves to wait on, not to start from.
  size_t replies = 0;
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(emu_.WaitForReplies(replies, 5s));
    ASSERT_EQ(emu_.RepliesSent(), replies);
    driver_->SetQueryInstrumentStatus(f.pollStatus);
    emu_.With([&](tq482x::InstrumentState& s) {
      f.set(s);
      return 0;
    });
    std::string reply;
    EXPECT_EQ(f.result, io().InstrQuery("ECHO faulty", &reply, 100, 100));
    const std::string description = com::TakeThreadErrorDescription();
    EXPECT_EQ(description.rfind(f.description, 0), 0u) << description;

    switch (f.recovery) {
      case Recovery::None: break;
      case Recovery::DeviceClear:
        // The late or partial reply reaches the driver's side before the clear drops it.
        ASSERT_TRUE(emu_.WaitForReplies(++replies, 5s));
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(S_OK, provider().DeviceClear());
        break;
      case Recovery::Reopen:
        provider().Close();
        ASSERT_EQ(S_OK, Open(emu_.ResourceName()));
        break;
    }
    driver_->SetQueryInstrumentStatus(false);
    EXPECT_EQ(S_OK, io().InstrQuery("ECHO next", &reply, 100, 2000)) << com::TakeThreadErrorDescription();
    EXPECT_EQ(reply, "next\r");
    ++replies;
    if (f.pollStatus) replies += 2;  // the faulty query's reply and its status poll's
  }
}

// A query that times out leaves its reply on the way. The values read after it are their
// own on every link, whether the late reply comes before the next query or after it (the
// instrument answers in order), and when the reply stopped part-way and the rest comes
// late: the clear after the failure makes a raw socket's connection anew, and clears the
// device on VXI-11 and GPIB (through the "++" adapter, up to a mark the adapter sends
// after the clear).
TEST_F(IOTest, ALateReplyIsNeverTheAnswerToALaterQuery) {
  constexpr auto kLate = 400ms;
  const std::vector<Link> links = EveryLink(emu_);
  const struct {
    const char* name;
    bool partWay;
    bool waited;
  } lates[] = {
      {"the late reply comes before the next query", false, true},
      {"the next query goes out before the late reply", false, false},
      {"the reply stops part-way, its rest comes late", true, false},
  };
  for (const auto& link : links) {
    for (const auto& late : lates) {
      SCOPED_TRACE(std::string(link.name) + ": " + late.name);
      if (!link.controller.empty()) ::setenv("VLTQ_GPIB0", link.controller.c_str(), 1);
      provider().Close();
      ASSERT_EQ(S_OK, Open(link.resource)) << com::TakeThreadErrorDescription();
      emu_.With([&](tq482x::InstrumentState& s) {
        s.faults.reply_delay = kLate;
        s.faults.short_length = 3;  // "100" now, "0\r\n" late
        (late.partWay ? s.faults.split_reply : s.faults.delay_reply).shots = 1;
        return 0;
      });
      double value = 0;
      EXPECT_EQ(kIOTimeout, io().InstrQuery("OF0", &value, 150));
      com::TakeThreadErrorDescription();
      if (late.waited) std::this_thread::sleep_for(kLate);
      const struct {
        const char* query;
        double value;
      } next[] = {{"OL0", -7.5}, {"OF0", 1000}, {"OF0", 1000}, {"OL0", -7.5}};
      for (const auto& n : next) {
        value = 0;
        EXPECT_EQ(S_OK, io().InstrQuery(n.query, &value, 2000)) << n.query << ": " << com::TakeThreadErrorDescription();
        EXPECT_EQ(value, n.value) << n.query;
      }
    }
  }
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
  ::unsetenv("VLTQ_GPIB0");
}

// The session's own link as a client of the direct-I/O object uses it: a read cut at its
// count leaves the rest of the reply for the next read, and the next write, the client's
// or the driver's, drops what is left of it by reading it to its end (no device clear) on
// every link; the driver's queries after it read their own values. A client's query never
// read: what has come of its reply when the driver writes is dropped (over GPIB nothing
// comes before it is read, so there the reply must be read).
TEST_F(IOTest, AReplyLeftUnreadByTheClientIsNeverTheAnswerToTheDriversQuery) {
  const std::string identity = "Velmora,TQ4821A,4821A00001,2.1\r\n";
  const std::vector<Link> links = EveryLink(emu_);
  // What the client does before the driver's queries, and what it reads; its writes go
  // through the session or through the direct-I/O object on it.
  const struct {
    const char* name;
    std::vector<std::string> writes;
    std::vector<LONG> reads;  // counts of the client's reads, in turn
    std::vector<std::string> got;
    bool neverRead;
    bool throughObject;
  } clients[] = {
      {"a read cut at its count", {"*IDN?\n"}, {6}, {identity.substr(0, 6)}, false, false},
      {"a read cut at its count, then one for the rest", {"*IDN?\n"}, {6, 100},
       {identity.substr(0, 6), identity.substr(6)}, false, false},
      {"a read cut twice", {"*IDN?\n"}, {3, 4}, {identity.substr(0, 3), identity.substr(3, 4)}, false, false},
      {"the direct-I/O object's query, its read cut", {"*IDN?\n"}, {6}, {identity.substr(0, 6)}, false, true},
      {"a query never read", {"OL0\n"}, {}, {}, true, false},
      {"two queries never read", {"OF0\n", "OL0\n"}, {}, {}, true, false},
      {"the direct-I/O object's query never read", {"OL0\n"}, {}, {}, true, true},
  };
  // Replies the emulator has sent over the raw socket, the first link, counted here: its
  // own count goes up only after the client may already hold the reply, so it serves to
  // wait on, not to start from.
  size_t socketReplies = 0;
  for (const Link& link : links) {
    // A reply the bus holds until it is read does not come before the driver's write.
    const bool dropsWhatHasCome = link.controller.empty();
    if (!link.controller.empty()) ::setenv("VLTQ_GPIB0", link.controller.c_str(), 1);
    provider().Close();
    ASSERT_EQ(S_OK, Open(link.resource)) << com::TakeThreadErrorDescription();
    com::ComPtr<IMessage> message;
    ASSERT_EQ(S_OK, visa().GetMessage(message.put()));
    com::ComPtr<IFormattedIO488> object;
    ASSERT_EQ(S_OK, visa().GetFormattedIO(object.put()));
    for (const auto& client : clients) {
      if (client.neverRead && !dropsWhatHasCome) continue;
      SCOPED_TRACE(std::string(link.name) + ": " + client.name);
      emu_.ClearTranscript();
      const uint64_t clears = emu_.State().events.device_clears;
      for (const std::string& w : client.writes) {
        LONG written = 0;
        const com::Bstr text = com::Bstr::FromLatin1(w);
        ASSERT_EQ(S_OK, client.throughObject ? object->WriteString(text.get(), VARIANT_TRUE)
                                             : message->WriteString(text.get(), &written));
      }
      for (size_t i = 0; i < client.reads.size(); ++i) {
        com::Bstr text;
        ASSERT_EQ(S_OK, message->ReadString(client.reads[i], text.put())) << com::TakeThreadErrorDescription();
        EXPECT_EQ(text.ToLatin1(), client.got[i]);
      }
      // The replies nobody reads have come: on the raw socket, into the client's system
      // (the emulator counts them sent); a VXI-11 device holds them once the write returns.
      const bool socket = link.resource == emu_.ResourceName();
      if (socket) socketReplies += client.writes.size();
      if (client.neverRead && socket) {
        ASSERT_TRUE(emu_.WaitForReplies(socketReplies, 5s));
      }
      const struct {
        const char* query;
        double value;
      } next[] = {{"OL0", -7.5}, {"OF0", 1000}, {"OF0", 1000}, {"OL0", -7.5}};
      std::vector<std::string> sent = client.writes;
      for (const auto& n : next) {
        double value = 0;
        EXPECT_EQ(S_OK, io().InstrQuery(n.query, &value, 2000)) << n.query << ": " << com::TakeThreadErrorDescription();
        EXPECT_EQ(value, n.value) << n.query;
        sent.push_back(std::string(n.query) + "\n");
      }
      if (socket) socketReplies += std::size(next);
      EXPECT_EQ(Received(sent.size()), sent);
      EXPECT_EQ(emu_.State().events.device_clears, clears);
    }
  }
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
  ::unsetenv("VLTQ_GPIB0");
}

// A client's own read through the session that timed out, its reply coming late: the next
// write, the driver's or the client's, first clears the device (on the raw socket by a new
// connection), so the late reply is never read, on every link; whether the next write
// goes out before the late reply has come or after it (over GPIB the instrument then
// keeps it). Every value read after it is the instrument's own.
TEST_F(IOTest, ADirectReadThatTimedOutIsClearedBeforeTheNextWrite) {
  constexpr auto kLate = 600ms;
  constexpr LONG kClientTimeout = 250;
  const std::vector<Link> links = EveryLink(emu_);
  const struct {
    const char* name;
    bool waited;      // the late reply has come before the next write
    bool clientNext;  // the next write is the client's own query, read by the client
  } nexts[] = {
      {"the driver's query goes out before the late reply", false, false},
      {"the driver's query goes out after the late reply", true, false},
      {"the client's own query goes out before the late reply", false, true},
      {"the client's own query goes out after the late reply", true, true},
  };
  for (const Link& link : links) {
    if (!link.controller.empty()) ::setenv("VLTQ_GPIB0", link.controller.c_str(), 1);
    provider().Close();
    ASSERT_EQ(S_OK, Open(link.resource)) << com::TakeThreadErrorDescription();
    com::ComPtr<IMessage> message;
    ASSERT_EQ(S_OK, visa().GetMessage(message.put()));
    for (const auto& next : nexts) {
      SCOPED_TRACE(std::string(link.name) + ": " + next.name);
      emu_.ClearTranscript();
      const size_t replies = emu_.RepliesSent();
      emu_.With([&](tq482x::InstrumentState& s) {
        s.faults.reply_delay = kLate;
        return s.faults.delay_reply.shots = 1;
      });
      LONG written = 0;
      const com::Bstr query = com::Bstr::FromLatin1("OL0\n");
      ASSERT_EQ(S_OK, message->WriteString(query.get(), &written));
      ASSERT_EQ(S_OK, message->put_Timeout(kClientTimeout));
      com::Bstr late;
      EXPECT_EQ(visa::kTimeout, message->ReadString(100, late.put()));
      com::TakeThreadErrorDescription();
      // Over the raw socket and the "++" adapter the late reply reaches the client's side.
      if (next.waited) {
        std::this_thread::sleep_for(kLate);
        if (link.resource == emu_.ResourceName()) {
          ASSERT_TRUE(emu_.WaitForReplies(replies + 1, 5s));
        }
      }
      std::vector<std::string> sent = {"OL0\n"};
      if (next.clientNext) {
        ASSERT_EQ(S_OK, message->put_Timeout(2000));
        const com::Bstr frequency = com::Bstr::FromLatin1("OF0\n");
        ASSERT_EQ(S_OK, message->WriteString(frequency.get(), &written)) << com::TakeThreadErrorDescription();
        com::Bstr reply;
        EXPECT_EQ(S_OK, message->ReadString(100, reply.put())) << com::TakeThreadErrorDescription();
        EXPECT_EQ(reply.ToLatin1(), "1000\r\n");
        sent.push_back("OF0\n");
      }
      const struct {
        const char* query;
        double value;
      } queries[] = {{"OF0", 1000}, {"OL0", -7.5}, {"OF0", 1000}};
      for (const auto& q : queries) {
        double value = 0;
        EXPECT_EQ(S_OK, io().InstrQuery(q.query, &value, 2000)) << q.query << ": " << com::TakeThreadErrorDescription();
        EXPECT_EQ(value, q.value) << q.query;
        sent.push_back(std::string(q.query) + "\n");
      }
      EXPECT_EQ(Received(sent.size()), sent);
    }
  }
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
  ::unsetenv("VLTQ_GPIB0");
}

// Device clears the instrument has seen: VXI-11 device_clear calls and the adapter's
// "++clr", and on the raw socket new connections.
uint64_t Clears(tq482x::Emulator& emu) {
  const tq482x::InstrumentState s = emu.State();
  return s.events.device_clears + s.events.socket_connections;
}

// The three ways a client reads its replies on the session's own link: IMessage, the
// direct read the C interface's SystemRead makes (which keeps what a read that timed out
// got), and the direct-I/O object.
enum class Reader { Message, Direct, Object };

struct ClientLink {
  com::ComPtr<IMessage> message;
  com::ComPtr<IDirectIO> direct;
  com::ComPtr<IFormattedIO488> object;

  HRESULT Write(const std::string& bytes) {
    LONG written = 0;
    return message->WriteString(com::Bstr::FromLatin1(bytes).get(), &written);
  }
  // One read of up to 100 bytes; `text` is what it delivered.
  HRESULT Read(Reader reader, std::string& text) {
    text.clear();
    com::Bstr bstr;
    bool cut = false;
    HRESULT hr = S_OK;
    switch (reader) {
      case Reader::Message: hr = message->ReadString(100, bstr.put()); break;
      case Reader::Direct: return direct->ReadReply(100, &text, &cut);
      case Reader::Object: hr = object->ReadString(bstr.put()); break;
    }
    text = bstr.ToLatin1();
    return hr;
  }
};

const char* NameOf(Reader reader) {
  switch (reader) {
    case Reader::Message: return "IMessage";
    case Reader::Direct: return "the direct read";
    case Reader::Object: return "the direct-I/O object";
  }
  return "";
}

class DirectIOTest : public IOTest {
 protected:
  // Opens the session on `link`, with one query answered, so that the instrument has
  // taken the connection before clears are counted.
  void OpenLink(const Link& link) {
    if (!link.controller.empty()) ::setenv("VLTQ_GPIB0", link.controller.c_str(), 1);
    provider().Close();
    ASSERT_EQ(S_OK, Open(link.resource)) << com::TakeThreadErrorDescription();
    ASSERT_EQ(S_OK, visa().GetMessage(client_.message.put()));
    ASSERT_EQ(S_OK, client_.message.As(client_.direct));
    ASSERT_EQ(S_OK, visa().GetFormattedIO(client_.object.put()));
    double value = 0;
    ASSERT_EQ(S_OK, io().InstrQuery("OF0", &value, 2000)) << com::TakeThreadErrorDescription();
    ASSERT_EQ(value, 1000);
  }
  void TearDown() override {
    client_ = {};
    IOTest::TearDown();
    ::unsetenv("VLTQ_VXI11_CORE_PORT");
    ::unsetenv("VLTQ_GPIB0");
  }
  // The driver's queries after the client's turn, each with its own value; their commands
  // are added to `sent`.
  void DriverQueriesReadTheirOwn(std::vector<std::string>& sent) {
    const struct {
      const char* query;
      double value;
    } next[] = {{"OL0", -7.5}, {"OF0", frequency_}, {"OF0", frequency_}, {"OL0", -7.5}};
    for (const auto& n : next) {
      double value = 0;
      EXPECT_EQ(S_OK, io().InstrQuery(n.query, &value, 2000)) << n.query << ": " << com::TakeThreadErrorDescription();
      EXPECT_EQ(value, n.value) << n.query;
      sent.push_back(std::string(n.query) + "\n");
    }
  }
  // The client's own query after its turn, read by `reader`.
  void ClientQueryReadsItsOwn(Reader reader, std::vector<std::string>& sent) {
    ASSERT_EQ(S_OK, client_.message->put_Timeout(2000));
    ASSERT_EQ(S_OK, client_.Write("OF0\n")) << com::TakeThreadErrorDescription();
    std::string reply;
    EXPECT_EQ(S_OK, client_.Read(reader, reply)) << com::TakeThreadErrorDescription();
    EXPECT_EQ(reply, "1000\r\n");
    sent.push_back("OF0\n");
  }

  ClientLink client_;
  double frequency_ = 1000;  // what "OF0" answers, in MHz
};

// A client that waits for a slow reply by reading with a short timeout until it comes:
// the read that gets the reply to its end settles the ones that timed out, and the next
// write, the client's or the driver's, sends no device clear (on a raw socket no new
// connection), on every link and whichever way the client reads.
TEST_F(DirectIOTest, APollThatGetsItsReplyOwesNoClear) {
  const std::vector<Link> links = EveryLink(emu_);
  for (const Link& link : links) {
    OpenLink(link);
    for (const Reader reader : {Reader::Message, Reader::Direct, Reader::Object}) {
      for (const bool clientNext : {false, true}) {
        SCOPED_TRACE(std::string(link.name) + ", " + NameOf(reader) + ", then the " +
                     (clientNext ? "client's query" : "driver's queries"));
        emu_.ClearTranscript();
        const uint64_t clears = Clears(emu_);
        emu_.With([](tq482x::InstrumentState& s) {
          s.faults.reply_delay = 400ms;
          return s.faults.delay_reply.shots = 1;
        });
        ASSERT_EQ(S_OK, client_.Write("OL0\n"));
        ASSERT_EQ(S_OK, client_.message->put_Timeout(100));
        std::string reply;
        int timedOut = 0;
        HRESULT hr = visa::kTimeout;
        for (; hr == visa::kTimeout && timedOut < 100; ++timedOut) {
          hr = client_.Read(reader, reply);
          com::TakeThreadErrorDescription();
        }
        ASSERT_EQ(S_OK, hr);
        EXPECT_GT(timedOut, 1);  // at least one read timed out before the one that got it
        EXPECT_EQ(reply, "-7.5\r\n");
        std::vector<std::string> sent = {"OL0\n"};
        if (clientNext) ClientQueryReadsItsOwn(reader, sent);
        DriverQueriesReadTheirOwn(sent);
        EXPECT_EQ(Received(sent.size()), sent);
        EXPECT_EQ(Clears(emu_), clears);
      }
    }
  }
}

// A client's read that timed out with part of its reply come ("15" of "1500\r\n", the
// rest late; over VXI-11 and the gateway nothing before the whole): the next read hands
// out the whole reply, through the direct read as through the direct-I/O object, never
// its tail alone; a read of 3 bytes after it is cut at the reply's third byte. The
// driver's queries after it read their own values, with no device clear.
TEST_F(DirectIOTest, AReadCutByItsTimeoutHandsOutTheWholeReplyNext) {
  const std::vector<Link> links = EveryLink(emu_);
  const struct {
    const char* name;
    Reader reader;
    LONG next;  // the count of the direct read after the one that timed out
    std::vector<std::string> got;
  } cases[] = {
      {"the direct read", Reader::Direct, 100, {"1500\r\n"}},
      {"the direct read, then pieces of 3", Reader::Direct, 3, {"150", "0\r\n"}},
      {"the direct-I/O object", Reader::Object, 100, {"1500\r\n"}},
  };
  for (const Link& link : links) {
    OpenLink(link);
    emu_.With([](tq482x::InstrumentState& s) { return s.settings.frequencies[0] = 1.5e9; });
    frequency_ = 1500;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(link.name) + ", " + c.name);
      emu_.ClearTranscript();
      const uint64_t clears = Clears(emu_);
      emu_.With([](tq482x::InstrumentState& s) {
        s.faults.reply_delay = 500ms;
        s.faults.short_length = 2;
        return s.faults.split_reply.shots = 1;
      });
      ASSERT_EQ(S_OK, client_.Write("OF0\n"));
      ASSERT_EQ(S_OK, client_.message->put_Timeout(200));
      std::string text;
      EXPECT_EQ(visa::kTimeout, client_.Read(c.reader, text));
      com::TakeThreadErrorDescription();
      if (c.reader == Reader::Direct) {
        EXPECT_EQ(text, "");
      }
      ASSERT_EQ(S_OK, client_.message->put_Timeout(2000));
      for (size_t i = 0; i < c.got.size(); ++i) {
        bool cut = false;
        if (c.reader == Reader::Direct) {
          EXPECT_EQ(S_OK, client_.direct->ReadReply(i == 0 ? c.next : 100, &text, &cut))
              << com::TakeThreadErrorDescription();
        } else {
          EXPECT_EQ(S_OK, client_.Read(c.reader, text)) << com::TakeThreadErrorDescription();
        }
        EXPECT_EQ(text, c.got[i]) << i;
        EXPECT_EQ(cut, i + 1 < c.got.size()) << i;
      }
      std::vector<std::string> sent = {"OF0\n"};
      DriverQueriesReadTheirOwn(sent);
      EXPECT_EQ(Received(sent.size()), sent);
      EXPECT_EQ(Clears(emu_), clears);
    }
    emu_.With([](tq482x::InstrumentState& s) { return s.settings.frequencies[0] = 1e9; });
    frequency_ = 1000;
  }
}

// A direct read of count 0 reads nothing and leaves the client's reply where it is: the
// next write, the client's or the driver's, drops it by reading it (no device clear), and
// every answer after it is its own query's, on every link.
TEST_F(DirectIOTest, ADirectReadOfNothingLeavesNoReplyToALaterQuery) {
  const std::vector<Link> links = EveryLink(emu_);
  for (const Link& link : links) {
    OpenLink(link);
    for (const bool clientNext : {false, true}) {
      SCOPED_TRACE(std::string(link.name) + ", then the " + (clientNext ? "client's query" : "driver's queries"));
      emu_.ClearTranscript();
      const uint64_t clears = Clears(emu_);
      ASSERT_EQ(S_OK, client_.Write("OL0\n"));
      std::string text = "#";
      bool cut = true;
      EXPECT_EQ(S_OK, client_.direct->ReadReply(0, &text, &cut));
      EXPECT_EQ(text, "");
      EXPECT_FALSE(cut);
      std::vector<std::string> sent = {"OL0\n"};
      if (clientNext) ClientQueryReadsItsOwn(Reader::Direct, sent);
      DriverQueriesReadTheirOwn(sent);
      EXPECT_EQ(Received(sent.size()), sent);
      EXPECT_EQ(Clears(emu_), clears);
    }
  }
}

// A client's write cut short by its timeout, the instrument taking no bytes for a while
// (on the raw socket a reply it takes its time over; over VXI-11 and the gateway a server
// that stopped answering): the write fails with the timeout, and once the instrument takes
// bytes again the next command, the client's or the driver's, reaches it whole, after a
// device clear (on the raw socket a new connection), never glued to the cut one.
TEST_F(DirectIOTest, AWriteCutByItsTimeoutIsClearedBeforeTheNext) {
  constexpr LONG kTimeout = 300;
  std::vector<Link> links = EveryLink(emu_);
  links.pop_back();  // the "++" adapter takes every line at once: its writes are not cut
  for (const Link& link : links) {
    OpenLink(link);
    const bool socket = link.resource == emu_.ResourceName();
    for (const bool clientNext : {false, true}) {
      SCOPED_TRACE(std::string(link.name) + ", then the " + (clientNext ? "client's command" : "driver's command"));
      emu_.ClearTranscript();
      const uint64_t clears = Clears(emu_);
      std::vector<std::string> sent;
      // More than the system holds for a connection whose peer does not read.
      std::string bytes(socket ? size_t{48} << 20 : size_t{64} << 10, 'A');
      bytes += "\n";
      com::SafeArrayPtr cut(com::ByteVectorOf(bytes));
      ASSERT_TRUE(cut.get());
      if (socket) {
        // The instrument reads nothing while it takes its time over the reply.
        emu_.With([](tq482x::InstrumentState& s) {
          s.faults.reply_delay = 1500ms;
          return s.faults.delay_reply.shots = 1;
        });
        ASSERT_EQ(S_OK, client_.Write("OF0\n"));
        sent.push_back("OF0\n");
      } else {
        emu_.StopAnswering(true);
      }
      ASSERT_EQ(S_OK, client_.message->put_Timeout(kTimeout));
      const auto start = std::chrono::steady_clock::now();
      LONG written = 0;
      EXPECT_EQ(visa::kTimeout, client_.message->Write(cut.get(), static_cast<LONG>(bytes.size()), &written));
      const auto took = std::chrono::steady_clock::now() - start;
      com::TakeThreadErrorDescription();
      // The write's time counts from its start (the VXI-11 call that is not answered has
      // a little more, as its documented bound says).
      if (socket) {
        EXPECT_LT(took, std::chrono::milliseconds(kTimeout + 1000));
        std::this_thread::sleep_for(1500ms);
      } else {
        emu_.StopAnswering(false);
      }
      ASSERT_EQ(S_OK, client_.message->put_Timeout(2000));
      if (clientNext) {
        EXPECT_EQ(S_OK, client_.Write("L0 -7.000 DM\n")) << com::TakeThreadErrorDescription();
      } else {
        EXPECT_EQ(S_OK, io().InstrWrite("L0 -7.000 DM", 2000)) << com::TakeThreadErrorDescription();
      }
      sent.push_back("L0 -7.000 DM\n");
      double level = 0;
      EXPECT_EQ(S_OK, io().InstrQuery("OL0", &level, 2000)) << com::TakeThreadErrorDescription();
      EXPECT_EQ(level, -7);
      sent.push_back("OL0\n");
      EXPECT_EQ(Received(sent.size()), sent);
      EXPECT_GT(Clears(emu_), clears);
      emu_.With([](tq482x::InstrumentState& s) { return s.settings.levels[0] = -7.5; });
    }
  }
}

// On the raw socket, a clear owed after a read that timed out, while the instrument takes
// no connection: the write fails and says so; every later write tries to connect again,
// and once the instrument takes connections again the next write, the client's or the
// driver's, goes through with no call between.
TEST_F(DirectIOTest, ARawSocketReconnectThatFailedIsTriedAgainByTheNextWrite) {
  const std::vector<Link> links = EveryLink(emu_);
  for (const bool clientNext : {false, true}) {
    SCOPED_TRACE(clientNext ? "the client's write next" : "the driver's query next");
    OpenLink(links[0]);
    emu_.With([](tq482x::InstrumentState& s) { return s.faults.no_reply.shots = 1; });
    ASSERT_EQ(S_OK, client_.Write("OL0\n"));
    ASSERT_EQ(S_OK, client_.message->put_Timeout(100));
    std::string text;
    EXPECT_EQ(visa::kTimeout, client_.Read(Reader::Direct, text));
    com::TakeThreadErrorDescription();
    const uint16_t port = emu_.port();
    emu_.Stop();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(visa::kConnectionLost, client_.Write("OF0\n")) << i;
      const std::string description = com::TakeThreadErrorDescription();
      EXPECT_NE(description.find("could not be made again: "), std::string::npos) << description;
      if (i == 0) {
        EXPECT_NE(description.find("the device clear after a failed read did not go through"), std::string::npos)
            << description;
      }
    }
    ASSERT_EQ(emu_.Start(port), port);
    emu_.ClearTranscript();
    std::vector<std::string> sent;
    if (clientNext) {
      ClientQueryReadsItsOwn(Reader::Direct, sent);
    } else {
      double value = 0;
      EXPECT_EQ(S_OK, io().InstrQuery("OF0", &value, 2000)) << com::TakeThreadErrorDescription();
      EXPECT_EQ(value, 1000);
      sent.push_back("OF0\n");
    }
    DriverQueriesReadTheirOwn(sent);
    EXPECT_EQ(Received(sent.size()), sent);
  }
}

// A client's query never read whose reply is still on its way when the driver writes, on
// the raw socket: the driver's next answer may be that reply, but once the driver's own
// reply, left behind, has come, its next write drops it and every answer after is its own.
TEST_F(IOTest, AClientsReplyStillOnItsWayCostsAtMostTheDriversNextAnswer) {
  emu_.With([](tq482x::InstrumentState& s) {
    s.settings.frequencies[0] = 1e9;
    s.settings.levels[0] = -7.5;
    // The client's reply comes 100 ms late, so the driver's first query goes out before it.
    s.faults.reply_delay = 100ms;
    return s.faults.delay_reply.shots = 1;
  });
  com::ComPtr<IMessage> message;
  ASSERT_EQ(S_OK, visa().GetMessage(message.put()));
  emu_.ClearTranscript();
  const size_t replies = emu_.RepliesSent();
  LONG written = 0;
  ASSERT_EQ(S_OK, message->WriteString(com::Bstr::FromLatin1("OL0\n").get(), &written));
  double value = 0;
  EXPECT_EQ(S_OK, io().InstrQuery("OF0", &value, 2000)) << com::TakeThreadErrorDescription();
  std::vector<std::string> sent = {"OL0\n", "OF0\n"};
  ASSERT_TRUE(emu_.WaitForReplies(replies + 2, 5s));  // both in the client's system
  const struct {
    const char* query;
    double value;
  } queries[] = {{"OL0", -7.5}, {"OF0", 1000}, {"OL0", -7.5}, {"OF0", 1000}};
  for (const auto& q : queries) {
    value = 0;
    EXPECT_EQ(S_OK, io().InstrQuery(q.query, &value, 2000)) << q.query << ": " << com::TakeThreadErrorDescription();
    EXPECT_EQ(value, q.value) << q.query;
    sent.push_back(std::string(q.query) + "\n");
  }
  EXPECT_EQ(Received(sent.size()), sent);
}

// Over VXI-11 the drop after a client's write that no read followed is one device_read
// (the device says it has nothing), before the driver's next write, however many follow;
// without such a write the driver's writes ask for nothing.
TEST_F(IOTest, TheDropAfterAClientsWriteIsOneVxi11ReadBeforeTheDriversNextWrite) {
  const std::vector<Link> links = EveryLink(emu_);
  provider().Close();
  ASSERT_EQ(S_OK, Open(links[1].resource)) << com::TakeThreadErrorDescription();
  driver_->SetQueryInstrumentStatus(false);
  com::ComPtr<IMessage> message;
  ASSERT_EQ(S_OK, visa().GetMessage(message.put()));
  for (const bool clientWrote : {false, true, true}) {
    SCOPED_TRACE(clientWrote ? "after the client's write" : "without it");
    emu_.ClearTranscript();
    std::vector<std::string> sent;
    LONG written = 0;
    if (clientWrote) {
      ASSERT_EQ(S_OK, message->WriteString(com::Bstr::FromLatin1("RF1\n").get(), &written));
      sent.push_back("RF1\n");
    }
    const uint64_t reads = emu_.State().events.device_reads;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(S_OK, io().InstrWrite("CF0 1000000000 HZ", kKeepTimeout)) << com::TakeThreadErrorDescription();
      sent.push_back("CF0 1000000000 HZ\n");
    }
    EXPECT_EQ(emu_.State().events.device_reads - reads, clientWrote ? 1u : 0u);
    double value = 0;
    EXPECT_EQ(S_OK, io().InstrQuery("OF0", &value, 2000)) << com::TakeThreadErrorDescription();
    EXPECT_EQ(value, 1000);
    sent.push_back("OF0\n");
    EXPECT_EQ(Received(sent.size()), sent);
  }
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
}

// An instrument that stalls inside a reply (a reading that takes time), for 200 ms or
// 1500 ms of the query's 2000 ms: the query reads the whole value, also through the "++"
// adapter, where the read ends at the line feed and not at a pause; the next queries read
// their own values.
TEST_F(IOTest, AReplyThatPausesIsReadWhole) {
  const std::string adapter = "adapter-tcp:127.0.0.1:" + std::to_string(emu_.StartGpibAdapter());
  emu_.With([](tq482x::InstrumentState& s) {
    s.settings.frequencies[0] = 1e7;  // "OF0" answers "10" and, after the pause, "\r\n"
    s.settings.levels[0] = 1000;      // "OL0": "10" and "00\r\n"
    return 0;
  });
  const Link links[] = {
      {"raw socket", emu_.ResourceName(), ""},
      {"GPIB through the adapter", "GPIB0::5::INSTR", adapter},
  };
  for (const auto& link : links) {
    if (!link.controller.empty()) ::setenv("VLTQ_GPIB0", link.controller.c_str(), 1);
    provider().Close();
    ASSERT_EQ(S_OK, Open(link.resource)) << com::TakeThreadErrorDescription();
    for (const auto pause : {200ms, 1500ms}) {
      SCOPED_TRACE(std::string(link.name) + ", " + std::to_string(pause.count()) + " ms");
      emu_.With([pause](tq482x::InstrumentState& s) {
        s.faults.reply_delay = pause;
        s.faults.short_length = 2;
        return s.faults.split_reply.shots = 2;
      });
      const struct {
        const char* query;
        double value;
      } queries[] = {{"OL0", 1000}, {"OF0", 10}, {"OL0", 1000}, {"OF0", 10}};
      for (const auto& q : queries) {
        double value = 0;
        EXPECT_EQ(S_OK, io().InstrQuery(q.query, &value, 2000)) << q.query << ": " << com::TakeThreadErrorDescription();
        EXPECT_EQ(value, q.value) << q.query;
      }
    }
  }
  ::unsetenv("VLTQ_GPIB0");
}

// A VXI-11 server that stops answering, as a server process that was stopped: a query,
// and a write with its status check, fail with the timeout and the first failure's
// description by the transfer's own deadline and a little more (the clear after the
// failure going out without its full wait, and the event status not asked, with the
// status check on). Once the server goes on, the next call on the same session works:
// the late answers are dropped and the clear has dropped the stalled query's reply. The
// same through the LAN-to-GPIB gateway, whose calls have the same margin.
TEST_F(IOTest, AStalledVxi11CallEndsNearItsTimeoutAndTheSessionWorksAfter) {
  ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(emu_.StartVxi11()).c_str(), 1);
  ::setenv("VLTQ_GPIB0", "vxi11:127.0.0.1", 1);
  emu_.With([](tq482x::InstrumentState& s) { return s.settings.levels[0] = -7.5; });
  constexpr LONG kTimeout = 300;
  const struct {
    const char* name;
    const char* resource;
    std::chrono::milliseconds within;  // beyond the timeout
    const char* says;
  } links[] = {
      {"VXI-11", "TCPIP0::127.0.0.1::inst0::INSTR", 1500ms, "VXI-11 device_write: the server did not answer within "},
      {"GPIB through the gateway", "GPIB0::5::INSTR", 1500ms, "GPIB write: no answer within "},
  };
  const struct {
    const char* name;
    std::function<HRESULT()> call;
  } calls[] = {
      {"query", [&] { double value = 0; return io().InstrQuery("OF0", &value, kTimeout); }},
      {"write", [&] { return io().InstrWrite("CF0 2000000000 HZ", kTimeout); }},
  };
  for (const auto& link : links) {
    provider().Close();
    ASSERT_EQ(S_OK, Open(link.resource)) << com::TakeThreadErrorDescription();
    for (bool status : {false, true}) {
      for (const auto& c : calls) {
        SCOPED_TRACE(std::string(link.name) + ": " + c.name + (status ? ", with the status check" : ""));
        driver_->SetQueryInstrumentStatus(status);
        emu_.StopAnswering(true);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(kIOTimeout, c.call());
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(kTimeout) + link.within);
        const std::string description = com::TakeThreadErrorDescription();
        EXPECT_EQ(description.rfind("VelmoraTQ482X: IO timeout error: ", 0), 0u) << description;
        EXPECT_NE(description.find(link.says), std::string::npos) << description;
        emu_.StopAnswering(false);
        double level = 0;
        EXPECT_EQ(S_OK, io().InstrQuery("OL0", &level, 2000)) << com::TakeThreadErrorDescription();
        EXPECT_EQ(level, -7.5);
      }
    }
  }
  driver_->SetQueryInstrumentStatus(false);
  ::unsetenv("VLTQ_VXI11_CORE_PORT");
  ::unsetenv("VLTQ_GPIB0");
}

}  // namespace
}  // namespace vltq::testing
