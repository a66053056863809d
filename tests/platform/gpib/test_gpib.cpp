// The GPIB calls: status, error and count per call, END per write, the VXI-11 gateway
// controller against the emulator on loopback, linux-gpib's library (the tests' stand-in
// of it, over the gateway): its time-out codes, WAVORIN's choice of it, and the calls
// through it; and the VISA library controller over the stand-in VISA library, loaded as an
// installed one is, with the gateway behind it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "emulator/emulator.h"
#include "platform/gpib/backend.h"
#include "platform/gpib/fake_bus.h"
#include "platform/gpib/gpib.h"

namespace {

using namespace std::chrono_literals;

TEST(GpibFake, CallsSetStatusErrorAndCountAndWritesCarryEndAsSet) {
  setenv("WAVORIN_GPIB", "fake", 1);
  gpib::FakeBus& bus = gpib::TheFakeBus();
  bus = gpib::FakeBus{};
  const int ud = gpib::ibdev(0, 9, 0, gpib::T10s, 1, 0);
  ASSERT_GE(ud, 0);
  EXPECT_EQ(gpib::ibwrt(ud, "FM9", 3), gpib::CMPL);
  EXPECT_EQ(gpib::ThreadIbcnt(), 3);
  gpib::ibeot(ud, 0);
  gpib::ibwrt(ud, "\x00\x01", 2);
  ASSERT_EQ(bus.writes.size(), 2u);
  EXPECT_EQ(bus.writes[0].pad, 9);
  EXPECT_TRUE(bus.writes[0].end);
  EXPECT_FALSE(bus.writes[1].end);
  EXPECT_EQ(bus.writes[1].bytes, std::string("\x00\x01", 2));

  bus.replies.push_back("48202A");
  char buf[4] = {};
  EXPECT_EQ(gpib::ibrd(ud, buf, 4), gpib::CMPL);
  EXPECT_EQ(std::string(buf, 4), "4820");
  EXPECT_EQ(gpib::ibrd(ud, buf, 4) & gpib::END, gpib::END);
  EXPECT_EQ(gpib::ThreadIbcnt(), 2);
  EXPECT_EQ(gpib::ibrd(ud, buf, 4), gpib::ERR | gpib::TIMO | gpib::CMPL);
  EXPECT_EQ(gpib::ThreadIberr(), gpib::EABO);

  bus.failWrite = 3;
  EXPECT_EQ(gpib::ibwrt(ud, "X", 1) & (gpib::ERR | gpib::TIMO), gpib::ERR | gpib::TIMO);
  EXPECT_EQ(gpib::ThreadIbcnt(), 0);
  gpib::ibonl(ud, 0);
  EXPECT_EQ(gpib::ibwrt(ud, "X", 1) & gpib::ERR, gpib::ERR);  // the handle is gone
  EXPECT_EQ(gpib::ThreadIberr(), gpib::EDVR);
  EXPECT_EQ(bus.closes, 1);
}

TEST(GpibFake, OpenFailsWithoutAControllerOrWhenScripted) {
  unsetenv("WAVORIN_GPIB");
  setenv("VLTQ_LIBGPIB", "/nonexistent/libgpib.so.0", 1);  // no linux-gpib, whatever is installed
  EXPECT_LT(gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0), 0);
  EXPECT_EQ(gpib::ThreadIbsta() & gpib::ERR, gpib::ERR);
  setenv("WAVORIN_GPIB", "nonsense:", 1);
  EXPECT_LT(gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0), 0);
  setenv("WAVORIN_GPIB", "fake", 1);
  gpib::TheFakeBus() = gpib::FakeBus{};
  gpib::TheFakeBus().openFails = true;
  EXPECT_LT(gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0), 0);
  EXPECT_LT(gpib::ibdev(0, 31, 0, gpib::T10s, 1, 0), 0);
  EXPECT_EQ(gpib::ThreadIberr(), gpib::EARG);
  unsetenv("VLTQ_LIBGPIB");
}

