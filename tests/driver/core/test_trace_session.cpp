// Tracing a driver session end to end: the DriverSetup keys of Initialize start the
// trace file, the wrappers record each call with the I/O operations nested inside it,
// and Close saves; a new Initialize of the same object goes on in the same file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "driver/core/driver_object.h"
#include "emulator/emulator.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/eventserver/component.h"
#include "tests/driver/runtime/trace_fixture.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace vltq {
namespace {

using testing::Attr;
using testing::Children;
using testing::Methods;
using ::testing::ElementsAre;

// A driver whose guarded members stand for hooks that talk to the instrument: their
// I/O is recorded as the I/O manager records it.
class TracedDriver : public CObjectModelRootNode {
 public:
  explicit TracedDriver(IUnknown* outer) : CObjectModelRootNode(outer) {}

  HRESULT IVelmoraTQ482XStatus_ClearAllStatusBytes() override {
    const std::string command = "*CLS";
    auto io = TraceCall(*this, "CDriverIOManager", "InstrPrintCommand",
                        [&](CMethodTrace& t) { t.In("bstrCommand", command); });
    return S_OK;
  }
  HRESULT IVelmoraTQ482XListSweep_SetListPower(SAFEARRAY**) override { return S_OK; }
  // Hooks that use the real I/O manager (against the emulator).
  HRESULT IVelmoraTQ482XStatus_get_PrimaryGPIBStatusByte(BYTE* val) override {
    std::string reply;
    HRESULT hr = InstrWrite("*CLS", kKeepSessionTimeout);
    if (SUCCEEDED(hr)) hr = InstrQuery("*IDN?", &reply, 256, kKeepSessionTimeout);
    *val = 5;
    return hr;
  }
  HRESULT IVelmoraTQ482XStatus_put_PrimarySRQMaskByte(BYTE val) override {
    return InstrWrite(std::string("MASK ") + static_cast<char>(val), kKeepSessionTimeout);
  }
};

class TraceSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eventserver::RegisterComponent();
    ASSERT_EQ(com::CreateAggregatable<TracedDriver>(nullptr, IUnknown::iid, unknown_.put_void()), S_OK);
    ASSERT_EQ(unknown_.As(driver_), S_OK);
  }

  HRESULT Initialize(const char16_t* options) {
    com::Bstr resource = com::Bstr::FromLatin1("TCPIP0::127.0.0.1::inst0::INSTR");
    com::Bstr optionString(options);
    return driver_->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, optionString.get());
  }
  template <class I>
  com::ComPtr<I> Get() {
    com::ComPtr<I> p;
    EXPECT_EQ(unknown_.As(p), S_OK);
    return p;
  }
  std::vector<xml::Element> Saved(xml::Document& doc, const char* name) {
    EXPECT_TRUE(doc.Load(cwd_.path() / name)) << doc.LoadError();
    return Methods(doc.DocumentElement());
  }

  platform_time::FakeClock clock_{testing::kTraceStart};
  platform_time::ScopedClock scopedClock_{clock_};
  testing::TempCurrentDirectory cwd_;
  com::testing::TempPlatformRoot root_;
  com::ComPtr<IUnknown> unknown_;
  com::ComPtr<IIviDriver> driver_;
};

