// The emulator's VXI-11 server and portmapper at the RPC level: header checks answered
// as ONC RPC says, garbage arguments, the core procedures it does not support, link ids,
// several links, messages split by END and line feed, a counted table checked against
// END, reads by reason, and GETPORT.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "platform/visa/vxi11/core_client.h"
#include "platform/visa/vxi11/protocol.h"
#include "platform/visa/vxi11/rpc.h"
#include "tests/fixtures/sanitizer_heap.h"

namespace tq482x {
namespace {

namespace rpc = vxi11::rpc;
using vxi11::Deadline;

// Raw calls over one connection, for what the client library never sends.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    std::string detail;
    EXPECT_EQ(vxi11::ConnectTcp("127.0.0.1", port, Deadline(2000), fd_, detail), vxi11::ConnectStatus::Ok) << detail;
    stream_ = std::make_unique<rpc::RecordStream>(fd_.get());
  }
  // Sends a record and parses the reply to it.
  rpc::Reply Exchange(const std::string& record) {
    EXPECT_TRUE(stream_->Send(record, Deadline(2000)).ok());
    rpc::Reply reply;
    EXPECT_TRUE(stream_->Receive(last_, Deadline(2000)).ok());
    EXPECT_TRUE(rpc::ParseReply(last_, reply));
    return reply;
  }
  // Sends a record and waits for no reply.
  void SendOnly(const std::string& record) { EXPECT_TRUE(stream_->Send(record, Deadline(2000)).ok()); }
  rpc::Reply Call(uint32_t procedure, std::string_view args, uint32_t program = vxi11::kCoreProgram,
                  uint32_t version = vxi11::kCoreVersion) {
    return Exchange(rpc::CallHeader(++xid_, program, version, procedure) + std::string(args));
  }

 private:
  vxi11::UniqueFd fd_;
  std::unique_ptr<rpc::RecordStream> stream_;
  std::string last_;  // the record replies point into
  uint32_t xid_ = 100;
};

// The first word of a successful reply's results: the device error code.
int32_t ErrorOf(const rpc::Reply& reply) {
  size_t pos = 0;
  uint32_t error = 0xFFFFFFFF;
  EXPECT_TRUE(reply.accepted && reply.accept == rpc::AcceptStat::Success) << rpc::Refusal(reply);
  rpc::GetWord(reply.body, pos, error);
  return static_cast<int32_t>(error);
}

std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) rpc::PutWord(out, w);
  return out;
}

class Vxi11ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu_.Start();
    port_ = emu_.StartVxi11();
  }
  std::unique_ptr<vxi11::CoreClient> Connect() {
    vxi11::CallResult r;
    auto client = vxi11::CoreClient::Connect("127.0.0.1", port_, Deadline(2000), r);
    EXPECT_TRUE(client) << r.detail;
    return client;
  }
  int32_t Link(vxi11::CoreClient& client, const char* device = "inst0") {
    vxi11::LinkInfo link;
    vxi11::CallResult r = client.CreateLink(1, false, 0, device, link, Deadline(2000));
    EXPECT_TRUE(r.ok() && r.error == 0) << r.detail << " error " << r.error;
    return link.lid;
  }
  Emulator emu_;
  uint16_t port_ = 0;
};