TEST(GpibTimeouts, CodeThirteenIsTenSecondsUnlessShortened) {
  EXPECT_EQ(gpib::TimeoutOf(gpib::T10s), 10s);
  EXPECT_EQ(gpib::TimeoutOf(11), 1s);
  gpib::SetTimeoutOverride(200ms);
  EXPECT_EQ(gpib::TimeoutOf(gpib::T10s), 200ms);
  gpib::SetTimeoutOverride(0ms);
}

class GpibGateway : public ::testing::Test {
 protected:
  void SetUp() override {
    emulator.Start();
    const uint16_t port = emulator.StartVxi11();
    setenv("WAVORIN_GPIB", "vxi11:127.0.0.1", 1);
    setenv("VLTQ_VXI11_CORE_PORT", std::to_string(port).c_str(), 1);
    gpib::SetTimeoutOverride(2000ms);
  }
  void TearDown() override {
    gpib::SetTimeoutOverride(0ms);
    unsetenv("VLTQ_VXI11_CORE_PORT");
    emulator.Stop();
  }
  tq482x::Emulator emulator;
};

TEST_F(GpibGateway, WritesReachTheListenerAtTheAddressWithEnd) {
  const int ud = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
  ASSERT_GE(ud, 0);
  short listen = 0;
  gpib::ibln(ud, 5, 0, &listen);
  EXPECT_EQ(listen, 1);
  EXPECT_EQ(gpib::ibwrt(ud, "FM9", 3) & gpib::ERR, 0);
  ASSERT_TRUE(emulator.WaitForMessages(1, 2s));
  const std::vector<tq482x::TranscriptEntry> entries = emulator.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bytes, "FM9");
  EXPECT_TRUE(entries[0].end);
  EXPECT_EQ(entries[0].device, "gpib0,5");
  EXPECT_EQ(gpib::ibonl(ud, 0) & gpib::ERR, 0);
}

TEST_F(GpibGateway, NoListenerAtAnotherAddressAndAReadTimesOut) {
  const int ud = gpib::ibdev(0, 7, 0, gpib::T10s, 1, 0);
  ASSERT_GE(ud, 0);
  short listen = 1;
  gpib::ibln(ud, 7, 0, &listen);
  EXPECT_EQ(listen, 0);
  gpib::ibonl(ud, 0);

  gpib::SetTimeoutOverride(100ms);
  const int five = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
  ASSERT_GE(five, 0);
  char buf[50] = {};
  EXPECT_EQ(gpib::ibrd(five, buf, 50) & (gpib::ERR | gpib::TIMO), gpib::ERR | gpib::TIMO);
  gpib::ibonl(five, 0);
}

TEST_F(GpibGateway, AnUnreachableGatewayFailsTheOpen) {
  emulator.Stop();
  EXPECT_LT(gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0), 0);
  EXPECT_EQ(gpib::ThreadIbsta() & gpib::ERR, gpib::ERR);
}

class GpibVisa : public GpibGateway {
 protected:
  void SetUp() override {
    GpibGateway::SetUp();
    unsetenv("VLTQ_VISA_LIBRARY");
  }
  void TearDown() override {
    unsetenv("VLTQ_VISA_LIBRARY");
    GpibGateway::TearDown();
  }
  // A device session through the VISA library `setting` names ("visa[:PATH]").
  static std::unique_ptr<gpib::Device> Open(const std::string& setting, gpib::Outcome& why, int pad = 5, int sad = 0,
                                            int board = 0) {
    const std::unique_ptr<gpib::Controller> controller = gpib::ControllerFromSetting(setting, board);
    if (!controller) {
      ADD_FAILURE() << setting << " names no controller";
      return nullptr;
    }
    return controller->Open(pad, sad, true, 2000ms, why);
  }
  static bool Loaded(const char* path) {
    void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }
  const std::string stand_in_ = std::string("visa:") + VLTQ_VISA_STAND_IN;
};

