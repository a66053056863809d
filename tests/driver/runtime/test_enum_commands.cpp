// The enum-to-command tables: their rows, per-model lookups and exact reply matching.
#include "driver/runtime/attributes/enum_commands.h"

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace vltq {
namespace {

struct FakeNode : IInstrumentModelSource {
  // The model is a plain field that the tests change after the manager is built.
  std::string model;
  std::string GetInstrumentModel() const override { return model; }
};

// Kept first: the table's first use comes from two threads at once (when the tests run
// one per process, as CTest runs them).
TEST(EnumCommandTables, TwoThreadsBuildingOneTableShareIt) {
  // The barrier releases both threads together so both make the first call at the same moment;
  // both must get the same table, whose value 3 maps to "ELN2".
  std::barrier start(2);
  const CEnumCommandTable* seen[2] = {};
  auto first_use = [&](int i) {
    start.arrive_and_wait();
    seen[i] = &GetEnumCommandTable(EnumTable::ListNumberCommandTable);
  };
  std::thread a(first_use, 0), b(first_use, 1);
  // Each thread writes only its own slot of seen, and joining both before reading makes their
  // writes visible here.
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->FindCommand(3, ""), "ELN2");
}

// A row maps the value to the text for commands and the text back to the value for replies.
struct Row {
  EnumTable table;
  int32_t value;
  const char* text;
};

// Every row of every table, and the first value past each table's last row.
const std::vector<Row> kRows = {
    {EnumTable::SweepRangeCommandTable, 1, "SF1"}, {EnumTable::SweepRangeCommandTable, 2, "SF3"},
    {EnumTable::SweepRangeCommandTable, 3, "FUL"}, {EnumTable::SweepRangeCommandTable, 4, "DF0"},
    {EnumTable::SweepRangeCommandTable, 5, "DF1"}, {EnumTable::SweepRangeCommandTable, 6, "DF5"},
    {EnumTable::SweepRangeCommandTable, 7, "DF6"},
    {EnumTable::AlternateSweepRangeCommandTable, 1, "AF1"}, {EnumTable::AlternateSweepRangeCommandTable, 2, "AF3"},
    {EnumTable::AlternateSweepRangeCommandTable, 3, "AFU"}, {EnumTable::AlternateSweepRangeCommandTable, 4, "AD1"},
    {EnumTable::AlternateSweepRangeCommandTable, 5, "AD5"}, {EnumTable::AlternateSweepRangeCommandTable, 6, "AD6"},
    {EnumTable::SweepModeCommandTable, 1, "SWP"}, {EnumTable::SweepModeCommandTable, 2, "SSP"},
    {EnumTable::SweepModeCommandTable, 3, "MAN"},
    {EnumTable::TriggerModeCommandTable, 1, "AUT"}, {EnumTable::TriggerModeCommandTable, 2, "HWT"},
    {EnumTable::TriggerModeCommandTable, 3, "EXT"}, {EnumTable::TriggerModeCommandTable, 4, "MNT"},
    {EnumTable::MarkerModeCommandTable, 1, "MK0"}, {EnumTable::MarkerModeCommandTable, 2, "IM1"},
    {EnumTable::MarkerModeCommandTable, 3, "VM1"},
    {EnumTable::AMConfigurationCommandTable, 1, "AM1"}, {EnumTable::AMConfigurationCommandTable, 2, "AM2"},
    {EnumTable::AMConfigurationCommandTable, 3, "AM7"}, {EnumTable::AMConfigurationCommandTable, 4, "AM8"},
    {EnumTable::AMConfigurationCommandTable, 5, "AM0"},
    {EnumTable::FMConfigurationCommandTable, 1, "FM1"}, {EnumTable::FMConfigurationCommandTable, 2, "FM2"},
    {EnumTable::FMConfigurationCommandTable, 3, "FML"}, {EnumTable::FMConfigurationCommandTable, 4, "FMW"},
    {EnumTable::FMConfigurationCommandTable, 5, "FM7"}, {EnumTable::FMConfigurationCommandTable, 6, "FMN"},
    {EnumTable::FMConfigurationCommandTable, 7, "FM9"}, {EnumTable::FMConfigurationCommandTable, 8, "FM8"},
    {EnumTable::FMConfigurationCommandTable, 9, "FM0"},
    {EnumTable::PMConfigurationCommandTable, 1, "PH1"}, {EnumTable::PMConfigurationCommandTable, 2, "PH2"},
    {EnumTable::PMConfigurationCommandTable, 3, "PH7"}, {EnumTable::PMConfigurationCommandTable, 4, "PH8"},
    {EnumTable::PMConfigurationCommandTable, 5, "PH0"},
    {EnumTable::PulseConfigurationCommandTable, 1, "IP"}, {EnumTable::PulseConfigurationCommandTable, 2, "XP"},
    {EnumTable::PulseConfigurationCommandTable, 3, "P0"},
    {EnumTable::MeasurementModeCommandTable, 1, "AMI"}, {EnumTable::MeasurementModeCommandTable, 2, "FMD"},
    {EnumTable::MeasurementModeCommandTable, 3, "MOM"},
    {EnumTable::BlankingOutputCommandTable, 1, "BPN"}, {EnumTable::BlankingOutputCommandTable, 2, "BPP"},
    {EnumTable::PenliftContactsCommandTable, 1, "PPO"}, {EnumTable::PenliftContactsCommandTable, 2, "PPC"},
    {EnumTable::RfOffAttenuationCommandTable, 1, "TR0"}, {EnumTable::RfOffAttenuationCommandTable, 2, "TR1"},
    {EnumTable::ListNumberCommandTable, 1, "ELN0"}, {EnumTable::ListNumberCommandTable, 2, "ELN1"},
    {EnumTable::ListNumberCommandTable, 3, "ELN2"}, {EnumTable::ListNumberCommandTable, 4, "ELN3"},
    {EnumTable::UserLevelCalTableCommandTable, 1, "LU1"}, {EnumTable::UserLevelCalTableCommandTable, 2, "LU2"},
    {EnumTable::UserLevelCalTableCommandTable, 3, "LU3"}, {EnumTable::UserLevelCalTableCommandTable, 4, "LU4"},
    {EnumTable::UserLevelCalTableCommandTable, 5, "LU5"}, {EnumTable::UserLevelCalTableCommandTable, 6, "LU0"},
    {EnumTable::FMLockStatusResponseTable, 1, "UNLOCKED NARROW"}, {EnumTable::FMLockStatusResponseTable, 2, "LOCKED"},
    {EnumTable::FMLockStatusResponseTable, 3, "UNLOCKED WIDE"}, {EnumTable::FMLockStatusResponseTable, 4, "LOCKED LOW NOISE"},
    {EnumTable::PMModeResponseTable, 1, "NARROW"}, {EnumTable::PMModeResponseTable, 2, "WIDE"},
};

// The frequency parameter table has values 1 to 20, checked below, so 21 is past its end.
const std::pair<EnumTable, int32_t> kPastLastRow[] = {
    {EnumTable::FrequencyParameterCommandTable, 21}, {EnumTable::SweepRangeCommandTable, 8},
    {EnumTable::AlternateSweepRangeCommandTable, 7}, {EnumTable::SweepModeCommandTable, 4},
    {EnumTable::TriggerModeCommandTable, 5},         {EnumTable::MarkerModeCommandTable, 4},
    {EnumTable::AMConfigurationCommandTable, 6},     {EnumTable::FMConfigurationCommandTable, 10},
    {EnumTable::PMConfigurationCommandTable, 6},     {EnumTable::PulseConfigurationCommandTable, 4},
    {EnumTable::MeasurementModeCommandTable, 4},     {EnumTable::BlankingOutputCommandTable, 3},
    {EnumTable::PenliftContactsCommandTable, 3},     {EnumTable::RfOffAttenuationCommandTable, 3},
    {EnumTable::ListNumberCommandTable, 5},          {EnumTable::UserLevelCalTableCommandTable, 7},
    {EnumTable::FMLockStatusResponseTable, 5},       {EnumTable::PMModeResponseTable, 3},
};

class EnumCommandManagerTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { node.model = GetParam(); }
  FakeNode node;
  // Members are built in declaration order, so node exists when the manager takes it; the model is
  // set later in SetUp, and lookups still see it.
  CEnumCommandManager manager{node};
};