TEST_F(TraceSessionTest, ASimulatedSessionRecordsItsCalls) {
  ASSERT_EQ(Initialize(u"Simulate=true, DriverSetup=Model=TQ4821A, Trace=true, TraceName=session"), S_OK);
  // The file exists from the start, and the Initialize that started it is not in it.
  xml::Document atStart;
  EXPECT_TRUE(Saved(atStart, "session.xml").empty());

  auto sweep = Get<IVelmoraTQ482XFrequencySweep>();
  ASSERT_EQ(sweep->put_DwellTime(0.25), S_OK);
  double dwell = 0;
  ASSERT_EQ(sweep->get_DwellTime(&dwell), S_OK);
  ASSERT_EQ(Get<IVelmoraTQ482XCWFrequency>()->put_RampEnabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Get<IVelmoraTQ482XStatus>()->ClearAllStatusBytes(), S_OK);
  ASSERT_EQ(driver_->Close(), S_OK);

  xml::Document doc;
  auto calls = Saved(doc, "session.xml");
  // Initialize itself is not recorded, the I/O set-up it did after the start is.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(Attr(calls[0], "Interface"), "CDriverIOManager");
  EXPECT_EQ(Attr(calls[0], "Name"), "SetTrailingForReads");
  calls.erase(calls.begin());
  EXPECT_EQ(Attr(calls[0], "Interface"), "IVelmoraTQ482XFrequencySweep");
  EXPECT_EQ(Attr(calls[0], "Name"), "put_DwellTime");
  EXPECT_THAT(Children(calls[0]), ElementsAre("val/In=0.25"));
  EXPECT_EQ(Attr(calls[1], "Name"), "get_DwellTime");
  EXPECT_THAT(Children(calls[1]), ElementsAre("val/Out=0.25"));
  EXPECT_THAT(Children(calls[2]), ElementsAre("val/In=-1"));
  EXPECT_EQ(Attr(calls[3], "Name"), "ClearAllStatusBytes");
  EXPECT_THAT(Children(calls[3]), ElementsAre("Method:CDriverIOManager.InstrPrintCommand"));
  EXPECT_THAT(Children(Methods(calls[3])[0]), ElementsAre("bstrCommand/In=*CLS"));
  EXPECT_EQ(Attr(calls[4], "Interface"), "IIviDriver");
  EXPECT_EQ(Attr(calls[4], "Name"), "Close");
}

TEST_F(TraceSessionTest, InitializeAfterCloseContinuesTheTrace) {
  const char16_t* options = u"Simulate=true, DriverSetup=Model=TQ4821A, Trace=true, TraceName=again";
  ASSERT_EQ(Initialize(options), S_OK);
  ASSERT_EQ(driver_->Close(), S_OK);
  ASSERT_EQ(Initialize(options), S_OK);
  ASSERT_EQ(Get<IVelmoraTQ482XFrequencySweep>()->put_DwellTime(1.5), S_OK);
  ASSERT_EQ(driver_->Close(), S_OK);
  xml::Document doc;
  auto calls = Saved(doc, "again.xml");
  std::vector<std::string> names;
  for (const auto& c : calls) names.push_back(Attr(c, "Name"));
  EXPECT_THAT(names, ElementsAre("SetTrailingForReads", "Close", "Initialize", "put_DwellTime", "Close"));
  // The second Initialize is recorded, with the I/O set-up inside it.
  EXPECT_THAT(Children(calls[2]), ::testing::IsSupersetOf({"IdQuery/In=0", "Reset/In=0",
                                                           "Method:CDriverIOManager.SetTrailingForReads"}));
}

TEST_F(TraceSessionTest, ArraySettingsComeFromTheOptionString) {
  ASSERT_EQ(Initialize(u"Simulate=true, DriverSetup=Model=TQ4821A, Trace=true, TraceName=arrays, "
                       u"TraceArray=1, TraceArraySizeMax=2, TraceSaveInterval=0"),
            S_OK);
  SAFEARRAYBOUND bound{3, 1};
  com::SafeArrayPtr list(SafeArrayCreate(VT_R8, 1, &bound));
  for (LONG i = 1; i <= 3; ++i) {
    double v = -10.0 * i;
    ASSERT_EQ(SafeArrayPutElement(list.get(), &i, &v), S_OK);
  }
  SAFEARRAY* p = list.get();
  ASSERT_EQ(Get<IVelmoraTQ482XListSweep>()->SetListPower(&p), S_OK);
  // Saved after the call (interval 0), before Close.
  xml::Document doc;
  auto calls = Saved(doc, "arrays.xml");
  ASSERT_EQ(calls.size(), 2u);  // the I/O set-up of Initialize, then the call
  EXPECT_THAT(Children(calls[1]), ElementsAre("*PowerList/In[1;3] -10 -20"));
  ASSERT_EQ(driver_->Close(), S_OK);
}