// Until a session asks for it, nothing is loaded: not by another controller, nor by a
// named one that has not opened a session yet.
TEST_F(GpibVisa, NothingIsLoadedUntilAVisaSessionOpens) {
  setenv("VLTQ_VISA_LIBRARY", VLTQ_VISA_STAND_IN, 1);
  const int ud = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
  ASSERT_GE(ud, 0);
  EXPECT_EQ(gpib::ibwrt(ud, "FM9", 3) & gpib::ERR, 0);
  gpib::ibonl(ud, 0);
  EXPECT_NE(gpib::ControllerFromSetting("visa", 0), nullptr);
  EXPECT_FALSE(Loaded(VLTQ_VISA_STAND_IN));

  gpib::Outcome why;
  EXPECT_NE(Open("visa", why), nullptr) << why.reason;
  EXPECT_TRUE(Loaded(VLTQ_VISA_STAND_IN));
}

// The library comes from the setting, else VLTQ_VISA_LIBRARY, else the system's (none
// where the tests run); the reason names the one that failed and why.
TEST_F(GpibVisa, ALibraryThatCannotBeLoadedOrLacksACallIsNamed) {
  const struct {
    std::string setting;
    const char* variable;  // VLTQ_VISA_LIBRARY; null: unset
    std::string reason;    // how the reason starts
  } cases[] = {
      {"visa:/nonexistent/libvisa.so.0", nullptr,
       "The VISA library /nonexistent/libvisa.so.0 could not be loaded: /nonexistent/libvisa.so.0: cannot open"},
      {"visa", "/nonexistent/named.so", "The VISA library /nonexistent/named.so could not be loaded: "},
      {"visa:", nullptr, "The VISA library libvisa.so.0 could not be loaded: "},
      {std::string("visa:") + VLTQ_VISA_STAND_IN_WITHOUT_READSTB, nullptr,
       std::string("The VISA library ") + VLTQ_VISA_STAND_IN_WITHOUT_READSTB + " lacks the call viReadSTB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    if (c.variable) {
      setenv("VLTQ_VISA_LIBRARY", c.variable, 1);
    } else {
      unsetenv("VLTQ_VISA_LIBRARY");
    }
    gpib::Outcome why;
    EXPECT_EQ(Open(c.setting, why), nullptr);
    EXPECT_EQ(why.status & gpib::ERR, gpib::ERR);
    EXPECT_EQ(why.reason.substr(0, c.reason.size()), c.reason) << why.reason;
  }
  EXPECT_FALSE(Loaded(VLTQ_VISA_STAND_IN_WITHOUT_READSTB));  // let go again
  // WAVORIN's open fails the same way.
  setenv("WAVORIN_GPIB", "visa:/nonexistent/libvisa.so.0", 1);
  EXPECT_LT(gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0), 0);
  EXPECT_EQ(gpib::ThreadIbsta() & gpib::ERR, gpib::ERR);
}

// A library that failed is tried again at the next open; one loaded stays, and another
// path loads that one too.
TEST_F(GpibVisa, AFailedLoadIsTriedAgainAndALoadedLibraryStays) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vltq-visa-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  const std::string later = (folder / "libvisa-later.so").string();
  gpib::Outcome why;
  EXPECT_EQ(Open("visa:" + later, why), nullptr);
  EXPECT_NE(why.reason.find("The VISA library " + later + " could not be loaded"), std::string::npos) << why.reason;

  std::filesystem::copy_file(VLTQ_VISA_STAND_IN, later);
  std::unique_ptr<gpib::Device> first = Open("visa:" + later, why);
  ASSERT_NE(first, nullptr) << why.reason;
  std::filesystem::remove_all(folder);
  std::unique_ptr<gpib::Device> second = Open("visa:" + later, why);
  ASSERT_NE(second, nullptr) << why.reason;
  std::unique_ptr<gpib::Device> other = Open(stand_in_, why);
  ASSERT_NE(other, nullptr) << why.reason;
  for (gpib::Device* d : {first.get(), second.get(), other.get()}) {
    uint8_t status = 0xFF;
    EXPECT_TRUE(d->SerialPoll(status).ok());
    EXPECT_EQ(status, 0);
  }
}

