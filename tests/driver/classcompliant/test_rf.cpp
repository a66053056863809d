// The class RF output: frequency, level (in dBm whatever the instrument's scaling) and
// output switch on the instrument members, the settling clock on an injected clock, the
// wait, switching all modulation off, and the answers in simulation.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/time/clock.h"
#include "tests/driver/classcompliant/class_fixture.h"

namespace vltq::testing {
namespace {

using std::chrono::milliseconds;

// The test's clock; a test can look at the driver while a member sleeps.
class TestClock : public platform_time::FakeClock {
 public:
  using FakeClock::FakeClock;
  // Runs the test's hook before the fake clock records the sleep, so the hook sees the driver
  // while the member that called Sleep is still inside it.
  void Sleep(milliseconds d) override {
    if (duringSleep) duringSleep();
    FakeClock::Sleep(d);
  }
  // Empty unless a test sets it. The wait test uses it to probe the object lock.
  std::function<void()> duringSleep;
};

class RFTest : public ClassTest {
 protected:
  void SetUp() override {
    ClassTest::SetUp();
    rf_ = Get<IIviRFSigGenRF>();
  }
  double Frequency() {
    // Starts at -1, so a getter that succeeds without writing its output shows up as a wrong
    // value.
    double v = -1.0;
    EXPECT_EQ(rf_->get_Frequency(&v), S_OK) << ErrorText();
    return v;
  }
  double Level() {
    double v = -1.0;
    EXPECT_EQ(rf_->get_Level(&v), S_OK) << ErrorText();
    return v;
  }
  VARIANT_BOOL OutputEnabled() {
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output the getter never wrote
    // cannot be mistaken for an answer.
    VARIANT_BOOL v = 5;
    EXPECT_EQ(rf_->get_OutputEnabled(&v), S_OK);
    return v;
  }
  bool Settled() {
    VARIANT_BOOL v = 5;
    EXPECT_EQ(rf_->IsSettled(&v), S_OK);
    // IsSettled must answer one of the two COM booleans exactly, not just any nonzero value.
    EXPECT_TRUE(v == VARIANT_TRUE || v == VARIANT_FALSE) << v;
    return v == VARIANT_TRUE;
  }

  // clock_ starts at a fixed local time. It is declared before useClock_, so it is built before
  // the scope that takes it and destroyed after it.
  TestClock clock_{platform_time::LocalTime{2026, 12, 14, 9, 0, 0, 0, 1}};
  // This holds clock_ for as long as the fixture lives, so every member's sleeps and tick reads in
  // these tests go through the test clock.
  platform_time::ScopedClock useClock_{clock_};
  com::ComPtr<IIviRFSigGenRF> rf_;
};

TEST_F(RFTest, FrequencyLevelAndOutputOnTheInstrumentMembers) {
  InitLive();
  EXPECT_EQ(OutputEnabled(), -2);  // not known until the driver switched it
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    const char* sent;
  } cases[] = {
      {"Frequency", [&] { return rf_->put_Frequency(1e9); }, "CF0 1000000000.000000 HZ\n"},
      {"Level", [&] { return rf_->put_Level(-10); }, "L0 -10.000000 DM\n"},
      {"OutputEnabled 1", [&] { return rf_->put_OutputEnabled(1); }, "RF1\n"},
      {"OutputEnabled false", [&] { return rf_->put_OutputEnabled(VARIANT_FALSE); }, "RF0\n"},
      {"OutputEnabled true", [&] { return rf_->put_OutputEnabled(VARIANT_TRUE); }, "RF1\n"},
  };
  // Each put must send exactly its one line. put_OutputEnabled(1) sends RF1 just like
  // VARIANT_TRUE, so any nonzero value counts as on.
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), S_OK) << c.what << ": " << ErrorText();
    EXPECT_EQ(Received(), Lines(c.sent)) << c.what;
  }
  // The output state comes from what the driver tracked. Only the level read below shows up as
  // traffic ("OL0").
  EXPECT_EQ(OutputEnabled(), VARIANT_TRUE);
  EXPECT_EQ(Level(), -10.0);
  EXPECT_EQ(Received(), Lines("OL0\n"));
  // The emulator's stored frequency is changed directly, so a matching answer proves the getter
  // asked the instrument rather than returning the 1e9 it wrote.
  emu_.With([](tq482x::InstrumentState& s) { s.settings.frequencies[0] = 1.2345e9; });  // "OF0" answers 1234.5 MHz
  EXPECT_EQ(Frequency(), 1.2345e9);
  EXPECT_EQ(Received(), Lines("OF0\n"));
}