TEST_F(Vxi11ServerTest, HeaderChecksAreAnsweredAsTheProtocolSays) {
  RawClient raw(port_);
  rpc::Reply reply = raw.Call(vxi11::kNullProc, "");
  EXPECT_TRUE(reply.accepted && reply.accept == rpc::AcceptStat::Success);

  reply = raw.Call(vxi11::kNullProc, "", 0x0607B0);
  EXPECT_EQ(reply.accept, rpc::AcceptStat::ProgUnavail);
  reply = raw.Call(vxi11::kNullProc, "", vxi11::kCoreProgram, 2);
  EXPECT_EQ(reply.accept, rpc::AcceptStat::ProgMismatch);
  EXPECT_EQ(reply.low, 1u);
  EXPECT_EQ(reply.high, 1u);
  reply = raw.Call(99, "");
  EXPECT_EQ(reply.accept, rpc::AcceptStat::ProcUnavail);

  // RPC version 3, and an unknown credential flavor: denied.
  std::string call = rpc::CallHeader(7, vxi11::kCoreProgram, vxi11::kCoreVersion, 0);
  call[11] = 3;
  reply = raw.Exchange(call);
  EXPECT_FALSE(reply.accepted);
  EXPECT_EQ(reply.reject_stat, 0u);
  EXPECT_EQ(reply.low, 2u);
  EXPECT_EQ(reply.high, 2u);
  call = rpc::CallHeader(8, vxi11::kCoreProgram, vxi11::kCoreVersion, 0);
  call[27] = 9;  // credential flavor
  reply = raw.Exchange(call);
  EXPECT_FALSE(reply.accepted);
  EXPECT_EQ(reply.reject_stat, 1u);
  EXPECT_EQ(reply.auth_stat, rpc::kAuthRejectedCred);
  EXPECT_EQ(reply.xid, 8u);
}

TEST_F(Vxi11ServerTest, TruncatedArgumentsAreGarbage) {
  RawClient raw(port_);
  // device_write: lid, io_timeout, lock_timeout, flags, then a length of 10 and 4 bytes.
  rpc::Reply reply = raw.Call(vxi11::kDeviceWrite, Words({1, 1000, 0, 8, 10}) + "abcd");
  EXPECT_EQ(reply.accept, rpc::AcceptStat::GarbageArgs);
  reply = raw.Call(vxi11::kCreateLink, Words({1, 0}));
  EXPECT_EQ(reply.accept, rpc::AcceptStat::GarbageArgs);
  reply = raw.Call(vxi11::kDestroyLink, "");
  EXPECT_EQ(reply.accept, rpc::AcceptStat::GarbageArgs);
  // The connection goes on.
  EXPECT_EQ(raw.Call(vxi11::kNullProc, "").accept, rpc::AcceptStat::Success);
}

// XDR's decoder reserves what a length word claims before it reads a byte: a claim
// beyond its bound (device_write's data: the link's maxRecvSize; create_link's device
// name: 256 bytes) is garbage, refused before anything is reserved, and the connection
// goes on.
TEST_F(Vxi11ServerTest, ClaimedLengthsBeyondTheirBoundsAreGarbage) {
  emu_.SetVxi11MaxRecvSize(64);
  RawClient raw(port_);
  const auto opaque = [](const std::string& bytes) {
    return Words({static_cast<uint32_t>(bytes.size())}) + bytes + std::string((4 - bytes.size() % 4) % 4, '\0');
  };
  const rpc::Reply linked = raw.Call(vxi11::kCreateLink, Words({1, 0, 0}) + opaque("inst0"));
  ASSERT_EQ(ErrorOf(linked), 0);
  size_t pos = 4;
  uint32_t lid = 0;
  ASSERT_TRUE(rpc::GetWord(linked.body, pos, lid));
  const auto write = [&](uint32_t link, const std::string& data) { return Words({link, 1000, 0, vxi11::kFlagEnd}) + data; };
  const auto link = [&](const std::string& device) { return Words({1, 0, 0}) + device; };

  struct Case {
    const char* what;
    uint32_t procedure;
    std::string args;
    rpc::AcceptStat accept;
  };
  const Case cases[] = {
      {"data claiming 4 GiB", vxi11::kDeviceWrite, write(lid, Words({0xFFFFFFF0u})), rpc::AcceptStat::GarbageArgs},
      {"data claiming 4 GiB on an unknown link", vxi11::kDeviceWrite, write(lid + 99, Words({0xFFFFFFF0u})),
       rpc::AcceptStat::GarbageArgs},
      {"one byte over maxRecvSize", vxi11::kDeviceWrite, write(lid, opaque(std::string(65, 'x'))),
       rpc::AcceptStat::GarbageArgs},
      {"maxRecvSize itself", vxi11::kDeviceWrite, write(lid, opaque("ECHO " + std::string(58, 'x') + "\n")),
       rpc::AcceptStat::Success},
      {"a name claiming 4 GiB", vxi11::kCreateLink, link(Words({0xFFFFFFF0u})), rpc::AcceptStat::GarbageArgs},
      {"a name of 257 bytes", vxi11::kCreateLink, link(opaque(std::string(257, 'i'))), rpc::AcceptStat::GarbageArgs},
      {"a name of 256 bytes", vxi11::kCreateLink, link(opaque(std::string(256, 'i'))), rpc::AcceptStat::Success},
  };
  const vltq_test::LargestAllocation largest;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rpc::Reply reply = raw.Call(c.procedure, c.args);
    EXPECT_TRUE(reply.accepted);
    EXPECT_EQ(reply.accept, c.accept);
  }
  EXPECT_LT(largest.bytes(), size_t{1} << 20) << "a claim was reserved";
  EXPECT_EQ(raw.Call(vxi11::kNullProc, "").accept, rpc::AcceptStat::Success);
}