// A failed call gives its status and the library's text for it, naming the resource
// (board, primary and secondary address as VISA has them) and the library.
TEST_F(GpibVisa, AFailedCallSaysItsStatusAndTheLibrarysText) {
  const std::string library = std::string(" in the VISA library ") + VLTQ_VISA_STAND_IN + " failed with status ";
  const std::string absent = "0xBFFF0011: Insufficient location information or the device or resource is not "
                             "present in the system.";
  const struct {
    int board, pad, sad;
    std::string reason;
  } cases[] = {
      {0, 7, 0, "viOpen of GPIB0::7::INSTR" + library + absent},
      {0, 5, 0x62, "viOpen of GPIB0::5::2::INSTR" + library + absent},
      {1, 5, 0, "viOpen of GPIB1::5::INSTR" + library + absent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    gpib::Outcome why;
    std::unique_ptr<gpib::Device> device = Open(stand_in_, why, c.pad, c.sad, c.board);
    ASSERT_NE(device, nullptr) << why.reason;  // as over the gateway: it opens, and nobody answers
    bool present = true;
    EXPECT_TRUE(device->Listener(c.pad, present).ok());
    EXPECT_FALSE(present);
    uint8_t status = 0;
    const gpib::Outcome poll = device->SerialPoll(status);
    EXPECT_EQ(poll.status, gpib::ERR);
    EXPECT_EQ(poll.error, gpib::ENOL);
    EXPECT_EQ(poll.reason, c.reason);
  }

  gpib::Outcome why;
  std::unique_ptr<gpib::Device> device = Open(stand_in_, why);
  ASSERT_NE(device, nullptr) << why.reason;
  device->SetTimeout(100ms);
  emulator.With([](tq482x::InstrumentState& s) { s.faults.no_reply.shots = 1; });
  ASSERT_TRUE(device->Write("*IDN?\n").ok());
  std::string data;
  bool end = true;
  const gpib::Outcome read = device->Read(200, data, end);
  EXPECT_EQ(read.status, gpib::ERR | gpib::TIMO);
  EXPECT_EQ(read.reason, "viRead on GPIB0::5::INSTR" + library + "0xBFFF0015: Timeout expired before operation completed.");
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(end);
}

// The library reads to END or the count; each read hands out what it asks for, up to the
// end-of-string byte where one is set, and knows when END came with it: the rest of a
// reply read in part is dropped without a wait, and the next reply is whole.
TEST_F(GpibVisa, ReadsAreSplitAtTheEndOfStringByteAndKnowWhereEndCame) {
  gpib::Outcome why;
  std::unique_ptr<gpib::Device> device = Open(stand_in_, why);
  ASSERT_NE(device, nullptr) << why.reason;
  ASSERT_TRUE(device->Write("ECHO ab,cd,ef\n").ok());
  ASSERT_TRUE(device->SetEos(uint8_t(',')).ok());
  const struct {
    size_t count;
    std::string data;
    bool end;
  } reads[] = {{100, "ab,", false}, {100, "cd,", false}, {1, "e", false}, {100, "f\r\n", true}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.data);
    std::string data;
    bool end = !r.end;
    EXPECT_TRUE(device->Read(r.count, data, end).ok());
    EXPECT_EQ(data, r.data);
    EXPECT_EQ(end, r.end);
  }

  // Cut at the ',' with END already read: dropping the rest asks the library for nothing.
  ASSERT_TRUE(device->Write("ECHO gh,ij\n").ok());
  std::string data;
  bool end = true;
  ASSERT_TRUE(device->Read(100, data, end).ok());
  EXPECT_EQ(data, "gh,");
  ASSERT_TRUE(device->SetEos(std::nullopt).ok());
  EXPECT_TRUE(device->DropRestOfReply().ok());
  // Cut at the count: the rest is read to END and dropped.
  ASSERT_TRUE(device->Write("ECHO " + std::string(300, 'k') + "\n").ok());
  ASSERT_TRUE(device->Read(10, data, end).ok());
  EXPECT_EQ(data, std::string(10, 'k'));
  EXPECT_FALSE(end);
  EXPECT_TRUE(device->DropRestOfReply().ok());
  ASSERT_TRUE(device->Write("ECHO new\n").ok());
  ASSERT_TRUE(device->Read(100, data, end).ok());
  EXPECT_EQ(data, "new\r\n");
  EXPECT_TRUE(end);
}