// Before Initialize (no model) and for models of the registry, every row applies.
INSTANTIATE_TEST_SUITE_P(Models, EnumCommandManagerTest, ::testing::Values("", "TQ4821A", "TQ4824B", "TQ4826B"));

TEST_P(EnumCommandManagerTest, EveryRowReadsBothWays) {
  for (const Row& row : kRows) {
    std::string_view text = "unset";
    // The reverse lookup giving row.value for each row also shows that no two rows of one table
    // share a text, since a later row would take the text over.
    EXPECT_TRUE(manager.LookupEnumCommand(row.table, row.value, text)) << row.text;
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(manager.GetEnumCommand(row.table, row.value), row.text);
    int32_t value = -1;
    EXPECT_TRUE(manager.LookupEnumResponse(row.table, row.text, value)) << row.text;
    EXPECT_EQ(value, row.value) << row.text;
  }
}

TEST_P(EnumCommandManagerTest, FrequencyParametersAllHaveTheEmptyText) {
  for (int32_t v = 1; v <= 20; ++v) {
    std::string_view text = "unset";
    EXPECT_TRUE(manager.LookupEnumCommand(EnumTable::FrequencyParameterCommandTable, v, text)) << v;
    // These values are found, so Lookup returns true, but their text is empty.
    EXPECT_EQ(text, "") << v;
  }
}

