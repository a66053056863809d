// Registration scripts: the expansion of replacements, and the delete-first and
// keep-on-unregister marks of the walk.
#include "driver/core/server/registry_script.h"

#include <gtest/gtest.h>

#include "platform/com/registry.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace vltq {
namespace {

namespace reg = com::registry;

// Each name keeps only its last value, so "%Name%-%Name%" gives "second-second", and "%%" yields a
// single percent sign; a lone percent sign, an unterminated name or a name that differs only in
// case makes Expand return false.
TEST(RegistryReplacements, ExpandsNamesLiterally) {
  RegistryReplacements r;
  r.Add("MODULE", "/opt/a%MODULE%b.so");  // never expanded again
  r.Add("Empty", "");
  r.Add("Name", "first");
  r.Add("Name", "second");
  struct Case {
    const char* in;
    bool ok;
    const char* out;
  } cases[] = {
      {"plain text", true, "plain text"},
      {"%MODULE%", true, "/opt/a%MODULE%b.so"},
      {"[%Empty%]", true, "[]"},
      {"%Name%-%Name%", true, "second-second"},
      {"100%%", true, "100%"},
      {"", true, ""},
      {"%module%", false, ""},  // names compare exactly
      {"%Unknown%", false, ""},
      {"50% off", false, ""},
      {"%MODULE", false, ""},
  };
  // Each case first checks Expand's return value; the output is compared only when expansion
  // succeeds, so nothing is asserted about out after a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out;
    ASSERT_EQ(r.Expand(c.in, out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

// kRoot is the key that every script in these tests is registered under; root_ is a member so that
// it lasts for the whole test.
class RegistryScriptTest : public ::testing::Test {
 protected:
  static constexpr char kRoot[] = "HKEY_CLASSES_ROOT\\Script";
  com::testing::TempPlatformRoot root_;
};

// The same values hang on every key level, so each written key reads back as "value" for its
// default (empty-named) value and "fixed" for "Named" once %Text% expands.
constexpr RegistryScriptValue kValues[] = {{"", "%Text%"}, {"Named", "fixed"}};
constexpr RegistryScriptKey kLeaves[] = {{"Leaf", kValues}};
// The three keys differ only in their marks: Fresh is deleted before it is written, Merged is
// written over what is there, and Shared has no values of its own and is kept on unregister.
constexpr RegistryScriptKey kScript[] = {
    {"Fresh", kValues, kLeaves, kKeyDeleteFirst},
    {"Merged", kValues, kLeaves},
    {"Shared", {}, kLeaves, kKeyKeepOnUnregister},
};

TEST_F(RegistryScriptTest, DeleteFirstAndKeepMarks) {
  RegistryReplacements r;
  r.Add("Text", "value");
  for (const char* key : {"Fresh", "Merged", "Shared"}) {
    // An Old subkey is seeded under each key first, so the test can see which marks remove content
    // the script does not list.
    ASSERT_EQ(reg::SetValue(reg::Join(kRoot, std::string(key) + "\\Old"), "", "stale"), S_OK);
  }

  ASSERT_EQ(RegisterScript(kRoot, kScript, r), S_OK);
  // Only the delete-first mark removed Old; Merged kept it because its values were merged in.
  EXPECT_FALSE(reg::KeyExists(reg::Join(kRoot, "Fresh\\Old")));
  EXPECT_TRUE(reg::KeyExists(reg::Join(kRoot, "Merged\\Old")));
  for (const char* key : {"Fresh", "Merged", "Fresh\\Leaf", "Shared\\Leaf"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(reg::ReadValue(reg::Join(kRoot, key)), "value");
    EXPECT_EQ(reg::ReadValue(reg::Join(kRoot, key), "Named"), "fixed");
  }

  // Unregister removes Fresh and Merged with their Old subkeys, but only Leaf under the kept
  // Shared key, so Shared and its Old subkey stay.
  ASSERT_EQ(UnregisterScript(kRoot, kScript, r), S_OK);
  std::vector<std::string> left;
  ASSERT_EQ(reg::EnumSubkeys(kRoot, left), S_OK);
  EXPECT_EQ(left, std::vector<std::string>{"Shared"});
  left.clear();
  ASSERT_EQ(reg::EnumSubkeys(reg::Join(kRoot, "Shared"), left), S_OK);
  EXPECT_EQ(left, std::vector<std::string>{"Old"});  // only the listed subkey went

  // Nothing left to remove is no failure.
  EXPECT_EQ(UnregisterScript(kRoot, kScript, r), S_OK);
}

// %Sub% expands to "a\\b", and the script rejects that as a key name; First is already written by
// then, while neither the "a" key nor Third is created. kBadValue fails because r has no Text.
TEST_F(RegistryScriptTest, AScriptThatDoesNotExpandWritesNothingFromThatKeyOn) {
  RegistryReplacements r;
  r.Add("Sub", "a\\b");
  constexpr RegistryScriptKey kBadName[] = {{"First"}, {"%Sub%"}, {"Third"}};
  constexpr RegistryScriptKey kBadValue[] = {{"Fourth", kValues}};  // %Text% is unknown
  EXPECT_EQ(RegisterScript(kRoot, kBadName, r), E_INVALIDARG);
  EXPECT_EQ(RegisterScript(kRoot, kBadValue, r), E_INVALIDARG);
  EXPECT_TRUE(reg::KeyExists(reg::Join(kRoot, "First")));
  EXPECT_FALSE(reg::KeyExists(reg::Join(kRoot, "a")));
  EXPECT_FALSE(reg::KeyExists(reg::Join(kRoot, "Third")));
  // Unregister stops at the same bad key, but only after First has been removed.
  EXPECT_EQ(UnregisterScript(kRoot, kBadName, r), E_INVALIDARG);
  EXPECT_FALSE(reg::KeyExists(reg::Join(kRoot, "First")));  // removed before the bad key
}

}  // namespace
}  // namespace vltq
