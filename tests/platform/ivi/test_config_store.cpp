// The Configuration Store component: its file format, its locations, lookups by name,
// and files it must refuse whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/ivi/config_store.h"
#include "platform/text/encoding.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace ivi {
namespace {

// Converts the BSTR's UTF-16 to UTF-8, so locations can be compared with std::string values.
std::string Text(BSTR b) { return text::Utf16ToUtf8(com::BstrView(b)); }

// One session "Gen" refers to asset "Bench". It holds one virtual name with a single range and a
// structure of five settings, one per data type. The settings are read back in document order by
// index below.
const char kStore[] = R"(<?xml version="1.0"?>
<IviConfigStore>
  <DriverSession name="Gen" hardwareAsset="Bench" simulate="1" cache="false" driverSetup="Model=TQ4821A">
    <VirtualName name="Ch" mapTo="Channel"><Range min="1" max="2" startingPhysicalIndex="5"/></VirtualName>
    <DataComponent name="Configurable Initial Settings" type="Structure">
      <DataComponent name="A" type="Integer" value="-3"/>
      <DataComponent name="B" type="Real" value="2.5e3"/>
      <DataComponent name="C" type="Boolean" value="false"/>
      <DataComponent name="D" type="String"/>
      <DataComponent name="E" type="APIReference" value="whatever"/>
    </DataComponent>
  </DriverSession>
  <HardwareAsset name="Bench" ioResourceDescriptor="GPIB0::3::INSTR"/>
  <SoftwareModule name="VelmoraTQ482X"/>
</IviConfigStore>)";

class ConfigStoreTest : public ::testing::Test {
 protected:
  // Registers the component and clears the process store variable, so each test starts without it.
  // It then creates a fresh, empty store through COM activation.
  void SetUp() override {
    RegisterConfigStoreComponent();
    ::unsetenv(kProcessStoreVariable);
    ASSERT_EQ(CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_ALL, IIviConfigStore::iid, store_.put_void()),
              S_OK);
  }
  // Writes the XML to the same file in the temporary root on every call, then deserializes that
  // path.
  HRESULT Load(const std::string& xml) {
    auto path = root_.dir() / "store.xml";
    std::ofstream(path) << xml;
    return store_->Deserialize(com::Bstr::FromUtf8(path.string()).get());
  }

  com::testing::TempPlatformRoot root_;
  com::ComPtr<IIviConfigStore> store_;
};

TEST_F(ConfigStoreTest, ReadsSessionsAssetsAndSettings) {
  ASSERT_EQ(Load(kStore), S_OK);
  DriverSession s;
  // "GEN" finds "Gen", and "velmoratq482x" finds the module: names match without regard to ASCII
  // case.
  ASSERT_EQ(store_->GetDriverSession(com::Bstr(u"GEN").get(), &s), S_OK);
  EXPECT_TRUE(s.hasHardwareAsset);
  EXPECT_EQ(s.hardwareAsset.ioResourceDescriptor, u"GPIB0::3::INSTR");
  EXPECT_TRUE(s.simulate);
  EXPECT_FALSE(s.cache);
  // The file has no rangeCheck attribute, so this true comes from the default.
  EXPECT_TRUE(s.rangeCheck);  // default
  EXPECT_EQ(s.driverSetup, u"Model=TQ4821A");
  ASSERT_EQ(s.virtualNames.size(), 1u);
  ASSERT_EQ(s.virtualNames[0].ranges.size(), 1u);
  EXPECT_EQ(s.virtualNames[0].ranges[0].startingPhysicalIndex, 5);
  ASSERT_EQ(s.dataComponents.size(), 1u);
  const auto& settings = s.dataComponents[0].children;
  ASSERT_EQ(settings.size(), 5u);
  EXPECT_EQ(std::get<int32_t>(settings[0].value), -3);
  EXPECT_EQ(std::get<double>(settings[1].value), 2500.0);
  EXPECT_EQ(std::get<bool>(settings[2].value), false);
  // A String with no value reads as an empty string. The APIReference value is kept as no value at
  // all (monostate).
  EXPECT_EQ(std::get<std::u16string>(settings[3].value), u"");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(settings[4].value));
  SoftwareModule m;
  EXPECT_EQ(store_->GetSoftwareModule(com::Bstr(u"velmoratq482x").get(), &m), S_OK);
  // An unknown name and a null name both give E_INVALIDARG.
  EXPECT_EQ(store_->GetDriverSession(com::Bstr(u"Other").get(), &s), E_INVALIDARG);
  EXPECT_EQ(store_->GetDriverSession(nullptr, &s), E_INVALIDARG);
}

