// The IVI inherent interfaces on a driver object whose instrument link is a scripted
// fake: Initialize and Close, the option string and DriverSetup, the configuration
// store, the session settings, identity and the utility operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "driver/core/driver_object.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/eventserver/component.h"
#include "platform/ivi/config_store.h"
#include "platform/text/encoding.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace vltq {
namespace {

// Converts the unsigned hex literal to the signed HRESULT type, so the constants below compare
// directly with returned codes.
constexpr HRESULT Hr(uint32_t v) { return static_cast<HRESULT>(v); }
const HRESULT kInvalidValue = Hr(0x80047010u);         // 23
const HRESULT kUnsupportedMethod = Hr(0x80047011u);    // 24
const HRESULT kUnsupportedProperty = Hr(0x80047012u);  // 25
const HRESULT kUnsupportedValue = Hr(0x80047013u);     // 26
const HRESULT kNotInitialized = Hr(0x8004701Du);       // 27
const HRESULT kBadOptionValue = Hr(0x8004704Cu);       // 34
const HRESULT kIdQueryFailed = Hr(0x8004705Eu);        // 42
const HRESULT kResetFailed = Hr(0x8004705Fu);          // 43
const HRESULT kUnknownResource = Hr(0x80047060u);      // 44
const HRESULT kAlreadyInitialized = Hr(0x80047061u);   // 45
const HRESULT kSimulationLocked = Hr(0x80047062u);     // 46
const HRESULT kBadRange = Hr(0x80047064u);             // 48

// Converts a BSTR to UTF-8 so that results compare with plain string literals.
std::string Text(BSTR b) { return text::Utf16ToUtf8(com::BstrView(b)); }

// One transfer the fake instrument saw.
struct Transfer {
  std::string command;
  // The timeout exactly as the driver passed it to the link.
  LONG timeout;
  // True for IoQuery, false for IoWrite.
  bool query;
};

// A driver object whose instrument link is a script: queries answer from `replies`
// (or fail when a failure is queued), every transfer is recorded.
class FakeLinkDriver : public CObjectModelRootNode {
 public:
  explicit FakeLinkDriver(IUnknown* outer) : CObjectModelRootNode(outer) {}

  // Every write and query in the order the driver made them.
  std::vector<Transfer> transfers;
  // Each query consumes one reply from the front.
  std::deque<std::string> replies;
  // Every resource string given to IoOpen, in order.
  std::vector<std::string> opened;
  // Returned by every IoOpen, so a test can make opening fail.
  HRESULT openResult = S_OK;
  HRESULT writeResult = S_OK;
  // Counts IoClose calls; IdentityFromTheInstrument expects one per Close.
  int closes = 0;

  // Appends to the driver's instrument status queue that ErrorQuery reads. UtilityWithAnInstrument
  // expects the entries back newest first.
  void QueueStatus(LONG code, std::string text) { instrumentStatusQueue_.push_back({code, std::move(text)}); }
  // Read-only view of the session flags. OptionStringTable casts the const away to switch Simulate
  // off between cases.
  const SessionFlags& Flags() const { return flags_; }
  const std::string& Serial() const { return serialNumber_; }
  const std::string& Reply() const { return identityReply_; }

 protected:
  // Records the resource and reports openResult without opening anything.
  HRESULT IoOpen(BSTR resource) override {
    opened.push_back(Text(resource));
    return openResult;
  }
  HRESULT IoClose() override {
    ++closes;
    return S_OK;
  }
  HRESULT IoWrite(std::string_view command, LONG timeout) override {
    transfers.push_back({std::string(command), timeout, false});
    return writeResult;
  }
  // The third argument is ignored. With no reply queued the query fails through ReportIOTimeout,
  // which OpenAndIdentityFailures relies on for its timeout case.
  HRESULT IoQuery(std::string_view command, std::string* reply, LONG, LONG timeout) override {
    transfers.push_back({std::string(command), timeout, true});
    if (replies.empty()) return ReportIOTimeout();
    *reply = replies.front();
    replies.pop_front();
    return S_OK;
  }
};

class InherentDriverTest : public ::testing::Test {
 protected:
  // Registers the components the driver looks up. The process store variable is cleared so that
  // only a master file under the temporary root can act as the store.
  void SetUp() override {
    eventserver::RegisterComponent();
    ivi::RegisterConfigStoreComponent();
    ::unsetenv(ivi::kProcessStoreVariable);
    com::registry::SetValue("HKEY_CLASSES_ROOT\\CLSID\\{BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC}\\ProgID", "",
                            "VelmoraTQ482X.VelmoraTQ482X.1");
    // A null outer creates a standalone object, handed back as IUnknown.
    ASSERT_EQ(com::CreateAggregatable<FakeLinkDriver>(nullptr, IUnknown::iid, unknown_.put_void()), S_OK);
    // Treats the IUnknown pointer as the ISupportErrorInfo base and casts down through the root
    // node to the fake. Each static_cast adjusts the pointer along the real inheritance path.
    driver_ = static_cast<FakeLinkDriver*>(static_cast<CObjectModelRootNode*>(static_cast<ISupportErrorInfo*>(unknown_.get())));
    // Each As must succeed, so every test can use all four inherent interfaces.
    ASSERT_EQ(unknown_.As(iviDriver_), S_OK);
    ASSERT_EQ(unknown_.As(operation_), S_OK);
    ASSERT_EQ(unknown_.As(identity_), S_OK);
    ASSERT_EQ(unknown_.As(utility_), S_OK);
  }
  void TearDown() override {
    // Closes only a session a test left open; Close on an uninitialized driver returns
    // kNotInitialized.
    if (driver_->IsInitialized()) iviDriver_->Close();
  }

