// The VXI-11 transport against a scripted server, for devices the emulator does not
// imitate: one that ignores the termination character (the bytes after it are held and
// a clear drops them), one that answers more than was asked, and one that accepts none
// of a write.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/visa/vxi11/protocol.h"
#include "platform/visa/vxi11_transport.h"
#include "tests/platform/visa/scripted_rpc_server.h"

namespace visa {
namespace {

namespace rpc = vxi11::rpc;
using vxi11::testing::ScriptedServer;

template <class T>
std::string Results(uint32_t xid, rpc::XdrRoutine<T> routine, const T& value) {
  std::string out = rpc::AcceptedReply(xid, rpc::AcceptStat::Success);
  rpc::AppendXdr(out, routine, value);
  return out;
}

std::string ReadReply(uint32_t xid, int32_t error, int32_t reason, std::string data) {
  vxi11_read_resp resp{error, reason, {static_cast<u_int>(data.size()), data.data()}};
  return Results(xid, xdr_vxi11_read_resp, resp);
}

// A device whose every answer the test scripts, after a link with maxRecvSize 1024.
std::vector<std::string> Device(const rpc::Call& call, std::vector<uint32_t>& procedures) {
  procedures.push_back(call.procedure);
  switch (call.procedure) {
    case vxi11::kCreateLink: {
      vxi11_create_link_resp resp{0, 1, 0, 1024};
      return {Results(call.xid, xdr_vxi11_create_link_resp, resp)};
    }
    case vxi11::kDeviceRead: {
      // Reads in order: two lines with END, a line and more with END, a reply too
      // long for the count, and a timeout.
      static const std::vector<std::string> replies = {"one\ntwo\n", "abc\nrest", "xyz"};
      size_t reads = static_cast<size_t>(std::count(procedures.begin(), procedures.end(), vxi11::kDeviceRead));
      if (reads <= replies.size()) return {ReadReply(call.xid, 0, vxi11::kReasonEnd, replies[reads - 1])};
      return {ReadReply(call.xid, vxi11::kErrorIoTimeout, 0, "")};
    }
    case vxi11::kDeviceWrite: {
      vxi11_write_resp resp{0, 0};  // takes nothing
      return {Results(call.xid, xdr_vxi11_write_resp, resp)};
    }
    default: {
      vxi11_device_error resp{0};
      return {Results(call.xid, xdr_vxi11_device_error, resp)};
    }
  }
}

// A device with a link of maxRecvSize 1024 whose device_read replies `read` makes; its
// other calls succeed.
ScriptedServer::Answer Reading(std::function<std::string(const rpc::Call&)> read) {
  return [read](const rpc::Call& call, size_t) -> std::vector<std::string> {
    if (call.procedure == vxi11::kCreateLink) {
      vxi11_create_link_resp resp{0, 1, 0, 1024};
      return {Results(call.xid, xdr_vxi11_create_link_resp, resp)};
    }
    if (call.procedure == vxi11::kDeviceRead) return {read(call)};
    vxi11_device_error resp{0};
    return {Results(call.xid, xdr_vxi11_device_error, resp)};
  };
}

std::unique_ptr<Vxi11Transport> OpenOn(const ScriptedServer& server) {
  IoResult result;
  auto transport = Vxi11Transport::Open("127.0.0.1", "inst0", "VXI11CorePort=" + std::to_string(server.port()),
                                        2000, result);
  EXPECT_TRUE(transport) << result.detail;
  return transport;
}

TEST(Vxi11Transport, HoldsWhatADeviceSendsPastTheTerminatorAndRefusesProtocolErrors) {
  std::vector<uint32_t> procedures;
  {
    ScriptedServer server([&](const rpc::Call& call, size_t) { return Device(call, procedures); });
    IoResult result;
    auto transport = Vxi11Transport::Open("127.0.0.1", "inst0", "VXI11CorePort=" + std::to_string(server.port()),
                                          2000, result);
    ASSERT_TRUE(transport) << result.detail;
    std::string out;
    ReadEnd ended = ReadEnd::None;
    ASSERT_TRUE(transport->Read(1024, '\n', 2000, out, ended).ok());
    EXPECT_EQ(out, "one\n");
    EXPECT_EQ(ended, ReadEnd::Terminator);
    ASSERT_TRUE(transport->Read(1024, '\n', 2000, out, ended).ok());  // from what was held
    EXPECT_EQ(out, "two\n");
    EXPECT_EQ(ended, ReadEnd::End);

    ASSERT_TRUE(transport->Read(1024, '\n', 2000, out, ended).ok());
    EXPECT_EQ(out, "abc\n");
    ASSERT_TRUE(transport->Clear(2000).ok());  // drops "rest"
    IoResult r = transport->Read(2, std::nullopt, 2000, out, ended);  // asks the device: nothing is held
    EXPECT_EQ(r.status, IoStatus::Failed);
    EXPECT_EQ(r.detail, "VXI-11 device_read: protocol error: 3 bytes arrived for 2 asked");

    r = transport->Read(1024, '\n', 2000, out, ended);
    EXPECT_EQ(r.status, IoStatus::Timeout);
    EXPECT_EQ(r.detail, "VXI-11 device_read: I/O timeout (error 15)");

    size_t written = 9;
    r = transport->Write("abc", true, 2000, written);
    EXPECT_EQ(r.status, IoStatus::Failed);
    EXPECT_EQ(r.detail, "VXI-11 device_write: protocol error: the device accepted none of 3 bytes");
    EXPECT_EQ(written, 0u);
  }
  EXPECT_EQ(procedures, (std::vector<uint32_t>{vxi11::kCreateLink, vxi11::kDeviceRead, vxi11::kDeviceRead,
                                               vxi11::kDeviceClear, vxi11::kDeviceRead, vxi11::kDeviceRead,
                                               vxi11::kDeviceWrite, vxi11::kDestroyLink}));
}

// A device_read reply whose data is shorter than its length says, or lacks the padding to
// four bytes, is refused rather than read past; a padded one arrives whole. Long replies,
// whose data is received straight into the reader's string, are held to the same.
TEST(Vxi11Transport, ADeviceReadReplyMustHoldTheDataItAnnounces) {
  struct Case {
    uint32_t length;
    std::string bytes;                // what follows the length word
    std::optional<std::string> read;  // none: refused
  };
  const std::string big(100001, 'b');
  const std::vector<Case> cases = {
      {100, "12345678", std::nullopt},
      {3, "xyz", std::nullopt},
      {3, std::string("xyz\0", 4), "xyz"},
      {0, "", ""},
      {200000, big, std::nullopt},
      {100001, big, std::nullopt},
      {100001, big + std::string(3, '\0'), big},
      {100001, big + std::string(3, '\0') + "more", big},
  };
  for (const Case& c : cases) {
    ScriptedServer server(Reading([&](const rpc::Call& call) {
      std::string reply = rpc::AcceptedReply(call.xid, rpc::AcceptStat::Success);
      for (uint32_t w : {0u, static_cast<uint32_t>(vxi11::kReasonEnd), c.length}) rpc::PutWord(reply, w);
      return reply + c.bytes;
    }));
    auto transport = OpenOn(server);
    ASSERT_TRUE(transport);
    std::string out = "old";
    ReadEnd ended = ReadEnd::None;
    IoResult r = transport->Read(1 << 20, std::nullopt, 2000, out, ended);
    SCOPED_TRACE("length " + std::to_string(c.length) + ", " + std::to_string(c.bytes.size()) + " bytes");
    if (c.read) {
      EXPECT_TRUE(r.ok()) << r.detail;
      EXPECT_TRUE(out == *c.read);
      EXPECT_EQ(ended, ReadEnd::End);
    } else {
      EXPECT_EQ(r.status, IoStatus::Failed);
      EXPECT_EQ(r.detail, "VXI-11 device_read: the server's reply cannot be decoded");
      EXPECT_EQ(out, "");
    }
  }
}

// Replies of a megabyte and more, received into the reader's string: each arrives whole
// and exactly (storage left from a longer reply keeps none of its bytes), the first NUL is
// found where it is by the pass that finds the terminator, and what a device sends past
// the terminator is held for the next read.
TEST(Vxi11Transport, LongRepliesArriveWholeWithTheirFirstNul) {
  auto pattern = [](size_t size, size_t nul_at) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(11 + (i * 131) % 240);  // no NUL, no line feed
    if (nul_at < size) data[nul_at] = '\0';
    return data;
  };
  struct Case {
    std::string data;  // a device_read's data
    std::string read;  // what a read with the line feed as terminator gives
    ReadEnd ended;
    size_t first_nul;
  };
  const std::string mib = pattern(1 << 20, 700000) + "\n";
  const std::vector<Case> cases = {
      {mib + "tail", mib, ReadEnd::Terminator, 700000},
      {"", "tail", ReadEnd::End, Transport::kNulUnknown},  // held: not searched again
      {pattern(70000, 0), pattern(70000, 0), ReadEnd::End, 0},
      {pattern(5, 99) + "\n", pattern(5, 99) + "\n", ReadEnd::End, std::string::npos},
      {pattern(2 << 20, std::string::npos), pattern(2 << 20, std::string::npos), ReadEnd::End, std::string::npos},
      {pattern(600, 599) + "\n", pattern(600, 599) + "\n", ReadEnd::End, 599},
  };
  size_t reads = 0;
  ScriptedServer server(Reading([&](const rpc::Call& call) {
    while (cases[reads].data.empty()) ++reads;  // a read the transport serves from what it holds
    return ReadReply(call.xid, 0, vxi11::kReasonEnd, cases[reads++].data);
  }));
  auto transport = OpenOn(server);
  ASSERT_TRUE(transport);
  std::string out;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i));
    ReadEnd ended = ReadEnd::None;
    IoResult r = transport->Read(4 << 20, static_cast<uint8_t>('\n'), 5000, out, ended);
    ASSERT_TRUE(r.ok()) << r.detail;
    EXPECT_EQ(out.size(), cases[i].read.size());
    EXPECT_TRUE(out == cases[i].read);
    EXPECT_EQ(ended, cases[i].ended);
    EXPECT_EQ(transport->LastReadFirstNul(), cases[i].first_nul);
  }
}

}  // namespace
}  // namespace visa
