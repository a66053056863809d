// Large replies through a raw-socket session: sizes at the edges of the transport's
// buffer and a megabyte of every byte value arrive whole through both read forms, from a
// loopback peer that sends the bytes in one go.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/com/activation.h"
#include "platform/visa/components.h"
#include "platform/visa/narrow_text.h"
#include "platform/visa/visacom.h"
#include "tests/fixtures/loopback_listener.h"
#include "tests/platform/visa/open_message.h"

namespace visa {
namespace {

// Accepts one connection on a loopback port and serves it on a thread of its own.
class OnePeer {
 public:
  explicit OnePeer(std::function<void(int fd)> serve) {
    listen_ = testing_support::ListenOnLoopback(port_);
    if (listen_ < 0) return;
    thread_ = std::thread([this, serve = std::move(serve)] {
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      serve(fd);
      ::close(fd);
    });
  }
  ~OnePeer() {
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
  }
  std::string ResourceName() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }

 private:
  int listen_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

void SendAll(int fd, std::string_view bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Sends `payload`, then waits for the client to close.
class Sender : public OnePeer {
 public:
  explicit Sender(std::string payload)
      : OnePeer([payload = std::move(payload)](int fd) {
          SendAll(fd, payload);
          char sink;
          while (::recv(fd, &sink, 1, 0) > 0) {
          }
        }) {}
};

// Answers each line "<n>\n" with n bytes of every value (offset by the count of replies
// so far), until the client closes.
class Answerer : public OnePeer {
 public:
  Answerer()
      : OnePeer([](int fd) {
          std::string line;
          char c;
          for (size_t replies = 0; ::recv(fd, &c, 1, 0) > 0;) {
            if (c != '\n') {
              line += c;
              continue;
            }
            SendAll(fd, Reply(std::stoul(line), replies++));
            line.clear();
          }
        }) {}

  static std::string Reply(size_t size, size_t index) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i + index) * 7 % 256);
    return out;
  }
};

com::ComPtr<IMessage> Open(const std::string& name) {
  com::ComPtr<IMessage> message;
  if (FAILED(testing::OpenMessage(name, "", message, 5000))) return {};
  return message;
}

// Every byte value in turn, `size` bytes long.
std::string EveryByte(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * 7 % 256);
  return out;
}

// The transport reads ahead into a buffer of at least 64 KiB, up to 1 MiB ahead of need:
// replies of exactly those sizes and one byte more cross its edges.
constexpr size_t kSizes[] = {size_t{64} << 10, (size_t{64} << 10) + 1, size_t{1} << 20, (size_t{1} << 20) + 1};

TEST(LargeTransfers, ByteAndStringReadsHandOutEveryByteIntact) {
  for (bool as_string : {false, true}) {
    for (size_t size : kSizes) {
      SCOPED_TRACE((as_string ? "ReadString " : "Read ") + std::to_string(size));
      // One byte more than asked: it stays for the next read.
      const std::string payload = EveryByte(size + 1);
      Sender sender(payload);
      com::ComPtr<IMessage> message = Open(sender.ResourceName());
      ASSERT_TRUE(message);
      ASSERT_EQ(S_OK, message->put_TerminationCharacterEnabled(VARIANT_FALSE));
      std::string first, rest;
      const LONG count = static_cast<LONG>(size);
      if (as_string) {
        com::Bstr text, more;
        ASSERT_EQ(S_OK, message->ReadString(count, text.put()));
        ASSERT_EQ(S_OK, message->ReadString(1, more.put()));
        first = text.ToLatin1();
        rest = more.ToLatin1();
      } else {
        com::SafeArrayPtr bytes, more;
        ASSERT_EQ(S_OK, message->Read(count, bytes.put()));
        ASSERT_EQ(S_OK, message->Read(1, more.put()));
        first = com::BytesOf(bytes.get());
        rest = com::BytesOf(more.get());
      }
      ASSERT_EQ(first.size(), size);
      EXPECT_TRUE(first == payload.substr(0, size));
      EXPECT_EQ(rest, payload.substr(size));
      message->Close();
    }
  }
}

