// The driver's type library VelmoraTQ482XLib 2.1, registered and read back as a client
// would: its 62 type descriptions in order, the error codes, the coclass's 57
// interfaces, the per-interface identifiers, counts and help strings, member ids, and
// the version rule against the registration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/registry.h"
#include "platform/com/typelib.h"
#include "tests/tools/idl/typeinfo_reading.h"
#include "platform/text/encoding.h"

namespace {

namespace fs = std::filesystem;
namespace reg = com::registry;
using com::Bstr;
using com::ComPtr;
using typeinfo_reading::Attr;
using typeinfo_reading::Doc;
using typeinfo_reading::Name;

// Library identifier that SetUp loads by, and that each interface's registry TypeLib key must name
// once registered.
constexpr GUID kLibId = com::MakeGuid("67C5FFA7-5F2D-43D0-8200-6489E627ECDB");
// Custom-data key; every enumeration and interface, indexes 0 to 60, must carry the text
// "library_block" under it, and the coclass at 61 is not checked.
constexpr GUID kLibraryBlock = com::MakeGuid("8AFCDA7F-33B7-3120-86A8-754D2C0C0578");

// Enumeration names in type-index order 0 to 37; index 0 is the error-code enumeration and index
// 37 the power-scaling one, which the error-code test reads by those positions.
const char* const kEnums[38] = {
    "VelmoraTQ482XErrorCodesEnum", "VelmoraTQ482XFrequencyParameterEnum", "VelmoraTQ482XSlaveFrequencyParameterEnum",
    "VelmoraTQ482XPowerLevelParameterEnum", "VelmoraTQ482XSweepRangeEnum", "VelmoraTQ482XAlternateSweepRangeEnum",
    "VelmoraTQ482XSweepModeEnum", "VelmoraTQ482XTriggerModeEnum", "VelmoraTQ482XFrequencySweepSpacingEnum",
    "VelmoraTQ482XMarkerModeEnum", "VelmoraTQ482XPowerLevelingModeEnum", "VelmoraTQ482XExternalSourceEnum",
    "VelmoraTQ482XAMConfigurationEnum", "VelmoraTQ482XFMConfigurationEnum", "VelmoraTQ482XPMConfigurationEnum",
    "VelmoraTQ482XPulseConfigurationEnum", "VelmoraTQ482XInputImpedanceEnum", "VelmoraTQ482XFunctionShapeEnum",
    "VelmoraTQ482XFMLockStatusEnum", "VelmoraTQ482XPMModeEnum", "VelmoraTQ482XPulseWidthEnum",
    "VelmoraTQ482XPulseDelayEnum", "VelmoraTQ482XPulsePolarityEnum", "VelmoraTQ482XClockRateEnum",
    "VelmoraTQ482XPulseModeEnum", "VelmoraTQ482XPulseTriggerEnum", "VelmoraTQ482XPulseEdgeEnum",
    "VelmoraTQ482XSquareWavePresetEnum", "VelmoraTQ482XMeasurementModeEnum", "VelmoraTQ482XMemoryLocationEnum",
    "VelmoraTQ482XBlankingOutputEnum", "VelmoraTQ482XPenliftContactsEnum", "VelmoraTQ482XRfOffAttenuationEnum",
    "VelmoraTQ482XListNumberEnum", "VelmoraTQ482XUserLevelCalTableEnum", "VelmoraTQ482XTriggerConfigurationEnum",
    "VelmoraTQ482XStateEnum", "VelmoraTQ482XPowerScalingEnum",
};

// Expected facts for one interface; a row at position r describes type index 38 + r.
struct InterfaceRow {
  const char* name;
  GUID iid;
  // Compared with TYPEATTR::cFuncs, so a property with both a getter and a putter counts twice.
  uint16_t members;
  const char* help;  // "" for none
};

// Type-index order of the 23 interfaces (38 to 60), which differs from the coclass's order, where
// ModulateScan sits at 20 rather than 14; the registry test also walks these rows. The own counts
// add up to 209.
const InterfaceRow kInterfaces[23] = {
    {"IVelmoraTQ482X", com::MakeGuid("C228DD55-662F-44AA-98C5-E7FAE63F4D29"), 22, "VelmoraTQ482X root interface."},
    {"IVelmoraTQ482XCalibration", com::MakeGuid("171B916F-3132-46A9-8F99-C1CC93F4C4AE"), 3, "IVelmoraTQ4820Calibration Interface"},
    {"IVelmoraTQ482XConfiguration", com::MakeGuid("A17B2DE8-17BB-48D4-834A-6EE3E4C1F41B"), 7, "IVelmoraTQ4820Configuration Interface"},
    {"IVelmoraTQ482XCWFrequency", com::MakeGuid("AFABD8F0-BF03-471F-AA01-C1991E339F83"), 7, "IVelmoraTQ4820CWFrequency Interface"},
    {"IVelmoraTQ482XFastFrequencySwitch", com::MakeGuid("F059E384-A560-4A1B-8811-720D07AD6315"), 2, "IVelmoraTQ4820FastFrequencySwitch Interface"},
    {"IVelmoraTQ482XFrequencySweep", com::MakeGuid("DE626F98-95D9-40F4-80E0-1285F8C8BE46"), 17, "IVelmoraTQ4820FrequencySweep Interface"},
    {"IVelmoraTQ482XListSweep", com::MakeGuid("B7715822-49B6-4518-8A50-5870FB419FDB"), 12, "IVelmoraTQ4820ListSweep Interface"},
    {"IVelmoraTQ482XMarker", com::MakeGuid("C497DB47-FA23-433F-B1CD-419B21E65596"), 3, "IVelmoraTQ4820Marker Interface"},
    {"IVelmoraTQ482XMasterSlave", com::MakeGuid("E24E5C28-C32D-448B-A8EE-88C6EBA312A4"), 6, "IVelmoraTQ4820MasterSlave Interface"},
    {"IVelmoraTQ482XMeasurement", com::MakeGuid("534BA851-5E2A-45E8-BFB9-95BCD7C1403B"), 4, "IVelmoraTQ4820Measurement Interface"},
    {"IVelmoraTQ482XModulateAM", com::MakeGuid("62DA91D7-7233-46CC-96C2-47DEF50B7A4F"), 16, "IVelmoraTQ4820ModulateAM Interface"},
    {"IVelmoraTQ482XModulateFM", com::MakeGuid("132064EC-B462-4261-8C84-1A38B953B9BD"), 13, "IVelmoraTQ4820ModulateFM Interface"},
    {"IVelmoraTQ482XModulatePM", com::MakeGuid("C7F64C44-4624-4813-AC4D-3D91593056DB"), 13, "IVelmoraTQ4820ModulatePM Interface"},
    {"IVelmoraTQ482XModulatePulse", com::MakeGuid("33B65562-9F37-4337-9EDE-03F3E71B3C03"), 29, "IVelmoraTQ4820ModulatePulse Interface"},
    {"IVelmoraTQ482XModulateScan", com::MakeGuid("9B5A1E52-BBAD-4470-93C8-C2E999851ABD"), 1, "IVelmoraTQ4820ModulateScan Interface"},
    {"IVelmoraTQ482XPowerLeveling", com::MakeGuid("C80A8265-138A-499C-851E-739CED872C2F"), 6, "IVelmoraTQ4820OutputPowerLeveling Interface"},
    {"IVelmoraTQ482XPowerOffsetTable", com::MakeGuid("4FE213CA-75D8-47B5-9F30-8D86D6CB5858"), 3, "IVelmoraTQ4820PowerOffsetTable Interface"},
    {"IVelmoraTQ482XStatus", com::MakeGuid("174AA254-B3C1-4EB8-B165-C338D5686196"), 10, "IVelmoraTQ4820Status Interface"},
    {"IVelmoraTQ482XStoredSetup", com::MakeGuid("08903F64-D93A-489C-87C0-BC7F2EC9CD80"), 7, "IVelmoraTQ4820StoredSetup Interface"},
    {"IVelmoraTQ482XSystem", com::MakeGuid("E0068068-B2AE-4A7D-94DA-EFB53314C396"), 7, "IVelmoraTQ4820System Interface"},
    {"IVelmoraTQ482XTrigger", com::MakeGuid("4B040779-DF39-4073-AACF-7F279BCEBFF3"), 5, "IVelmoraTQ4820Trigger Interface"},
    {"IVelmoraTQ482XPower", com::MakeGuid("80F64060-43F1-4584-AB67-E199C6FD2952"), 10, ""},
    {"IVelmoraTQ482XPowerSweep", com::MakeGuid("FEC952E7-79EA-4701-B006-B1F2A2713BC1"), 6, "IVelmoraTQ482XPowerSweep interface."},
};

// The coclass's implemented interfaces in implementation order: the 23 of this library first, then
// 34 from imported libraries; position 23, IIviRFSigGenRF, is followed into its owning library.
const char* const kCoclassInterfaces[57] = {
    "IVelmoraTQ482X", "IVelmoraTQ482XCalibration", "IVelmoraTQ482XConfiguration", "IVelmoraTQ482XCWFrequency",
    "IVelmoraTQ482XFastFrequencySwitch", "IVelmoraTQ482XFrequencySweep", "IVelmoraTQ482XListSweep",
    "IVelmoraTQ482XMarker", "IVelmoraTQ482XMasterSlave", "IVelmoraTQ482XMeasurement", "IVelmoraTQ482XModulateAM",
    "IVelmoraTQ482XModulateFM", "IVelmoraTQ482XModulatePM", "IVelmoraTQ482XModulatePulse",
    "IVelmoraTQ482XPowerLeveling", "IVelmoraTQ482XPowerOffsetTable", "IVelmoraTQ482XStatus",
    "IVelmoraTQ482XStoredSetup", "IVelmoraTQ482XSystem", "IVelmoraTQ482XTrigger", "IVelmoraTQ482XModulateScan",
    "IVelmoraTQ482XPower", "IVelmoraTQ482XPowerSweep",
    "IIviRFSigGenRF", "IIviRFSigGenALC", "IIviRFSigGenLFGeneratorOutput", "IIviRFSigGenLFGenerator",
    "IIviRFSigGenPulseGeneratorDouble", "IIviRFSigGenPulseGeneratorOutput", "IIviRFSigGenPulseGenerator",
    "IIviRFSigGenFrequencySweep", "IIviRFSigGenPowerSweep", "IIviRFSigGenFrequencyStep", "IIviRFSigGenPowerStep",
    "IIviRFSigGenList", "IIviRFSigGenSweep", "IIviRFSigGenReferenceOscillator", "IIviRFSigGenAM", "IIviRFSigGenFM",
    "IIviRFSigGenPM", "IIviRFSigGenAnalogModulationSource", "IIviRFSigGenAnalogModulation",
    "IIviRFSigGenPulseModulation", "IIviRFSigGenArb", "IIviRFSigGenDigitalModulationBase", "IIviRFSigGenTDMA",
    "IIviRFSigGenCDMA", "IIviRFSigGenDigitalModulation", "IIviRFSigGenIQImpairment", "IIviRFSigGenIQ", "IIviRFSigGen",
    "IIviDriver", "IIviDriverOperation", "IIviDriverIdentity", "IIviComponentIdentity", "IIviDriverUtility",
    "IIviClassWrapper",
};

std::string CustomText(ITypeInfo* info, REFGUID guid) {
  VARIANT v;
  EXPECT_EQ(info->GetCustData(guid, &v), S_OK);
  if (v.vt != VT_BSTR) {
    VariantClear(&v);
    return "<none>";
  }
  // The BSTR is handed to Bstr::Adopt and converted to UTF-8 from there.
  return Bstr::Adopt(v.bstrVal).ToUtf8();
}

// One registration of the driver's type data per test, in a registry of its own.
class DriverTypeLibTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary directory as the platform root, so registration lands in a
  // registry private to that test. The type data is loaded from its path and registered, then
  // reopened only through LoadRegTypeLib, as a client would.
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX suffix in the buffer itself, so pattern holds the created
    // directory's path afterwards.
    std::string pattern = (fs::temp_directory_path() / "vltq-driver-typelib-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv(reg::kPlatformRootVariable, root_.c_str(), 1);
    ComPtr<ITypeLib> data;
    // A fatal assertion here ends SetUp, and gtest then skips the test body.
    ASSERT_EQ(LoadTypeLib(text::Utf8ToUtf16(DRIVER_TYPEDATA).c_str(), data.put()), S_OK);
    ASSERT_EQ(RegisterTypeLib(data.get(), text::Utf8ToUtf16(DRIVER_TYPEDATA).c_str(), nullptr), S_OK);
    // From here on only the library identifier is known.
    ASSERT_EQ(LoadRegTypeLib(kLibId, 2, 1, 0x409, lib_.put()), S_OK);
  }
  // lib_ is released first, while the platform root variable still points at the directory, and
  // only then is the variable cleared and the directory deleted.
  void TearDown() override {
    lib_ = nullptr;
    ::unsetenv(reg::kPlatformRootVariable);
    fs::remove_all(root_);
  }