TEST_P(EnumCommandManagerTest, ValuesWithoutARowGiveTheEmptyText) {
  for (const auto& [table, past] : kPastLastRow) {
    for (int32_t v : {0, -1, past}) {
      std::string_view text = "unset";
      // A value without a row makes Lookup return false and leaves text untouched, while
      // GetEnumCommand gives ""; only Lookup's result tells such a value from a frequency
      // parameter, whose text is also "".
      EXPECT_FALSE(manager.LookupEnumCommand(table, v, text)) << static_cast<int>(table) << ": " << v;
      EXPECT_EQ(text, "unset");
      EXPECT_EQ(manager.GetEnumCommand(table, v), "") << static_cast<int>(table) << ": " << v;
    }
  }
}

TEST_P(EnumCommandManagerTest, RepliesMustMatchExactly) {
  const std::pair<EnumTable, const char*> unknown[] = {
      {EnumTable::FMLockStatusResponseTable, "locked"},
      {EnumTable::FMLockStatusResponseTable, "LOCKED "},
      {EnumTable::FMLockStatusResponseTable, " LOCKED"},
      {EnumTable::FMLockStatusResponseTable, "UNLOCKED"},
      {EnumTable::FMLockStatusResponseTable, "LOCKED\n"},
      {EnumTable::FMLockStatusResponseTable, ""},
      {EnumTable::PMModeResponseTable, "Narrow"},
      {EnumTable::PMModeResponseTable, "LOCKED"},  // another table's reply
  };
  for (const auto& [table, reply] : unknown) {
    int32_t value = -1;
    // Case, surrounding spaces, a shorter text, a trailing newline, the empty string and another
    // table's reply all miss, and value stays at -1.
    EXPECT_FALSE(manager.LookupEnumResponse(table, reply, value)) << '"' << reply << '"';
    EXPECT_EQ(value, -1);
  }
}

TEST(EnumCommandManager, AnUnknownModelStillGetsTheRowsForEveryModel) {
  FakeNode node;
  node.model = "TQ9999Z";
  const CEnumCommandManager manager(node);
  // A model with no rows of its own still gets every "" row.
  EXPECT_EQ(manager.GetEnumCommand(EnumTable::SweepModeCommandTable, 3), "MAN");
  int32_t value = 0;
  EXPECT_TRUE(manager.LookupEnumResponse(EnumTable::FMLockStatusResponseTable, "LOCKED", value));
  EXPECT_EQ(value, 2);
}

TEST(EnumCommandManager, AsksTheNodeForTheModelAtEachLookup) {
  FakeNode node;
  const CEnumCommandManager manager(node);
  // Value 6 maps to "LU0" both with no model set and after the model is set.
  EXPECT_EQ(manager.GetEnumCommand(EnumTable::UserLevelCalTableCommandTable, 6), "LU0");
  node.model = "TQ4823A";  // as after Initialize
  EXPECT_EQ(manager.GetEnumCommand(EnumTable::UserLevelCalTableCommandTable, 6), "LU0");
}