// A call through linux-gpib lasts up to its code's time, never less than the time asked.
TEST(LinuxGpibTimeouts, TheSmallestCodeNotShorterThanTheTime) {
  const std::pair<std::chrono::milliseconds, int> cases[] = {
      {0ms, 1},      {1ms, 5},    {2ms, 6},    {100ms, 9},   {101ms, 10},  {300ms, 10},
      {2000ms, 12},  {10s, 13},   {11s, 14},   {1000s, 17},  {1001s, 0},   {std::chrono::hours(24 * 24), 0},
  };
  for (const auto& [time, code] : cases) EXPECT_EQ(gpib::LinuxGpibTimeoutCode(time), code) << time.count() << " ms";
}

class GpibLinuxGpib : public GpibGateway {
 protected:
  void SetUp() override {
    GpibGateway::SetUp();
    unsetenv("WAVORIN_GPIB");
    setenv("VLTQ_LIBGPIB", VLTQ_TEST_LIBGPIB, 1);
  }
  void TearDown() override {
    setenv("VLTQ_LIBGPIB", "/nonexistent/libgpib.so.0", 1);
    unsetenv("WAVORIN_GPIB");
    GpibGateway::TearDown();
  }
  std::string Identity() const { return emulator.State().identity.Reply() + "\r\n"; }
  static std::string Read(int ud, long count, int& status) {
    std::string buf(size_t(count), '\0');
    status = gpib::ibrd(ud, buf.data(), count);
    buf.resize(size_t(gpib::ThreadIbcnt()));
    return buf;
  }
};

// WAVORIN's controller: the one WAVORIN_GPIB names; unset, linux-gpib's board 0 where its
// library loads with every call; else none.
TEST_F(GpibLinuxGpib, TheNamedControllerElseLinuxGpibElseNone) {
  enum Reaches { kNone, kEmulator, kFakeBus };
  const struct {
    const char* variable;  // WAVORIN_GPIB; null: unset
    const char* library;   // VLTQ_LIBGPIB
    Reaches reaches;
  } cases[] = {
      {nullptr, VLTQ_TEST_LIBGPIB, kEmulator},
      {"", VLTQ_TEST_LIBGPIB, kEmulator},
      {"fake", VLTQ_TEST_LIBGPIB, kFakeBus},
      {"linux-gpib", VLTQ_TEST_LIBGPIB, kEmulator},
      {"linux-gpib:0", VLTQ_TEST_LIBGPIB, kEmulator},
      {nullptr, "/nonexistent/libgpib.so.0", kNone},
      {nullptr, VLTQ_TEST_LIBGPIB_LACKING, kNone},
      {"linux-gpib", "/nonexistent/libgpib.so.0", kNone},
      {"linux-gpib", VLTQ_TEST_LIBGPIB_LACKING, kNone},
      {"linux-gpib:1", VLTQ_TEST_LIBGPIB, kNone},
      {"linux-gpib:x", VLTQ_TEST_LIBGPIB, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " " + c.library);
    if (c.variable) {
      setenv("WAVORIN_GPIB", c.variable, 1);
    } else {
      unsetenv("WAVORIN_GPIB");
    }
    setenv("VLTQ_LIBGPIB", c.library, 1);
    gpib::TheFakeBus() = gpib::FakeBus{};
    emulator.ClearTranscript();
    const int ud = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
    if (c.reaches == kNone) {
      EXPECT_LT(ud, 0);
      EXPECT_EQ(gpib::ThreadIbsta() & gpib::ERR, gpib::ERR);
      continue;
    }
    ASSERT_GE(ud, 0);
    EXPECT_EQ(gpib::ibwrt(ud, "FM9", 3) & gpib::ERR, 0);
    gpib::ibonl(ud, 0);
    if (c.reaches == kFakeBus) {
      EXPECT_EQ(gpib::TheFakeBus().writes.size(), 1u);
    } else {
      EXPECT_TRUE(emulator.WaitForMessages(1, 2s));
    }
  }
}