  // On failure this records a non-fatal error and returns an empty pointer, so the caller's next
  // use of the result fails.
  ComPtr<ITypeInfo> Info(UINT index) {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(lib_->GetTypeInfo(index, info.put()), S_OK);
    return info;
  }

  fs::path root_;
  ComPtr<ITypeLib> lib_;
};

TEST_F(DriverTypeLibTest, LibraryAttributes) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, kLibId);
  EXPECT_EQ(attr->wMajorVerNum, 2);
  EXPECT_EQ(attr->wMinorVerNum, 1);
  EXPECT_EQ(attr->lcid, 0x409u);
  lib_->ReleaseTLibAttr(attr);
  Bstr name, doc, file;
  // Index -1 asks for the library's own name, doc string and help file rather than a type's.
  ASSERT_EQ(lib_->GetDocumentation(-1, name.put(), doc.put(), nullptr, file.put()), S_OK);
  EXPECT_EQ(name.ToUtf8(), "VelmoraTQ482XLib");
  EXPECT_EQ(doc.ToUtf8(), "IVI VelmoraTQ482X 2.1 Type Library");
  EXPECT_EQ(file.ToUtf8(), "VelmoraTQ482X.chm");
}

// Index layout checked here: 0 to 37 enumerations, 38 to 60 interfaces matched to kInterfaces[i -
// 38], and 61 the coclass.
TEST_F(DriverTypeLibTest, SixtyTwoTypesEnumerationsThenInterfacesThenTheCoclass) {
  ASSERT_EQ(lib_->GetTypeInfoCount(), 62u);
  for (UINT i = 0; i < 62; ++i) {
    ComPtr<ITypeInfo> info = Info(i);
    TYPEATTR a = Attr(info.get());
    std::string name = Name(info.get());
    if (i < 38) {
      EXPECT_EQ(a.typekind, TKIND_ENUM) << i;
      EXPECT_EQ(name, kEnums[i]) << i;
    } else if (i < 61) {
      const InterfaceRow& row = kInterfaces[i - 38];
      EXPECT_EQ(a.typekind, TKIND_INTERFACE) << i;
      EXPECT_EQ(name, row.name);
      EXPECT_EQ(a.guid, row.iid) << name;
      EXPECT_EQ(a.cFuncs, row.members) << name;
      EXPECT_EQ(Doc(info.get()), row.help) << name;
      // Both flags are masked and only FOLEAUTOMATION may remain, so a dual interface fails.
      EXPECT_EQ(a.wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL), TYPEFLAG_FOLEAUTOMATION) << name;
      EXPECT_EQ((std::pair<int, int>(a.wMajorVerNum, a.wMinorVerNum)), (std::pair<int, int>(0, 0))) << name;
      // The root derives from IIviDriver, every other interface from IUnknown.
      HREFTYPE base = 0;
      // Implementation slot 0 of an interface is its base; for i == 38 it must resolve to
      // IIviDriver.
      ASSERT_EQ(info->GetRefTypeOfImplType(0, &base), S_OK);
      ComPtr<ITypeInfo> baseInfo;
      ASSERT_EQ(info->GetRefTypeInfo(base, baseInfo.put()), S_OK);
      EXPECT_EQ(Name(baseInfo.get()), i == 38 ? "IIviDriver" : "IUnknown") << name;
    } else {
      EXPECT_EQ(a.typekind, TKIND_COCLASS);
      EXPECT_EQ(name, "VelmoraTQ482X");
    }
    // The coclass at 61 is left out of the custom-data check.
    if (i < 61) {
      EXPECT_EQ(CustomText(info.get(), kLibraryBlock), "library_block") << name;
    }
  }
}

