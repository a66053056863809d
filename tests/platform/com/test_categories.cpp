// Component categories: registering and unregistering a class's implemented categories
// leaves exactly the expected keys, and nothing another class still uses is removed.
#include "platform/com/categories.h"

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/registry.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace reg = com::registry;

namespace {

constexpr CLSID kClassA = com::MakeGuid("a1b2c3d4-0001-4000-8000-00000000000a");
constexpr CLSID kClassB = com::MakeGuid("a1b2c3d4-0002-4000-8000-00000000000b");
constexpr CATID kCat1 = com::MakeGuid("47ed5152-a398-11d4-ba58-000064657374");
constexpr CATID kCat2 = com::MakeGuid("47ed5159-a398-11d4-ba58-000064657374");

const std::string kA = "CLSID\\{A1B2C3D4-0001-4000-8000-00000000000A}";
const std::string kB = "CLSID\\{A1B2C3D4-0002-4000-8000-00000000000B}";
const std::string kCat1Name = "{47ED5152-A398-11D4-BA58-000064657374}";
const std::string kCat2Name = "{47ED5159-A398-11D4-BA58-000064657374}";

// Every key below HKEY_CLASSES_ROOT, as paths relative to it.
void CollectKeys(const std::string& path, const std::string& relative, std::set<std::string>& out) {
  std::vector<std::string> names;
  ASSERT_EQ(reg::EnumSubkeys(path, names), S_OK);
  for (const std::string& n : names) {
    std::string child = relative.empty() ? n : relative + "\\" + n;
    out.insert(child);
    CollectKeys(reg::Join(path, n), child, out);
  }
}

std::set<std::string> AllKeys() {
  std::set<std::string> keys;
  CollectKeys(reg::kClassesRoot, "", keys);
  return keys;
}

class CategoriesTest : public ::testing::Test {
 protected:
  com::testing::TempPlatformRoot root_;
};

TEST_F(CategoriesTest, RegisterAndUnregisterLeaveExactlyTheExpectedKeys) {
  const std::string described = "HKEY_CLASSES_ROOT\\Component Categories\\" + kCat1Name;
  ASSERT_EQ(reg::SetValue(described, "409", "Existing description"), S_OK);

  const CATID both[] = {kCat1, kCat2};
  const CATID first[] = {kCat1};
  const CATID second[] = {kCat2};
  ASSERT_EQ(com::RegisterClassImplCategories(kClassA, both), S_OK);
  ASSERT_EQ(com::RegisterClassImplCategories(kClassA, both), S_OK);  // twice: no duplicates
  ASSERT_EQ(com::RegisterClassImplCategories(kClassB, first), S_OK);
  const std::set<std::string> registered = {
      "CLSID",
      kA,
      kA + "\\Implemented Categories",
      kA + "\\Implemented Categories\\" + kCat1Name,
      kA + "\\Implemented Categories\\" + kCat2Name,
      kB,
      kB + "\\Implemented Categories",
      kB + "\\Implemented Categories\\" + kCat1Name,
      "Component Categories",
      "Component Categories\\" + kCat1Name,
      "Component Categories\\" + kCat2Name,
  };
  EXPECT_EQ(AllKeys(), registered);
  EXPECT_EQ(reg::ReadValue(described, "409"), "Existing description");

  // One category of two: the other stays, and so does "Implemented Categories".
  ASSERT_EQ(com::UnRegisterClassImplCategories(kClassA, first), S_OK);
  std::set<std::string> expected = registered;
  expected.erase(kA + "\\Implemented Categories\\" + kCat1Name);
  EXPECT_EQ(AllKeys(), expected);

  // The last one: "Implemented Categories" goes too; the class key and the categories
  // themselves (class B still implements one) stay.
  ASSERT_EQ(com::UnRegisterClassImplCategories(kClassA, second), S_OK);
  expected.erase(kA + "\\Implemented Categories\\" + kCat2Name);
  expected.erase(kA + "\\Implemented Categories");
  EXPECT_EQ(AllKeys(), expected);
  EXPECT_EQ(reg::ReadValue(described, "409"), "Existing description");

  // Unregistering what is not there changes nothing and creates nothing.
  ASSERT_EQ(com::UnRegisterClassImplCategories(kClassA, both), S_OK);
  ASSERT_EQ(com::UnRegisterClassImplCategories(com::MakeGuid("a1b2c3d4-0003-4000-8000-00000000000c"), both), S_OK);
  EXPECT_EQ(AllKeys(), expected);
}

TEST_F(CategoriesTest, RegistryFailuresPassThrough) {
  std::ofstream(root_.file()) << "broken";
  const CATID one[] = {kCat1};
  EXPECT_EQ(com::RegisterClassImplCategories(kClassA, one), HRESULT_FROM_WIN32(ERROR_BADDB));
  EXPECT_EQ(com::UnRegisterClassImplCategories(kClassA, one), HRESULT_FROM_WIN32(ERROR_BADDB));
}

}  // namespace
