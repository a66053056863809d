// IIviRFSigGenPulseModulation and the analog modulation sources: the pulse configurations
// the class members choose from the tracked enable and source, the polarity mapping, and
// the fixed list of source names.
#include <string>
#include <vector>

#include "tests/driver/classcompliant/class_fixture.h"

namespace vltq::testing {
namespace {

using PulseModulationTest = InstrumentTest;

TEST_F(PulseModulationTest, EnableNeedsAKnownSourceAndOffSendsP0WhateverIsTracked) {
  InitLive();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  VARIANT_BOOL on = 0;
  EXPECT_EQ(pulse->get_Enabled(&on), kValueNotSet);
  EXPECT_EQ(com::TakeThreadErrorDescription(), ValueNotSetText("IIviRFSigGenPulseModulation.Enabled", "get_Enabled"));
  EXPECT_EQ(on, -1);
  EXPECT_EQ(pulse->put_Enabled(-1), kValueNotSet);
  EXPECT_EQ(com::TakeThreadErrorDescription(), ValueNotSetText("IIviRFSigGenPulseModulation.Source", "put_Enabled"));
  EXPECT_TRUE(Received().empty());

  // Off works at once, and leaves the source unknown.
  EXPECT_EQ(pulse->put_Enabled(0), S_OK);
  EXPECT_EQ(Received(), Lines("P0\n"));
  EXPECT_EQ(pulse->get_Enabled(&on), S_OK);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(driver_->ShadowState().PulseSource, -2);

  // On follows the source the instrument-specific configuration left.
  auto instrument = Get<IVelmoraTQ482XModulatePulse>();
  struct Step {
    LONG configuration;  // sent first through the instrument-specific member, 0 for none
    VARIANT_BOOL enable;
    std::vector<std::string> sent;
  };
  for (const Step& s : {Step{2, 0, {"XP\n", "P0\n"}}, Step{0, 1, {"XP\n"}}, Step{1, 0, {"IP\n", "P0\n"}},
                        Step{0, -1, {"IP\n"}}, Step{0, 0, {"P0\n"}}}) {
    if (s.configuration) {
      ASSERT_EQ(instrument->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(s.configuration)), S_OK);
    }
    EXPECT_EQ(pulse->put_Enabled(s.enable), S_OK) << s.configuration << " " << s.enable;
    EXPECT_EQ(Received(), s.sent) << s.configuration << " " << s.enable;
    EXPECT_EQ(pulse->get_Enabled(&on), S_OK);
    EXPECT_EQ(on, s.enable ? -1 : 0);
  }
  EXPECT_EQ(emu_.State().settings.pulse.configuration, "P0");
}

TEST_F(PulseModulationTest, AFailedSendKeepsTheTrackedPulseFields) {
  InitLive();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  ASSERT_EQ(Get<IVelmoraTQ482XModulatePulse>()->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(1)), S_OK);
  Received();
  driver_->failWriteOf = "P0\n";
  EXPECT_EQ(pulse->put_Enabled(0), kIOError);
  EXPECT_EQ(driver_->ShadowState().PulseEnabled, -1);
  EXPECT_EQ(driver_->ShadowState().PulseSource, 0);
}

TEST_F(PulseModulationTest, ExternalPolarityMapsNormalToHighAndEverythingElseToLow) {
  InitLive();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  for (auto [value, command] : {std::pair<LONG, const char*>{1, "EP0\n"}, {0, "EP1\n"}, {5, "EP0\n"}, {-1, "EP0\n"}}) {
    EXPECT_EQ(pulse->put_ExternalPolarity(IviRFSigGenPulseModulationExternalPolarityEnum(value)), S_OK) << value;
    EXPECT_EQ(Received(), Lines(command)) << value;
  }
  for (auto [reply, value] : {std::pair<const char*, LONG>{"HIGH", 0}, {"LOW", 1}, {" low ", 1}}) {
    Override("OP5", reply);
    IviRFSigGenPulseModulationExternalPolarityEnum polarity{};
    EXPECT_EQ(pulse->get_ExternalPolarity(&polarity), S_OK) << reply;
    EXPECT_EQ(polarity, value) << reply;
    EXPECT_EQ(Received(), Lines("OP5\n")) << reply;
  }
  // A reply the instrument-specific member cannot read fails the class read as well.
  Override("OP5", "MEDIUM");
  auto polarity = IviRFSigGenPulseModulationExternalPolarityEnum(7);
  EXPECT_EQ(pulse->get_ExternalPolarity(&polarity), kUnexpectedResponse);
  EXPECT_EQ(polarity, 0) << "the wrapper's preset stays";
}

TEST_F(PulseModulationTest, PolarityFollowsTheInstrumentItSet) {
  InitLive();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  for (LONG value : {1, 0}) {
    ASSERT_EQ(pulse->put_ExternalPolarity(IviRFSigGenPulseModulationExternalPolarityEnum(value)), S_OK);
    IviRFSigGenPulseModulationExternalPolarityEnum polarity{};
    EXPECT_EQ(pulse->get_ExternalPolarity(&polarity), S_OK);
    EXPECT_EQ(polarity, value);
  }
}

TEST_F(PulseModulationTest, SimulatedPulseMembersStoreAndSendNothing) {
  InitSimulated();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  VARIANT_BOOL on = 7;
  EXPECT_EQ(pulse->get_Enabled(&on), S_OK);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(pulse->put_Enabled(-1), S_OK);
  EXPECT_EQ(pulse->get_Enabled(&on), S_OK);
  EXPECT_EQ(on, -1);
  auto polarity = IviRFSigGenPulseModulationExternalPolarityEnum(7);
  EXPECT_EQ(pulse->get_ExternalPolarity(&polarity), S_OK);
  EXPECT_EQ(polarity, 0);
  EXPECT_EQ(pulse->put_ExternalPolarity(IviRFSigGenPulseModulationExternalPolarityEnum(1)), S_OK);
  EXPECT_EQ(pulse->get_ExternalPolarity(&polarity), S_OK);
  EXPECT_EQ(polarity, 1);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(driver_->ShadowState(), InstrumentShadowState{});
}

}  // namespace
}  // namespace vltq::testing