// A device_read without an io_timeout waits for a reply as long as it takes; a client
// that sends one and goes away takes the wait, the connection's thread and its socket
// with it.
TEST_F(Vxi11ServerTest, AReadWaitingForeverEndsWhenItsClientGoesAway) {
  auto held = Connect();  // a client that stays
  const int32_t kept = Link(*held);
  ASSERT_TRUE(emu_.WaitForConnections(1, std::chrono::seconds(2)));
  for (int i = 0; i < 5; ++i) {
    RawClient raw(port_);
    const rpc::Reply linked = raw.Call(vxi11::kCreateLink, Words({1, 0, 0, 5}) + std::string("inst0\0\0\0", 8));
    ASSERT_EQ(ErrorOf(linked), 0);
    size_t pos = 4;
    uint32_t lid = 0;
    ASSERT_TRUE(rpc::GetWord(linked.body, pos, lid));
    // lid, request size, io_timeout without a limit, lock_timeout, flags, term char.
    raw.SendOnly(rpc::CallHeader(900, vxi11::kCoreProgram, vxi11::kCoreVersion, vxi11::kDeviceRead) +
                 Words({lid, 100, 0xFFFFFFFFu, 0, 0, 0}));
  }  // each client closes its connection here
  EXPECT_TRUE(emu_.WaitForConnections(1, std::chrono::seconds(3))) << emu_.ConnectionCount() << " connections left";
  // The client that stayed is served on.
  uint32_t accepted = 0;
  EXPECT_TRUE(held->DeviceWrite(kept, 1000, 0, vxi11::kFlagEnd, "ECHO x\n", accepted, Deadline(2000)).ok());
}

TEST_F(Vxi11ServerTest, OtherCoreProceduresAreNotSupportedAndUnknownLinksInvalid) {
  RawClient raw(port_);
  for (uint32_t procedure : {14u, 16u, 17u, 18u, 19u, 20u, 22u, 25u, 26u}) {
    EXPECT_EQ(ErrorOf(raw.Call(procedure, Words({1, 0, 0, 0, 0, 0, 0}))), vxi11::kErrorNotSupported) << procedure;
  }
  EXPECT_EQ(ErrorOf(raw.Call(vxi11::kDeviceReadStb, Words({42, 0, 0, 0}))), vxi11::kErrorInvalidLink);
  EXPECT_EQ(ErrorOf(raw.Call(vxi11::kDeviceClear, Words({42, 0, 0, 0}))), vxi11::kErrorInvalidLink);
  EXPECT_EQ(ErrorOf(raw.Call(vxi11::kDestroyLink, Words({42}))), vxi11::kErrorInvalidLink);
  EXPECT_EQ(ErrorOf(raw.Call(vxi11::kDeviceRead, Words({42, 10, 0, 0, 0, 10}))), vxi11::kErrorInvalidLink);
}

