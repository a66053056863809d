// The driver object: its interface map, creation and release, and the wrapper steps
// every member runs (kinds, checks, initial values, simulation, prepared commands).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/server/driver_factory.h"
#include "driver/core/driver_object.h"
#include "driver/core/server/module.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/eventserver/component.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace vltq {
namespace {

constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x8004701Du);  // message 27
constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x80047058u);     // message 37

// Used after a failing call to check the text the driver recorded for it.
std::string TakeDescription() { return com::TakeThreadErrorDescription(); }

// GetErrorInfo hands over the thread's error object. The GUID it carries names the interface that
// raised the error, and GUID_NULL stays when no error object was set.
GUID TakeErrorInterface() {
  com::ComPtr<IErrorInfo> info;
  GUID g = GUID_NULL;
  if (GetErrorInfo(0, info.put()) == S_OK) info->GetGUID(&g);
  return g;
}

// A driver object whose session state a test can set, and whose hooks record the
// prepared command and the error interface they run under.
class TestDriver : public CObjectModelRootNode {
 public:
  // outer is passed on to the base, so the object can be created either stand-alone or aggregated.
  explicit TestDriver(IUnknown* outer) : CObjectModelRootNode(outer) {}

  // The maps are keyed by the lower-cased name.
  void SetNames(std::string lowerVirtual, std::string physical, std::string lowerPhysical, std::string virtualName) {
    // Both maps are written together, and the caller must pass the keys already lower-cased.
    virtualToPhysical_[lowerVirtual] = physical;
    physicalToVirtual_[lowerPhysical] = virtualName;
  }
  void SetInitOption(std::string name, std::string value) { initOptions_[name] = value; }

  // Sets the session state directly, so members pass the Initialize guard without a real session.
  // simulate chooses between the cache path and the hooks.
  void MarkInitialized(bool simulate, std::string model = "TQ4821A") {
    initialized_ = true;
    flags_.Simulate = simulate;
    instrumentModel_ = std::move(model);
  }

  // commands and interfaces are filled by Record, in hook-call order. hookCalls counts each
  // Record.
  std::vector<std::string> commands;
  std::vector<GUID> interfaces;
  int hookCalls = 0;

  // The shared hook as it was before it was written, so a bound member shows the report.
  HRESULT SendPreparedCommand() override { return HookNotImplemented("SendPreparedCommand"); }
  // A member's own hook as it was before it was written.
  HRESULT IIviRFSigGen_SendSoftwareTrigger() override {
    return HookNotImplemented("IIviRFSigGen_SendSoftwareTrigger");
  }
  HRESULT IVelmoraTQ482XFrequencySweep_put_DwellTime(double) override { return Record(); }
  // Returns a value no default could give, so the caller can see the hook's output came through
  // the wrapper.
  HRESULT IVelmoraTQ482XFrequencySweep_get_DwellTime(double* val) override {
    Record();
    *val = 7.5;
    return S_OK;
  }
  HRESULT IVelmoraTQ482XFrequencySweep_put_Mode(VelmoraTQ482XSweepModeEnum) override { return Record(); }
  HRESULT IVelmoraTQ482XListSweep_put_ListIndex(LONG) override { return Record(); }
  HRESULT IVelmoraTQ482XCWFrequency_put_RampEnabled(VARIANT_BOOL) override { return Record(); }
  HRESULT IVelmoraTQ482XStatus_ClearAllStatusBytes() override { return Record(); }
  HRESULT IVelmoraTQ482XCWFrequency_SetOutputFrequency(VelmoraTQ482XFrequencyParameterEnum, double) override {
    return Record();
  }
  HRESULT IVelmoraTQ482XModulateFM_get_LockStatus(VelmoraTQ482XFMLockStatusEnum*) override {
    Record();
    return E_FAIL;  // fails without writing its output
  }
  // The hook fails without writing, so the caller's variable keeps whatever the wrapper preset
  // before the hook ran.
  HRESULT IIviRFSigGenRF_get_OutputEnabled(VARIANT_BOOL*) override {
    Record();
    return E_FAIL;
  }
  // A class member that uses an instrument member through its wrapper.
  HRESULT IIviRFSigGenRF_put_Frequency(double) override {
    // The first Record captures the outer call's command and interface.
    Record();
    com::ComPtr<IVelmoraTQ482XFrequencySweep> sweep;
    // The driver's own interface is fetched and called through it, so the nested call runs the
    // full wrapper of put_DwellTime and pushes its own command and interface.
    QueryInterface(IVelmoraTQ482XFrequencySweep::iid, sweep.put_void());
    HRESULT hr = sweep->put_DwellTime(0.5);
    Record();  // the outer command and interface are current again
    return hr;
  }