TEST_F(RFTest, LevelsAreInDbmWhileTheInstrumentScalesLinearly) {
  InitLive();
  // Switches the instrument's scaling to linear, so level puts must convert from dBm to volts.
  ASSERT_EQ(Get<IVelmoraTQ482XPower>()->put_Scaling(VelmoraTQ482XPowerScalingLinear), S_OK);
  EXPECT_EQ(Received(), Lines("LIN\n"));
  EXPECT_EQ(rf_->put_Level(0.0), S_OK);
  // Worked example: 0 dBm is 1 mW, and V = sqrt(P * R) = sqrt(0.001 * 50) = sqrt(0.05), which is
  // about 0.2236 V.
  EXPECT_EQ(Received(), Lines("L0 0.223606797749979 VT\n"));  // sqrt(0.05) V into 50 ohm
  // Receiver work's low levels keep their digits: -100 dBm is 2.24 uV, not 2 uV.
  EXPECT_EQ(rf_->put_Level(-100.0), S_OK);
  // -100 dBm is 1e-13 W, and sqrt(1e-13 * 50) = sqrt(5e-12) = 2.236e-6 V. It is written with a
  // three-digit exponent and its full digits.
  EXPECT_EQ(Received(), Lines("L0 2.23606797749979e-006 VT\n"));
  // The emulator holds the full-precision value it parsed, not a rounded one.
  EXPECT_NEAR(emu_.State().settings.levels[0], 2.23606797749979e-6, 1e-20);
  emu_.With([](tq482x::InstrumentState& s) { s.settings.levels[0] = 1.0; });  // "OL0" answers 1 V
  // 1 V into 50 ohm is 1/50 W = 20 mW, and 10 log10(20) gives about 13.0103 dBm.
  EXPECT_NEAR(Level(), 13.0103, 1e-4);  // 10 log10(20)
}

TEST_F(RFTest, ConfigureSetsFrequencyThenLevelAndStopsAtAFailure) {
  InitLive();
  // Configure sends the frequency first and the level second, as two separate lines.
  EXPECT_EQ(rf_->Configure(2e9, -20), S_OK);
  EXPECT_EQ(Received(), Lines("CF0 2000000000.000000 HZ\n", "L0 -20.000000 DM\n"));
  // The fake driver fails the write of exactly this line, which is the first command Configure
  // sends.
  driver_->failWriteOf = "CF0 3000000000.000000 HZ\n";
  EXPECT_EQ(rf_->Configure(3e9, -30), kIOError);
  // The frequency write failed and the level was never attempted, so nothing reached the
  // instrument.
  EXPECT_TRUE(Received().empty());
}