TEST_F(Vxi11ServerTest, ReadsEndByReasonAndLinksKeepTheirOwnReplies) {
  auto client = Connect();
  const int32_t a = Link(*client);
  const int32_t b = Link(*client, "GPIB0,5");
  EXPECT_NE(a, b);
  uint32_t accepted = 0;
  // Two messages in one write: a line feed ends the first, END the second.
  ASSERT_TRUE(client->DeviceWrite(a, 1000, 0, vxi11::kFlagEnd, "ECHO one\nECHO two", accepted, Deadline(2000)).ok());
  EXPECT_EQ(accepted, 17u);
  ASSERT_TRUE(client->DeviceWrite(b, 1000, 0, vxi11::kFlagEnd, "ECHO b\n", accepted, Deadline(2000)).ok());
  std::vector<TranscriptEntry> entries = emu_.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].bytes, "ECHO one\n");
  EXPECT_FALSE(entries[0].end);
  EXPECT_EQ(entries[1].bytes, "ECHO two");
  EXPECT_TRUE(entries[1].end);
  EXPECT_EQ(entries[2].device, "GPIB0,5");

  std::string data;
  int32_t reason = 0;
  ASSERT_TRUE(client->DeviceRead(a, 3, 1000, 0, 0, 0, data, reason, Deadline(2000)).ok());
  EXPECT_EQ(data, "one");
  EXPECT_EQ(reason, vxi11::kReasonRequestCount);
  ASSERT_TRUE(client->DeviceRead(a, 100, 1000, 0, vxi11::kFlagTermCharSet, '\r', data, reason, Deadline(2000)).ok());
  EXPECT_EQ(data, "\r");
  EXPECT_EQ(reason, vxi11::kReasonTermChar);
  ASSERT_TRUE(client->DeviceRead(a, 100, 1000, 0, vxi11::kFlagTermCharSet, '\n', data, reason, Deadline(2000)).ok());
  EXPECT_EQ(data, "\n");
  EXPECT_EQ(reason, vxi11::kReasonTermChar | vxi11::kReasonEnd);
  ASSERT_TRUE(client->DeviceRead(b, 100, 1000, 0, 0, 0, data, reason, Deadline(2000)).ok());
  EXPECT_EQ(data, "b\r\n");
  EXPECT_EQ(reason, vxi11::kReasonEnd);
  ASSERT_TRUE(client->DeviceRead(a, 100, 1000, 0, 0, 0, data, reason, Deadline(2000)).ok());
  EXPECT_EQ(data, "two\r\n");
  // Nothing left: error 15 after io_timeout.
  auto start = std::chrono::steady_clock::now();
  vxi11::CallResult r = client->DeviceRead(a, 100, 100, 0, 0, 0, data, reason, Deadline(2000));
  EXPECT_EQ(r.error, vxi11::kErrorIoTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));

  EXPECT_EQ(client->DestroyLink(b, Deadline(2000)).error, 0);
  EXPECT_EQ(client->DestroyLink(b, Deadline(2000)).error, vxi11::kErrorInvalidLink);
}

TEST_F(Vxi11ServerTest, TheGatewayAnswersNoListenerAtOtherAddresses) {
  emu_.SetGpibAddress(9);
  auto client = Connect();
  const int32_t absent = Link(*client, "gpib0,5");
  const int32_t present = Link(*client, "gpib0,9");
  uint32_t accepted = 7;
  EXPECT_EQ(client->DeviceWrite(absent, 1000, 0, vxi11::kFlagEnd, "*IDN?\n", accepted, Deadline(2000)).error,
            vxi11::kErrorIo);
  EXPECT_EQ(accepted, 0u);
  uint8_t stb = 0;
  EXPECT_EQ(client->DeviceReadStb(absent, 0, 0, 1000, stb, Deadline(2000)).error, vxi11::kErrorIo);
  EXPECT_EQ(client->DeviceReadStb(present, 0, 0, 1000, stb, Deadline(2000)).error, 0);
  vxi11::LinkInfo link;
  EXPECT_EQ(client->CreateLink(1, false, 0, "gpib0,x", link, Deadline(2000)).error, vxi11::kErrorInvalidAddress);
  EXPECT_EQ(client->CreateLink(1, false, 0, "inst1", link, Deadline(2000)).error, vxi11::kErrorNotAccessible);
}

