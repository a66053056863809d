// The VXI-11 transport against a scripted server, for devices the emulator does not
// imitate: one that ignores the termination character (the bytes after it are held and
// a clear drops them), one that answers more than was asked, and one that accepts none
// of a write.
#include <gtest/gtest.h>

#include <algorithm>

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
// four bytes, is refused rather than read past; a padded one arrives whole.
TEST(Vxi11Transport, ADeviceReadReplyMustHoldTheDataItAnnounces) {
  struct Case {
    uint32_t length;
    std::string bytes;  // what follows the length word
    const char* read;   // nullptr: refused
  };
  const std::vector<Case> cases = {
      {100, "12345678", nullptr},
      {3, "xyz", nullptr},
      {3, std::string("xyz\0", 4), "xyz"},
      {0, "", ""},
  };
  for (const Case& c : cases) {
    ScriptedServer server([&](const rpc::Call& call, size_t) -> std::vector<std::string> {
      if (call.procedure == vxi11::kCreateLink) {
        vxi11_create_link_resp resp{0, 1, 0, 1024};
        return {Results(call.xid, xdr_vxi11_create_link_resp, resp)};
      }
      if (call.procedure == vxi11::kDeviceRead) {
        std::string reply = rpc::AcceptedReply(call.xid, rpc::AcceptStat::Success);
        for (uint32_t w : {0u, static_cast<uint32_t>(vxi11::kReasonEnd), c.length}) rpc::PutWord(reply, w);
        return {reply + c.bytes};
      }
      vxi11_device_error resp{0};
      return {Results(call.xid, xdr_vxi11_device_error, resp)};
    });
    IoResult result;
    auto transport = Vxi11Transport::Open("127.0.0.1", "inst0", "VXI11CorePort=" + std::to_string(server.port()),
                                          2000, result);
    ASSERT_TRUE(transport) << result.detail;
    std::string out = "old";
    ReadEnd ended = ReadEnd::None;
    IoResult r = transport->Read(1024, std::nullopt, 2000, out, ended);
    SCOPED_TRACE("length " + std::to_string(c.length) + ", " + std::to_string(c.bytes.size()) + " bytes");
    if (c.read) {
      EXPECT_TRUE(r.ok()) << r.detail;
      EXPECT_EQ(out, c.read);
      EXPECT_EQ(ended, ReadEnd::End);
    } else {
      EXPECT_EQ(r.status, IoStatus::Failed);
      EXPECT_EQ(r.detail, "VXI-11 device_read: the server's reply cannot be decoded");
      EXPECT_EQ(out, "");
    }
  }
}

}  // namespace
}  // namespace visa