// The settling clock as one sequence: each step's call (if any), then the clock moved
// on, then what IsSettled answers.
TEST_F(RFTest, SettlingPeriodsBeginOnlyWithALevelChangeOrTheOutputSwitchedOn) {
  InitLive();
  auto power = Get<IVelmoraTQ482XPower>();
  // atTick builds a step call that moves the clock to an absolute tick. The uint32_t subtraction
  // wraps, so the advance is the forward distance modulo 2^32. For example, from tick 0x13 to
  // 0xFFFFFFF6 it advances 0xFFFFFFE3 ms.
  auto atTick = [&](uint32_t tick) {
    return [&, tick] {
      // Each jump must be forward and less than a full turn of the tick count, or the cast
      // distance would be wrong.
      clock_.Advance(milliseconds(uint32_t(tick - platform_time::TickCount())));
      return S_OK;
    };
  };
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    int advance;
    bool settled;
  } steps[] = {
      {"after Initialize", nullptr, 100, false},
      {"level, output unknown", [&] { return rf_->put_Level(-10); }, 100, false},
      {"instrument output on", [&] { return power->put_RFEnabled(VARIANT_TRUE); }, 100, false},
      {"class output on while on", [&] { return rf_->put_OutputEnabled(VARIANT_TRUE); }, 100, false},
      {"level, output on", [&] { return rf_->put_Level(-11); }, 19, false},
      {"20 ms after the level", nullptr, 1, true},
      {"frequency", [&] { return rf_->put_Frequency(1e9); }, 0, true},
      {"output on while on", [&] { return rf_->put_OutputEnabled(1); }, 0, true},
      {"output off", [&] { return rf_->put_OutputEnabled(VARIANT_FALSE); }, 100, false},
      {"level, output off", [&] { return rf_->put_Level(-12); }, 100, false},
      {"output on from off", [&] { return rf_->put_OutputEnabled(VARIANT_TRUE); }, 19, false},
      {"20 ms after switching on", nullptr, 1, true},
      {"instrument reset", [&] { return Get<IIviDriverUtility>()->Reset(); }, 100, false},
      {"output on from unknown", [&] { return rf_->put_OutputEnabled(VARIANT_TRUE); }, 19, false},
      {"20 ms after switching on", nullptr, 1, true},
      // (Each jump goes less than a full turn of the tick count past the last period.)
      {"tick 0xFFFFFFFF", atTick(0xFFFFFFFFu), 0, true},
      {"level at the last tick", [&] { return rf_->put_Level(-13); }, 19, false},
      {"20 ms later", nullptr, 1, true},
      {"tick 0xFFFFFFF6", atTick(0xFFFFFFF6u), 0, true},
      {"level before the wrap", [&] { return rf_->put_Level(-14); }, 19, false},
      {"20 ms later, past the wrap", nullptr, 1, true},
  };
  // A step whose call is null only moves the clock. The sequence shows three things. IsSettled
  // stays false while the output is not on or was never switched by the class. A level change with
  // the output on, or switching on from off or unknown, starts a period that is unsettled at 19 ms
  // and settled at 20 ms. Frequency puts and switching on an output already on start no period.
  for (const auto& s : steps) {
    if (s.call) {
      EXPECT_EQ(s.call(), S_OK) << s.what << ": " << ErrorText();
    }
    clock_.Advance(milliseconds(s.advance));
    EXPECT_EQ(Settled(), s.settled) << s.what;
  }
  // A level put that fails leaves a running period alone.
  ASSERT_EQ(rf_->put_Level(-15), S_OK);
  clock_.Advance(milliseconds(10));
  driver_->failWriteOf = "L0 -16.000000 DM\n";
  EXPECT_EQ(rf_->put_Level(-16), kIOError);
  clock_.Advance(milliseconds(10));
  EXPECT_TRUE(Settled());
}

TEST_F(RFTest, WaitUntilSettledWaitsOnePeriodWhateverTheLimitAndHoldsTheObject) {
  // Another caller of the object waits until the sleep is over.
  int sleepsWhileLocked = 0;
  // The lock is tried from a second thread, because only another thread shows whether a different
  // caller would be kept out. The thread is joined before taken is read.
  clock_.duringSleep = [&] {
    bool taken = false;
    std::thread other([&] {
      taken = driver_->ObjectLock().try_lock();
      if (taken) driver_->ObjectLock().unlock();
    });
    other.join();
    if (!taken) ++sleepsWhileLocked;
  };
  // The live session runs first. The simulated one needs the live session closed before it is
  // initialized.
  for (bool simulate : {false, true}) {
    if (simulate) {
      session_->Close();
      InitSimulated();
    } else {
      InitLive();
    }
    // A zero, a large and a negative limit each wait exactly one 20 ms period.
    for (LONG limit : {0, 100000, -5}) {
      const milliseconds before = clock_.TotalSlept();
      EXPECT_EQ(rf_->WaitUntilSettled(limit), S_OK);
      EXPECT_EQ(clock_.TotalSlept() - before, milliseconds(20)) << limit << (simulate ? " simulated" : "");
    }
  }
  // 2 sessions times 3 limits gives 6 waits, and every sleep counted here happened while the
  // object lock was held.
  EXPECT_EQ(sleepsWhileLocked, 6);
}