// The error codes are index 0; their seven values must appear in this exact VARDESC order, so
// 0x80044001 comes last although it is numerically smallest.
TEST_F(DriverTypeLibTest, ErrorCodesAreExactlyTheSevenListed) {
  ComPtr<ITypeInfo> info = Info(0);
  const std::pair<const char*, uint32_t> expected[] = {
      {"E_VELMORATQ482X_UNEXPECTED", 0x80044210}, {"E_VELMORATQ482X_IO_GENERAL", 0x80044214},
      {"E_VELMORATQ482X_IO_TIMEOUT", 0x80044215}, {"E_VELMORATQ482X_MODEL_NOT_SUPPORTED", 0x80044216},
      {"E_VELMORATQ482X_VALUE_OUT_OF_RANGE", 0x80044217}, {"E_VELMORATQ482X_WRAPPED_DRIVER_ERROR", 0x80044218},
      {"E_VELMORATQ482X_VALUE_NOT_SET", 0x80044001}};
  ASSERT_EQ(Attr(info.get()).cVars, 7);
  EXPECT_EQ(Doc(info.get()), "");
  for (UINT i = 0; i < 7; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(info->GetVarDesc(i, &v), S_OK);
    EXPECT_EQ(Name(info.get(), v->memid), expected[i].first);
    // lVal is signed, so values with the top bit set read negative; casting to uint32_t lets
    // 0x80044210 compare equal to the literal.
    EXPECT_EQ(static_cast<uint32_t>(v->lpvarValue->lVal), expected[i].second) << expected[i].first;
    info->ReleaseVarDesc(v);
  }
  // The one enumeration whose values start at 0.
  ComPtr<ITypeInfo> scaling = Info(37);
  VARDESC* v = nullptr;
  ASSERT_EQ(scaling->GetVarDesc(0, &v), S_OK);
  EXPECT_EQ(v->lpvarValue->lVal, 0);
  EXPECT_EQ(Doc(scaling.get()), "Power scaling mode.");
}

