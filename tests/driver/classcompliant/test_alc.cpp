// The class automatic level control: the source and on/off state the driver keeps, the
// leveling mode it sends when they change, its refusals, and the answers in simulation.
#include <functional>

#include "tests/driver/classcompliant/class_fixture.h"

namespace vltq::testing {
namespace {

// Casts any LONG to the source enum, so rows can use 0 and 1, values outside the enum such as 5,
// and -100 as a preset no getter should leave behind.
IviRFSigGenALCSourceEnum Source(LONG v) { return IviRFSigGenALCSourceEnum(v); }

// Adds the class ALC interface to the class-compliant fixture; alc_ is fetched in SetUp after the
// base setup has run, once per test.
class ALCTest : public ClassTest {
 protected:
  void SetUp() override {
    ClassTest::SetUp();
    alc_ = Get<IIviRFSigGenALC>();
  }
  com::ComPtr<IIviRFSigGenALC> alc_;
};

// The leveling line depends on both tracked values. On with source 0 sends IL1, on with source 1
// sends DL1, and on with any other source sends nothing. Off sends LV0 whatever the source. A
// source change sends only while on. -2 in a row is what the shadow holds before anything was set.
TEST_F(ALCTest, SourceAndEnabledSendTheLevelingModeThatFollows) {
  InitLive();
  const std::string kEnabledNotSet = ValueNotSetText("IIviRFSigGenALC.Enabled", "get_Enabled");
  const std::string kSourceNotSet = ValueNotSetText("IIviRFSigGenALC.Source", "put_Enabled");
  VARIANT_BOOL enabled = 5;
  // Before any write the state is unknown, so the getter reports message 10 naming Enabled itself.
  EXPECT_EQ(alc_->get_Enabled(&enabled), kValueNotSet);
  EXPECT_EQ(ErrorText(), kEnabledNotSet);

  // Each step: the command the instrument refuses from now on (if any), the call, what
  // the instrument received, the result, and the source and state the driver keeps.
  const struct {
    const char* what;
    const char* refuse;
    std::function<HRESULT()> call;
    std::vector<std::string> sent;
    HRESULT result;
    LONG source;
    VARIANT_BOOL enabled;
  } steps[] = {
      {"on, no source", nullptr, [&] { return alc_->put_Enabled(VARIANT_TRUE); }, {}, kValueNotSet, -2, -2},
      {"off, no source", nullptr, [&] { return alc_->put_Enabled(VARIANT_FALSE); }, Lines("LV0\n"), S_OK, -2, 0},
      {"source external while off", nullptr, [&] { return alc_->put_Source(Source(1)); }, {}, S_OK, 1, 0},
      {"on as 1", nullptr, [&] { return alc_->put_Enabled(1); }, Lines("DL1\n"), S_OK, 1, -1},
      {"source internal while on", nullptr, [&] { return alc_->put_Source(Source(0)); }, Lines("IL1\n"), S_OK, 0, -1},
      {"source external while on", nullptr, [&] { return alc_->put_Source(Source(1)); }, Lines("DL1\n"), S_OK, 1, -1},
      {"source 5 while on", nullptr, [&] { return alc_->put_Source(Source(5)); }, {}, S_OK, 5, -1},
      {"off, source 5", nullptr, [&] { return alc_->put_Enabled(VARIANT_FALSE); }, Lines("LV0\n"), S_OK, 5, 0},
      {"on, source 5", nullptr, [&] { return alc_->put_Enabled(VARIANT_TRUE); }, {}, S_OK, 5, -1},
      {"source internal", nullptr, [&] { return alc_->put_Source(Source(0)); }, Lines("IL1\n"), S_OK, 0, -1},
      {"off refused", "LV0", [&] { return alc_->put_Enabled(VARIANT_FALSE); }, Lines("LV0\n", "OES\n", "CSB\n"),
       kInstrumentError, 0, -1},
      {"source refused", "DL1", [&] { return alc_->put_Source(Source(1)); }, Lines("DL1\n", "OES\n", "CSB\n"),
       kInstrumentError, 0, -1},
      {"off", "IL1", [&] { return alc_->put_Enabled(VARIANT_FALSE); }, Lines("LV0\n", "OES\n"), S_OK, 0, 0},
      {"on refused", nullptr, [&] { return alc_->put_Enabled(VARIANT_TRUE); }, Lines("IL1\n", "OES\n", "CSB\n"),
       kInstrumentError, 0, 0},
  };
  for (const auto& s : steps) {
    // Refuse replaces the one refused command, so once IL1 is refused LV0 goes through again. A
    // refusal shows as the command, then the status query OES, then CSB.
    if (s.refuse) Refuse(s.refuse);
    EXPECT_EQ(s.call(), s.result) << s.what;
    // Only the refused first "on" leaves this description; it names Source because switching on
    // needs it.
    if (s.result == kValueNotSet) {
      EXPECT_EQ(ErrorText(), kSourceNotSet) << s.what;
    }
    // Received() returns only what arrived since its last call, so each row lists just its own
    // lines.
    EXPECT_EQ(Received(), s.sent) << s.what;
    EXPECT_EQ(driver_->ShadowState().ALCSource, s.source) << s.what;
    EXPECT_EQ(driver_->ShadowState().ALCEnabled, s.enabled) << s.what;
    // get_Source succeeds even while the source is unknown and then reads -2, so the -100 preset
    // shows that it writes.
    IviRFSigGenALCSourceEnum source = Source(-100);
    EXPECT_EQ(alc_->get_Source(&source), S_OK);
    EXPECT_EQ(source, s.source) << s.what;
  }
  // The last step's refused "on" left the tracked state off.
  EXPECT_EQ(alc_->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
}

// In simulation the getters read a cache preset to source 0 and off, and "on" needs no source.
// Nothing reaches the instrument, and the shadow's ALCEnabled stays unknown.
TEST_F(ALCTest, InSimulationThePropertiesLiveInTheCache) {
  InitSimulated();
  IviRFSigGenALCSourceEnum source = Source(-100);
  VARIANT_BOOL enabled = 5;
  EXPECT_EQ(alc_->get_Source(&source), S_OK);
  EXPECT_EQ(source, 0);
  EXPECT_EQ(alc_->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  EXPECT_EQ(alc_->put_Enabled(VARIANT_TRUE), S_OK);  // no source needed
  EXPECT_EQ(alc_->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(alc_->put_Source(Source(1)), S_OK);
  EXPECT_EQ(alc_->get_Source(&source), S_OK);
  EXPECT_EQ(source, 1);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(driver_->ShadowState().ALCEnabled, ShadowUnknownBool);
}

}  // namespace
}  // namespace vltq::testing