 private:
  // Captures the prepared command and the current interface as the running wrapper set them at the
  // moment the hook runs.
  HRESULT Record() {
    ++hookCalls;
    commands.push_back(GetCurrentCommand());
    interfaces.push_back(GetCurrentInterface());
    return S_OK;
  }
};

class DriverObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creating the object needs the event server component, as the creation test below shows.
    eventserver::RegisterComponent();
    com::registry::SetValue("HKEY_CLASSES_ROOT\\CLSID\\{BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC}\\ProgID", "",
                            "VelmoraTQ482X.VelmoraTQ482X.1");
    // No outer unknown is passed, so the object is created stand-alone and answers IUnknown
    // itself.
    ASSERT_EQ(com::CreateAggregatable<TestDriver>(nullptr, IUnknown::iid, unknown_.put_void()), S_OK);
    // Recovers the test object by walking back through the ISupportErrorInfo and
    // CObjectModelRootNode bases. This is only valid while the IUnknown handed out is the
    // ISupportErrorInfo subobject.
    driver_ = static_cast<TestDriver*>(static_cast<CObjectModelRootNode*>(static_cast<ISupportErrorInfo*>(unknown_.get())));
  }

  template <class I>
  com::ComPtr<I> Get() {
    com::ComPtr<I> p;
    // A failed query marks the test failed and returns an empty pointer.
    EXPECT_EQ(unknown_.As(p), S_OK);
    return p;
  }

  // root_ is declared first, so it is destroyed last, after unknown_ has released the object.
  com::testing::TempPlatformRoot root_;
  com::ComPtr<IUnknown> unknown_;
  TestDriver* driver_ = nullptr;
};