TEST(EnumCommandTable, RowsApplyToTheirModelFamilyOrEveryModel) {
  // The "" row applies to every model, the "TQ4821A" row only to that exact model, and the
  // "Default" row to TQ4826B and TQ4821B but not to ""; the "Bogus" and lower-case "tq4821a" rows
  // never apply, even when asked with those same strings.
  const CEnumCommandTable table{
      {"", 1, "ALL1"}, {"TQ4821A", 1, "ONE1"}, {"Default", 2, "FAM2"}, {"Bogus", 3, "BAD3"}, {"tq4821a", 4, "BAD4"},
  };
  EXPECT_EQ(table.FindCommand(1, ""), "ALL1");
  EXPECT_EQ(table.FindCommand(1, "TQ4821A"), "ONE1");
  EXPECT_EQ(table.FindCommand(1, "TQ4822A"), std::nullopt);  // exactly that model
  EXPECT_EQ(table.FindCommand(2, "TQ4826B"), "FAM2");
  EXPECT_EQ(table.FindCommand(2, ""), std::nullopt);  // a family row is no default row
  EXPECT_EQ(table.FindValue("FAM2", "TQ4821B"), 2);
  EXPECT_EQ(table.FindValue("ONE1", ""), std::nullopt);
  for (const char* model : {"", "Bogus", "tq4821a", "TQ4821A"}) {
    EXPECT_EQ(table.FindCommand(3, model), std::nullopt) << model;
    EXPECT_EQ(table.FindCommand(4, model), std::nullopt) << model;
    EXPECT_EQ(table.FindValue("BAD3", model), std::nullopt) << model;
  }
}

TEST(EnumCommandManager, TriesTheModelsRowsBeforeTheRowsForEveryModel) {
  const CEnumCommandTable table{{"", 1, "ALL1"}, {"", 2, "ALL2"}, {"TQ4821A", 1, "ONE1"}, {"Default", 3, "FAM3"}};
  struct Case {
    const char* model;
    int32_t value;
    const char* text;  // null: not found
  };
  // For TQ4821A, value 1 takes its own row over the "" row, 2 falls back to the "" row and 3 uses
  // the "Default" row; the empty model gets only the "" rows, so 3 is not found, and 4 is in no
  // row.
  const Case cases[] = {
      {"TQ4821A", 1, "ONE1"}, {"TQ4821A", 2, "ALL2"}, {"TQ4821A", 3, "FAM3"}, {"TQ4822A", 1, "ALL1"},
      {"TQ4822A", 3, "FAM3"}, {"", 1, "ALL1"},        {"", 3, nullptr},       {"TQ4821A", 4, nullptr},
  };
  for (const Case& c : cases) {
    FakeNode node;
    node.model = c.model;
    const CEnumCommandManager manager(node);
    std::string_view text;
    EXPECT_EQ(manager.LookupEnumCommand(table, c.value, text), c.text != nullptr) << c.model << ": " << c.value;
    int32_t value = 0;
    if (c.text) {
      EXPECT_EQ(text, c.text) << c.model << ": " << c.value;
      // The text found maps back to the same value for the same model.
      EXPECT_TRUE(manager.LookupEnumResponse(table, c.text, value)) << c.model << ": " << c.text;
      EXPECT_EQ(value, c.value) << c.model << ": " << c.text;
    }
  }
}

TEST(EnumCommandTable, ALaterRowReplacesTheEarlierMapping) {
  const CEnumCommandTable table{{"", 1, "OLD"}, {"", 1, "NEW"}, {"", 2, "SAME"}, {"", 3, "SAME"}};
  // A later row with the same value replaces the earlier one, so 1 maps to "NEW".
  EXPECT_EQ(table.FindCommand(1, ""), "NEW");
  EXPECT_EQ(table.FindValue("NEW", ""), 1);
  // Two rows share "SAME": the reverse lookup gives the later value 3, while value 2 still maps to
  // "SAME".
  EXPECT_EQ(table.FindValue("SAME", ""), 3);
  EXPECT_EQ(table.FindCommand(2, ""), "SAME");
}

}  // namespace
}  // namespace vltq
