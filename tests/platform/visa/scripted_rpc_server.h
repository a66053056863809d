// A scripted ONC RPC server on a loopback port, for client behaviour that the emulator
// never shows: late, denied, malformed or oversized replies, and a closed connection.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/visa/vxi11/rpc.h"

namespace vxi11::testing {

// A server that answers from a script: for each call it receives, `answer` gives the
// records to send back (none, one, or a late one first); one empty record closes the
// connection instead.
class ScriptedServer {
 public:
  using Answer = std::function<std::vector<std::string>(const rpc::Call&, size_t index)>;
  explicit ScriptedServer(Answer answer) : answer_(std::move(answer)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(0, ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    EXPECT_EQ(0, ::listen(listen_, 1));
    EXPECT_EQ(0, ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len));
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedServer() {
    ::shutdown(listen_, SHUT_RDWR);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
    if (fd_ >= 0) ::close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  void Run() {
    fd_ = ::accept(listen_, nullptr, nullptr);
    if (fd_ < 0) return;
    rpc::RecordStream stream(fd_);
    std::string record;
    for (size_t i = 0; stream.Receive(record, Deadline(5000)).ok(); ++i) {
      rpc::Call call;
      if (rpc::ParseCall(record, call) != rpc::CallParse::Ok) return;
      std::vector<std::string> replies = answer_(call, i);
      if (replies.size() == 1 && replies[0].empty()) {
        ::shutdown(fd_, SHUT_RDWR);
        return;
      }
      for (const std::string& reply : replies) stream.Send(reply, Deadline(5000));
    }
  }
  Answer answer_;
  int listen_ = -1;
  std::atomic<int> fd_{-1};  // the accepted connection, also read by the destructor
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace vxi11::testing