TEST_F(DriverTypeLibTest, CoclassListsItsFiftySevenInterfacesWithTheRootAsDefault) {
  ComPtr<ITypeInfo> coclass;
  // The coclass is found by its class identifier instead of by index 61.
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(com::MakeGuid("BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC"), coclass.put()), S_OK);
  TYPEATTR a = Attr(coclass.get());
  EXPECT_EQ(a.wTypeFlags & TYPEFLAG_FCANCREATE, TYPEFLAG_FCANCREATE);
  // The coclass reports version 1.0, unlike the library's 2.1.
  EXPECT_EQ((std::pair<int, int>(a.wMajorVerNum, a.wMinorVerNum)), (std::pair<int, int>(1, 0)));
  EXPECT_EQ(Doc(coclass.get()), "VelmoraTQ482X Class");
  ASSERT_EQ(a.cImplTypes, 57);
  size_t members = 0;
  for (UINT i = 0; i < 57; ++i) {
    HREFTYPE ref = 0;
    // Starting at -1 means a GetImplTypeFlags that leaves the value unwritten cannot pass as 0.
    INT flags = -1;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
    ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
    ComPtr<ITypeInfo> itf;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, itf.put()), S_OK);
    EXPECT_EQ(Name(itf.get()), kCoclassInterfaces[i]) << i;
    // Only the first implemented interface, the root, may be flagged default; every other must
    // have no flags at all.
    EXPECT_EQ(flags, i == 0 ? IMPLTYPEFLAG_FDEFAULT : 0) << kCoclassInterfaces[i];
    // cFuncs counts only each interface's own functions; the 23 library interfaces give 209, so
    // the 34 imported ones must supply the other 320 to reach 529.
    members += Attr(itf.get()).cFuncs;
  }
  EXPECT_EQ(members, 529u);

  // The class interfaces come from the imported class library.
  HREFTYPE ref = 0;
  // Slot 23 is IIviRFSigGenRF; its identifier and its containing library, version 1.1, show it
  // comes from the imported library rather than a copy in this one.
  ASSERT_EQ(coclass->GetRefTypeOfImplType(23, &ref), S_OK);
  ComPtr<ITypeInfo> rf;
  ASSERT_EQ(coclass->GetRefTypeInfo(ref, rf.put()), S_OK);
  EXPECT_EQ(Attr(rf.get()).guid, com::MakeGuid("47ED52E3-A398-11D4-BA58-000064657374"));
  ComPtr<ITypeLib> owner;
  ASSERT_EQ(rf->GetContainingTypeLib(owner.put(), nullptr), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(owner->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, com::MakeGuid("47ED5127-A398-11D4-BA58-000064657374"));
  EXPECT_EQ((std::pair<int, int>(attr->wMajorVerNum, attr->wMinorVerNum)), (std::pair<int, int>(1, 1)));
  owner->ReleaseTLibAttr(attr);
}

