// platform_vxi11's RPC layer: records reassembled from fragments, the size cap, reply
// parsing, and the client's handling of a late reply and of a denied call, against a
// scripted server on a loopback socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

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

// A record's bytes, every value in turn, distinct from record to record.
std::string Pattern(size_t size, size_t seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + seed * 7) % 256);
  return data;
}

// Writes `wire` to `fd` in pieces of uneven sizes from a thread of its own, so records
// arrive both whole and cut anywhere, the way a busy peer sends them.
class UnevenWriter {
 public:
  UnevenWriter(int fd, std::string wire) : fd_(fd), wire_(std::move(wire)), thread_([this, fd] {
    size_t at = 0;
    for (size_t piece = 1; at < wire_.size(); piece = piece * 13 % 200003 + 1) {
      ssize_t n = ::send(fd, wire_.data() + at, std::min(piece, wire_.size() - at), MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  }) {}
  // A reader that stopped early leaves the writer waiting: the shutdown ends its wait.
  ~UnevenWriter() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
  }

 private:
  int fd_;
  std::string wire_;
  std::thread thread_;
};

// Records read with ReceiveStart and ReadRecord, as the client reads a long device_read
// reply: of every size around the point where they are read in pieces instead of whole,
// in one fragment or several (a short first one makes the record wait to be whole), read
// in full, in part (the next receive skips the rest) or skipped: every byte read is the
// one sent, and each next record is found where it starts.
TEST(RecordStream, RecordsReadInPiecesArriveIntactAndTheStreamStaysInStep) {
  enum class Read { Full, Part, Skip };
  struct Case {
    size_t size;
    std::vector<size_t> cuts;  // where fragments end, before the last
    Read read;
  };
  const std::vector<Case> cases = {
      {0, {}, Read::Full},          {5, {}, Read::Full},
      {512, {}, Read::Full},        {513, {}, Read::Full},
      {70000, {}, Read::Full},      {70000, {30000}, Read::Full},
      {200003, {10, 60000, 60001}, Read::Full},
      {1 << 20, {}, Read::Full},    {300000, {100000}, Read::Part},
      {150000, {}, Read::Skip},     {3, {}, Read::Full},
      {1 << 20, {1 << 10, 1 << 19}, Read::Full},
  };
  std::string wire;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string data = Pattern(cases[i].size, i);
    size_t from = 0;
    for (size_t cut : cases[i].cuts) {
      wire += Fragment(std::string_view(data).substr(from, cut - from), false);
      from = cut;
    }
    wire += Fragment(std::string_view(data).substr(from), true);
  }
  int fds[2];
  ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  UniqueFd reader(fds[0]), writer_fd(fds[1]);
  UnevenWriter writer(fds[1], wire);
  rpc::RecordStream stream(reader.get());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("record " + std::to_string(i) + " of " + std::to_string(c.size) + " bytes");
    const std::string sent = Pattern(c.size, i);
    std::string_view start;
    bool whole = true;
    ASSERT_TRUE(stream.ReceiveStart(start, whole, 512, Deadline(5000)).ok());
    if (whole) {
      EXPECT_TRUE(start == sent);
      continue;
    }
    // Read in pieces only when longer than asked and its first fragment is still coming.
    EXPECT_GT(c.size, 512u);
    ASSERT_GE(start.size(), 512u);
    EXPECT_TRUE(start == std::string_view(sent).substr(0, start.size()));
    if (c.read == Read::Skip) {
      ASSERT_TRUE(stream.EndRecord(Deadline(5000)).ok());
      continue;
    }
    std::string got(c.size + 10, '?');
    size_t n = 0, m = 0;
    ASSERT_TRUE(stream.ReadRecord(nullptr, 100, n, Deadline(5000)).ok());  // a header, say
    ASSERT_EQ(n, 100u);
    if (c.read == Read::Part) {
      ASSERT_TRUE(stream.ReadRecord(got.data(), 1000, m, Deadline(5000)).ok());
      EXPECT_EQ(m, 1000u);
      EXPECT_TRUE(got.substr(0, 1000) == sent.substr(100, 1000));
      continue;
    }
    // Asking for more than is left reads to the record's end.
    ASSERT_TRUE(stream.ReadRecord(got.data(), c.size, m, Deadline(5000)).ok());
    ASSERT_EQ(m, c.size - 100);
    EXPECT_TRUE(got.substr(0, m) == sent.substr(100));
    EXPECT_TRUE(got.substr(m) == std::string(110, '?'));  // nothing written past it
    ASSERT_TRUE(stream.EndRecord(Deadline(5000)).ok());
  }
}