// The process default is empty while the variable is unset, and otherwise its value verbatim. The
// master location lies under the platform root in IVI.
TEST_F(ConfigStoreTest, Locations) {
  com::Bstr where;
  ASSERT_EQ(store_->get_ProcessDefaultLocation(where.put()), S_OK);
  EXPECT_EQ(Text(where.get()), "");
  ::setenv(kProcessStoreVariable, "/somewhere/store.xml", 1);
  ASSERT_EQ(store_->get_ProcessDefaultLocation(where.put()), S_OK);
  EXPECT_EQ(Text(where.get()), "/somewhere/store.xml");
  ::unsetenv(kProcessStoreVariable);
  ASSERT_EQ(store_->get_MasterLocation(where.put()), S_OK);
  EXPECT_EQ(Text(where.get()), (root_.dir() / "IVI" / "IviConfigurationStore.xml").string());
  // A missing file gives the Win32 file-not-found HRESULT, not E_FAIL.
  EXPECT_EQ(store_->Deserialize(com::Bstr::FromUtf8((root_.dir() / "missing.xml").string()).get()),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// "Gen" is loaded first, so when the lookup fails after each bad file, it shows that a failed load
// discards the earlier content rather than keeping it.
TEST_F(ConfigStoreTest, MalformedFilesLeaveNoStore) {
  ASSERT_EQ(Load(kStore), S_OK);
  // Each line breaks one rule: syntax, DTD entities, the root element, unknown elements, a missing
  // name, an unknown asset, a non-boolean flag, a range value beyond 32 bits, or a value that does
  // not parse as its type.
  const char* bad[] = {
      "",
      "<IviConfigStore>",
      "<!DOCTYPE x [<!ENTITY e 'boom'>]><IviConfigStore/>",
      "<Wrong/>",
      "<IviConfigStore><Unknown/></IviConfigStore>",
      "<IviConfigStore><DriverSession/></IviConfigStore>",
      "<IviConfigStore><DriverSession name='a' hardwareAsset='none'/></IviConfigStore>",
      "<IviConfigStore><DriverSession name='a' simulate='maybe'/></IviConfigStore>",
      "<IviConfigStore><DriverSession name='a'><VirtualName name='v' mapTo='p'><Range min='1' "
      "max='99999999999'/></VirtualName></DriverSession></IviConfigStore>",
      "<IviConfigStore><SoftwareModule name='m'><DataComponent name='x' type='Integer' value='1.5'/>"
      "</SoftwareModule></IviConfigStore>",
      "<IviConfigStore><SoftwareModule name='m'><DataComponent name='x' type='Real' value='abc'/>"
      "</SoftwareModule></IviConfigStore>",
  };
  for (const char* xml : bad) {
    EXPECT_EQ(Load(xml), E_FAIL) << xml;
    DriverSession s;
    EXPECT_EQ(store_->GetDriverSession(com::Bstr(u"Gen").get(), &s), E_INVALIDARG) << "content stayed: " << xml;
  }
  // Structures nested beyond any sensible depth are refused, not recursed into.
  std::string deep = "<IviConfigStore><SoftwareModule name='m'>";
  // 200 nested structures.
  for (int i = 0; i < 200; ++i) deep += "<DataComponent name='s' type='Structure'>";
  for (int i = 0; i < 200; ++i) deep += "</DataComponent>";
  deep += "</SoftwareModule></IviConfigStore>";
  EXPECT_EQ(Load(deep), E_FAIL);
}

// Once revoked, creation fails. Registering again afterwards keeps later tests in the process
// working.
TEST_F(ConfigStoreTest, MissingComponentCannotBeCreated) {
  ASSERT_EQ(RevokeConfigStoreComponent(), S_OK);
  com::ComPtr<IIviConfigStore> none;
  EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_ALL, IIviConfigStore::iid, none.put_void())));
  RegisterConfigStoreComponent();
}

}  // namespace
}  // namespace ivi
