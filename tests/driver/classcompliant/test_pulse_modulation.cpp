// IIviRFSigGenPulseModulation and the analog modulation sources: the pulse configurations
// the class members choose from the tracked enable and source, the polarity mapping, and
// the fixed list of source names.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/driver/classcompliant/class_fixture.h"

namespace vltq::testing {
namespace {

using PulseModulationTest = InstrumentTest;

TEST_F(PulseModulationTest, EnableNeedsAKnownSourceAndOffSendsP0WhateverIsTracked) {
  InitLive();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  VARIANT_BOOL on = 0;
  // Right after Initialize the enable state is unknown. The getter fails naming Enabled and still
  // writes -1 over the 0 preset.
  EXPECT_EQ(pulse->get_Enabled(&on), kValueNotSet);
  EXPECT_EQ(com::TakeThreadErrorDescription(), ValueNotSetText("IIviRFSigGenPulseModulation.Enabled", "get_Enabled"));
  EXPECT_EQ(on, -1);
  // Switching on fails naming Source. On needs a known source to choose between the external and
  // internal configurations.
  EXPECT_EQ(pulse->put_Enabled(-1), kValueNotSet);
  EXPECT_EQ(com::TakeThreadErrorDescription(), ValueNotSetText("IIviRFSigGenPulseModulation.Source", "put_Enabled"));
  // Neither of the failed calls sent anything.
  EXPECT_TRUE(Received().empty());

  // Off works at once, and leaves the source unknown.
  EXPECT_EQ(pulse->put_Enabled(0), S_OK);
  EXPECT_EQ(Received(), Lines("P0\n"));
  EXPECT_EQ(pulse->get_Enabled(&on), S_OK);
  EXPECT_EQ(on, 0);
  // A successful off sends P0 but leaves PulseSource at -2, the value it held while
  // put_Enabled(-1) was refused for an unknown source.
  EXPECT_EQ(driver_->ShadowState().PulseSource, -2);

  // On follows the source the instrument-specific configuration left.
  auto instrument = Get<IVelmoraTQ482XModulatePulse>();
  struct Step {
    LONG configuration;  // sent first through the instrument-specific member, 0 for none
    VARIANT_BOOL enable;
    std::vector<std::string> sent;
  };
  // Each step traces how the tracked source drives put_Enabled. Configuration 2 sends XP and
  // enable 0 then sends P0. Enable 1 with no configuration sends XP because the source is now
  // external. Configuration 1 sends IP, off sends P0, -1 sends IP again, and off ends on P0.
  for (const Step& s : {Step{2, 0, {"XP\n", "P0\n"}}, Step{0, 1, {"XP\n"}}, Step{1, 0, {"IP\n", "P0\n"}},
                        Step{0, -1, {"IP\n"}}, Step{0, 0, {"P0\n"}}}) {
    if (s.configuration) {
      // The instrument-specific member sends the configuration itself, which updates the source
      // the class member later uses.
      ASSERT_EQ(instrument->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(s.configuration)), S_OK);
    }
    EXPECT_EQ(pulse->put_Enabled(s.enable), S_OK) << s.configuration << " " << s.enable;
    EXPECT_EQ(Received(), s.sent) << s.configuration << " " << s.enable;
    EXPECT_EQ(pulse->get_Enabled(&on), S_OK);
    // Any non-zero enable reads back as -1.
    EXPECT_EQ(on, s.enable ? -1 : 0);
  }
  EXPECT_EQ(emu_.State().settings.pulse.configuration, "P0");
}

// A client that wants external pulse modulation right after Initialize names the source
// first (recorded, nothing sent), then switches on; with pulse modulation on, a source
// change goes out at once.
TEST_F(PulseModulationTest, TheSourceIsRecordedWhileOffAndSentWhileOn) {
  InitLive();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  // The 7 preset shows the failing getter writing 0.
  auto source = IviRFSigGenPulseModulationSourceEnum(7);
  EXPECT_EQ(pulse->get_Source(&source), kValueNotSet);
  EXPECT_EQ(com::TakeThreadErrorDescription(), ValueNotSetText("IIviRFSigGenPulseModulation.Source", "get_Source"));
  EXPECT_EQ(source, 0);
  struct Step {
    std::string what;
    std::function<HRESULT()> call;
    std::vector<std::string> sent;
    LONG source;          // what get_Source reads afterwards
    VARIANT_BOOL enabled;  // what get_Enabled reads afterwards; -2: message 10
  };
  // The outer lambda builds a call with v captured by value and pulse by reference, so each step
  // calls the same interface.
  auto putSource = [&](LONG v) { return [&pulse, v] { return pulse->put_Source(IviRFSigGenPulseModulationSourceEnum(v)); }; };
  auto putEnabled = [&](VARIANT_BOOL v) { return [&pulse, v] { return pulse->put_Enabled(v); }; };
  const std::vector<Step> steps = {
      {"external while unknown", putSource(1), {}, 1, -2},
      {"on", putEnabled(-1), {"XP\n"}, 1, -1},
      {"internal while on", putSource(0), {"IP\n"}, 0, -1},
      {"any non-zero is external", putSource(5), {"XP\n"}, 1, -1},
      {"off", putEnabled(0), {"P0\n"}, 1, 0},
      {"internal while off", putSource(0), {}, 0, 0},
      {"off again", putEnabled(0), {"P0\n"}, 0, 0},
      {"on from internal", putEnabled(1), {"IP\n"}, 0, -1},
  };
  for (const Step& step : steps) {
    // The error description is streamed only to explain a failure.
    EXPECT_EQ(step.call(), S_OK) << step.what << ": " << com::TakeThreadErrorDescription();
    EXPECT_EQ(Received(), step.sent) << step.what;
    EXPECT_EQ(pulse->get_Source(&source), S_OK) << step.what;
    EXPECT_EQ(source, step.source) << step.what;
    VARIANT_BOOL on = 7;
    // A step marked -2 expects the enable to be still unknown: kValueNotSet with -1 written out.
    EXPECT_EQ(pulse->get_Enabled(&on), step.enabled == -2 ? kValueNotSet : S_OK) << step.what;
    EXPECT_EQ(on, step.enabled == -2 ? -1 : step.enabled) << step.what;
  }
  EXPECT_EQ(emu_.State().settings.pulse.configuration, "IP");

  // A source change that fails to go out is not recorded.
  driver_->failWriteOf = "XP\n";
  // At this point pulse modulation is on with the source internal, so the external source is sent
  // at once, and that write fails.
  EXPECT_EQ(pulse->put_Source(IviRFSigGenPulseModulationSourceEnum(1)), kIOError);
  EXPECT_EQ(driver_->ShadowState().PulseSource, 0);
}

TEST_F(PulseModulationTest, AFailedSendKeepsTheTrackedPulseFields) {
  InitLive();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  // Configuration 1 makes the tracked state on with the internal source, as the earlier traces
  // show.
  ASSERT_EQ(Get<IVelmoraTQ482XModulatePulse>()->put_Configuration(VelmoraTQ482XPulseConfigurationEnum(1)), S_OK);
  // Draining the transcript keeps the configuration's own bytes out of later checks.
  Received();
  driver_->failWriteOf = "P0\n";
  EXPECT_EQ(pulse->put_Enabled(0), kIOError);
  // After the failed P0, the tracked enable and source keep their values from before the call.
  EXPECT_EQ(driver_->ShadowState().PulseEnabled, -1);
  EXPECT_EQ(driver_->ShadowState().PulseSource, 0);
}

TEST_F(PulseModulationTest, ExternalPolarityMapsNormalToHighAndEverythingElseToLow) {
  InitLive();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  // Only 0 sends EP1. Every other value, including 5 and -1, sends EP0.
  for (auto [value, command] : {std::pair<LONG, const char*>{1, "EP0\n"}, {0, "EP1\n"}, {5, "EP0\n"}, {-1, "EP0\n"}}) {
    EXPECT_EQ(pulse->put_ExternalPolarity(IviRFSigGenPulseModulationExternalPolarityEnum(value)), S_OK) << value;
    EXPECT_EQ(Received(), Lines(command)) << value;
  }
  // HIGH reads as 0 and LOW as 1. " low " also reads as 1, so surrounding spaces and lower case
  // are accepted.
  for (auto [reply, value] : {std::pair<const char*, LONG>{"HIGH", 0}, {"LOW", 1}, {" low ", 1}}) {
    Override("OP5", reply);
    IviRFSigGenPulseModulationExternalPolarityEnum polarity{};
    EXPECT_EQ(pulse->get_ExternalPolarity(&polarity), S_OK) << reply;
    EXPECT_EQ(polarity, value) << reply;
    EXPECT_EQ(Received(), Lines("OP5\n")) << reply;
  }
  // A reply the instrument-specific member cannot read fails the class read as well.
  Override("OP5", "MEDIUM");
  // The 7 preset shows the failed read writing 0.
  auto polarity = IviRFSigGenPulseModulationExternalPolarityEnum(7);
  EXPECT_EQ(pulse->get_ExternalPolarity(&polarity), kUnexpectedResponse);
  EXPECT_EQ(polarity, 0) << "the wrapper's preset stays";
}

TEST_F(PulseModulationTest, PolarityFollowsTheInstrumentItSet) {
  InitLive();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  // The polarity is set and read back through the emulator, in both directions.
  for (LONG value : {1, 0}) {
    ASSERT_EQ(pulse->put_ExternalPolarity(IviRFSigGenPulseModulationExternalPolarityEnum(value)), S_OK);
    IviRFSigGenPulseModulationExternalPolarityEnum polarity{};
    EXPECT_EQ(pulse->get_ExternalPolarity(&polarity), S_OK);
    EXPECT_EQ(polarity, value);
  }
}

TEST_F(PulseModulationTest, SourceNamesAreTheFixedList) {
  InitLive();
  auto sources = Get<IIviRFSigGenAnalogModulationSource>();
  LONG count = 0;
  EXPECT_EQ(sources->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
  // Source names are indexed from 1.
  for (auto [index, expected] : {std::pair<LONG, const char*>{1, "INTERNAL"}, {2, "FRONT"}, {3, "REAR"}}) {
    com::Bstr name;
    EXPECT_EQ(sources->get_Name(index, name.put()), S_OK) << index;
    EXPECT_EQ(Text(name.get()), expected);
  }
  // Indices outside 1..3 fail naming Index and the value, and leave the name null.
  for (LONG index : {0, 4, -1}) {
    com::Bstr name;
    EXPECT_EQ(sources->get_Name(index, name.put()), kInvalidValue) << index;
    EXPECT_EQ(com::TakeThreadErrorDescription(), InvalidValueText(std::to_string(index), "get_Name", "Index"));
    EXPECT_EQ(name.get(), nullptr);
  }
  // The list is answered without I/O.
  EXPECT_TRUE(Received().empty());
}

// The hub hands out interfaces of the driver object itself, initialized or not.
TEST_F(PulseModulationTest, TheAnalogModulationHubHandsOutTheObjectItself) {
  // No Initialize is called in this test.
  auto hub = Get<IIviRFSigGenAnalogModulation>();
  com::ComPtr<IUnknown> self;
  ASSERT_EQ(unknown_.As(self), S_OK);
  // Each interface is compared through its IUnknown, the COM identity, so different interface
  // pointers of one object compare equal.
  auto identity = [](IUnknown* p) {
    com::ComPtr<IUnknown> u;
    EXPECT_EQ(p->QueryInterface(IUnknown::iid, u.put_void()), S_OK);
    return u.get();
  };
  com::ComPtr<IIviRFSigGenAM> am;
  com::ComPtr<IIviRFSigGenFM> fm;
  com::ComPtr<IIviRFSigGenPM> pm;
  com::ComPtr<IIviRFSigGenAnalogModulationSource> sources;
  ASSERT_EQ(hub->get_AM(am.put()), S_OK);
  ASSERT_EQ(hub->get_FM(fm.put()), S_OK);
  ASSERT_EQ(hub->get_PM(pm.put()), S_OK);
  ASSERT_EQ(hub->get_Source(sources.put()), S_OK);
  for (IUnknown* p : {static_cast<IUnknown*>(am.get()), static_cast<IUnknown*>(fm.get()),
                      static_cast<IUnknown*>(pm.get()), static_cast<IUnknown*>(sources.get())}) {
    EXPECT_EQ(identity(p), self.get());
  }
}

TEST_F(PulseModulationTest, SimulatedPulseMembersStoreAndSendNothing) {
  InitSimulated();
  auto pulse = Get<IIviRFSigGenPulseModulation>();
  VARIANT_BOOL on = 7;
  EXPECT_EQ(pulse->get_Enabled(&on), S_OK);
  // Simulated enable starts at 0 rather than failing as it does live.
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
  auto source = IviRFSigGenPulseModulationSourceEnum(7);
  EXPECT_EQ(pulse->get_Source(&source), S_OK);
  EXPECT_EQ(source, 0);
  EXPECT_EQ(pulse->put_Source(IviRFSigGenPulseModulationSourceEnum(5)), S_OK);
  EXPECT_EQ(pulse->get_Source(&source), S_OK);
  EXPECT_EQ(source, 5) << "stored as written";

  // The source list has no setters: its entries never hold a value, and nothing is checked.
  auto sources = Get<IIviRFSigGenAnalogModulationSource>();
  LONG count = 7;
  EXPECT_EQ(sources->get_Count(&count), S_OK);
  // In simulation the list is empty, not the three live names, and even index 7 answers with an
  // empty name.
  EXPECT_EQ(count, 0);
  com::Bstr name;
  EXPECT_EQ(sources->get_Name(7, name.put()), S_OK);
  EXPECT_EQ(Text(name.get()), "");

  EXPECT_TRUE(Received().empty());
  // The tracked shadow state stays at its default, since simulated stores do not touch it.
  EXPECT_EQ(driver_->ShadowState(), InstrumentShadowState{});
}

}  // namespace
}  // namespace vltq::testing
