// platform_vxi11's RPC layer: records reassembled from fragments, the size cap, reply
// parsing, and the client's handling of a late reply and of a denied call, against a
// scripted server on a loopback socket.
#include <gtest/gtest.h>

#include "platform/visa/vxi11/core_client.h"
#include "platform/visa/vxi11/protocol.h"
#include "platform/visa/vxi11/rpc.h"
#include "tests/platform/visa/scripted_rpc_server.h"

namespace vxi11 {
namespace {

using rpc::RecordAssembler;
using testing::ScriptedServer;

std::string Fragment(std::string_view data, bool last) {
  std::string out;
  rpc::PutWord(out, (last ? 0x80000000u : 0u) | static_cast<uint32_t>(data.size()));
  out.append(data);
  return out;
}

TEST(RecordAssembler, JoinsARecordSentInFragmentsFedByteByByte) {
  const std::string wire = Fragment("Hello, ", false) + Fragment("VXI", false) + Fragment("-11", true) +
                           Fragment("next", true);
  RecordAssembler assembler;
  std::vector<std::string> records;
  std::string record;
  for (char c : wire) {
    assembler.Feed(std::string_view(&c, 1));
    while (assembler.Next(record) == RecordAssembler::State::Record) records.push_back(record);
  }
  EXPECT_EQ(records, (std::vector<std::string>{"Hello, VXI-11", "next"}));
}

// Bytes received straight into the assembler's room, in pieces that end anywhere: records
// of every size, the buffer growing past 64 KiB and moving a partial record to its start,
// arrive intact and in order.
TEST(RecordAssembler, RecordsReceivedIntoItsRoomInUnevenPiecesArriveIntact) {
  std::vector<std::string> sent;
  std::string wire;
  for (size_t size : {size_t{0}, size_t{1}, size_t{5}, size_t{70000}, size_t{3}, size_t{200000}, size_t{65536}}) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + size) % 256);
    sent.push_back(data);
    if (size > 4) {  // in two fragments
      wire += Fragment(std::string_view(data).substr(0, size / 3), false) +
              Fragment(std::string_view(data).substr(size / 3), true);
    } else {
      wire += Fragment(data, true);
    }
  }
  RecordAssembler assembler;
  std::vector<std::string> records;
  std::string record;
  size_t at = 0;
  for (size_t piece = 1; at < wire.size(); piece = piece * 7 % 65521 + 1) {
    size_t room = 0;
    char* space = assembler.Space(1, room);
    const size_t n = std::min({piece, room, wire.size() - at});
    std::copy_n(wire.data() + at, n, space);
    assembler.Commit(n);
    at += n;
    while (assembler.Next(record) == RecordAssembler::State::Record) records.push_back(record);
  }
  ASSERT_EQ(records.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(records[i] == sent[i]) << "record " << i;
}

TEST(RecordAssembler, AnEmptyLastFragmentEndsTheRecord) {
  RecordAssembler assembler;
  assembler.Feed(Fragment("abc", false));
  std::string record;
  EXPECT_EQ(assembler.Next(record), RecordAssembler::State::NeedMore);
  assembler.Feed(Fragment("", true) + Fragment("", true));
  ASSERT_EQ(assembler.Next(record), RecordAssembler::State::Record);
  EXPECT_EQ(record, "abc");
  ASSERT_EQ(assembler.Next(record), RecordAssembler::State::Record);
  EXPECT_EQ(record, "");
}

TEST(RecordAssembler, RefusesARecordOverTheCapBeforeItsBytesArrive) {
  RecordAssembler small(10);
  small.Feed(Fragment("123456", false));
  std::string record;
  EXPECT_EQ(small.Next(record), RecordAssembler::State::NeedMore);
  small.Feed(Fragment("12345", true));  // 11 bytes in all
  EXPECT_EQ(small.Next(record), RecordAssembler::State::TooLarge);

  // The 16 MiB cap: a fragment header announcing one byte more is refused at once.
  RecordAssembler assembler;
  std::string header;
  rpc::PutWord(header, 0x80000000u | static_cast<uint32_t>(rpc::kMaxRecordSize + 1));
  assembler.Feed(header);
  EXPECT_EQ(assembler.Next(record), RecordAssembler::State::TooLarge);
  RecordAssembler exact;
  header.clear();
  rpc::PutWord(header, 0x80000000u | static_cast<uint32_t>(rpc::kMaxRecordSize));
  exact.Feed(header);
  EXPECT_EQ(exact.Next(record), RecordAssembler::State::NeedMore);
}

