// The GPIB link against the emulator on loopback, through its LAN-to-GPIB gateway and
// through its "++" adapter: what the instrument receives is each command as one message
// with END, at its address, the same over either.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "emulator/emulator.h"
#include "platform/gpib/gpib.h"
#include "tests/app/core/link_fixture.h"

namespace wavorin_test {
namespace {

using namespace std::chrono_literals;
using wavorin::Group;

// How the program reaches the instrument's GPIB address, and the front end's name in
// the emulator's transcript.
struct Controller {
  const char* name;
  const char* front_end;
};
constexpr Controller kControllers[] = {{"Gateway", "vxi11"}, {"Adapter", "adapter"}};
void PrintTo(const Controller& c, std::ostream* os) { *os << c.name; }

class GpibToEmulator : public ::testing::TestWithParam<Controller>, public LinkFixture {
 protected:
  void SetUp() override {
    emulator.Start();
    if (std::string_view(GetParam().front_end) == "vxi11") {
      const uint16_t port = emulator.StartVxi11();
      setenv("WAVORIN_GPIB", "vxi11:127.0.0.1", 1);
      setenv("VLTQ_VXI11_CORE_PORT", std::to_string(port).c_str(), 1);
    } else {
      const uint16_t port = emulator.StartGpibAdapter();
      setenv("WAVORIN_GPIB", ("adapter-tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    }
    gpib::SetTimeoutOverride(2000ms);
  }
  void TearDown() override {
    gpib::SetTimeoutOverride(0ms);
    unsetenv("VLTQ_VXI11_CORE_PORT");
    emulator.Stop();
  }
  std::vector<std::string> Received(size_t count) {
    emulator.WaitForMessages(count, 2s);
    std::vector<std::string> got;
    for (const tq482x::TranscriptEntry& e : emulator.Entries()) {
      EXPECT_TRUE(e.end) << e.bytes;
      EXPECT_EQ(e.device, "gpib0,5");
      EXPECT_EQ(e.front_end, GetParam().front_end);
      got.push_back(e.bytes);
    }
    return got;
  }
  tq482x::Emulator emulator;
};

TEST_P(GpibToEmulator, ASendArrivesCommandByCommand) {
  for (auto& g : state.groups) g.selected = -1;
  state.group(Group::kFMPM).selected = 3;
  state.group(Group::kExtPMMode).selected = 0;
  state.group(Group::kAM).selected = 2;
  state.group(Group::kPulse).selected = 1;
  state.group(Group::kExtPulsePolarity).selected = 0;
  state.values.pmSensRadPerVolt = 0.00005;
  gpibLink.SendConfiguration();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(Received(6), (std::vector<std::string>{"SR0", "PH1", "PHS 5E-05 RV", "AM0", "XP", "EP1"}));
}

TEST_P(GpibToEmulator, ResetAndNoListenerAtAnotherAddress) {
  gpibLink.ResetSynthesizer();
  EXPECT_EQ(Received(1), std::vector<std::string>{"RST"});
  core.setup.ChooseGpibAddress(7);
  gpib::SetTimeoutOverride(300ms);  // the adapter waits this long for the poll's answer
  gpibLink.ResetSynthesizer();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Could not connect to synthesizer at address 7"});
}

TEST_P(GpibToEmulator, TheLinkTestAsksIdentityAndOptions) {
  gpibLink.Test();
  emulator.With([](tq482x::InstrumentState& s) { s.program.options = "1,62,"; return 0; });
  gpibLink.Test();
  EXPECT_EQ(ui.messages, (std::vector<std::string>{
                             "Test Passed.",
                             "Test Failed!\r\nThis program requries an TQ482xA with Option 61."}));
  EXPECT_EQ(Received(4), (std::vector<std::string>{"oi", "oo", "oi", "oo"}));
}

// Send Now keeps END off throughout: the download is framed by its count, while the
// selection after it waits for an END that this exchange never gives.
TEST_P(GpibToEmulator, ADownloadIsOneFramedMessageWithoutEnd) {
  state.check(wavorin::Check::kSynch).checked = false;
  state.list(wavorin::List::kWaveList2) = 0;
  UserWave(2, {0x0123, -1, 4095});
  EXPECT_TRUE(gpibLink.SendWaveformNow(2));
  ASSERT_TRUE(emulator.WaitForMessages(1, 2s));
  const std::vector<tq482x::TranscriptEntry> entries = emulator.Entries();
  ASSERT_EQ(entries.size(), 1u);
  const std::string block("\x00\x02\x01\x23\x00\xFF\x0F\xFF", 8);
  EXPECT_EQ(entries[0].bytes, "FLW" + block);
  EXPECT_FALSE(entries[0].end);
  EXPECT_EQ(emulator.State().program.waveforms[1], block);
}

INSTANTIATE_TEST_SUITE_P(Controllers, GpibToEmulator, ::testing::ValuesIn(kControllers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wavorin_test