// A read of a record in pieces that times out part-way leaves the rest of that record to
// be skipped: the next receive finds the record after it, whole.
TEST(RecordStream, TheRestOfARecordLeftByATimeoutIsSkipped) {
  int fds[2];
  ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  UniqueFd reader(fds[0]), writer(fds[1]);
  const std::string data = Pattern(200000, 3);
  const std::string wire = Fragment(data, true) + Fragment("next", true);
  const size_t first = 100000;  // sent before the time-out, the rest after it
  ASSERT_EQ(::send(writer.get(), wire.data(), first, MSG_NOSIGNAL), static_cast<ssize_t>(first));
  rpc::RecordStream stream(reader.get());
  std::string_view start;
  bool whole = true;
  ASSERT_TRUE(stream.ReceiveStart(start, whole, 512, Deadline(5000)).ok());
  ASSERT_FALSE(whole);
  std::string got(data.size(), '\0');
  size_t n = 0;
  EXPECT_EQ(stream.ReadRecord(got.data(), data.size(), n, Deadline(50)).status, rpc::Status::Timeout);
  EXPECT_EQ(n, first - 4);
  EXPECT_TRUE(got.substr(0, n) == data.substr(0, n));
  std::thread rest([&] { ::send(writer.get(), wire.data() + first, wire.size() - first, MSG_NOSIGNAL); });
  ASSERT_TRUE(stream.ReceiveStart(start, whole, 512, Deadline(5000)).ok());
  rest.join();
  EXPECT_TRUE(whole);
  EXPECT_EQ(start, "next");
}

// The size cap holds for a record read in pieces: the fragment that takes it past the
// cap is refused before its bytes are read.
TEST(RecordStream, ARecordReadInPiecesStopsAtTheCap) {
  int fds[2];
  ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  UniqueFd reader(fds[0]), writer_fd(fds[1]);
  const std::string data = Pattern(100000, 1);
  const std::string first = Fragment(std::string_view(data).substr(0, 99990), false);
  const std::string last = Fragment(std::string_view(data).substr(99990), true);
  // The last fragment goes only once the record is under way, so the cap is met while
  // reading in pieces (a record already whole at its start is refused there instead).
  std::thread first_sender([&] { ::send(writer_fd.get(), first.data(), first.size(), MSG_NOSIGNAL); });
  rpc::RecordStream stream(reader.get(), -1, 99999);
  std::string_view start;
  bool whole = true;
  const bool started = stream.ReceiveStart(start, whole, 512, Deadline(5000)).ok();
  std::thread last_sender([&] {
    first_sender.join();
    ::send(writer_fd.get(), last.data(), last.size(), MSG_NOSIGNAL);
  });
  std::string got(data.size(), '\0');
  size_t n = 0;
  rpc::Status read = rpc::Status::Ok;
  if (started && !whole) read = stream.ReadRecord(got.data(), got.size(), n, Deadline(5000)).status;
  ::shutdown(reader.get(), SHUT_RDWR);
  last_sender.join();
  ASSERT_TRUE(started);
  ASSERT_FALSE(whole);
  EXPECT_EQ(read, rpc::Status::TooLarge);
  EXPECT_EQ(n, 99990u);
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
