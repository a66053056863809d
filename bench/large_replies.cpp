// Replies of 16 B to 1 MB from the in-process emulator through a bare socket, the
// VISA-COM stand-in's byte and string reads, and the driver's byte and string reads.
// Every round runs the clients in a fresh random order, so drift on a shared machine
// falls on all of them alike; each reply is checked against what was sent (outside the
// timed part: each client holds its last reply as a caller would until its next read),
// and a closed connection or a failed call ends the run with an error. Prints, per size, each
// client's median time, its ratio to the bare socket's, and its minor page faults per
// 4 kB of reply. Runs in both placements (see placement.h), the one-processor one first;
// "--unplaced" leaves the threads to the scheduler.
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

#include "bench/bare_socket.h"
#include "bench/block_reply.h"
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
  std::vector<double> cpu_seconds{};  // the client thread's processor time
};

}  // namespace

int main(int argc, char** argv) {
  const bench::Placement placement(argc, argv);
  // The total reply volume per size and client; a smaller factor runs faster.
  if (argc > 2 && (std::atol(argv[2]) < 1 || std::atol(argv[2]) > (1 << 21))) Fail("the reply size is outside 1 to 2 MB");
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;

  // A second argument runs one reply size only (for a profile of it).
  std::vector<size_t> sizes = {16, 1000, 64000, size_t{1} << 20};
  if (argc > 2) sizes = {static_cast<size_t>(std::atol(argv[2]))};
  std::map<size_t, std::string> replies;
  tq482x::Emulator emu;
  emu.SetTranscriptLimit(16);
  bench::AddBlockReplies(emu, sizes, replies);
  placement.StartServer([&] { emu.Start(); });

  // Bare socket: blocking reads into a buffer that is already there.
  bench::BareSocket bare(emu.port());
  std::string bare_buffer(size_t{2} << 20, '\0');

  // The stand-in.
  com::ComPtr<IMessage> msg;
  if (FAILED(visa::testing::OpenMessage(emu.ResourceName(), "", msg, 5000))) Fail("the stand-in cannot open the emulator");

  // The driver's I/O layer, with no status query after a transfer.
  com::ComPtr<IUnknown> unknown;
  BenchDriver* driver = bench::OpenIOProvider(unknown, emu.ResourceName());
  if (!driver) Fail("the driver cannot open the emulator");
  vltq::CDriverIOProvider& provider = *driver;
  vltq::CDriverIOManager& io = *driver;

  // What each client read last, held until its next read (as a caller would hold it)
  // and checked outside the timed part.
  size_t bare_got = 0;
  com::SafeArrayPtr stand_in_bytes, driver_bytes;
  com::Bstr stand_in_text;
  std::string driver_text;
  std::vector<Client> clients = {
      {"bare socket",
       [&](const std::string& command, size_t size) {
         if ((bare_got = bare.Exchange(command, bare_buffer, size)) == 0) Fail("bare socket: the exchange failed");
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

  placement.ForEach([&] {
    std::mt19937 random(12345);
    std::printf("%-10s %-20s %12s %8s %14s %12s %8s\n", "reply", "client", "median", "ratio", "faults/4 kB",
              "client CPU", "ratio");
    for (size_t size : sizes) {
      const std::string command = "BLOCK " + std::to_string(size) + "\n";
      const std::string& expected = replies.at(size);
      const int rounds = std::max(9, static_cast<int>(scale * 64e6 / static_cast<double>(size + 20000)));
      for (Client& c : clients) {
        c.seconds.clear();
        c.faults_per_page.clear();
        c.cpu_seconds.clear();
        for (int warm = 0; warm < 3; ++warm) c.exchange(command, size);  // buffers reach their size
      }
      std::vector<size_t> order(clients.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i : order) {
          Client& c = clients[i];
          const long faults = MinorFaults();
          const double cpu = bench::ThreadCpuSeconds();
          const auto start = Clock::now();
          c.exchange(command, size);
          const auto stop = Clock::now();
          c.cpu_seconds.push_back(bench::ThreadCpuSeconds() - cpu);
          const long faulted = MinorFaults() - faults;
          if (c.reply() != expected) Fail(std::string(c.name) + ": the reply of " + std::to_string(size) + " bytes differs");
          c.seconds.push_back(std::chrono::duration<double>(stop - start).count());
          c.faults_per_page.push_back(static_cast<double>(faulted) * 4096.0 / static_cast<double>(size));
        }
      }
      const double bare = bench::Median(clients[0].seconds), bare_cpu = bench::Median(clients[0].cpu_seconds);
      for (const Client& c : clients) {
        const double median = bench::Median(c.seconds), cpu = bench::Median(c.cpu_seconds);
        std::printf("%-10zu %-20s %9.1f us %7.2fx %14.2f %9.1f us %7.2fx\n", size, c.name, median * 1e6,
                    median / bare, bench::Median(c.faults_per_page), cpu * 1e6, cpu / bare_cpu);
      }
    }
  });
  provider.Close();
  return 0;
}