// Reads end at the count or at EOI, END only with EOI; a read that times out is ERR with
// TIMO; the status byte comes by serial poll, a listener answers at the address and none
// elsewhere; END on writes as ibeot sets it.
TEST_F(GpibLinuxGpib, TheCallsGoThroughTheLibrary) {
  const int ud = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
  ASSERT_GE(ud, 0);
  short listen = 0;
  EXPECT_EQ(gpib::ibln(ud, 5, 0, &listen) & gpib::ERR, 0);
  EXPECT_EQ(listen, 1);
  EXPECT_EQ(gpib::ibln(ud, 7, 0, &listen) & gpib::ERR, 0);
  EXPECT_EQ(listen, 0);

  int status = 0;
  ASSERT_EQ(gpib::ibwrt(ud, "*IDN?\n", 6), gpib::CMPL);
  EXPECT_EQ(gpib::ThreadIbcnt(), 6);
  EXPECT_EQ(Read(ud, 4, status), Identity().substr(0, 4));
  EXPECT_EQ(status, gpib::CMPL);
  EXPECT_EQ(Read(ud, 200, status), Identity().substr(4));
  EXPECT_EQ(status, gpib::CMPL | gpib::END);

  emulator.With([](tq482x::InstrumentState& s) {
    s.status.primary = 0x41;
    s.faults.no_reply.shots = 1;
  });
  char stb = 0;
  EXPECT_EQ(gpib::ibrsp(ud, &stb), gpib::CMPL);
  EXPECT_EQ(stb, 0x41);
  gpib::SetTimeoutOverride(100ms);
  const int slow = gpib::ibdev(0, 5, 0, gpib::T10s, 1, 0);
  ASSERT_GE(slow, 0);
  ASSERT_EQ(gpib::ibwrt(slow, "*IDN?\n", 6), gpib::CMPL);
  EXPECT_EQ(Read(slow, 200, status), "");
  EXPECT_EQ(status, gpib::ERR | gpib::TIMO | gpib::CMPL);
  EXPECT_EQ(gpib::ThreadIberr(), gpib::EABO);
  gpib::ibonl(slow, 0);

  emulator.ClearTranscript();
  gpib::ibeot(ud, 0);
  EXPECT_EQ(gpib::ibwrt(ud, "ECHO a", 6), gpib::CMPL);
  gpib::ibeot(ud, 1);
  EXPECT_EQ(gpib::ibwrt(ud, "b\n", 2), gpib::CMPL);
  EXPECT_EQ(Read(ud, 200, status), "ab\r\n");
  const std::vector<tq482x::TranscriptEntry> entries = emulator.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].bytes, "ECHO ab\n");
  EXPECT_TRUE(entries[0].end);
  EXPECT_EQ(gpib::ibonl(ud, 0) & gpib::ERR, 0);
}

}  // namespace