TEST_F(RFTest, InSimulationValuesLiveInTheCacheAndNothingSettles) {
  InitSimulated();
  // Before any put, the simulated getters answer the cache's defaults: 0 for numbers and false for
  // the output.
  EXPECT_EQ(Frequency(), 0.0);
  EXPECT_EQ(Level(), 0.0);
  EXPECT_EQ(OutputEnabled(), VARIANT_FALSE);
  EXPECT_EQ(rf_->Configure(1e9, -10), S_OK);
  EXPECT_EQ(rf_->put_OutputEnabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Frequency(), 1e9);
  EXPECT_EQ(Level(), -10.0);
  EXPECT_EQ(OutputEnabled(), VARIANT_TRUE);
  // Even a full second after the puts, simulation never reports settled.
  clock_.Advance(milliseconds(1000));
  EXPECT_FALSE(Settled());
  EXPECT_TRUE(Received().empty());
}

TEST_F(RFTest, DisableAllModulationSwitchesEachOffAndStopsAtAFailure) {
  InitLive();
  EXPECT_EQ(rf_->DisableAllModulation(), S_OK) << ErrorText();
  // The four modulation kinds are switched off in this fixed order: AM, FM, PM, then pulse.
  EXPECT_EQ(Received(), Lines("AM0\n", "FM0\n", "PH0\n", "P0\n"));
  Refuse("AM0");
  EXPECT_EQ(rf_->DisableAllModulation(), kInstrumentError);
  // After the refused AM0, the driver sends OES and then CSB and stops. FM0, PM0 and P0 never go
  // out.
  EXPECT_EQ(Received(), Lines("AM0\n", "OES\n", "CSB\n"));
}

TEST_F(RFTest, DisableAllModulationInSimulationStoresFalseForTheFourEnables) {
  InitSimulated();
  auto am = Get<IIviRFSigGenAM>();
  auto fm = Get<IIviRFSigGenFM>();
  auto pm = Get<IIviRFSigGenPM>();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  const std::function<HRESULT(VARIANT_BOOL*)> reads[] = {
      [&](VARIANT_BOOL* v) { return am->get_Enabled(v); }, [&](VARIANT_BOOL* v) { return fm->get_Enabled(v); },
      [&](VARIANT_BOOL* v) { return pm->get_Enabled(v); }, [&](VARIANT_BOOL* v) { return pulse->get_Enabled(v); }};
  // Each enable is set true first, so reading false afterwards proves DisableAllModulation wrote
  // it.
  ASSERT_EQ(am->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(fm->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(pm->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(pulse->put_Enabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(rf_->DisableAllModulation(), S_OK);
  for (const auto& read : reads) {
    // 5 is not a COM boolean, so an unwritten output would fail the check.
    VARIANT_BOOL on = 5;
    EXPECT_EQ(read(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
  }
  EXPECT_TRUE(Received().empty());
}

TEST_F(RFTest, BeforeInitializeTheMembersAreRefused) {
  VARIANT_BOOL settled = 5;
  EXPECT_EQ(rf_->IsSettled(&settled), kNotInitialized);
  EXPECT_EQ(rf_->put_Frequency(1e9), kNotInitialized);
  EXPECT_EQ(rf_->WaitUntilSettled(0), kNotInitialized);
  EXPECT_EQ(rf_->DisableAllModulation(), kNotInitialized);
  // A refused WaitUntilSettled does not sleep at all.
  EXPECT_EQ(clock_.TotalSlept(), milliseconds(0));
}

}  // namespace
}  // namespace vltq::testing