TEST(RpcMessages, CallHeadersParseBackAndRepliesSayWhy) {
  std::string call = rpc::CallHeader(77, kCoreProgram, kCoreVersion, kDeviceRead) + "args";
  rpc::Call parsed;
  ASSERT_EQ(rpc::ParseCall(call, parsed), rpc::CallParse::Ok);
  EXPECT_EQ(parsed.xid, 77u);
  EXPECT_EQ(parsed.program, kCoreProgram);
  EXPECT_EQ(parsed.procedure, static_cast<uint32_t>(kDeviceRead));
  EXPECT_EQ(parsed.credential, rpc::kAuthNone);
  EXPECT_EQ(parsed.args, "args");
  EXPECT_EQ(rpc::ParseCall(call.substr(0, 30), parsed), rpc::CallParse::Malformed);

  rpc::Reply reply;
  ASSERT_TRUE(rpc::ParseReply(rpc::ProgMismatchReply(5, 1, 1), reply));
  EXPECT_EQ(reply.xid, 5u);
  EXPECT_EQ(rpc::Refusal(reply), "program version mismatch (the server has 1 to 1)");
  ASSERT_TRUE(rpc::ParseReply(rpc::AuthErrorReply(6, rpc::kAuthRejectedCred), reply));
  EXPECT_FALSE(reply.accepted);
  EXPECT_EQ(rpc::Refusal(reply), "authentication error 2");
  ASSERT_TRUE(rpc::ParseReply(rpc::AcceptedReply(7, rpc::AcceptStat::GarbageArgs), reply));
  EXPECT_EQ(rpc::Refusal(reply), "the server could not decode the arguments");
  EXPECT_FALSE(rpc::ParseReply(call, reply));  // a call is no reply
}

std::string StatusReply(uint32_t xid, uint32_t stb) {
  std::string out = rpc::AcceptedReply(xid, rpc::AcceptStat::Success);
  rpc::PutWord(out, 0);
  rpc::PutWord(out, stb);
  return out;
}

TEST(CoreClient, DropsTheLateReplyToACallItGaveUpOn) {
  uint32_t first_xid = 0;
  ScriptedServer server([&](const rpc::Call& call, size_t index) -> std::vector<std::string> {
    if (index == 0) {
      first_xid = call.xid;
      return {};  // answered only with the next call's reply, too late
    }
    return {StatusReply(first_xid, 0x11), StatusReply(call.xid, 0x22)};
  });
  CallResult r;
  auto client = CoreClient::Connect("127.0.0.1", server.port(), Deadline(2000), r);
  ASSERT_TRUE(client) << r.detail;
  uint8_t stb = 0;
  r = client->DeviceReadStb(1, 0, 0, 0, stb, Deadline(100));
  EXPECT_EQ(r.status, CallResult::Status::Timeout);
  EXPECT_EQ(r.detail, "the server did not answer within 100 ms");
  r = client->DeviceReadStb(1, 0, 0, 0, stb, Deadline(2000));
  ASSERT_TRUE(r.ok()) << r.detail;
  EXPECT_EQ(stb, 0x22);
}

TEST(CoreClient, ADeniedOrRefusedCallFails) {
  ScriptedServer server([](const rpc::Call& call, size_t index) -> std::vector<std::string> {
    if (index == 0) return {rpc::AuthErrorReply(call.xid, rpc::kAuthRejectedCred)};
    if (index == 1) return {rpc::RpcMismatchReply(call.xid)};
    std::string truncated = rpc::AcceptedReply(call.xid, rpc::AcceptStat::Success);
    rpc::PutWord(truncated, 0);  // the error, but no status byte
    return {truncated};
  });
  CallResult r;
  auto client = CoreClient::Connect("127.0.0.1", server.port(), Deadline(2000), r);
  ASSERT_TRUE(client) << r.detail;
  uint8_t stb = 0;
  r = client->DeviceReadStb(1, 0, 0, 0, stb, Deadline(2000));
  EXPECT_EQ(r.status, CallResult::Status::Failed);
  EXPECT_EQ(r.detail, "the server refused the call: authentication error 2");
  r = client->DeviceReadStb(1, 0, 0, 0, stb, Deadline(2000));
  EXPECT_EQ(r.detail, "the server refused the call: RPC version mismatch (the server takes 2 to 2)");
  r = client->DeviceReadStb(1, 0, 0, 0, stb, Deadline(2000));
  EXPECT_EQ(r.status, CallResult::Status::Failed);
  EXPECT_EQ(r.detail, "the server's reply cannot be decoded");
}

TEST(CoreClient, AConnectionClosedByTheServerIsLost) {
  ScriptedServer server([](const rpc::Call&, size_t) -> std::vector<std::string> { return {""}; });
  CallResult r;
  auto client = CoreClient::Connect("127.0.0.1", server.port(), Deadline(2000), r);
  ASSERT_TRUE(client);
  uint8_t stb = 0;
  r = client->DeviceReadStb(1, 0, 0, 0, stb, Deadline(3000));
  EXPECT_EQ(r.status, CallResult::Status::ConnectionLost) << r.detail;
  r = client->DeviceReadStb(1, 0, 0, 0, stb, Deadline(3000));
  EXPECT_EQ(r.status, CallResult::Status::ConnectionLost) << r.detail;
}

}  // namespace
}  // namespace vxi11
