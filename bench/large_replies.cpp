// Replies of 16 B to 1 MB from the in-process emulator through a bare socket, the
// VISA-COM stand-in's byte and string reads, and the driver's byte and string reads.
// Every round runs the clients in a fresh random order, so drift on a shared machine
// falls on all of them alike; each reply is checked against what was sent (outside the
// timed part: each client holds its last reply as a caller would until its next read),
// and a closed connection or a failed call ends the run with an error. Prints, per size, each
// client's median time, its ratio to the bare socket's, and its minor page faults per
// 4 kB of reply. The emulator and the clients run on two processors of their own (see
// placement.h); "--unplaced" leaves them to the scheduler.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/interleaved.h"
#include "bench/placement.h"
#include "bench/driver_session.h"
#include "emulator/emulator.h"
#include "platform/com/activation.h"
#include "platform/com/registry.h"
#include "platform/eventserver/component.h"
#include "platform/visa/visacom.h"
#include "tests/platform/visa/open_message.h"

namespace {

using Clock = std::chrono::steady_clock;

// The reply to "BLOCK <n>": n bytes of every value but the line feed and NUL (the
// driver's string read ends text at a NUL), then a line feed, so that terminated and
// counted reads both take exactly the whole reply.
std::string ReplyOf(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 7 % 256);
  for (char& c : out) {
    if (c == '\n' || c == '\0') c = '\r';
  }
  out.back() = '\n';
  return out;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_large_replies: %s\n", what.c_str());
  std::exit(1);
}

long MinorFaults() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

using bench::BenchDriver;

// One way of asking for a reply and reading it (timed), and the bytes it read (not timed).
struct Client {
  const char* name;
  std::function<void(const std::string& command, size_t size)> exchange;
  std::function<std::string()> reply;
  std::vector<double> seconds{};
  std::vector<double> faults_per_page{};
};

}  // namespace

