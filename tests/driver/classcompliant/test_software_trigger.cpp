// IIviRFSigGen.SendSoftwareTrigger: "UP" steps a list swept by hand, "TRG" starts any
// other sweep; the class sweep mode and the list's single stepping are read through their
// own members, nested in the trigger's trace record.
#include "tests/driver/instrument/instrument_fixture.h"
#include "tests/driver/runtime/trace_fixture.h"

namespace vltq::testing {
namespace {

class SoftwareTriggerTest : public InstrumentTest {
 protected:
  void Open(bool simulated) {
    InitLiveOrSimulated(simulated);
    root_ = Get<IIviRFSigGen>();
    sweep_ = Get<IIviRFSigGenSweep>();
    list_ = Get<IIviRFSigGenList>();
  }
  // The nested members and transfers in the trigger's trace record, as "Interface.Name".
  std::vector<std::string> TracedInside() {
    const std::vector<xml::Element> calls = Methods(driver_->TraceOwner().GetDocument()->DocumentElement());
    if (calls.empty() || Attr(calls.back(), "Name") != "SendSoftwareTrigger") return {"<no trigger record>"};
    std::vector<std::string> inside;
    for (const std::string& child : Children(calls.back())) {
      if (child.starts_with("Method:")) inside.push_back(child.substr(7));
    }
    return inside;
  }

  com::ComPtr<IIviRFSigGen> root_;
  com::ComPtr<IIviRFSigGenSweep> sweep_;
  com::ComPtr<IIviRFSigGenList> list_;
};

TEST_F(SoftwareTriggerTest, SimulationSendsAndReadsNothing) {
  Open(true);
  EXPECT_EQ(root_->SendSoftwareTrigger(), S_OK);
  EXPECT_TRUE(emu_.Transcript().empty());
}

// Right after Initialize the driver knows no sweep mode: nothing is sent.
TEST_F(SoftwareTriggerTest, NoSweepModeYet) {
  Open(false);
  EXPECT_EQ(root_->SendSoftwareTrigger(), kUnexpected);
  EXPECT_EQ(com::TakeThreadErrorDescription(),
            "VelmoraTQ482X: An unexpected error occurred.\r\nUnexpected frequency and power mode settings.");
  EXPECT_TRUE(Received().empty());
}

TEST_F(SoftwareTriggerTest, StepsAListSweptByHandAndStartsAnyOtherSweep) {
  Open(false);
  TempCurrentDirectory cwd;
  ASSERT_EQ(driver_->TraceOwner().Enable(true), S_OK);
  ASSERT_EQ(driver_->TraceOwner().StartTraceFile(*driver_, "VelmoraTQ482X"), S_OK);
  struct Case {
    IviRFSigGenSweepModeEnum mode;
    VARIANT_BOOL singleStep;
    const char* sent;
    std::vector<std::string> traced;
  };
  const Case cases[] = {
      {IviRFSigGenSweepModeList, VARIANT_TRUE, "UP\n",
       {"IIviRFSigGenSweep.get_Mode", "IIviRFSigGenList.get_SingleStepEnabled", "CDriverIOManager.InstrWrite"}},
      {IviRFSigGenSweepModeList, VARIANT_FALSE, "TRG\n",
       {"IIviRFSigGenSweep.get_Mode", "IIviRFSigGenList.get_SingleStepEnabled", "CDriverIOManager.InstrPrintCommand"}},
      // Single stepping counts in list mode only.
      {IviRFSigGenSweepModeFrequencyStep, VARIANT_TRUE, "TRG\n",
       {"IIviRFSigGenSweep.get_Mode", "CDriverIOManager.InstrPrintCommand"}},
      {IviRFSigGenSweepModeNone, VARIANT_FALSE, "TRG\n",
       {"IIviRFSigGenSweep.get_Mode", "CDriverIOManager.InstrPrintCommand"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(sweep_->put_Mode(c.mode), S_OK) << c.mode;
    ASSERT_EQ(list_->put_SingleStepEnabled(c.singleStep), S_OK) << c.mode;
    Received();
    EXPECT_EQ(root_->SendSoftwareTrigger(), S_OK) << c.mode;
    EXPECT_EQ(Received(), Lines(c.sent)) << c.mode << " " << c.singleStep;
    EXPECT_EQ(TracedInside(), c.traced) << c.mode << " " << c.singleStep;
  }
  EXPECT_EQ(emu_.State().events.sweep_triggers, 3u);
}

}  // namespace
}  // namespace vltq::testing
