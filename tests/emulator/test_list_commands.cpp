// The emulated instrument's list texts ("LF ...", "LP ..." and both in one message): the
// values each item gives, the items it refuses, and the index limit, read straight
// through the table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "emulator/command_table.h"
#include "emulator/commands.h"

namespace tq482x {
namespace {

TEST(ListCommands, ItemsAreReadOrTheWholeListIsRefused) {
  const CommandTable t = DefaultCommandTable();
  const struct {
    const char* message;
    int64_t first_index;
    std::map<int64_t, double> frequencies;
    std::map<int64_t, double> levels;
    uint8_t primary;  // status bits set
  } cases[] = {
      {"LF 1000000000.000000 HZ, 2000000000.000000 HZ", 0, {{0, 1e9}, {1, 2e9}}, {}, 0},
      {"LP -10.000000 DM, 0.500000 DM", 7, {}, {{7, -10.0}, {8, 0.5}}, 0},
      {"LF  +1.5e3 HZ ,-0.000000\tHZ", 0, {{0, 1500.0}, {1, -0.0}}, {}, 0},  // blanks, sign, exponent
      {"LF 1 HZ,", 0, {{0, 1.0}}, {}, 0},                                    // a trailing comma ends nothing
      {"LF 1.5e9 HZ", 0, {{0, 1.5e9}}, {}, 0},
      {"LF 1 HZ, 2 DM", 0, {}, {}, primary::kSyntaxError},  // the other list's unit
      {"LF 1 HZ, , 2 HZ", 0, {}, {}, primary::kSyntaxError},
      {"LF 1 HZ, HZ", 0, {}, {}, primary::kSyntaxError},
      {"LF 1 HZZ", 0, {}, {}, primary::kSyntaxError},
      {"LF +-1 HZ", 0, {}, {}, primary::kSyntaxError},
      {"LP 1 DM, 2 DM, 3 DM", 9998, {}, {{9998, 1.0}, {9999, 2.0}}, primary::kRangeError},  // past index 9999
      // Both lists of one point in one message, the lengths as they come.
      {"LF 1000000000.000000 HZ, 2000000000.000000 HZ LP -10.000000 DM, 0.000000 DM", 0, {{0, 1e9}, {1, 2e9}},
       {{0, -10.0}, {1, 0.0}}, 0},
      {"LF 1 HZ, 2 HZ, 3 HZ LP -3 DM", 5, {{5, 1.0}, {6, 2.0}, {7, 3.0}}, {{5, -3.0}}, 0},
      {"LF 1 HZ LP 2 HZ", 0, {}, {}, primary::kSyntaxError},  // either part unreadable: neither is kept
      {"LF 1 DM LP 2 DM", 0, {}, {}, primary::kSyntaxError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    InstrumentState s;
    s.settings.list_index = c.first_index;
    auto match = t.Find(c.message);
    ASSERT_TRUE(match);
    (*match->handler)(s, match->args);
    EXPECT_EQ(s.settings.list_frequencies[0], c.frequencies);
    EXPECT_EQ(s.settings.list_levels[0], c.levels);
    EXPECT_EQ(s.status.primary, c.primary);
  }
}

}  // namespace
}  // namespace tq482x