int main(int argc, char** argv) {
  const bench::Placement placement(argc, argv);
  // The total reply volume per size and client; a smaller factor runs faster.
  if (argc > 2 && (std::atol(argv[2]) < 1 || std::atol(argv[2]) > (1 << 21))) Fail("the reply size is outside 1 to 2 MB");
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const auto root = std::filesystem::temp_directory_path() / "vltq-bench-root";
  std::filesystem::create_directories(root);
  ::setenv(com::registry::kPlatformRootVariable, root.c_str(), 1);
  eventserver::RegisterComponent();

  // A second argument runs one reply size only (for a profile of it).
  std::vector<size_t> sizes = {16, 1000, 64000, size_t{1} << 20};
  if (argc > 2) sizes = {static_cast<size_t>(std::atol(argv[2]))};
  // The replies are made once, so that the emulator's share of each round is only
  // sending them.
  std::map<size_t, std::string> replies;
  for (size_t size : sizes) replies[size] = ReplyOf(size);

  tq482x::Emulator emu;
  emu.SetTranscriptLimit(16);
  emu.AddCommand("BLOCK %d", [&replies](tq482x::InstrumentState&, const tq482x::Captures& a) {
    return tq482x::Reply::Bytes(replies.at(static_cast<size_t>(a.Int(0))));
  });
  placement.StartServer([&] { emu.Start(); });

  // Bare socket: blocking reads into a buffer that is already there.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(emu.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fail("cannot connect to the emulator");
  std::string bare_buffer(size_t{2} << 20, '\0');

  // The stand-in.
  com::ComPtr<IMessage> msg;
  if (FAILED(visa::testing::OpenMessage(emu.ResourceName(), "", msg, 5000))) Fail("the stand-in cannot open the emulator");
  const com::Bstr name = com::Bstr::FromUtf8(emu.ResourceName());

  // The driver's I/O layer, with no status query after a transfer.
  com::ComPtr<IUnknown> unknown;
  if (FAILED(com::CreateAggregatable<BenchDriver>(nullptr, IUnknown::iid, unknown.put_void()))) {
    Fail("cannot create the driver object");
  }
  auto* driver = static_cast<BenchDriver*>(
      static_cast<vltq::CObjectModelRootNode*>(static_cast<ISupportErrorInfo*>(unknown.get())));
  vltq::CDriverIOProvider& provider = *driver;
  vltq::CDriverIOManager& io = *driver;
  if (FAILED(provider.Initialize(driver, driver, name.get()))) Fail("the driver cannot open the emulator");

  // What each client read last, held until its next read (as a caller would hold it)
  // and checked outside the timed part.
  size_t bare_got = 0;
  com::SafeArrayPtr stand_in_bytes, driver_bytes;
  com::Bstr stand_in_text;
  std::string driver_text;
  std::vector<Client> clients = {
      {"bare socket",
       [&](const std::string& command, size_t size) {
         if (::send(fd, command.data(), command.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(command.size())) {
           Fail("bare socket: send failed");
         }
         bare_got = 0;
         while (bare_got < size) {
           ssize_t n = ::recv(fd, bare_buffer.data() + bare_got, bare_buffer.size() - bare_got, 0);
           if (n == 0) Fail("bare socket: the emulator closed the connection");
           if (n < 0) Fail("bare socket: recv failed");
           bare_got += static_cast<size_t>(n);
         }
       },
       [&] { return bare_buffer.substr(0, bare_got); }},
      {"stand-in Read",
       [&](const std::string& command, size_t size) {
         com::Bstr text = com::Bstr::FromLatin1(command);
         LONG written = 0;
         if (FAILED(msg->WriteString(text.get(), &written)) ||
             FAILED(msg->Read(static_cast<LONG>(size), stand_in_bytes.put()))) {
           Fail("stand-in Read failed");
         }
       },
       [&] { return com::BytesOf(stand_in_bytes.get()); }},
      {"stand-in ReadString",
       [&](const std::string& command, size_t size) {
         com::Bstr text = com::Bstr::FromLatin1(command);
         LONG written = 0;
         if (FAILED(msg->WriteString(text.get(), &written)) ||
             FAILED(msg->ReadString(static_cast<LONG>(size), stand_in_text.put()))) {
           Fail("stand-in ReadString failed");
         }
       },
       [&] { return stand_in_text.ToLatin1(); }},
      {"driver byte read",
       [&](const std::string& command, size_t size) {
         SAFEARRAY* reply = nullptr;
         if (FAILED(io.InstrWrite(command.substr(0, command.size() - 1), vltq::kKeepTimeout)) ||
             FAILED(io.InstrRead(&reply, static_cast<LONG>(size), vltq::kKeepTimeout))) {
           SafeArrayDestroy(reply);
           Fail("driver byte read failed");
         }
         driver_bytes.reset(reply);
       },
       [&] { return com::BytesOf(driver_bytes.get()); }},
      {"driver string read",
       [&](const std::string& command, size_t size) {
         if (FAILED(io.InstrWrite(command.substr(0, command.size() - 1), vltq::kKeepTimeout)) ||
             FAILED(io.InstrRead(&driver_text, static_cast<LONG>(size), vltq::kKeepTimeout, false))) {
           Fail("driver string read failed");
         }
       },
       [&] { return driver_text; }},
  };

  std::mt19937 random(12345);
  std::printf("%-10s %-20s %12s %8s %14s\n", "reply", "client", "median", "ratio", "faults/4 kB");
  for (size_t size : sizes) {
    const std::string command = "BLOCK " + std::to_string(size) + "\n";
    const std::string& expected = replies.at(size);
    const int rounds = std::max(9, static_cast<int>(scale * 64e6 / static_cast<double>(size + 20000)));
    for (Client& c : clients) {
      c.seconds.clear();
      c.faults_per_page.clear();
      for (int warm = 0; warm < 3; ++warm) c.exchange(command, size);  // buffers reach their size
    }
    std::vector<size_t> order(clients.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int round = 0; round < rounds; ++round) {
      std::shuffle(order.begin(), order.end(), random);
      for (size_t i : order) {
        Client& c = clients[i];
        const long faults = MinorFaults();
        const auto start = Clock::now();
        c.exchange(command, size);
        const auto stop = Clock::now();
        const long faulted = MinorFaults() - faults;
        if (c.reply() != expected) Fail(std::string(c.name) + ": the reply of " + std::to_string(size) + " bytes differs");
        c.seconds.push_back(std::chrono::duration<double>(stop - start).count());
        c.faults_per_page.push_back(static_cast<double>(faulted) * 4096.0 / static_cast<double>(size));
      }
    }
    const double bare = bench::Median(clients[0].seconds);
    for (const Client& c : clients) {
      const double median = bench::Median(c.seconds);
      std::printf("%-10zu %-20s %9.1f us %7.2fx %14.2f\n", size, c.name, median * 1e6, median / bare,
                  bench::Median(c.faults_per_page));
    }
  }
  provider.Close();
  ::close(fd);
  return 0;
}