TEST_F(DriverObjectTest, AnswersExactlyTheInterfaceMap) {
  const IID ids[] = {
      ISupportErrorInfo::iid, IVelmoraTQ482X::iid, IIviDriver::iid, IIviRFSigGenRF::iid, IIviRFSigGenALC::iid,
      IIviRFSigGenLFGeneratorOutput::iid, IIviRFSigGenLFGenerator::iid, IIviRFSigGenPulseGeneratorDouble::iid,
      IIviRFSigGenPulseGeneratorOutput::iid, IIviRFSigGenPulseGenerator::iid, IIviRFSigGenFrequencySweep::iid,
      IIviRFSigGenPowerSweep::iid, IIviRFSigGenFrequencyStep::iid, IIviRFSigGenPowerStep::iid,
      IIviRFSigGenList::iid, IIviRFSigGenSweep::iid, IIviRFSigGenReferenceOscillator::iid, IIviRFSigGenAM::iid,
      IIviRFSigGenFM::iid, IIviRFSigGenPM::iid, IIviRFSigGenAnalogModulationSource::iid,
      IIviRFSigGenAnalogModulation::iid, IIviRFSigGenPulseModulation::iid, IIviRFSigGenArb::iid,
      IIviRFSigGenDigitalModulationBase::iid, IIviRFSigGenTDMA::iid, IIviRFSigGenCDMA::iid,
      IIviRFSigGenDigitalModulation::iid, IIviRFSigGenIQImpairment::iid, IIviRFSigGenIQ::iid, IIviRFSigGen::iid,
      IIviDriverOperation::iid, IIviDriverIdentity::iid, IIviComponentIdentity::iid, IIviDriverUtility::iid,
      IIviClassWrapper::iid, IVelmoraTQ482XCalibration::iid, IVelmoraTQ482XConfiguration::iid,
      IVelmoraTQ482XCWFrequency::iid, IVelmoraTQ482XFastFrequencySwitch::iid, IVelmoraTQ482XFrequencySweep::iid,
      IVelmoraTQ482XListSweep::iid, IVelmoraTQ482XMarker::iid, IVelmoraTQ482XMasterSlave::iid,
      IVelmoraTQ482XMeasurement::iid, IVelmoraTQ482XModulateAM::iid, IVelmoraTQ482XModulateFM::iid,
      IVelmoraTQ482XModulatePM::iid, IVelmoraTQ482XModulatePulse::iid, IVelmoraTQ482XPowerLeveling::iid,
      IVelmoraTQ482XPowerOffsetTable::iid, IVelmoraTQ482XStatus::iid, IVelmoraTQ482XStoredSetup::iid,
      IVelmoraTQ482XSystem::iid, IVelmoraTQ482XTrigger::iid, IVelmoraTQ482XModulateScan::iid,
      IVelmoraTQ482XPower::iid, IVelmoraTQ482XPowerSweep::iid, IProvideClassInfo::iid};
  // The count stops an entry from silently dropping out of the list: 59 interfaces must answer.
  ASSERT_EQ(std::size(ids), 59u);
  com::ComPtr<ISupportErrorInfo> support = Get<ISupportErrorInfo>();
  for (const IID& iid : ids) {
    com::ComPtr<IUnknown> p;
    EXPECT_EQ(unknown_->QueryInterface(iid, p.put_void()), S_OK) << com::FormatGuid(iid);
    // Every interface leads back to the same identity.
    com::ComPtr<IUnknown> identity;
    ASSERT_EQ(p->QueryInterface(IUnknown::iid, identity.put_void()), S_OK);
    EXPECT_EQ(identity.get(), unknown_.get());
    // Only ISupportErrorInfo and IProvideClassInfo answer S_FALSE. Every other interface in the
    // map reports rich error information.
    const bool describesObject = iid == ISupportErrorInfo::iid || iid == IProvideClassInfo::iid;
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), describesObject ? S_FALSE : S_OK);
  }
  const IID IID_IDispatch = com::MakeGuid("00020400-0000-0000-C000-000000000046");
  // The output is preset to non-null, so the check shows a failed query clears it, as COM
  // requires.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(unknown_->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IUnknown::iid), S_FALSE);

  // The aliases: IIviDriver is the root interface, IIviComponentIdentity the identity one.
  EXPECT_EQ(static_cast<void*>(Get<IIviDriver>().get()), static_cast<void*>(Get<IVelmoraTQ482X>().get()));
  EXPECT_EQ(static_cast<void*>(Get<IIviComponentIdentity>().get()),
            static_cast<void*>(Get<IIviDriverIdentity>().get()));
}

TEST_F(DriverObjectTest, SubInterfaceGettersHandOutTheSameObject) {
  auto root = Get<IVelmoraTQ482X>();
  com::ComPtr<IVelmoraTQ482XCalibration> calibration;
  ASSERT_EQ(root->get_Calibration(calibration.put()), S_OK);  // works before Initialize
  EXPECT_EQ(calibration.get(), Get<IVelmoraTQ482XCalibration>().get());
  com::ComPtr<IIviDriverOperation> operation;
  EXPECT_EQ(root->get_DriverOperation(operation.put()), S_OK);
  EXPECT_EQ(root->get_DriverOperation(nullptr), kNullPointer);
  EXPECT_NE(TakeDescription().find("method get_DriverOperation, parameter val"), std::string::npos);
}