TEST_F(TraceSessionTest, ATraceNameOfAForeignFileFailsInitialize) {
  const std::string foreign = "<?xml version=\"1.0\"?>\n<Project/>\n";
  testing::WriteFile(cwd_.path() / "project.xml", foreign);
  EXPECT_EQ(Initialize(u"Simulate=true, DriverSetup=Model=TQ4821A, Trace=true, TraceName=project.xml"),
            static_cast<HRESULT>(0x8004704Cu));
  EXPECT_EQ(testing::ReadFile(cwd_.path() / "project.xml"), foreign);
  VARIANT_BOOL initialized = VARIANT_TRUE;
  ASSERT_EQ(driver_->get_Initialized(&initialized), S_OK);
  EXPECT_EQ(initialized, VARIANT_FALSE);
}

// A trace name of a file that is not XML fails Initialize with a plain E_FAIL (not the
// option-string message a foreign XML document gets) and leaves the file alone.
TEST_F(TraceSessionTest, ATraceNameOfAFileThatIsNotXmlFailsInitializeWithEFail) {
  const std::string text = "name,value\nfreq,1e9\n";
  testing::WriteFile(cwd_.path() / "notes.xml", text);
  EXPECT_EQ(Initialize(u"Simulate=true, DriverSetup=Model=TQ4821A, Trace=true, TraceName=notes"), E_FAIL);
  EXPECT_EQ(testing::ReadFile(cwd_.path() / "notes.xml"), text);
  VARIANT_BOOL initialized = VARIANT_TRUE;
  ASSERT_EQ(driver_->get_Initialized(&initialized), S_OK);
  EXPECT_EQ(initialized, VARIANT_FALSE);
}

// The same against the instrument emulator: the I/O manager's records of a hook's
// transfers nest inside the member, and a control byte in a command keeps the file
// well-formed.
TEST_F(TraceSessionTest, InstrumentTransfersNestInsideTheMember) {
  tq482x::Emulator emu;
  emu.Start();
  const std::u16string options = u"DriverSetup=Trace=true, TraceName=io";
  com::Bstr resource = com::Bstr::FromUtf8(emu.ResourceName());
  com::Bstr optionString(options);
  ASSERT_EQ(driver_->Initialize(resource.get(), VARIANT_TRUE, VARIANT_FALSE, optionString.get()), S_OK)
      << com::TakeThreadErrorDescription();
  auto status = Get<IVelmoraTQ482XStatus>();
  BYTE primary = 0;
  ASSERT_EQ(status->get_PrimaryGPIBStatusByte(&primary), S_OK);
  ASSERT_EQ(status->put_PrimarySRQMaskByte(0x01), S_OK);
  ASSERT_TRUE(emu.WaitForMessages(4, std::chrono::seconds(5)));
  ASSERT_EQ(driver_->Close(), S_OK);
  emu.Stop();

  xml::Document doc;
  auto calls = Saved(doc, "io.xml");  // loads: the control byte was escaped
  std::vector<xml::Element> members;
  for (const auto& c : calls)
    if (Attr(c, "Interface") != "CDriverIOManager") members.push_back(c);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(Attr(members[0], "Name"), "get_PrimaryGPIBStatusByte");
  auto io = Methods(members[0]);
  ASSERT_EQ(io.size(), 2u) << doc.ToString();
  EXPECT_EQ(Attr(io[0], "Interface"), "CDriverIOManager");
  EXPECT_EQ(Attr(io[0], "Name"), "InstrWrite");
  EXPECT_EQ(Attr(io[1], "Interface"), "CDriverIOManager");
  EXPECT_THAT(Children(io[1]), ::testing::Contains("strCommand/In=*IDN?"));
  EXPECT_THAT(Children(io[0]), ::testing::Contains("strCommand/In=*CLS"));
  EXPECT_EQ(Children(members[0]).back(), "val/Out=5");
  EXPECT_EQ(Attr(members[1], "Name"), "put_PrimarySRQMaskByte");
  EXPECT_EQ(Children(members[1]).front(), "val/In=1");
  auto mask = Methods(members[1]);
  ASSERT_EQ(mask.size(), 1u);
  EXPECT_THAT(Children(mask[0]), ::testing::Contains("strCommand/In=MASK \\x01"));
}

}  // namespace
}  // namespace vltq
