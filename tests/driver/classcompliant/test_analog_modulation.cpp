// IIviRFSigGenAM, -FM and -PM: the instrument configurations the class members choose from
// the tracked settings, the bytes they send, and the reports while a setting is unknown.
#include <functional>
#include <string>
#include <vector>

#include "tests/driver/classcompliant/class_fixture.h"

namespace vltq::testing {
namespace {

class AnalogModulationTest : public InstrumentTest {
 protected:
  // One class modulation's enable, as the tests call it.
  struct Enable {
    std::string name;  // "AM", "FM", "PM"
    std::function<HRESULT(VARIANT_BOOL)> put;
    std::function<HRESULT(VARIANT_BOOL*)> get;
  };
  std::vector<Enable> Enables() {
    auto am = Get<IIviRFSigGenAM>();
    auto fm = Get<IIviRFSigGenFM>();
    auto pm = Get<IIviRFSigGenPM>();
    return {
        {"AM", [am](VARIANT_BOOL v) { return am->put_Enabled(v); }, [am](VARIANT_BOOL* v) { return am->get_Enabled(v); }},
        {"FM", [fm](VARIANT_BOOL v) { return fm->put_Enabled(v); }, [fm](VARIANT_BOOL* v) { return fm->get_Enabled(v); }},
        {"PM", [pm](VARIANT_BOOL v) { return pm->put_Enabled(v); }, [pm](VARIANT_BOOL* v) { return pm->get_Enabled(v); }},
    };
  }
  // The call fails with message 10 naming `value` and `operation`, and sends nothing.
  void ExpectValueNotSet(HRESULT hr, const std::string& value, const std::string& operation, const std::string& what) {
    EXPECT_EQ(hr, kValueNotSet) << what;
    EXPECT_EQ(com::TakeThreadErrorDescription(), ValueNotSetText(value, operation)) << what;
    EXPECT_TRUE(Received().empty()) << what;
  }
};

TEST_F(AnalogModulationTest, EnablesReportValueNotSetWhileTheirSettingsAreUnknown) {
  InitLive();
  for (const Enable& e : Enables()) {
    const std::string prefix = "IIviRFSigGen" + e.name;
    VARIANT_BOOL on = 0;
    ExpectValueNotSet(e.get(&on), prefix + ".Enabled", "get_Enabled", e.name + " get_Enabled");
    EXPECT_EQ(on, -1) << e.name << ": the wrapper's preset stays";
    ExpectValueNotSet(e.put(-1), prefix + ".Source", "put_Enabled", e.name + " put_Enabled");
    ExpectValueNotSet(e.put(1), prefix + ".Source", "put_Enabled", e.name + " put_Enabled(1)");
  }
  // AM needs its scaling as well, once the source is known.
  driver_->Shadow().AMSource = 0;
  ExpectValueNotSet(Get<IIviRFSigGenAM>()->put_Enabled(-1), "IIviRFSigGenAM.Scaling", "put_Enabled", "AM scaling");
  EXPECT_EQ(driver_->ShadowState(), [] {
    InstrumentShadowState s;
    s.AMSource = 0;
    return s;
  }()) << "a refused enable records nothing";
}

// Each modulation is first configured on through its instrument-specific member; the class
// enable then switches it off and on again from what the driver tracked.
TEST_F(AnalogModulationTest, EnablesSendTheConfigurationOfTheTrackedSettings) {
  InitLive();
  struct Step {
    std::function<HRESULT()> call;
    std::vector<std::string> sent;
    VARIANT_BOOL enabled;  // what get_Enabled reads afterwards
  };
  auto am = Get<IIviRFSigGenAM>();
  auto fm = Get<IIviRFSigGenFM>();
  auto pm = Get<IIviRFSigGenPM>();
  auto amInstrument = Get<IVelmoraTQ482XModulateAM>();
  auto fmInstrument = Get<IVelmoraTQ482XModulateFM>();
  auto pmInstrument = Get<IVelmoraTQ482XModulatePM>();
  const std::vector<std::pair<std::string, std::vector<Step>>> scripts = {
      {"AM",
       {{[&] { return am->put_Enabled(0); }, {"AM0\n"}, 0},  // off needs nothing tracked
        {[&] { return amInstrument->put_Configuration(VelmoraTQ482XAMConfigurationEnum(3)); }, {"AM7\n"}, -1},
        {[&] { return am->put_Enabled(0); }, {"AM0\n"}, 0},
        {[&] { return am->put_Enabled(-1); }, {"AM7\n"}, -1},
        {[&] { return amInstrument->put_Configuration(VelmoraTQ482XAMConfigurationEnum(2)); }, {"AM2\n"}, -1},
        {[&] { return am->put_Enabled(0); }, {"AM0\n"}, 0},
        {[&] { return am->put_Enabled(5); }, {"AM2\n"}, -1}}},
      {"FM",
       {{[&] { return fm->put_Enabled(0); }, {"FM0\n"}, 0},
        {[&] { return fmInstrument->put_Configuration(VelmoraTQ482XFMConfigurationEnum(6)); }, {"FMN\n"}, -1},
        {[&] { return fm->put_Enabled(0); }, {"FM0\n"}, 0},
        {[&] { return fm->put_Enabled(-1); }, {"FMN\n"}, -1},
        {[&] { return fmInstrument->put_Configuration(VelmoraTQ482XFMConfigurationEnum(4)); }, {"FMW\n"}, -1},
        {[&] { return fm->put_Enabled(0); }, {"FM0\n"}, 0},
        {[&] { return fm->put_Enabled(1); }, {"FMW\n"}, -1}}},
      // The mode is the instrument's: every "on" asks for it, and the answer picks the
      // configuration ("PH1" set narrow; the override stands for a change at the panel).
      {"PM",
       {{[&] { return pm->put_Enabled(0); }, {"PH0\n"}, 0},
        {[&] { return pmInstrument->put_Configuration(VelmoraTQ482XPMConfigurationEnum(1)); }, {"PH1\n"}, -1},
        {[&] { return pm->put_Enabled(0); }, {"PH0\n"}, 0},
        {[&] { return pm->put_Enabled(-1); }, {"OPHM\n", "PH1\n"}, -1},
        {[&] { return pm->put_Enabled(-1); }, {"OPHM\n", "PH1\n"}, -1},
        {[&] {
           Override("OPHM", "WIDE");
           return pm->put_Enabled(-1);
         },
         {"OPHM\n", "PH2\n"}, -1},
        {[&] { return pmInstrument->put_Configuration(VelmoraTQ482XPMConfigurationEnum(4)); }, {"PH8\n"}, -1},
        {[&] { return pm->put_Enabled(1); }, {"OPHM\n", "PH8\n"}, -1},
        {[&] {
           Override("OPHM", "NARROW");
           return pm->put_Enabled(1);
         },
         {"OPHM\n", "PH7\n"}, -1}}},
  };
  const std::vector<Enable> enables = Enables();
  for (size_t m = 0; m < scripts.size(); ++m) {
    const auto& [name, steps] = scripts[m];
    for (size_t i = 0; i < steps.size(); ++i) {
      const std::string what = name + " step " + std::to_string(i);
      EXPECT_EQ(steps[i].call(), S_OK) << what << ": " << com::TakeThreadErrorDescription();
      EXPECT_EQ(Received(), steps[i].sent) << what;
      VARIANT_BOOL on = 7;
      EXPECT_EQ(enables[m].get(&on), S_OK) << what;
      EXPECT_EQ(on, steps[i].enabled) << what;
    }
  }
}

TEST_F(AnalogModulationTest, AFailedSendOrModeReadChangesNothing) {
  InitLive();
  auto am = Get<IIviRFSigGenAM>();
  auto pm = Get<IIviRFSigGenPM>();
  ASSERT_EQ(Get<IVelmoraTQ482XModulateAM>()->put_Configuration(VelmoraTQ482XAMConfigurationEnum(4)), S_OK);
  ASSERT_EQ(Get<IVelmoraTQ482XModulatePM>()->put_Configuration(VelmoraTQ482XPMConfigurationEnum(2)), S_OK);
  Received();
  const InstrumentShadowState before = driver_->ShadowState();

  driver_->failWriteOf = "AM0\n";
  EXPECT_EQ(am->put_Enabled(0), kIOError);
  driver_->failWriteOf.clear();
  Override("OPHM", "MEDIUM");
  EXPECT_EQ(pm->put_Enabled(-1), kUnexpectedResponse);
  EXPECT_EQ(Received(), Lines("OPHM\n")) << "no configuration without a mode";
  EXPECT_EQ(driver_->ShadowState(), before);

  // The instrument's own refusal, found by the status check after the send.
  driver_->SetQueryInstrumentStatus(true);
  SetStatus(0x10);
  EXPECT_EQ(am->put_Enabled(0), kInstrumentError);
  EXPECT_EQ(driver_->ShadowState(), before);
}

// Only the class scaling property stores a scaling other than linear or logarithmic. The
// instrument has no configuration for it, so switching on says so instead of succeeding
// with the modulation left as it was.
TEST_F(AnalogModulationTest, AMOnWithAScalingOutsideTheTableIsRefused) {
  InitLive();
  auto am = Get<IIviRFSigGenAM>();
  driver_->Shadow().AMSource = 1;
  driver_->Shadow().AMScaling = 7;
  EXPECT_EQ(am->put_Enabled(-1), kInvalidValue);
  EXPECT_EQ(com::TakeThreadErrorDescription(), InvalidValueText("7", "put_Enabled", "Scaling"));
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(driver_->ShadowState().AMEnabled, -2);
  // Off needs no scaling.
  EXPECT_EQ(am->put_Enabled(0), S_OK);
  EXPECT_EQ(Received(), Lines("AM0\n"));
}

TEST_F(AnalogModulationTest, SimulatedEnablesStoreAndSendNothing) {
  InitSimulated();
  for (const Enable& e : Enables()) {
    VARIANT_BOOL on = 7;
    EXPECT_EQ(e.get(&on), S_OK) << e.name;
    EXPECT_EQ(on, 0) << e.name << ": false before any write";
    EXPECT_EQ(e.put(-1), S_OK) << e.name;
    EXPECT_EQ(e.get(&on), S_OK) << e.name;
    EXPECT_EQ(on, -1) << e.name;
  }
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(driver_->ShadowState(), InstrumentShadowState{});
}

}  // namespace
}  // namespace vltq::testing