TEST_F(DriverObjectTest, GuardedMembersNeedAnInitializedDriver) {
  auto sweep = Get<IVelmoraTQ482XFrequencySweep>();
  // Preset to 42, so the refusal is seen to leave the output untouched.
  double out = 42.0;
  EXPECT_EQ(sweep->get_DwellTime(&out), kNotInitialized);
  EXPECT_EQ(out, 42.0);  // untouched
  // Even a refused call records the error against the interface it came in on.
  EXPECT_EQ(TakeErrorInterface(), IVelmoraTQ482XFrequencySweep::iid);
  EXPECT_EQ(driver_->hookCalls, 0);
  // The per-call state is back to rest.
  EXPECT_EQ(driver_->CallDepth(), 0u);
  EXPECT_EQ(driver_->CommandDepth(), 0u);
  EXPECT_EQ(driver_->GetCurrentInterface(), GUID_NULL);
}

TEST_F(DriverObjectTest, NullPointersAreRefusedInDeclarationOrder) {
  // The driver is initialized, so the guard passes and only the pointer check can refuse.
  driver_->MarkInitialized(false);
  auto utility = Get<IIviDriverUtility>();
  LONG code = 5;
  // The first argument is a valid pointer and the second is null. The refusal names ErrorMessage
  // and leaves code at 5.
  EXPECT_EQ(utility->ErrorQuery(&code, nullptr), kNullPointer);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(TakeDescription(),
            "VelmoraTQ482X: Null pointer passed for method ErrorQuery, parameter ErrorMessage.");
  auto list = Get<IVelmoraTQ482XListSweep>();
  EXPECT_EQ(list->SetListPower(nullptr), kNullPointer);
  EXPECT_NE(TakeDescription().find("method SetListPower, parameter PowerList."), std::string::npos);
  // No hook ran for either refused call.
  EXPECT_EQ(driver_->hookCalls, 0);
}

TEST_F(DriverObjectTest, SimulatedAccessorsReadBackWhatWasWrittenAndDefaultsOtherwise) {
  driver_->MarkInitialized(true);
  auto sweep = Get<IVelmoraTQ482XFrequencySweep>();
  double dwell = -1;
  EXPECT_EQ(sweep->get_DwellTime(&dwell), S_OK);
  // In simulation, a value never written reads as 0.
  EXPECT_EQ(dwell, 0.0);
  EXPECT_EQ(sweep->put_DwellTime(0.25), S_OK);
  EXPECT_EQ(sweep->get_DwellTime(&dwell), S_OK);
  EXPECT_EQ(dwell, 0.25);

  // The live hook fails, yet in simulation the read succeeds without running the hook.
  auto fm = Get<IVelmoraTQ482XModulateFM>();
  VelmoraTQ482XFMLockStatusEnum lock{};
  EXPECT_EQ(fm->get_LockStatus(&lock), S_OK);
  EXPECT_EQ(lock, 1);  // the driver's own enumerations default to 1

  auto rf = Get<IIviRFSigGenRF>();
  VARIANT_BOOL enabled = VARIANT_TRUE;
  // The bool is preset to true, so reading false shows the simulated default was written.
  EXPECT_EQ(rf->get_OutputEnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);

  // Text values: every read is a new copy.
  auto identity = Get<IIviRFSigGenLFGenerator>();
  com::Bstr name;
  // An unwritten text value comes back as an empty string.
  EXPECT_EQ(identity->get_Name(1, name.put()), S_OK);
  EXPECT_TRUE(name.empty());

  // Invalidating the cache brings the defaults back.
  driver_->InvalidateAll();
  EXPECT_EQ(sweep->get_DwellTime(&dwell), S_OK);
  EXPECT_EQ(dwell, 0.0);
  EXPECT_EQ(driver_->hookCalls, 0);  // no hook runs in simulation
}

// In simulation, index 1 and index 3 share one cached value, so the write through one is read
// through the other.
TEST_F(DriverObjectTest, IndexedAccessorsShareOneValue) {
  driver_->MarkInitialized(true);
  auto pulse = Get<IVelmoraTQ482XModulatePulse>();
  EXPECT_EQ(pulse->put_Delay(VelmoraTQ482XPulseDelay1, 3e-6), S_OK);
  double delay = 0;
  EXPECT_EQ(pulse->get_Delay(VelmoraTQ482XPulseDelay3, &delay), S_OK);
  EXPECT_EQ(delay, 3e-6);
}

