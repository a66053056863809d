// IIviRFSigGenAM, -FM and -PM: the instrument configurations the class members choose from
// the tracked settings, the bytes they send, and the reports while a setting is unknown.
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/format.h"
#include "tests/driver/classcompliant/class_fixture.h"

namespace vltq::testing {
namespace {

// Fixture holding the class AM, FM and PM interfaces beside the instrument-specific configuration
// interfaces, so a test can set a configuration one way and read or change it the other.
class AnalogModulationTest : public InstrumentTest {
 protected:
  // Runs the base setup before fetching the six interfaces every test here uses.
  void SetUp() override {
    InstrumentTest::SetUp();
    am_ = Get<IIviRFSigGenAM>();
    fm_ = Get<IIviRFSigGenFM>();
    pm_ = Get<IIviRFSigGenPM>();
    amInstrument_ = Get<IVelmoraTQ482XModulateAM>();
    fmInstrument_ = Get<IVelmoraTQ482XModulateFM>();
    pmInstrument_ = Get<IVelmoraTQ482XModulatePM>();
  }

  // One class modulation's members that all three have, as the tests call them.
  struct Modulation {
    // Used in failure messages and in the expected coupling text, which spells
    // IviRFSigGen<name>ExternalCouplingAC.
    std::string name;  // "AM", "FM", "PM"
    std::function<HRESULT(VARIANT_BOOL)> putEnabled;
    std::function<HRESULT(VARIANT_BOOL*)> getEnabled;
    std::function<HRESULT(BSTR)> putSource;
    std::function<HRESULT(BSTR*)> getSource;
    // Coupling goes through LONG so one table can pass values such as 5 that lie outside every
    // coupling enum.
    std::function<HRESULT(LONG)> putCoupling;
    std::function<HRESULT(LONG*)> getCoupling;
    std::function<HRESULT(double*)> getNominalVoltage;
  };
  // Each lambda captures the ComPtr by value, so a Modulation keeps its interface as long as it
  // lives. Coupling values are cast to that interface's own enum.
  template <class I, class Coupling>
  static Modulation Members(std::string name, com::ComPtr<I> p) {
    return {name,
            [p](VARIANT_BOOL v) { return p->put_Enabled(v); },
            [p](VARIANT_BOOL* v) { return p->get_Enabled(v); },
            [p](BSTR v) { return p->put_Source(v); },
            [p](BSTR* v) { return p->get_Source(v); },
            [p](LONG v) { return p->put_ExternalCoupling(Coupling(v)); },
            [p](LONG* v) { return p->get_ExternalCoupling(reinterpret_cast<Coupling*>(v)); },
            [p](double* v) { return p->get_NominalVoltage(v); }};
  }
  // The order AM, FM, PM is relied on: the enable test indexes this vector with the same index as
  // its scripts.
  std::vector<Modulation> Modulations() {
    return {Members<IIviRFSigGenAM, IviRFSigGenAMExternalCouplingEnum>("AM", am_),
            Members<IIviRFSigGenFM, IviRFSigGenFMExternalCouplingEnum>("FM", fm_),
            Members<IIviRFSigGenPM, IviRFSigGenPMExternalCouplingEnum>("PM", pm_)};
  }

  // The BSTR made from the UTF-8 text lives until the end of the full expression, which covers the
  // call. There is one overload per class interface, so tests read like client calls.
  HRESULT PutSource(IIviRFSigGenAM* p, const char* name) { return p->put_Source(com::Bstr::FromUtf8(name).get()); }
  HRESULT PutSource(IIviRFSigGenFM* p, const char* name) { return p->put_Source(com::Bstr::FromUtf8(name).get()); }
  HRESULT PutSource(IIviRFSigGenPM* p, const char* name) { return p->put_Source(com::Bstr::FromUtf8(name).get()); }
  // get_Source as the client reads it; "(null)" for a successful null string.
  template <class I>
  std::string SourceOf(I* p) {
    // A fresh Bstr per call, so a null result cannot be mixed up with an earlier string.
    com::Bstr name;
    const HRESULT hr = p->get_Source(name.put());
    // A failure shows as text carrying the HRESULT in decimal, so a name comparison reports it
    // instead of reading a string.
    if (FAILED(hr)) return "failed " + std::to_string(hr);
    // A success with a null string, as for an external source on an unknown port, reads "(null)".
    return name.get() ? Text(name.get()) : "(null)";
  }