  HRESULT Init(std::string_view resource, bool idQuery, bool reset, std::string_view options) {
    com::Bstr r = com::Bstr::FromUtf8(resource);
    com::Bstr o = com::Bstr::FromUtf8(options);
    return iviDriver_->Initialize(r.get(), idQuery ? VARIANT_TRUE : VARIANT_FALSE,
                                  reset ? VARIANT_TRUE : VARIANT_FALSE, o.get());
  }
  // The extra text goes after Simulate=true and before DriverSetup. DriverSetup comes last because
  // everything after it belongs to it.
  HRESULT InitSimulated(std::string_view extra = {}) {
    return Init("GPIB0::7::INSTR", false, false,
                std::string("Simulate=true") + std::string(extra) + ",DriverSetup=Model=TQ4821A");
  }

  // Writes the master store file under the platform root.
  void WriteStore(const std::string& xml) {
    // The master store lives at IVI/IviConfigurationStore.xml under the temporary root.
    auto dir = root_.dir() / "IVI";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "IviConfigurationStore.xml") << xml;
  }

  // Calls an identity getter through a member-function pointer, expects S_OK and returns the text
  // as UTF-8.
  std::string Get(HRESULT (IIviDriverIdentity::*getter)(BSTR*)) {
    com::Bstr b;
    EXPECT_EQ((identity_.get()->*getter)(b.put()), S_OK);
    return Text(b.get());
  }

  com::testing::TempPlatformRoot root_;
  com::ComPtr<IUnknown> unknown_;
  // Raw pointer into the object that unknown_ keeps alive.
  FakeLinkDriver* driver_ = nullptr;
  com::ComPtr<IIviDriver> iviDriver_;
  com::ComPtr<IIviDriverOperation> operation_;
  com::ComPtr<IIviDriverIdentity> identity_;
  com::ComPtr<IIviDriverUtility> utility_;
};