TEST_F(DriverObjectTest, OutputsKeepTheirInitialValueWhenAHookFails) {
  driver_->MarkInitialized(false);
  VelmoraTQ482XFMLockStatusEnum lock = VelmoraTQ482XFMLockStatusLocked;
  // The hook fails, yet lock holds 1, the wrapper's preset, instead of the Locked value the caller
  // put there.
  EXPECT_EQ(Get<IVelmoraTQ482XModulateFM>()->get_LockStatus(&lock), E_FAIL);
  EXPECT_EQ(lock, 1);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(Get<IIviRFSigGenRF>()->get_OutputEnabled(&enabled), E_FAIL);
  // The output holds VARIANT_TRUE even though the caller preset false and the hook wrote nothing.
  // The wrapper's initial value stays after the failure.
  EXPECT_EQ(enabled, VARIANT_TRUE);
}

TEST_F(DriverObjectTest, HooksReceiveThePreparedCommandOfEachForm) {
  driver_->MarkInitialized(false);
  auto sweep = Get<IVelmoraTQ482XFrequencySweep>();
  double dwell = 0;
  // The getter returns the hook's 7.5, which proves the live path ran the hook rather than reading
  // the cache.
  EXPECT_EQ(sweep->get_DwellTime(&dwell), S_OK);
  EXPECT_EQ(dwell, 7.5);
  // 1e9 is written as a plain integer, while 2.5e-6 keeps exponent notation.
  EXPECT_EQ(sweep->put_DwellTime(1e9), S_OK);
  EXPECT_EQ(sweep->put_DwellTime(2.5e-6), S_OK);
  EXPECT_EQ(sweep->put_Mode(VelmoraTQ482XSweepModeManual), S_OK);
  // A value without a table row is refused before the hook (message 23).
  EXPECT_EQ(sweep->put_Mode(static_cast<VelmoraTQ482XSweepModeEnum>(9)), static_cast<HRESULT>(0x80047010u));
  // Index 7 becomes a zero-padded field in the template: "ELI0007".
  EXPECT_EQ(Get<IVelmoraTQ482XListSweep>()->put_ListIndex(7), S_OK);
  EXPECT_EQ(Get<IVelmoraTQ482XCWFrequency>()->put_RampEnabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Get<IVelmoraTQ482XStatus>()->ClearAllStatusBytes(), S_OK);
  EXPECT_EQ(Get<IVelmoraTQ482XCWFrequency>()->SetOutputFrequency(VelmoraTQ482XFrequencyF3, 1.5e9), S_OK);
  const std::vector<std::string> expected = {
      "OSD",           // fixed text
      "SDT 1000000000 SEC", "SDT 2.5e-006 SEC",  // template, three-digit exponent
      "MAN",           // enumeration text
      "ELI0007",       // zero-padded template
      "CS1 1",         // boolean text
      "CSB",           // fixed text of a method
      " 1500000000 HZ",  // enumeration text (empty for every parameter) and a value
  };
  // One command per successful hook call, in call order. The refused mode 9 added none.
  EXPECT_EQ(driver_->commands, expected);
  // Every wrapper has unwound, so no prepared command is left on the stack.
  EXPECT_EQ(driver_->CommandDepth(), 0u);
}

TEST_F(DriverObjectTest, NestedWrappersRestoreTheOuterCommandAndInterface) {
  driver_->MarkInitialized(false);
  EXPECT_EQ(Get<IIviRFSigGenRF>()->put_Frequency(1e6), S_OK);
  // Three records: the outer hook before the nested call, the nested DwellTime hook, and the outer
  // hook again.
  ASSERT_EQ(driver_->commands.size(), 3u);
  EXPECT_EQ(driver_->commands[1], "SDT 0.5 SEC");
  // The outer command is the same before and after the nested call, so the nested wrapper restored
  // it.
  EXPECT_EQ(driver_->commands[0], driver_->commands[2]);
  EXPECT_EQ(driver_->interfaces[0], IIviRFSigGenRF::iid);
  EXPECT_EQ(driver_->interfaces[1], IVelmoraTQ482XFrequencySweep::iid);
  EXPECT_EQ(driver_->interfaces[2], IIviRFSigGenRF::iid);
  EXPECT_EQ(driver_->CallDepth(), 0u);
}