// Replies that arrive one by one, each read whole, in sizes that rise and fall and in
// both read forms: the storage a read takes over from the transport, and the storage it
// gives back, never leave bytes of one reply in another.
TEST(LargeTransfers, RepliesOneAfterAnotherEachArriveIntact) {
  Answerer peer;
  com::ComPtr<IMessage> message = Open(peer.ResourceName());
  ASSERT_TRUE(message);
  ASSERT_EQ(S_OK, message->put_TerminationCharacterEnabled(VARIANT_FALSE));
  const size_t sizes[] = {size_t{1} << 20, 20000, (size_t{1} << 20) + 1, 70000, 16384, 16383, 300000, 5, 1 << 20};
  size_t index = 0;
  for (bool as_string : {false, true}) {
    for (size_t size : sizes) {
      SCOPED_TRACE((as_string ? "ReadString " : "Read ") + std::to_string(size));
      com::Bstr ask = com::Bstr::FromLatin1(std::to_string(size) + "\n");
      LONG written = 0;
      ASSERT_EQ(S_OK, message->WriteString(ask.get(), &written));
      std::string got;
      if (as_string) {
        com::Bstr text;
        ASSERT_EQ(S_OK, message->ReadString(static_cast<LONG>(size), text.put()));
        got = text.ToLatin1();
      } else {
        com::SafeArrayPtr bytes;
        ASSERT_EQ(S_OK, message->Read(static_cast<LONG>(size), bytes.put()));
        got = com::BytesOf(bytes.get());
      }
      ASSERT_EQ(got.size(), size);
      EXPECT_TRUE(got == Answerer::Reply(size, index++));
    }
  }
  message->Close();
}

// A terminated string read of a megabyte: it ends at the terminator, the last byte.
TEST(LargeTransfers, AMegabyteStringEndsAtItsTerminator) {
  std::string payload = EveryByte(size_t{1} << 20);
  for (char& c : payload) {
    if (c == '\n') c = ' ';
  }
  payload.back() = '\n';
  Sender sender(payload);
  com::ComPtr<IMessage> message = Open(sender.ResourceName());
  ASSERT_TRUE(message);
  com::Bstr text;
  ASSERT_EQ(S_OK, message->ReadString(static_cast<LONG>(payload.size() * 2), text.put()));
  EXPECT_TRUE(text.ToLatin1() == payload);
  message->Close();
}

// Terminated reads as the driver makes them (the narrow form): replies of several sizes,
// sent in uneven pieces, each end at their terminator or the count with the bytes after
// them kept, and the first NUL is reported where it is (the pass that finds the
// terminator finds it), also when it lies at a piece's edge or after the read's end.
TEST(LargeTransfers, NarrowReadsFindTheTerminatorAndTheFirstNul) {
  const std::string long_text(70000, 'x');
  struct Case {
    std::string reply;  // what the read takes
    LONG count;
    size_t first_nul;
  } cases[] = {
      {"abc\n", 100, std::string::npos},
      {std::string("a\0b\n", 4), 100, 1},
      {std::string("\0\n", 2), 100, 0},
      {"ab\n", 100, std::string::npos},  // the next reply starts with a NUL
      {std::string("\0x\n", 3), 100, 0},
      {long_text + "\n", 100000, std::string::npos},
      {long_text.substr(0, 65000) + std::string(1, '\0') + long_text.substr(0, 4999) + "\n", 100000, 65000},
      {"abc", 3, std::string::npos},  // the count ends it; "def\n" stays
      {"def\n", 100, std::string::npos},
      {std::string("a\0c", 3), 3, 1},
      {"def\n", 100, std::string::npos},
      {long_text.substr(0, 20000), 20000, std::string::npos},
      {long_text.substr(0, 50000) + "\n", 100000, std::string::npos},
  };
  std::string payload;
  for (const Case& c : cases) payload += c.reply;
  // Pieces of uneven sizes, so that the reads find their bytes in several receives.
  OnePeer peer([&payload](int fd) {
    const size_t pieces[] = {1, 2, 3, 5, 16, 17, 4096, 65536};
    for (size_t at = 0, i = 0; at < payload.size(); ++i) {
      const size_t n = std::min(pieces[i % std::size(pieces)], payload.size() - at);
      SendAll(fd, std::string_view(payload).substr(at, n));
      at += n;
    }
    char sink;
    while (::recv(fd, &sink, 1, 0) > 0) {
    }
  });
  com::ComPtr<IMessage> message = Open(peer.ResourceName());
  ASSERT_TRUE(message);
  com::ComPtr<INarrowText> narrow;
  ASSERT_EQ(message.As(narrow), S_OK);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string text;
    size_t first_nul = 0;
    ASSERT_EQ(S_OK, narrow->ReadNarrow(c.count, &text, &first_nul)) << "read " << i;
    EXPECT_TRUE(text == c.reply) << "read " << i << ": " << text.size() << " bytes";
    EXPECT_EQ(first_nul, c.first_nul) << "read " << i;
  }
  message->Close();
}

}  // namespace
}  // namespace visa