// With simulation on and the model named in DriverSetup, Initialize opens nothing and sends
// nothing. The instrument identity getters return fixed text, and a second Close is refused.
TEST_F(InherentDriverTest, SimulatedInitializeNamingTheModelTouchesNoInstrument) {
  ASSERT_EQ(InitSimulated(), S_OK);
  EXPECT_TRUE(driver_->opened.empty());
  EXPECT_TRUE(driver_->transfers.empty());
  EXPECT_EQ(driver_->GetInstrumentModel(), "TQ4821A");
  VARIANT_BOOL on = 0;
  ASSERT_EQ(iviDriver_->get_Initialized(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  for (auto getter : {&IIviDriverIdentity::get_InstrumentModel, &IIviDriverIdentity::get_InstrumentManufacturer,
                      &IIviDriverIdentity::get_InstrumentFirmwareRevision}) {
    EXPECT_EQ(Get(getter), "Not available while simulating");
  }
  EXPECT_EQ(iviDriver_->Close(), S_OK);
  EXPECT_EQ(iviDriver_->Close(), kNotInitialized);
  ASSERT_EQ(iviDriver_->get_Initialized(&on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
}

// Option strings and what Initialize makes of them (no store is present).
TEST_F(InherentDriverTest, OptionStringTable) {
  // Every case starts with no store and a fresh Init. The first case names no model and the third
  // names one only in lower case: both fail the ID query yet leave the session open. An empty key
  // fails with kInvalidValue naming strNameIn.
  struct Case {
    const char* options;
    HRESULT result;
    bool initialized;
    const char* insert;  // expected in the error description
  } cases[] = {
      {"Simulate=true", kIdQueryFailed, true, ""},
      {"SIMULATE=True,driversetup=Model=TQ4823B", S_OK, true, ""},
      {"Simulate=1,DriverSetup=Model=tq4821a", kIdQueryFailed, true, ""},
      {"Simulate=yes,DriverSetup=Model=TQ4821A", kBadOptionValue, false, "yes"},
      {",, RangeCheck = 0 ,junk,=,Simulate=1,DriverSetup=Model=TQ4822B", S_OK, true, ""},
      {"Simulate=1, =x,DriverSetup=Model=TQ4821A", kInvalidValue, false, "strNameIn"},
      {"Simulate=1,DriverSetup=Model=TQ4821A,Trace=maybe", kBadOptionValue, false, "maybe"},
      {"Simulate=1,DriverSetup=Model=TQ4821A,TraceArray=2", kBadOptionValue, false, "2"},
      {"Simulate=1,InterchangeCheck=true,DriverSetup=Model=TQ4821A", kBadOptionValue, true,
       "Interchange check is not supported by the driver."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // RangeCheck and InterchangeCheck are reset before each case so an earlier case cannot leak
    // into the next.
    driver_->IIviDriverOperation_put_RangeCheck(VARIANT_TRUE);
    driver_->IIviDriverOperation_put_InterchangeCheck(VARIANT_FALSE);
    EXPECT_EQ(Init("GPIB0::7::INSTR", false, false, c.options), c.result);
    // Takes the thread's error description. An empty insert is always found, so only the cases
    // with text really check it.
    std::string description = com::TakeThreadErrorDescription();
    EXPECT_NE(description.find(c.insert), std::string::npos) << description;
    EXPECT_EQ(driver_->IsInitialized(), c.initialized);
    if (driver_->IsInitialized()) {
      EXPECT_EQ(iviDriver_->Close(), S_OK);
    }
    // Simulation stays switched on in the flags across the table; switch it off here.
    const_cast<SessionFlags&>(driver_->Flags()).Simulate = false;
  }
}

// Before DriverSetup, empty items and "junk" are skipped, keys are trimmed and an unknown key is
// kept and found without regard to case. Everything after "DriverSetup=" is kept verbatim as the
// setup string, so its simulate=0 leaves simulation on.
TEST_F(InherentDriverTest, SkippedItemsTrimmingAndUnknownKeys) {
  ASSERT_EQ(Init("GPIB0::7::INSTR", false, false,
                 ",, RangeCheck = 0 ,junk,Foo = Bar,Simulate=1,DriverSetup=Model=TQ4822B, Custom = x ,simulate=0"),
            S_OK);
  EXPECT_FALSE(driver_->GetRangeCheck());
  EXPECT_TRUE(driver_->GetSimulate());  // the item after DriverSetup belongs to it
  EXPECT_EQ(driver_->GetInitOption("FOO"), "Bar");
  EXPECT_EQ(driver_->GetDriverSetupOption("custom"), "x");
  EXPECT_EQ(driver_->GetDriverSetupOption("simulate"), "0");
  com::Bstr setup;
  ASSERT_EQ(operation_->get_DriverSetup(setup.put()), S_OK);
  EXPECT_EQ(Text(setup.get()), "Model=TQ4822B, Custom = x ,simulate=0");
  com::Bstr descriptor;
  ASSERT_EQ(operation_->get_IoResourceDescriptor(descriptor.put()), S_OK);
  EXPECT_EQ(Text(descriptor.get()), "GPIB0::7::INSTR");
}

// All the trace keys sit after DriverSetup, so they are read from the setup part. " 42x" follows
// the decimal rule and gives 42, and a negative interval is kept. Setting them does not enable
// tracing.
TEST_F(InherentDriverTest, TraceKeysReachTheTraceOwner) {
  ASSERT_EQ(Init("GPIB0::7::INSTR", false, false,
                 "Simulate=true,DriverSetup=Model=TQ4821A,TraceName=run1,TraceSizeMax= 42x,TraceArray=TRUE,"
                 "TraceArraySizeMax=7,TraceSaveInterval=-3,TraceTransform=plain"),
            S_OK);
  const CTraceOwner& trace = driver_->TraceOwner();
  EXPECT_EQ(trace.GetTraceName(), "run1");
  EXPECT_EQ(trace.GetTraceSizeMax(), 42);
  EXPECT_TRUE(trace.GetTraceArray());
  EXPECT_EQ(trace.GetTraceArraySizeMax(), 7);
  EXPECT_EQ(trace.GetTraceSaveInterval(), -3);
  EXPECT_EQ(trace.GetTraceTransform(), "plain");
  EXPECT_FALSE(trace.IsEnabled());
  EXPECT_EQ(driver_->GetDriverSetupOption("TRACENAME"), "run1");
}

// Megabyte runs of one separator or letter, an embedded NUL and bytes that are not valid UTF-8,
// tried both before DriverSetup and as the whole setup text.
TEST_F(InherentDriverTest, OddOptionStringsAreHarmless) {
  const std::string odd[] = {std::string(1 << 20, ','), std::string(1 << 20, '='), std::string(1 << 20, 'x'),
                             "=,=,=,,==", std::string("a\0b=c", 5), "\xff\xfe=\x80"};
  for (const std::string& o : odd) {
    // In the option part: skipped or kept as unknown keys.
    ASSERT_EQ(Init("GPIB0::7::INSTR", false, false, o + ",Simulate=1,DriverSetup=Model=TQ4821A"), S_OK);
    EXPECT_EQ(iviDriver_->Close(), S_OK);
    // In the DriverSetup part: no model key; the earlier session's model stays.
    EXPECT_EQ(Init("GPIB0::7::INSTR", false, false, "Simulate=1,DriverSetup=" + o), S_OK);
    EXPECT_EQ(driver_->GetInstrumentModel(), "TQ4821A");
    EXPECT_EQ(iviDriver_->Close(), S_OK);
  }
}

// A null resource fails with kInvalidValue naming bstrResourceDescriptor. A second Initialize on
// an open session fails, but the first session stays open.
TEST_F(InherentDriverTest, NullResourceAndSecondInitialize) {
  com::Bstr empty;
  EXPECT_EQ(iviDriver_->Initialize(nullptr, VARIANT_FALSE, VARIANT_FALSE, empty.get()), kInvalidValue);
  EXPECT_NE(com::TakeThreadErrorDescription().find("bstrResourceDescriptor"), std::string::npos);
  EXPECT_FALSE(driver_->IsInitialized());
  ASSERT_EQ(InitSimulated(), S_OK);
  EXPECT_EQ(InitSimulated(), kAlreadyInitialized);
  EXPECT_TRUE(driver_->IsInitialized());
}

// The identity reply's fields, the ID query at every instrument Initialize and the
// model check that only IdQuery asks for.
TEST_F(InherentDriverTest, IdentityFromTheInstrument) {
  // Every non-simulated Initialize sends exactly one ID query with timeout -2, whether or not
  // idQuery is set. A model that is not supported fails only when idQuery is set, and even then
  // the session stays open with the identity fields filled from the reply.
  struct Case {
    const char* reply;
    bool idQuery;
    HRESULT result;
    const char* manufacturer;
    const char* model;
    const char* serial;
    const char* firmware;
  } cases[] = {
      {"Velmora,TQ4821A,1234,2.05", true, S_OK, "Velmora", "TQ4821A", "1234", "2.05"},
      {"Velmora,,TQ4824B,77,3.1", true, S_OK, "Velmora", "TQ4824B", "77", "3.1"},
      {"Velmora,TQ4822A", true, S_OK, "Velmora", "TQ4822A", "", ""},
      {"Other,XYZ,1,1", false, S_OK, "Other", "XYZ", "1", "1"},
      {"Other,XYZ,1,1", true, kIdQueryFailed, "Other", "XYZ", "1", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    driver_->transfers.clear();
    // Exactly one reply is queued, so a second query in the same Initialize would time out.
    driver_->replies = {c.reply};
    EXPECT_EQ(Init("TCPIP0::127.0.0.1::5025::SOCKET", c.idQuery, false, ""), c.result);
    ASSERT_TRUE(driver_->IsInitialized());
    ASSERT_EQ(driver_->transfers.size(), 1u);
    EXPECT_EQ(driver_->transfers[0].command, "*IDN?");
    EXPECT_EQ(driver_->transfers[0].timeout, -2);
    EXPECT_EQ(Get(&IIviDriverIdentity::get_InstrumentManufacturer), c.manufacturer);
    EXPECT_EQ(Get(&IIviDriverIdentity::get_InstrumentModel), c.model);
    EXPECT_EQ(Get(&IIviDriverIdentity::get_InstrumentFirmwareRevision), c.firmware);
    EXPECT_EQ(driver_->Serial(), c.serial);
    EXPECT_EQ(driver_->Reply(), c.reply);
    EXPECT_EQ(iviDriver_->Close(), S_OK);
  }
  // One IoClose per Close, across all five cases.
  EXPECT_EQ(driver_->closes, static_cast<int>(std::size(cases)));
  EXPECT_EQ(driver_->opened.back(), "TCPIP0::127.0.0.1::5025::SOCKET");
}

// An open failure passes its code through, leaves a description mentioning the unknown resource
// and leaves the driver uninitialized.
TEST_F(InherentDriverTest, OpenAndIdentityFailures) {
  driver_->openResult = kUnknownResource;
  EXPECT_EQ(Init("bogus", false, false, ""), kUnknownResource);
  EXPECT_NE(com::TakeThreadErrorDescription().find("Unknown resource"), std::string::npos);
  EXPECT_FALSE(driver_->IsInitialized());

  driver_->openResult = S_OK;  // no reply queued: the ID query times out
  // With nothing queued the ID query times out and Initialize returns that I/O timeout code.
  EXPECT_EQ(Init("GPIB0::7::INSTR", false, false, ""), Hr(0x80044215u));
  EXPECT_TRUE(driver_->IsInitialized());  // the client closes the session
  EXPECT_EQ(iviDriver_->Close(), S_OK);
}

// With reset set, "*RST" is written after the ID query. A failed write gives kResetFailed but
// leaves the session open, and in simulation reset sends nothing.
TEST_F(InherentDriverTest, ResetAtInitialize) {
  driver_->replies = {"Velmora,TQ4821A,1,1"};
  ASSERT_EQ(Init("GPIB0::7::INSTR", true, true, ""), S_OK);
  ASSERT_EQ(driver_->transfers.size(), 2u);
  EXPECT_EQ(driver_->transfers[1].command, "*RST");
  EXPECT_FALSE(driver_->transfers[1].query);
  iviDriver_->Close();

  driver_->replies = {"Velmora,TQ4821A,1,1"};
  // Every write now returns whatever the driver's own I/O error report returns.
  driver_->writeResult = driver_->ReportIOError();
  EXPECT_EQ(Init("GPIB0::7::INSTR", true, true, ""), kResetFailed);
  EXPECT_TRUE(driver_->IsInitialized());
  iviDriver_->Close();

  driver_->writeResult = S_OK;
  driver_->transfers.clear();
  EXPECT_EQ(InitSimulated(), S_OK);
  iviDriver_->Close();
  EXPECT_EQ(Init("GPIB0::7::INSTR", false, true, "Simulate=1,DriverSetup=Model=TQ4825A"), S_OK);
  EXPECT_TRUE(driver_->transfers.empty());
}

// Before Initialize the flags refuse with kNotInitialized. A simulated session refuses to switch
// simulation off but accepts setting it on. InterchangeCheck accepts only false, and RangeCheck
// treats 2 as true.
TEST_F(InherentDriverTest, SessionSettings) {
  VARIANT_BOOL b = 0;
  EXPECT_EQ(operation_->get_Cache(&b), kNotInitialized);
  ASSERT_EQ(InitSimulated(), S_OK);
  EXPECT_EQ(operation_->put_Simulate(VARIANT_FALSE), kSimulationLocked);
  EXPECT_EQ(operation_->put_Simulate(VARIANT_TRUE), S_OK);
  EXPECT_EQ(operation_->put_InterchangeCheck(VARIANT_FALSE), S_OK);
  EXPECT_EQ(operation_->put_InterchangeCheck(VARIANT_TRUE), kUnsupportedValue);
  EXPECT_NE(com::TakeThreadErrorDescription().find("VARIANT_TRUE passed as the value for parameter bInterchangeCheck"),
            std::string::npos);
  ASSERT_EQ(operation_->get_InterchangeCheck(&b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_EQ(operation_->put_QueryInstrumentStatus(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(driver_->transfers.empty());  // nothing sent while simulating
  EXPECT_EQ(operation_->put_RangeCheck(2), S_OK);
  ASSERT_EQ(operation_->get_RangeCheck(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  for (VARIANT_BOOL record : {VARIANT_TRUE, VARIANT_FALSE}) {
    operation_->put_RecordCoercions(record);
    com::Bstr rec;
    // Whether or not coercions are recorded, the next record is an allocated empty string, not
    // null.
    ASSERT_EQ(operation_->GetNextCoercionRecord(rec.put()), S_OK);
    ASSERT_NE(rec.get(), nullptr);
    EXPECT_EQ(SysStringLen(rec.get()), 0u);
  }
  // The BSTR is allocated, freed and nulled so the out parameter starts null; the refused call
  // must leave it null.
  BSTR warning = SysAllocString(u"left");
  SysFreeString(warning);
  warning = nullptr;
  EXPECT_EQ(operation_->GetNextInterchangeWarning(&warning), kUnsupportedMethod);
  EXPECT_EQ(warning, nullptr);
  EXPECT_EQ(operation_->ClearInterchangeWarnings(), kUnsupportedMethod);
  EXPECT_EQ(operation_->ResetInterchangeCheck(), kUnsupportedMethod);
  com::Bstr logical;
  ASSERT_EQ(operation_->get_LogicalName(logical.put()), S_OK);
  EXPECT_EQ(Text(logical.get()), "");
}

// Both switching the cache off and InvalidateAllAttributes drop the simulated value, so the getter
// returns the built-in default 0.0.
TEST_F(InherentDriverTest, SwitchingTheCacheOffForgetsSimulatedValues) {
  ASSERT_EQ(InitSimulated(), S_OK);
  com::ComPtr<IVelmoraTQ482XFrequencySweep> sweep;
  ASSERT_EQ(unknown_.As(sweep), S_OK);
  double dwell = -1;
  for (int way = 0; way < 2; ++way) {
    ASSERT_EQ(sweep->put_DwellTime(0.25), S_OK);
    ASSERT_EQ(sweep->get_DwellTime(&dwell), S_OK);
    EXPECT_EQ(dwell, 0.25);
    // The first pass switches the cache off, the second invalidates all attributes.
    ASSERT_EQ(way == 0 ? operation_->put_Cache(VARIANT_FALSE) : operation_->InvalidateAllAttributes(), S_OK);
    ASSERT_EQ(sweep->get_DwellTime(&dwell), S_OK);
    EXPECT_EQ(dwell, 0.0);  // the built-in default again
  }
}

// With an instrument, switching status querying on sends one "CSB" write. Simulation can be
// switched both on and off.
TEST_F(InherentDriverTest, SettingsWithAnInstrument) {
  driver_->replies = {"Velmora,TQ4821A,1,1"};
  ASSERT_EQ(Init("GPIB0::7::INSTR", true, false, ""), S_OK);
  driver_->transfers.clear();
  EXPECT_EQ(operation_->put_QueryInstrumentStatus(VARIANT_TRUE), S_OK);
  ASSERT_EQ(driver_->transfers.size(), 1u);
  EXPECT_EQ(driver_->transfers[0].command, "CSB");
  EXPECT_EQ(operation_->put_Simulate(VARIANT_TRUE), S_OK);
  EXPECT_EQ(operation_->put_Simulate(VARIANT_FALSE), S_OK);
}

// The driver-level identity getters work before Initialize. The instrument model and group
// capabilities need a session.
TEST_F(InherentDriverTest, IdentityGetters) {
  EXPECT_EQ(Get(&IIviDriverIdentity::get_Identifier), "VelmoraTQ482X");
  EXPECT_EQ(Get(&IIviDriverIdentity::get_Revision), "2.1.2.0");
  EXPECT_EQ(Get(&IIviDriverIdentity::get_Vendor), "Velmora");
  EXPECT_EQ(Get(&IIviDriverIdentity::get_Description),
            "IVI-COM driver for Velmora TQ482X series of signal generators.");
  EXPECT_EQ(Get(&IIviDriverIdentity::get_SupportedInstrumentModels),
            "TQ4824B,TQ4823A,TQ4823B,TQ4822A,TQ4822B,TQ4821A,TQ4821B,TQ4826A,TQ4826B,TQ4825A,TQ4825B,TQ4824A");
  LONG v = 0;
  ASSERT_EQ(identity_->get_SpecificationMajorVersion(&v), S_OK);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(identity_->get_SpecificationMinorVersion(&v), S_OK);
  EXPECT_EQ(v, 1);
  com::Bstr b;
  EXPECT_EQ(identity_->get_InstrumentModel(b.put()), kNotInitialized);
  EXPECT_EQ(identity_->get_GroupCapabilities(b.put()), kNotInitialized);
  ASSERT_EQ(InitSimulated(), S_OK);
  std::string groups = Get(&IIviDriverIdentity::get_GroupCapabilities);
  // The number of commas plus one is the number of listed groups.
  EXPECT_EQ(std::count(groups.begin(), groups.end(), ',') + 1, 19);
  EXPECT_TRUE(groups.starts_with("IviRFSigGenBase,"));
  EXPECT_TRUE(groups.ends_with(",IviRFSigGenSoftwareTrigger"));
}

TEST_F(InherentDriverTest, UtilityWithAnInstrument) {
  driver_->replies = {"Velmora,TQ4821A,1,1"};
  // Status querying is off, so the transfers below come only from the three resets.
  ASSERT_EQ(Init("GPIB0::7::INSTR", true, false, "QueryInstrStatus=false"), S_OK);
  driver_->transfers.clear();
  EXPECT_EQ(utility_->Reset(), S_OK);
  EXPECT_EQ(utility_->Disable(), S_OK);
  // Defaults: the flags come back to the values Initialize saved.
  operation_->put_RangeCheck(VARIANT_FALSE);
  operation_->put_Cache(VARIANT_FALSE);
  EXPECT_EQ(utility_->ResetWithDefaults(), S_OK);
  EXPECT_TRUE(driver_->GetRangeCheck());
  EXPECT_TRUE(driver_->GetCache());
  // Reset, Disable and ResetWithDefaults each write "*RST". The first uses timeout -2 and the next
  // two use 30000.
  ASSERT_EQ(driver_->transfers.size(), 3u);
  for (const Transfer& t : driver_->transfers) {
    EXPECT_EQ(t.command, "*RST");
    EXPECT_FALSE(t.query);  // the instrument never answers its reset
  }
  EXPECT_EQ(driver_->transfers[0].timeout, -2);
  EXPECT_EQ(driver_->transfers[1].timeout, 30000);
  EXPECT_EQ(driver_->transfers[2].timeout, 30000);

  struct Case {
    const char* reply;
    LONG result;
    const char* message;
  } selfTests[] = {{"P", 0, "Selftest passed"}, {"p", 0, "Selftest passed"}, {"P1", -1, "Selftest failed"},
                   {"1", -1, "Selftest failed"}, {"", -1, "Selftest failed"}};
  for (const Case& c : selfTests) {
    driver_->replies = {c.reply};
    LONG result = 99;
    BSTR message = SysAllocString(u"caller's text");  // freed and replaced
    ASSERT_EQ(utility_->SelfTest(&result, &message), S_OK);
    EXPECT_EQ(result, c.result) << c.reply;
    EXPECT_EQ(Text(message), c.message);
    SysFreeString(message);
  }
  // The self-test command is "TST", sent with a 30000 timeout.
  EXPECT_EQ(driver_->transfers.back().command, "TST");
  EXPECT_EQ(driver_->transfers.back().timeout, 30000);

  driver_->QueueStatus(-100, "Command error");
  driver_->QueueStatus(-200, "Execution error");
  // The two queued statuses come back last-queued first, then 0 with "No error." once the queue is
  // empty.
  const std::pair<LONG, const char*> expected[] = {{-200, "Execution error"}, {-100, "Command error"}, {0, "No error."}};
  for (const auto& [code, text] : expected) {
    LONG c = 5;
    BSTR m = SysAllocString(u"old");
    ASSERT_EQ(utility_->ErrorQuery(&c, &m), S_OK);
    EXPECT_EQ(c, code);
    EXPECT_EQ(Text(m), text);
    SysFreeString(m);
  }
}

// Without a session, Reset is refused. In simulation, the utility operations succeed without a
// transfer and the self test reports 0 with "No error.". Locking and the C-session wrapper are
// unsupported, and get_NativeCHandle zeroes the handle before refusing.
TEST_F(InherentDriverTest, UtilityInSimulationAndRefusals) {
  EXPECT_EQ(utility_->Reset(), kNotInitialized);
  ASSERT_EQ(InitSimulated(), S_OK);
  EXPECT_EQ(utility_->Reset(), S_OK);
  EXPECT_EQ(utility_->Disable(), S_OK);
  EXPECT_EQ(utility_->ResetWithDefaults(), S_OK);
  LONG n = 7;
  com::Bstr m;
  ASSERT_EQ(utility_->SelfTest(&n, m.put()), S_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Text(m.get()), "No error.");
  EXPECT_TRUE(driver_->transfers.empty());
  EXPECT_EQ(utility_->LockObject(), kUnsupportedMethod);
  EXPECT_NE(com::TakeThreadErrorDescription().find("method LockObject"), std::string::npos);
  EXPECT_EQ(utility_->UnlockObject(), kUnsupportedMethod);
  com::ComPtr<IIviClassWrapper> wrapper;
  ASSERT_EQ(unknown_.As(wrapper), S_OK);
  EXPECT_EQ(wrapper->AttachToExistingCSession(12), kUnsupportedMethod);
  LONG handle = 42;
  EXPECT_EQ(wrapper->get_NativeCHandle(&handle), kUnsupportedProperty);
  EXPECT_EQ(handle, 0);
  EXPECT_NE(com::TakeThreadErrorDescription().find("property get_NativeCHandle"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// The configuration store's three branches.

const char kStore[] = R"(<?xml version="1.0"?>
<IviConfigStore>
  <HardwareAsset name="Bench" ioResourceDescriptor="TCPIP0::10.0.0.9::5025::SOCKET"/>
  <DriverSession name="SigGen" hardwareAsset="Bench" cache="false" rangeCheck="false" simulate="true"
                 driverSetup="Model=TQ4826B">
    <VirtualName name="Ch" mapTo="Channel"><Range min="1" max="3" startingPhysicalIndex="0"/></VirtualName>
    <VirtualName name="Out" mapTo="RF"/>
    <DataComponent name="Configurable Initial Settings" type="Structure">
      <DataComponent name=" Level " type="Real" value="-10.5"/>
      <DataComponent name="Count" type="Integer" value="12"/>
      <DataComponent name="Fast" type="Boolean" value="true"/>
      <DataComponent name="Label" type="String" value="bench one"/>
      <DataComponent name="Inner" type="Structure">
        <DataComponent name="Hidden" type="String" value="no"/>
      </DataComponent>
    </DataComponent>
  </DriverSession>
  <DriverSession name="Bare" simulate="true"/>
  <DriverSession name="HugeRange" simulate="true">
    <VirtualName name="X" mapTo="Y"><Range min="0" max="2147483647"/></VirtualName>
  </DriverSession>
  <SoftwareModule name="VelmoraTQ482X">
    <DataComponent name="Configurable Initial Settings" type="Structure">
      <DataComponent name="MODEL" type="String" value="TQ4823A"/>
    </DataComponent>
  </SoftwareModule>
</IviConfigStore>)";

// The session name matches without regard to case, but the logical name keeps the caller's
// spelling. Flags come from the session, the descriptor from its hardware asset and the model from
// its driverSetup.
TEST_F(InherentDriverTest, StoreSessionGivesItsSettings) {
  WriteStore(kStore);
  ASSERT_EQ(Init("sigGEN", false, false, ""), S_OK);
  EXPECT_TRUE(driver_->GetSimulate());
  EXPECT_FALSE(driver_->GetCache());
  EXPECT_FALSE(driver_->GetRangeCheck());
  EXPECT_EQ(driver_->GetIoResourceDescriptor(), "TCPIP0::10.0.0.9::5025::SOCKET");
  EXPECT_EQ(driver_->GetInstrumentModel(), "TQ4826B");
  com::Bstr logical;
  ASSERT_EQ(operation_->get_LogicalName(logical.put()), S_OK);
  EXPECT_EQ(Text(logical.get()), "sigGEN");

  // "Ch" covers 1 to 3 with starting physical index 0, so CH2 maps to channel1 and channel2 back
  // to ch3. Results are lower-cased, and a bare name uses the unranged mapping.
  EXPECT_EQ(driver_->GetPhysicalName("CH2"), "channel1");
  EXPECT_EQ(driver_->GetVirtualName("channel2"), "ch3");
  EXPECT_EQ(driver_->GetPhysicalName("ch"), "channel");
  EXPECT_EQ(driver_->GetPhysicalName("out"), "rf");

  // Setting names are trimmed and matched without regard to case, so " Level " is found as
  // "level". A Boolean comes back as VT_I2 holding -1.
  double level = 0;
  ASSERT_TRUE(driver_->GetInitialSettingDouble("level", &level));
  EXPECT_EQ(level, -10.5);
  LONG count = 0;
  ASSERT_TRUE(driver_->GetInitialSettingLong("count", &count));
  EXPECT_EQ(count, 12);
  com::Variant fast;
  ASSERT_TRUE(driver_->GetInitialSetting("FAST", &fast));
  EXPECT_EQ(fast.vt, VT_I2);
  EXPECT_EQ(fast.iVal, -1);
  VARIANT_BOOL fastBool = 0;
  ASSERT_TRUE(driver_->GetInitialSettingBool("fast", &fastBool));
  EXPECT_EQ(fastBool, VARIANT_TRUE);
  std::string label;
  ASSERT_TRUE(driver_->GetInitialSettingString("label", &label));
  EXPECT_EQ(label, "bench one");
  EXPECT_FALSE(driver_->GetInitialSettingString("hidden", &label));  // nested structures are not read
}

// A descriptor that names no session takes the model from the module's initial settings while
// still applying the option string. The session without a hardware asset has an empty descriptor
// and takes its model from DriverSetup.
TEST_F(InherentDriverTest, StoreWithoutTheSessionGivesTheModuleSettings) {
  WriteStore(kStore);
  // A descriptor, not a session: the module's initial settings and the option string.
  ASSERT_EQ(Init("GPIB0::7::INSTR", false, false, "Simulate=true"), S_OK);
  EXPECT_EQ(driver_->GetInstrumentModel(), "TQ4823A");
  EXPECT_EQ(driver_->GetIoResourceDescriptor(), "GPIB0::7::INSTR");
  iviDriver_->Close();
  // The session without a hardware asset has an empty descriptor and no settings.
  ASSERT_EQ(Init("Bare", false, false, "DriverSetup=Model=TQ4821B"), S_OK);
  EXPECT_EQ(driver_->GetIoResourceDescriptor(), "");
  EXPECT_EQ(driver_->GetInstrumentModel(), "TQ4821B");
}

// The store holds neither a matching session nor this module, so the model comes from DriverSetup
// alone.
TEST_F(InherentDriverTest, StoreWithNeitherStillAppliesTheOptionString) {
  WriteStore(R"(<IviConfigStore><SoftwareModule name="Other"/></IviConfigStore>)");
  ASSERT_EQ(InitSimulated(), S_OK);
  EXPECT_EQ(driver_->GetInstrumentModel(), "TQ4821A");
}

TEST_F(InherentDriverTest, ProcessStoreLocationAndBadStores) {
  // A malformed master file means no store: the resource name is the descriptor.
  for (const char* bad : {"<IviConfigStore><DriverSession", "not xml at all",
                          "<IviConfigStore><DriverSession name='s' cache='perhaps'/></IviConfigStore>",
                          "<Other/>"}) {
    // Truncated XML, non-XML, a bad attribute value and a wrong root element are all treated as no
    // store, so the resource name becomes the descriptor.
    WriteStore(bad);
    ASSERT_EQ(Init("s", false, false, "Simulate=1,DriverSetup=Model=TQ4821A"), S_OK) << bad;
    EXPECT_EQ(driver_->GetIoResourceDescriptor(), "s");
    iviDriver_->Close();
  }
  // The process's own file wins over the master.
  auto own = root_.dir() / "own-store.xml";
  std::ofstream(own) << kStore;
  ::setenv(ivi::kProcessStoreVariable, own.c_str(), 1);
  ASSERT_EQ(Init("SigGen", false, false, ""), S_OK);
  EXPECT_EQ(driver_->GetInstrumentModel(), "TQ4826B");
  iviDriver_->Close();
  // A range past the limit is refused, not expanded; the flags read so far are kept.
  EXPECT_EQ(Init("HugeRange", false, false, ""), kBadRange);
  EXPECT_FALSE(driver_->IsInitialized());
  ::unsetenv(ivi::kProcessStoreVariable);
}

TEST_F(InherentDriverTest, StoreComponentMissingMeansNoStore) {
  WriteStore(kStore);
  // With the store component revoked, the session name is taken as a plain descriptor. The
  // component is registered again before the test ends.
  ivi::RevokeConfigStoreComponent();
  ASSERT_EQ(Init("SigGen", false, false, "Simulate=1,DriverSetup=Model=TQ4821A"), S_OK);
  EXPECT_EQ(driver_->GetIoResourceDescriptor(), "SigGen");
  ivi::RegisterConfigStoreComponent();
}

}  // namespace
}  // namespace vltq