TEST_F(DriverObjectTest, UnimplementedHooksReportNotImplemented) {
  driver_->MarkInitialized(false);
  auto marker = Get<IVelmoraTQ482XMarker>();
  // Its hook is the shared default hook that sends the prepared command.
  EXPECT_EQ(marker->put_Mode(VelmoraTQ482XMarkerModeVideo), E_NOTIMPL);
  EXPECT_NE(TakeDescription().find("SendPreparedCommand"), std::string::npos);
  com::ComPtr<IIviRFSigGen> root = Get<IIviRFSigGen>();
  // A member with its own hook reports that hook's name instead.
  EXPECT_EQ(root->SendSoftwareTrigger(), E_NOTIMPL);
  EXPECT_NE(TakeDescription().find("IIviRFSigGen_SendSoftwareTrigger"), std::string::npos);
}

TEST_F(DriverObjectTest, FreshObjectHasTheDefaultSessionState) {
  // A new object has caching and range checking on. Every other flag listed here is off and it is
  // not initialized.
  EXPECT_TRUE(driver_->GetCache());
  EXPECT_TRUE(driver_->GetRangeCheck());
  EXPECT_FALSE(driver_->GetInterchangeCheck());
  EXPECT_FALSE(driver_->GetQueryInstrumentStatus());
  EXPECT_FALSE(driver_->GetRecordCoercions());
  EXPECT_FALSE(driver_->GetSimulate());
  EXPECT_FALSE(driver_->IsInitialized());
  EXPECT_EQ(driver_->GetInstrumentModel(), "");
  EXPECT_FALSE(driver_->GetModelFamily());
  // The IO library name has a default before any session exists.
  EXPECT_EQ(driver_->GetIoLibraryName(), "visa32.dll");
  EXPECT_FALSE(driver_->GetHostProcessName().empty());
}

TEST_F(DriverObjectTest, NodeModelAndNameLookups) {
  driver_->MarkInitialized(true, "TQ4823B");
  EXPECT_TRUE(driver_->IsModel("TQ4823B"));
  // Model matching is exact, so a lower-cased model name does not match.
  EXPECT_FALSE(driver_->IsModel("tq4823b"));  // model names are case-sensitive
  EXPECT_TRUE(driver_->GetModelFamily());
  EXPECT_TRUE(driver_->IsModelFamily("Default"));
  EXPECT_FALSE(driver_->IsModelFamily("default"));

  // Stored under a lower-case key. The lookup below finds it under upper case, so option lookups
  // ignore case.
  driver_->SetInitOption("simulate", "true");
  EXPECT_EQ(driver_->GetInitOption("SIMULATE"), "true");  // option names are not
  // An option never set reads as an empty string.
  EXPECT_EQ(driver_->GetInitOption("cache"), "");

  driver_->SetNames("myscope", "Channel1", "channel1", "MyScope");
  // The virtual name is lower-cased to find the key "myscope". The physical name comes back in its
  // stored case.
  EXPECT_EQ(driver_->GetPhysicalName("MyScope"), "Channel1");
  EXPECT_EQ(driver_->GetPhysicalName("Unmapped"), "Unmapped");  // unchanged, not lower-cased
  // "CHANNEL1" is lower-cased to find the "channel1" key.
  EXPECT_EQ(driver_->GetVirtualName("CHANNEL1"), "MyScope");
}