  com::ComPtr<IIviRFSigGenAM> am_;
  com::ComPtr<IIviRFSigGenFM> fm_;
  com::ComPtr<IIviRFSigGenPM> pm_;
  com::ComPtr<IVelmoraTQ482XModulateAM> amInstrument_;
  com::ComPtr<IVelmoraTQ482XModulateFM> fmInstrument_;
  com::ComPtr<IVelmoraTQ482XModulatePM> pmInstrument_;
};

// Every member that needs a tracked setting, right after Initialize: message 10 with the
// setting and the operation, nothing sent, nothing recorded.
TEST_F(AnalogModulationTest, MembersReportValueNotSetWhileTheirSettingsAreUnknown) {
  InitLive();
  VARIANT_BOOL on = 0;
  // get_Enabled leaves the wrapper's preset (true) in the client's variable.
  auto ReadEnabled = [](auto* p, VARIANT_BOOL* v) {
    *v = 0;
    // The variable was zeroed first, so the -1 must come from this failing call itself.
    const HRESULT hr = p->get_Enabled(v);
    EXPECT_EQ(*v, -1);
    return hr;
  };
  // Presets that show what the failing getters leave: depth stays 0, the name stays null, and the
  // scaling 5 is overwritten with 0.
  double depth = 0.0;
  com::Bstr name;
  auto scaling = IviRFSigGenAMScalingEnum(5);
  struct Row {
    std::string member;
    std::function<HRESULT()> call;
    std::string value, operation;
  };
  // Each text names the setting the member depends on. put_Enabled needs Source, both depth
  // members need Scaling, and each get_Enabled needs Enabled itself.
  const std::vector<Row> rows = {
      {"AM get_Enabled", [&] { return ReadEnabled(am_.get(), &on); }, "IIviRFSigGenAM.Enabled", "get_Enabled"},
      {"AM put_Enabled", [&] { return am_->put_Enabled(-1); }, "IIviRFSigGenAM.Source", "put_Enabled"},
      {"AM get_Source", [&] { return am_->get_Source(name.put()); }, "IIviRFSigGenAM.Source", "get_Source"},
      {"AM get_Scaling", [&] { return am_->get_Scaling(&scaling); }, "IIviRFSigGenAM.Scaling", "get_Scaling"},
      {"AM get_Depth", [&] { return am_->get_Depth(&depth); }, "IIviRFSigGenAM.Scaling", "get_Depth"},
      {"AM put_Depth", [&] { return am_->put_Depth(30.0); }, "IIviRFSigGenAM.Scaling", "put_Depth"},
      {"FM get_Enabled", [&] { return ReadEnabled(fm_.get(), &on); }, "IIviRFSigGenFM.Enabled", "get_Enabled"},
      {"FM put_Enabled", [&] { return fm_->put_Enabled(1); }, "IIviRFSigGenFM.Source", "put_Enabled"},
      {"FM get_Source", [&] { return fm_->get_Source(name.put()); }, "IIviRFSigGenFM.Source", "get_Source"},
      {"PM get_Enabled", [&] { return ReadEnabled(pm_.get(), &on); }, "IIviRFSigGenPM.Enabled", "get_Enabled"},
      {"PM put_Enabled", [&] { return pm_->put_Enabled(-1); }, "IIviRFSigGenPM.Source", "put_Enabled"},
      {"PM get_Source", [&] { return pm_->get_Source(name.put()); }, "IIviRFSigGenPM.Source", "get_Source"},
      // AM switched on needs its scaling as well, once the source is known (the source
      // put sends nothing while AM is unknown).
      {"AM put_Enabled, scaling",
       [&] {
         // This put succeeds and sends nothing, but it records AMSource 0. That is why the final
         // shadow differs from the default in that one field.
         EXPECT_EQ(PutSource(am_.get(), "INTERNAL"), S_OK);
         return am_->put_Enabled(-1);
       },
       "IIviRFSigGenAM.Scaling", "put_Enabled"},
  };
  for (const Row& r : rows) {
    // Each call must fail with message 10 and send nothing. Taking the description also clears it
    // for the next row.
    EXPECT_EQ(r.call(), kValueNotSet) << r.member;
    EXPECT_EQ(com::TakeThreadErrorDescription(), ValueNotSetText(r.value, r.operation)) << r.member;
    EXPECT_TRUE(Received().empty()) << r.member;
  }
  EXPECT_EQ(depth, 0.0);
  EXPECT_EQ(name.get(), nullptr);
  EXPECT_EQ(scaling, 0) << "the wrapper's preset";
  // The only trace the whole table leaves in the shadow is the AM source from the last row.
  InstrumentShadowState expected;
  expected.AMSource = 0;
  EXPECT_EQ(driver_->ShadowState(), expected);
}

// Each modulation is first configured on through its instrument-specific member; the class
// enable then switches it off and on again from what the driver tracked.
TEST_F(AnalogModulationTest, EnablesSendTheConfigurationOfTheTrackedSettings) {
  // After every step, get_Enabled on the class interface is checked as well. The tracked enable
  // therefore has to follow both the class put and the instrument-specific configuration.
  InitLive();
  struct Step {
    std::function<HRESULT()> call;
    std::vector<std::string> sent;
    VARIANT_BOOL enabled;  // what get_Enabled reads afterwards
  };
  // AM configuration 3 sends AM7, and a later class "on" resends AM7. After configuration 2 the
  // "on" sends AM2, and put_Enabled(5) counts as on. FM does the same with FMN and FMW. PM asks
  // OPHM before each "on": with configuration 1 an unchanged answer gives PH1 and WIDE gives PH2;
  // with configuration 4 the answer gives PH8 and NARROW gives PH7.
  const std::vector<std::pair<std::string, std::vector<Step>>> scripts = {
      {"AM",
       {{[&] { return am_->put_Enabled(0); }, {"AM0\n"}, 0},  // off needs nothing tracked
        {[&] { return amInstrument_->put_Configuration(VelmoraTQ482XAMConfigurationEnum(3)); }, {"AM7\n"}, -1},
        {[&] { return am_->put_Enabled(0); }, {"AM0\n"}, 0},
        {[&] { return am_->put_Enabled(-1); }, {"AM7\n"}, -1},
        {[&] { return amInstrument_->put_Configuration(VelmoraTQ482XAMConfigurationEnum(2)); }, {"AM2\n"}, -1},
        {[&] { return am_->put_Enabled(0); }, {"AM0\n"}, 0},
        {[&] { return am_->put_Enabled(5); }, {"AM2\n"}, -1}}},
      {"FM",
       {{[&] { return fm_->put_Enabled(0); }, {"FM0\n"}, 0},
        {[&] { return fmInstrument_->put_Configuration(VelmoraTQ482XFMConfigurationEnum(6)); }, {"FMN\n"}, -1},
        {[&] { return fm_->put_Enabled(0); }, {"FM0\n"}, 0},
        {[&] { return fm_->put_Enabled(-1); }, {"FMN\n"}, -1},
        {[&] { return fmInstrument_->put_Configuration(VelmoraTQ482XFMConfigurationEnum(4)); }, {"FMW\n"}, -1},
        {[&] { return fm_->put_Enabled(0); }, {"FM0\n"}, 0},
        {[&] { return fm_->put_Enabled(1); }, {"FMW\n"}, -1}}},
      // The mode is the instrument's: every "on" asks for it, and the answer picks the
      // configuration ("PH1" set narrow; the override stands for a change at the panel).
      {"PM",
       {{[&] { return pm_->put_Enabled(0); }, {"PH0\n"}, 0},
        {[&] { return pmInstrument_->put_Configuration(VelmoraTQ482XPMConfigurationEnum(1)); }, {"PH1\n"}, -1},
        {[&] { return pm_->put_Enabled(0); }, {"PH0\n"}, 0},
        {[&] { return pm_->put_Enabled(-1); }, {"OPHM\n", "PH1\n"}, -1},
        {[&] { return pm_->put_Enabled(-1); }, {"OPHM\n", "PH1\n"}, -1},
        {[&] {
           Override("OPHM", "WIDE");
           return pm_->put_Enabled(-1);
         },
         {"OPHM\n", "PH2\n"}, -1},
        {[&] { return pmInstrument_->put_Configuration(VelmoraTQ482XPMConfigurationEnum(4)); }, {"PH8\n"}, -1},
        {[&] { return pm_->put_Enabled(1); }, {"OPHM\n", "PH8\n"}, -1},
        {[&] {
           Override("OPHM", "NARROW");
           return pm_->put_Enabled(1);
         },
         {"OPHM\n", "PH7\n"}, -1}}},
  };
  const std::vector<Modulation> modulations = Modulations();
  // scripts and modulations share the index m, so both must list AM, FM, PM in that order.
  for (size_t m = 0; m < scripts.size(); ++m) {
    const auto& [name, steps] = scripts[m];
    for (size_t i = 0; i < steps.size(); ++i) {
      const std::string what = name + " step " + std::to_string(i);
      // On failure the taken description is printed. Taking it also clears it between steps.
      EXPECT_EQ(steps[i].call(), S_OK) << what << ": " << com::TakeThreadErrorDescription();
      EXPECT_EQ(Received(), steps[i].sent) << what;
      // The preset 7 is neither 0 nor -1, so a getter that writes nothing is caught.
      VARIANT_BOOL on = 7;
      EXPECT_EQ(modulations[m].getEnabled(&on), S_OK) << what;
      EXPECT_EQ(on, steps[i].enabled) << what;
    }
  }
}

// Sets AM and PM on through their configurations and discards those lines with Received(). It then
// snapshots the shadow so each failure below can be checked against it.
TEST_F(AnalogModulationTest, AFailedSendOrModeReadChangesNothing) {
  InitLive();
  ASSERT_EQ(amInstrument_->put_Configuration(VelmoraTQ482XAMConfigurationEnum(4)), S_OK);
  ASSERT_EQ(pmInstrument_->put_Configuration(VelmoraTQ482XPMConfigurationEnum(2)), S_OK);
  Received();
  const InstrumentShadowState before = driver_->ShadowState();

  // failWriteOf makes the driver's write of exactly this text fail, giving kIOError.
  driver_->failWriteOf = "AM0\n";
  EXPECT_EQ(am_->put_Enabled(0), kIOError);
  driver_->failWriteOf.clear();
  // With MEDIUM as the mode answer, both PM calls stop after OPHM with kUnexpectedResponse and
  // send no configuration.
  Override("OPHM", "MEDIUM");
  EXPECT_EQ(pm_->put_Enabled(-1), kUnexpectedResponse);
  EXPECT_EQ(pm_->put_Source(com::Bstr::FromUtf8("INTERNAL").get()), kUnexpectedResponse);
  EXPECT_EQ(Received(), Lines("OPHM\n", "OPHM\n")) << "no configuration without a mode";
  EXPECT_EQ(driver_->ShadowState(), before) << "a failed configuration records no source";

  // The instrument's own refusal, found by the status check after the send.
  driver_->SetQueryInstrumentStatus(true);
  // SetStatus gives the status check something to report, so the AM0 that is sent comes back as
  // kInstrumentError, and the shadow still matches the snapshot.
  SetStatus(0x10);
  EXPECT_EQ(am_->put_Enabled(0), kInstrumentError);
  EXPECT_EQ(driver_->ShadowState(), before);
}

// What a client sees of the class AM, FM and PM on one session, step by step: the calls,
// the bytes the instrument received, and what the driver tracked afterwards.
TEST_F(AnalogModulationTest, ScriptedSession) {
  // One session through many steps, so each step starts from the state the earlier ones left.
  InitLive();
  // The check lambdas read the tracked fields through s after each call.
  const InstrumentShadowState& s = driver_->ShadowState();
  struct Step {
    std::string what;
    std::function<HRESULT()> call;
    HRESULT result;
    std::vector<std::string> sent;
    std::function<void()> check;  // the tracked fields and what the getters read
    // Empty by default, so a step that succeeds also proves no description is left.
    std::string report = "";      // the error description the client reads
  };
  // For steps whose only checks are the result and the lines.
  auto none = [] {};
  // Numbers are truncated toward zero before they go out. 2500.7 Hz is sent as 2.500000 in kilo
  // units under both FMS and FDV. An AM depth of 30.9 is sent as 30 in either scaling, and -2.5 is
  // sent as -2.
  const std::vector<Step> steps = {
      {"FM deviation with the source unknown: the external sensitivity",
       [&] { return fm_->put_Deviation(2500.7); }, S_OK, {"FMS 2.500000 KV\n"}, none},
      {"FM internal, FM unknown: nothing to send", [&] { return PutSource(fm_.get(), "INTERNAL"); }, S_OK, {},
       [&] {
         EXPECT_EQ(s.FMSource, 0);
         EXPECT_EQ(SourceOf(fm_.get()), "INTERNAL");
       }},
      {"FM on: the lock mode starts locked", [&] { return fm_->put_Enabled(-1); }, S_OK, {"FM9\n"},
       [&] { EXPECT_EQ(s.FMEnabled, -1); }},
      {"FM deviation, internal source", [&] { return fm_->put_Deviation(2500.7); }, S_OK, {"FDV 2.500000 KH\n"}, none},
      {"AM on, internal and logarithmic",
       [&] { return amInstrument_->put_Configuration(VelmoraTQ482XAMConfigurationEnum(4)); }, S_OK, {"AM8\n"}, none},
      {"AM rear while on: the input, then the external configuration",
       [&] { return PutSource(am_.get(), "REAR"); }, S_OK, {"AM4\n", "AM2\n"},
       [&] {
         EXPECT_EQ(s.AMSource, 1);
         EXPECT_EQ(s.AMExternalPort, 2);
         // The getter builds the name from the tracked source and port. That is why "front" reads
         // back as "FRONT" further down.
         EXPECT_EQ(SourceOf(am_.get()), "REAR");
       }},
      {"AM unknown name while on", [&] { return PutSource(am_.get(), "SIDE"); }, kInvalidValue, {},
       [&] { EXPECT_EQ(s.AMSource, 1); }, InvalidValueText("SIDE", "put_Source", "val")},
      {"AM off", [&] { return am_->put_Enabled(0); }, S_OK, {"AM0\n"}, none},
      {"AM internal while off: the port stays", [&] { return PutSource(am_.get(), "INTERNAL"); }, S_OK, {},
       [&] {
         // Going internal keeps AMExternalPort at 2.
         EXPECT_EQ(s.AMSource, 0);
         EXPECT_EQ(s.AMExternalPort, 2);
         EXPECT_EQ(SourceOf(am_.get()), "INTERNAL");
       }},
      {"AM Configure while off: the input, the scaling kept, the depth in dB",
       [&] { return am_->Configure(com::Bstr::FromUtf8("FRONT").get(), IviRFSigGenAMScalingEnum(1), 40.0); }, S_OK,
       {"AM3\n", "ASD 40 DV\n"},
       [&] {
         // AM is off, so Configure sends only the input AM3 and the depth in dB. The scaling 1 was
         // already tracked.
         EXPECT_EQ(s.AMSource, 1);
         EXPECT_EQ(s.AMExternalPort, 1);
         EXPECT_EQ(s.AMScaling, 1);
         EXPECT_EQ(s.AMEnabled, 0);
       }},
      {"AM depth, logarithmic: truncated", [&] { return am_->put_Depth(30.9); }, S_OK, {"ASD 30 DV\n"}, none},
      {"AM linear while off", [&] { return am_->put_Scaling(IviRFSigGenAMScalingEnum(0)); }, S_OK, {},
       [&] { EXPECT_EQ(s.AMScaling, 0); }},
      {"AM depth, linear", [&] { return am_->put_Depth(30.9); }, S_OK, {"AMS 30 PCV\n"}, none},
      {"AM depth toward zero", [&] { return am_->put_Depth(-2.5); }, S_OK, {"AMS -2 PCV\n"}, none},
      {"AM on, external linear", [&] { return am_->put_Enabled(-1); }, S_OK, {"AM1\n"}, none},
      {"AM logarithmic while on", [&] { return am_->put_Scaling(IviRFSigGenAMScalingEnum(1)); }, S_OK, {"AM2\n"},
       [&] { EXPECT_EQ(s.AMScaling, 1); }},
      {"AM scaling 7 while on: stored, nothing sent", [&] { return am_->put_Scaling(IviRFSigGenAMScalingEnum(7)); },
       S_OK, {},
       [&] {
         // An out-of-range scaling is stored as given and read back, though no configuration goes
         // out for it.
         EXPECT_EQ(s.AMScaling, 7);
         auto scaling = IviRFSigGenAMScalingEnum(0);
         EXPECT_EQ(am_->get_Scaling(&scaling), S_OK);
         EXPECT_EQ(scaling, 7);
       }},
      {"AM on with scaling 7: refused", [&] { return am_->put_Enabled(-1); }, kInvalidValue, {},
       [&] { EXPECT_EQ(s.AMEnabled, -1); }, InvalidValueText("7", "put_Enabled", "Scaling")},
      {"AM depth with scaling 7: the dB sensitivity",
       [&] {
         // With scaling 7 the depth is read as dB through OAB. It gives 30, the value the "ASD 30
         // DV" step sent.
         double depth = 0.0;
         const HRESULT hr = am_->get_Depth(&depth);
         EXPECT_EQ(depth, 30.0);
         return hr;
       },
       S_OK, {"OAB\n"}, none},
      {"AM internal while on with scaling 7: the logarithmic configuration",
       [&] { return PutSource(am_.get(), "INTERNAL"); }, S_OK, {"AM8\n"},
       [&] {
         // Sending AM8 also rewrote the tracked scaling 7 to 1.
         EXPECT_EQ(s.AMScaling, 1);
         EXPECT_EQ(s.AMSource, 0);
       }},
      {"PM on, external wide", [&] { return pmInstrument_->put_Configuration(VelmoraTQ482XPMConfigurationEnum(2)); },
       S_OK, {"PH2\n"}, none},
      {"PM internal while on: the mode first", [&] { return PutSource(pm_.get(), "INTERNAL"); }, S_OK,
       {"OPHM\n", "PH8\n"}, [&] { EXPECT_EQ(s.PMSource, 0); }},
      {"PM front while on", [&] { return PutSource(pm_.get(), "front"); }, S_OK, {"PH3\n", "OPHM\n", "PH2\n"},
       [&] { EXPECT_EQ(SourceOf(pm_.get()), "FRONT"); }},
      {"PM deviation, external: passed unchanged", [&] { return pm_->put_Deviation(0.125); }, S_OK,
       {"PHS 0.125 RV\n"}, none},
      {"PM Configure: source, then deviation", [&] { return pm_->Configure(com::Bstr::FromUtf8("Internal").get(), 2.5); },
       S_OK, {"OPHM\n", "PH8\n", "PHD 2.5 RD\n"}, none},
      {"FM Configure with an unknown name: nothing else", [&] { return fm_->Configure(com::Bstr::FromUtf8("ALL").get(), 5.0); },
       kInvalidValue, {}, none, InvalidValueText("ALL", "put_Source", "val")},
      {"FM Configure rear while on", [&] { return fm_->Configure(com::Bstr::FromUtf8("REAR").get(), 1000.0); }, S_OK,
       {"FM4\n", "FML\n", "FMS 1.000000 KV\n"}, [&] { EXPECT_EQ(s.FMExternalPort, 2); }},
  };
  // For each step: the result, the description (empty unless the row sets one), the lines, then
  // the checks.
  for (const Step& step : steps) {
    EXPECT_EQ(step.call(), step.result) << step.what;
    EXPECT_EQ(com::TakeThreadErrorDescription(), step.report) << step.what;
    EXPECT_EQ(Received(), step.sent) << step.what;
    step.check();
  }
}

// Each member reads the sensitivity when the tracked source is unknown or external, and the
// deviation only when it is INTERNAL.
TEST_F(AnalogModulationTest, DeviationsReadTheSettingOfTheTrackedSource) {
  InitLive();
  // The settings differ so each reading shows which query answered. FM deviation 12.5 reads 12500
  // and sensitivity 250 reads 250000; the PM values pass unchanged.
  emu_.With([](tq482x::InstrumentState& st) {
    st.settings.fm_deviation_khz = 12.5;
    st.settings.fm_sensitivity_kv = 250.0;
    st.settings.pm_deviation_rd = 1.5;
    st.settings.pm_sensitivity_rv = 0.75;
  });
  struct Row {
    const char* source;  // nullptr: unknown
    const char* fmQuery;
    double fm;
    const char* pmQuery;
    double pm;
  };
  // "OFS" answers in megahertz per volt; the FM member reads it in hertz per volt.
  for (const Row& r : {Row{nullptr, "OFS\n", 250000.0, "OPHS\n", 0.75}, Row{"INTERNAL", "OFD\n", 12500.0, "OPHD\n", 1.5},
                       Row{"FRONT", "OFS\n", 250000.0, "OPHS\n", 0.75}}) {
    const std::string what = r.source ? r.source : "unknown";
    // A source stays set from the row before, so the rows rely on table order with the unknown row
    // first.
    if (r.source) {
      ASSERT_EQ(PutSource(fm_.get(), r.source), S_OK);
      ASSERT_EQ(PutSource(pm_.get(), r.source), S_OK);
      // Discards the source puts' lines so the check sees only the two queries.
      Received();
    }
    // One variable takes both readings, so each getter must overwrite it.
    double value = 0.0;
    EXPECT_EQ(fm_->get_Deviation(&value), S_OK) << what;
    EXPECT_EQ(value, r.fm) << what;
    EXPECT_EQ(pm_->get_Deviation(&value), S_OK) << what;
    EXPECT_EQ(value, r.pm) << what;
    EXPECT_EQ(Received(), Lines(r.fmQuery, r.pmQuery)) << what;
  }
}

// Linear scaling makes get_Depth query OAS, and the internal FM source makes get_Deviation query
// OFD. The 9.0 preset must come back as 0.0 after the failed write.
TEST_F(AnalogModulationTest, AFailedReadLeavesZero) {
  InitLive();
  ASSERT_EQ(am_->put_Scaling(IviRFSigGenAMScalingEnum(0)), S_OK);
  ASSERT_EQ(PutSource(fm_.get(), "INTERNAL"), S_OK);
  emu_.With([](tq482x::InstrumentState& st) {
    st.settings.am_sensitivity_percent = 55;
    st.settings.fm_deviation_khz = 12.5;
  });
  for (const char* query : {"OAS\n", "OFD\n"}) {
    // Assigning replaces the previous iteration's text, so only the current query fails.
    driver_->failWriteOf = query;
    double value = 9.0;
    EXPECT_EQ(std::string(query) == "OAS\n" ? am_->get_Depth(&value) : fm_->get_Deviation(&value), kIOError) << query;
    EXPECT_EQ(value, 0.0) << query;
  }
}

TEST_F(AnalogModulationTest, SourceNamesAreTheWholeTextWithCaseIgnored) {
  InitLive();
  struct Row {
    std::optional<std::string> name;  // none: a null string
    bool accepted;
    std::string reported;  // the name message 23 carries
  };
  // Only the exact words pass, in any case. Surrounding spaces, a list and an empty string are
  // refused. Message 23 quotes the name as given, with an empty value for null.
  for (const Row& r : {Row{"front", true, ""}, Row{"Rear", true, ""}, Row{"iNtErNaL", true, ""},
                       Row{" FRONT", false, " FRONT"}, Row{"FRONT ", false, "FRONT "},
                       Row{"FRONT,REAR", false, "FRONT,REAR"}, Row{"", false, ""}, Row{std::nullopt, false, ""}}) {
    const std::string what = r.name ? "'" + *r.name + "'" : "null";
    for (const Modulation& m : Modulations()) {
      // A default Bstr passes a null BSTR.
      com::Bstr name = r.name ? com::Bstr::FromUtf8(*r.name) : com::Bstr();
      const HRESULT hr = m.putSource(name.get());
      if (r.accepted) {
        EXPECT_EQ(hr, S_OK) << m.name << " " << what;
      } else {
        EXPECT_EQ(hr, kInvalidValue) << m.name << " " << what;
        EXPECT_EQ(com::TakeThreadErrorDescription(), InvalidValueText(r.reported, "put_Source", "val")) << m.name << " " << what;
      }
    }
    // Only FRONT and REAR send at once: the input line of each modulation, in AM, FM, PM order.
    // INTERNAL sends nothing while no modulation is known to be on.
    std::vector<std::string> sent;
    if (r.name == "front") sent = {"AM3\n", "FM3\n", "PH3\n"};
    if (r.name == "Rear") sent = {"AM4\n", "FM4\n", "PH4\n"};
    EXPECT_EQ(Received(), sent) << what;
  }
}

// An external source the instrument-specific configuration set, with the port never
// chosen: the name is unknown, and the client gets a null string without an error.
TEST_F(AnalogModulationTest, AnExternalSourceOnAnUnknownPortReadsAsANullString) {
  // Configuration 1 records an external AM source without a port. get_Source therefore overwrites
  // "stale" with a null string and succeeds.
  InitLive();
  ASSERT_EQ(amInstrument_->put_Configuration(VelmoraTQ482XAMConfigurationEnum(1)), S_OK);
  com::Bstr name = com::Bstr::FromUtf8("stale");
  EXPECT_EQ(am_->get_Source(name.put()), S_OK);
  EXPECT_EQ(name.get(), nullptr);
}

// The instrument members take 32-bit integers. A value with no such truncation is refused
// before anything is sent; the largest ones that have it go out whole.
TEST_F(AnalogModulationTest, DepthsAndDeviationsWithoutA32BitTruncationAreRefused) {
  InitLive();
  // Linear scaling makes put_Depth send "AMS ... PCV", the lines checked at the end.
  ASSERT_EQ(am_->put_Scaling(IviRFSigGenAMScalingEnum(0)), S_OK);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN, infinity, ±3e9, 2^31 and -2^31-1 all truncate outside the 32-bit range. Both members
  // refuse each one with its %f text, and nothing is sent.
  for (double v : {nan, 3e9, -3e9, 2147483648.0, -2147483649.0, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(am_->put_Depth(v), kInvalidValue) << v;
    EXPECT_EQ(com::TakeThreadErrorDescription(), InvalidValueText(text::Format("%f", v), "put_Depth", "val")) << v;
    EXPECT_EQ(fm_->put_Deviation(v), kInvalidValue) << v;
    EXPECT_EQ(com::TakeThreadErrorDescription(), InvalidValueText(text::Format("%f", v), "put_Deviation", "val")) << v;
    EXPECT_TRUE(Received().empty()) << v;
  }
  // Pins the %f text for one value: 3e9 prints as 3000000000.000000.
  EXPECT_EQ(InvalidValueText(text::Format("%f", 3e9), "m", "p"), InvalidValueText("3000000000.000000", "m", "p"));
  // 2147483647.9 truncates to 2^31-1 and -2147483648.9 to -2^31, the accepted edges.
  EXPECT_EQ(am_->put_Depth(2147483647.9), S_OK);
  EXPECT_EQ(am_->put_Depth(-2147483648.9), S_OK);
  EXPECT_EQ(Received(), Lines("AMS 2147483647 PCV\n", "AMS -2147483648 PCV\n"));
}

// Coupling 0 is refused with the AC name in the text. 1 and 5 both succeed, and after the 5 the
// getter reads 1.
TEST_F(AnalogModulationTest, CouplingIsDCOnlyAndTheNominalVoltageIsNotSupported) {
  InitLive();
  for (const Modulation& m : Modulations()) {
    EXPECT_EQ(m.putCoupling(0), kUnsupportedValue) << m.name;
    EXPECT_EQ(com::TakeThreadErrorDescription(),
              "VelmoraTQ482X: Does not support this class-compliant feature:  (enumeration) value IviRFSigGen" + m.name +
                  "ExternalCouplingAC passed as the value for parameter val in method put_ExternalCoupling.")
        << m.name;
    EXPECT_EQ(m.putCoupling(1), S_OK) << m.name;
    EXPECT_EQ(m.putCoupling(5), S_OK) << m.name;
    LONG coupling = 7;
    EXPECT_EQ(m.getCoupling(&coupling), S_OK) << m.name;
    EXPECT_EQ(coupling, 1) << m.name;

    // The 9.0 preset shows that the refused getter writes 0.
    double volts = 9.0;
    EXPECT_EQ(m.getNominalVoltage(&volts), kUnsupportedProperty) << m.name;
    EXPECT_EQ(com::TakeThreadErrorDescription(),
              "VelmoraTQ482X: Does not support this class-compliant feature: property NominalVoltage.")
        << m.name;
    EXPECT_EQ(volts, 0.0) << m.name;
  }
  // None of these calls reaches the instrument or changes the shadow.
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(driver_->ShadowState(), InstrumentShadowState{});
}

// In simulation the members only store values. Enabled starts false, the source starts empty and
// accepts any text, coupling starts at 0 and takes 0, and the nominal voltage reads 0 with
// success.
TEST_F(AnalogModulationTest, SimulatedMembersStoreWhatIsWrittenAndSendNothing) {
  InitSimulated();
  for (const Modulation& m : Modulations()) {
    VARIANT_BOOL on = 7;
    EXPECT_EQ(m.getEnabled(&on), S_OK) << m.name;
    EXPECT_EQ(on, 0) << m.name << ": false before any write";
    EXPECT_EQ(m.putEnabled(-1), S_OK) << m.name;
    EXPECT_EQ(m.getEnabled(&on), S_OK) << m.name;
    EXPECT_EQ(on, -1) << m.name;

    com::Bstr name;
    EXPECT_EQ(m.getSource(name.put()), S_OK) << m.name;
    EXPECT_EQ(Text(name.get()), "") << m.name;
    EXPECT_EQ(m.putSource(com::Bstr::FromUtf8("anything, really").get()), S_OK) << m.name;
    EXPECT_EQ(m.getSource(name.put()), S_OK) << m.name;
    EXPECT_EQ(Text(name.get()), "anything, really") << m.name;

    LONG coupling = 7;
    EXPECT_EQ(m.getCoupling(&coupling), S_OK) << m.name;
    EXPECT_EQ(coupling, 0) << m.name << ": the default until written";
    EXPECT_EQ(m.putCoupling(0), S_OK) << m.name;
    EXPECT_EQ(m.putCoupling(1), S_OK) << m.name;
    EXPECT_EQ(m.getCoupling(&coupling), S_OK) << m.name;
    EXPECT_EQ(coupling, 1) << m.name;

    double volts = 9.0;
    EXPECT_EQ(m.getNominalVoltage(&volts), S_OK) << m.name;
    EXPECT_EQ(volts, 0.0) << m.name;
  }

  // Configure runs in simulation and stores its arguments through the properties.
  ASSERT_EQ(am_->Configure(com::Bstr::FromUtf8("nowhere").get(), IviRFSigGenAMScalingEnum(7), 30.9), S_OK);
  ASSERT_EQ(fm_->Configure(com::Bstr::FromUtf8("FRONT").get(), 2500.7), S_OK);
  ASSERT_EQ(pm_->Configure(com::Bstr::FromUtf8("rear").get(), 0.25), S_OK);
  // Names are kept as written, with no case change and no check against the known names.
  EXPECT_EQ(SourceOf(am_.get()), "nowhere");
  EXPECT_EQ(SourceOf(fm_.get()), "FRONT");
  EXPECT_EQ(SourceOf(pm_.get()), "rear");
  auto scaling = IviRFSigGenAMScalingEnum(0);
  EXPECT_EQ(am_->get_Scaling(&scaling), S_OK);
  EXPECT_EQ(scaling, 7);
  // Depth and deviations read back the exact arguments: 30.9 and 2500.7 are not truncated in
  // simulation.
  double value = 0.0;
  EXPECT_EQ(am_->get_Depth(&value), S_OK);
  EXPECT_EQ(value, 30.9);
  EXPECT_EQ(fm_->get_Deviation(&value), S_OK);
  EXPECT_EQ(value, 2500.7);
  EXPECT_EQ(pm_->get_Deviation(&value), S_OK);
  EXPECT_EQ(value, 0.25);

  EXPECT_TRUE(Received().empty());
  // Configure leaves the shadow at its default, as the other simulated writes do.
  EXPECT_EQ(driver_->ShadowState(), InstrumentShadowState{});
}

}  // namespace
}  // namespace vltq::testing