// Ids follow the slot position from 0x60020000 (root) or 0x60010000 (the others); the
// second accessor of a property repeats the first one's id.
TEST_F(DriverTypeLibTest, MemberIdsFollowTheDeclarationOrder) {
  for (UINT i = 38; i < 61; ++i) {
    ComPtr<ITypeInfo> info = Info(i);
    // Example: the root's slot 0 must be 0x60020000, and slot 3 of any other interface 0x60010003.
    const MEMBERID first = i == 38 ? 0x60020000 : 0x60010000;
    std::vector<std::pair<std::string, MEMBERID>> seen;
    for (UINT f = 0; f < Attr(info.get()).cFuncs; ++f) {
      FUNCDESC* d = nullptr;
      ASSERT_EQ(info->GetFuncDesc(f, &d), S_OK);
      std::string name = Name(info.get(), d->memid);
      // The slot index keeps counting across repeated accessors. In the power interface the putter
      // of LevelOffset at slot 5 reuses 0x60010004, and RFEnabled at slot 6 still gets 0x60010006,
      // never 0x60010005.
      MEMBERID expected = first + static_cast<MEMBERID>(f);
      // A name already seen overrides the slot-based id, so a property's second accessor must
      // carry its first accessor's id.
      for (const auto& [n, id] : seen) {
        if (n == name) expected = id;
      }
      EXPECT_EQ(d->memid, expected) << kInterfaces[i - 38].name << " function " << f << " (" << name << ")";
      seen.emplace_back(name, d->memid);
      info->ReleaseFuncDesc(d);
    }
  }
}