// A fast switching table carries its own length, and over VXI-11 END marks where the
// client ended it: the two must agree. A table whose END comes before or after the end
// its count gives is one message, a syntax error, and changes no table entry.
TEST_F(Vxi11ServerTest, ATableWhoseEndDisagreesWithItsCountIsASyntaxError) {
  auto client = Connect();
  const int32_t lid = Link(*client);
  const std::string value("\x41\xCD\xCD\x65\0\0\0\0", 8);                 // 1e9, big-endian
  const std::string table = std::string("ZTL\0\0\0\5\0\0\0\1", 11) + value;  // at 5, count 1
  const struct {
    const char* what;
    std::vector<std::string> writes;  // END on the last one only
    bool taken;
  } cases[] = {
      {"END where the count ends", {table}, true},
      {"in two writes, END on the second", {table.substr(0, 12), table.substr(12)}, true},
      {"END one byte early", {table.substr(0, 18)}, false},
      {"END inside the header", {table.substr(0, 9)}, false},
      {"END early in a second write", {table.substr(0, 12), table.substr(12, 3)}, false},
      {"END one value late", {table + value}, false},
      {"END after a further command", {table + "SQF\n"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    emu_.With([](InstrumentState& s) {
      s.status.primary = 0;
      s.settings.fast_table.clear();
    });
    emu_.ClearTranscript();
    std::string sent;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      const bool last = i + 1 == c.writes.size();
      uint32_t accepted = 0;
      ASSERT_TRUE(client->DeviceWrite(lid, 1000, 0, last ? vxi11::kFlagEnd : 0, c.writes[i], accepted, Deadline(2000)).ok());
      EXPECT_EQ(accepted, c.writes[i].size());
      sent += c.writes[i];
    }
    const std::vector<TranscriptEntry> entries = emu_.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].bytes, sent);
    EXPECT_TRUE(entries[0].end);
    const InstrumentState s = emu_.State();
    if (c.taken) {
      EXPECT_EQ(s.status.primary, 0);
      ASSERT_EQ(s.settings.fast_table.size(), 1u);
      EXPECT_EQ(s.settings.fast_table.at(5), 1e9);
    } else {
      EXPECT_EQ(s.status.primary & primary::kSyntaxError, primary::kSyntaxError);
      EXPECT_TRUE(s.settings.fast_table.empty());
    }
  }
}

TEST_F(Vxi11ServerTest, ThePortmapperAnswersGetPortForTheCoreChannel) {
  const uint16_t pmap = emu_.StartPortmapper(0);
  uint16_t port = 0;
  vxi11::CallResult r = vxi11::GetPort("127.0.0.1", pmap, vxi11::kCoreProgram, vxi11::kCoreVersion, Deadline(2000), port);
  ASSERT_TRUE(r.ok()) << r.detail;
  EXPECT_EQ(port, port_);
  r = vxi11::GetPort("127.0.0.1", pmap, 100003, 3, Deadline(2000), port);
  EXPECT_EQ(r.status, vxi11::CallResult::Status::NotFound);
  EXPECT_NE(r.detail.find("knows no TCP port of program 100003 version 3"), std::string::npos) << r.detail;

  RawClient raw(pmap);
  EXPECT_EQ(raw.Call(0, "", vxi11::kPortmapperProgram, vxi11::kPortmapperVersion).accept, rpc::AcceptStat::Success);
  EXPECT_EQ(raw.Call(1, "", vxi11::kPortmapperProgram, vxi11::kPortmapperVersion).accept,
            rpc::AcceptStat::ProcUnavail);
  EXPECT_EQ(raw.Call(3, Words({1, 2}), vxi11::kPortmapperProgram, vxi11::kPortmapperVersion).accept,
            rpc::AcceptStat::GarbageArgs);
  EXPECT_EQ(raw.Call(3, "", vxi11::kCoreProgram, 1).accept, rpc::AcceptStat::ProgUnavail);
}

}  // namespace
}  // namespace tq482x
