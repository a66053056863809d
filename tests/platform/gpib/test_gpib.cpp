// The GPIB calls: status, error and count per call, END per write, and the VXI-11
// gateway controller against the emulator on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "emulator/emulator.h"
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

}  // namespace