TEST_F(DriverTypeLibTest, SpotCheckOfMembers) {
  // The power interface in full: (kind, id, name, help string).
  const struct { INVOKEKIND kind; MEMBERID id; const char* name; const char* help; } power[] = {
      {INVOKE_FUNC, 0x60010000, "ActivatePowerLevelParameter", "Causes the current power level value stored in the specified power level parameter to be output by the instrument."},
      {INVOKE_FUNC, 0x60010001, "SetPowerLevelParameter", "Sets one of the power level parameters (L0-L9) to the specified value, but does not change the power level currently being output by the instrument."},
      {INVOKE_FUNC, 0x60010002, "GetPowerLevelParameter", "Returns one of the power level values (L0-L9)."},
      {INVOKE_FUNC, 0x60010003, "SetOutputPowerLevel", "Sets one of the power level parameters (L0-L9) to the specified value at causes the specified value to be output by the instrument."},
      {INVOKE_PROPERTYGET, 0x60010004, "LevelOffset", "Sets or gets the level offset parameter."},
      {INVOKE_PROPERTYPUT, 0x60010004, "LevelOffset", "Sets or gets the level offset parameter."},
      {INVOKE_PROPERTYPUT, 0x60010006, "RFEnabled", "Enables or disables the RF output."},
      {INVOKE_PROPERTYPUT, 0x60010007, "LevelOffsetEnabled", "Enables or disables the level offset function."},
      {INVOKE_PROPERTYPUT, 0x60010008, "StepAttenuator", "Sets the step attenuator value to the specified value (times 10 dB) in the ALC step attenuator decoupling mode."},
      {INVOKE_PROPERTYPUT, 0x60010009, "Scaling", "Sets the power sweep to either linear or logarithmic operation."},
  };
  // Row 21 of kInterfaces, which is the power interface with no help string of its own; the name
  // check guards that position.
  ComPtr<ITypeInfo> info = Info(38 + 21);
  ASSERT_EQ(Name(info.get()), "IVelmoraTQ482XPower");
  for (UINT f = 0; f < 10; ++f) {
    FUNCDESC* d = nullptr;
    ASSERT_EQ(info->GetFuncDesc(f, &d), S_OK);
    EXPECT_EQ(d->invkind, power[f].kind) << f;
    EXPECT_EQ(d->memid, power[f].id) << f;
    EXPECT_EQ(Name(info.get(), d->memid), power[f].name);
    // Doc with a member id reads that member's help string, so both LevelOffset accessors must
    // report the same text.
    EXPECT_EQ(Doc(info.get(), d->memid), power[f].help);
    info->ReleaseFuncDesc(d);
  }

  // The root's getters hand out the sub-interfaces: [out, retval] IVelmoraTQ482X...** val.
  ComPtr<ITypeInfo> root = Info(38);
  FUNCDESC* d = nullptr;
  // Slot 2 of the root must be a getter whose single parameter is typed pointer to pointer to the
  // CW frequency interface.
  ASSERT_EQ(root->GetFuncDesc(2, &d), S_OK);
  EXPECT_EQ(d->invkind, INVOKE_PROPERTYGET);
  ASSERT_EQ(d->cParams, 1);
  // The chain VT_PTR, VT_PTR, VT_USERDEFINED spells IVelmoraTQ482XCWFrequency** and must be walked
  // in that order before hreftype is valid.
  const TYPEDESC& t = d->lprgelemdescParam[0].tdesc;
  ASSERT_EQ(t.vt, VT_PTR);
  ASSERT_EQ(t.lptdesc->vt, VT_PTR);
  ASSERT_EQ(t.lptdesc->lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> cw;
  // The hreftype belongs to the root's type info, so it is resolved there.
  ASSERT_EQ(root->GetRefTypeInfo(t.lptdesc->lptdesc->hreftype, cw.put()), S_OK);
  EXPECT_EQ(Name(cw.get()), "IVelmoraTQ482XCWFrequency");
  EXPECT_EQ(d->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  root->ReleaseFuncDesc(d);
  // ... and answer for the inherited IIviDriver members.
  BSTR names[4] = {};
  UINT count = 0;
  ComPtr<ITypeInfo> driverBase;
  HREFTYPE ref = 0;
  ASSERT_EQ(root->GetRefTypeOfImplType(0, &ref), S_OK);
  ASSERT_EQ(root->GetRefTypeInfo(ref, driverBase.put()), S_OK);
  FUNCDESC* inherited = nullptr;
  ASSERT_EQ(driverBase->GetFuncDesc(0, &inherited), S_OK);
  // The id of IIviDriver's first member is looked up on the root, which must resolve names through
  // its base; up to four names are accepted.
  EXPECT_EQ(root->GetNames(inherited->memid, names, 4, &count), S_OK);
  driverBase->ReleaseFuncDesc(inherited);
  ASSERT_GE(count, 1u);
  // Each returned BSTR, count of them, is passed to Bstr::Adopt.
  for (UINT i = 0; i < count; ++i) Bstr::Adopt(names[i]);

  // The CW ramp switch is a put-only property with an unnamed value.
  ComPtr<ITypeInfo> cwInfo = Info(38 + 3);
  ASSERT_EQ(cwInfo->GetFuncDesc(6, &d), S_OK);
  EXPECT_EQ(d->invkind, INVOKE_PROPERTYPUT);
  // Only the type of the first parameter is checked, not its name.
  EXPECT_EQ(d->lprgelemdescParam[0].tdesc.vt, VT_BOOL);
  EXPECT_EQ(Doc(cwInfo.get(), d->memid), "Turns the CW ramp on or off.");
  cwInfo->ReleaseFuncDesc(d);
}

TEST_F(DriverTypeLibTest, VersionRuleAndUnregistration) {
  // Every oleautomation interface of the library is registered against it.
  for (const InterfaceRow& row : kInterfaces) {
    // Each interface's registry entry holds, under TypeLib, the library identifier as its default
    // value and the version under "Version".
    const std::string key = "HKEY_CLASSES_ROOT\\Interface\\" + com::FormatGuid(row.iid) + "\\TypeLib";
    EXPECT_EQ(reg::ReadValue(key), com::FormatGuid(kLibId)) << row.name;
    EXPECT_EQ(reg::ReadValue(key, "Version"), "2.1") << row.name;
  }
  // The fixture's handle is dropped before the explicit loads and the later unregistration.
  lib_ = nullptr;
  ComPtr<ITypeLib> lib;
  // Requests with a different major version, or a higher minor than the registered 1, must fail;
  // version 2.0 with locale 0 must succeed and return the registered 2.1.
  EXPECT_EQ(LoadRegTypeLib(kLibId, 1, 0, 0, lib.put()), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(LoadRegTypeLib(kLibId, 2, 2, 0, lib.put()), TYPE_E_LIBNOTREGISTERED);
  ASSERT_EQ(LoadRegTypeLib(kLibId, 2, 0, 0, lib.put()), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->wMinorVerNum, 1);
  lib->ReleaseTLibAttr(attr);

  // Unregistration is for the exact version and locale that SetUp registered.
  ASSERT_EQ(UnRegisterTypeLib(kLibId, 2, 1, 0x409, SYS_WIN32), S_OK);
  // After unregistering, neither 2.0 nor 2.1 may load.
  for (USHORT minor : {0, 1}) EXPECT_EQ(LoadRegTypeLib(kLibId, 2, minor, 0x409, lib.put()), TYPE_E_LIBNOTREGISTERED);
  EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\TypeLib\\" + com::FormatGuid(kLibId)));
  // Unregistering must also remove the Interface key of each of the 23 interfaces, not only the
  // TypeLib key.
  for (const InterfaceRow& row : kInterfaces) {
    EXPECT_FALSE(reg::KeyExists("HKEY_CLASSES_ROOT\\Interface\\" + com::FormatGuid(row.iid))) << row.name;
  }
}

}  // namespace