TEST_F(DriverObjectTest, TheRootLinkHoldsTheObjectUntilReleased) {
  // The object names itself as its root while a session is open: it outlives its
  // clients until the link is dropped.
  driver_->InitializeNode(driver_, nullptr);
  EXPECT_FALSE(driver_->IsChildNode());
  EXPECT_EQ(driver_->GetName(), "VelmoraTQ482X");
  const LONG before = Module().GetLockCount();
  TestDriver* raw = driver_;
  unknown_.reset();
  // The test's pointer is released, but the module lock count is unchanged, so the object is still
  // alive.
  EXPECT_EQ(Module().GetLockCount(), before);  // still alive
  // Dropping the root link releases the last reference, and the module count falls by one.
  raw->ReleaseNode();                           // the last reference goes
  EXPECT_EQ(Module().GetLockCount(), before - 1);
}

// The hooks no part of the driver implements yet; the list only shrinks as the driver
// grows.
TEST(DriverHooks, UnimplementedHookCount) {
  // Any hook still missing from the driver would appear in this list.
  const std::span<const std::string_view> missing = UnimplementedHooks();
  EXPECT_EQ(missing.size(), 0u);
  EXPECT_EQ(std::count(missing.begin(), missing.end(), "IIviDriverIdentity_get_Identifier"), 0);
}

class DriverCreationTest : public ::testing::Test {
 protected:
  com::testing::TempPlatformRoot root_;
};

TEST_F(DriverCreationTest, WithoutTheEventServerCreationFailsAndLeavesNothing) {
  // Revoking the event server makes creation fail. It is registered again at the end, so later
  // tests find it in place.
  eventserver::RevokeComponent();
  const LONG before = Module().GetLockCount();
  void* p = reinterpret_cast<void*>(1);
  // The output is preset to non-null, so the check shows the failure clears it, and the lock count
  // shows no half-built object stayed alive.
  EXPECT_EQ(CreateDriverObject(nullptr, IUnknown::iid, &p), E_FAIL);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Module().GetLockCount(), before);
  eventserver::RegisterComponent();
}

TEST_F(DriverCreationTest, AggregationAllowsOnlyIUnknown) {
  eventserver::RegisterComponent();
  struct Outer : IUnknown {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
  } outer;
  void* p = nullptr;
  // While aggregated, only IUnknown may be requested at creation. Any other interface is refused
  // with CLASS_E_NOAGGREGATION.
  EXPECT_EQ(CreateDriverObject(&outer, IVelmoraTQ482X::iid, &p), CLASS_E_NOAGGREGATION);
  IUnknown* inner = nullptr;
  ASSERT_EQ(CreateDriverObject(&outer, IUnknown::iid, reinterpret_cast<void**>(&inner)), S_OK);
  // The inner unknown answers the interfaces; they delegate IUnknown to the outer.
  com::ComPtr<IVelmoraTQ482X> root;
  ASSERT_EQ(inner->QueryInterface(IVelmoraTQ482X::iid, root.put_void()), S_OK);
  com::ComPtr<IUnknown> viaOuter;
  // The root interface delegates its own IUnknown calls to the outer, and the outer refuses every
  // query.
  EXPECT_EQ(root->QueryInterface(IUnknown::iid, viaOuter.put_void()), E_NOINTERFACE);  // the outer's answer
  // Detach keeps the outer's fake Release from running for this pointer. The inner Release then
  // frees the object.
  root.Detach();  // the outer's count is not real; drop the pointer without releasing
  inner->Release();
}

TEST_F(DriverCreationTest, TwoThreadsCreateObjectsAtOnce) {
  eventserver::RegisterComponent();
  const LONG before = Module().GetLockCount();
  auto work = [] {
    // Each loop's pointer is released at the end of its body, so every object is freed before the
    // next is created.
    for (int i = 0; i < 20; ++i) {
      com::ComPtr<IVelmoraTQ482X> p;
      ASSERT_EQ(CreateDriverObject(nullptr, IVelmoraTQ482X::iid, p.put_void()), S_OK);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  // After both threads finish, the count is back where it started, so every object created
  // concurrently was freed.
  EXPECT_EQ(Module().GetLockCount(), before);
}

}  // namespace
}  // namespace vltq
