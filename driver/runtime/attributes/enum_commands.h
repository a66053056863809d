// The process-wide two-way tables between the driver's enumeration values and the
// instrument's mnemonics, per model, and the lookups a driver object makes on them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "driver/runtime/attributes/model_registry.h"
#include "driver/runtime/attributes/model_source.h"

namespace vltq {

// One row: for a model (empty = every model, a model, or a family), value <-> text.
class CEnumCommand : public CModelBasedType {
 public:
  CEnumCommand(std::string model, int32_t value, std::string text)
      : CModelBasedType(std::move(model)), value_(value), text_(std::move(text)) {}
  int32_t GetValue() const { return value_; }
  const std::string& GetText() const { return text_; }

 private:
  int32_t value_;
  std::string text_;
};

// Per model: value -> text and text -> value. Texts match byte for byte (case, blanks
// and length). Read-only once built, so lookups from many threads are safe.
class CEnumCommandTable {
 public:
  // Rows in list order: the empty name and known models take the row as is, a family
  // spreads it over its models, any other name is ignored; a later row with the same
  // value (or text) replaces the earlier mapping.
  CEnumCommandTable(std::initializer_list<CEnumCommand> rows);
  CEnumCommandTable(const CEnumCommandTable&) = delete;
  CEnumCommandTable& operator=(const CEnumCommandTable&) = delete;

  // For exactly that model; the text lives as long as the table.
  std::optional<std::string_view> FindCommand(int32_t value, std::string_view model) const;
  std::optional<int32_t> FindValue(std::string_view text, std::string_view model) const;

 private:
  struct ModelTables {
    std::map<int32_t, std::string> commands;
    std::map<std::string, int32_t, std::less<>> responses;
  };
  void Add(const std::string& model, const CEnumCommand& row);

  std::map<std::string, ModelTables, std::less<>> models_;
};

// The tables by name, each named once here: the enumeration and the lookup by name
// follow from this list. The command tables build the enumeration members' prepared
// commands; the response tables read instrument replies back into enumerations. The
// rows live with the instrument's data (driver/resources/enum_command_tables.cpp).
#define VLTQ_ENUM_COMMAND_TABLES(X) \
  X(FrequencyParameterCommandTable) \
  X(SweepRangeCommandTable) \
  X(AlternateSweepRangeCommandTable) \
  X(SweepModeCommandTable) \
  X(TriggerModeCommandTable) \
  X(MarkerModeCommandTable) \
  X(AMConfigurationCommandTable) \
  X(FMConfigurationCommandTable) \
  X(PMConfigurationCommandTable) \
  X(PulseConfigurationCommandTable) \
  X(MeasurementModeCommandTable) \
  X(BlankingOutputCommandTable) \
  X(PenliftContactsCommandTable) \
  X(RfOffAttenuationCommandTable) \
  X(ListNumberCommandTable) \
  X(UserLevelCalTableCommandTable) \
  X(FMLockStatusResponseTable) \
  X(PMModeResponseTable)

enum class EnumTable {
#define VLTQ_ENUM_TABLE_NAME(name) name,
  VLTQ_ENUM_COMMAND_TABLES(VLTQ_ENUM_TABLE_NAME)
#undef VLTQ_ENUM_TABLE_NAME
};

// The rows of one table, built on the first call; defined with the instrument's data.
template <EnumTable>
const CEnumCommandTable& EnumCommandTableOf();
#define VLTQ_ENUM_TABLE_DECLARE(name) \
  template <>                        \
  const CEnumCommandTable& EnumCommandTableOf<EnumTable::name>();
VLTQ_ENUM_COMMAND_TABLES(VLTQ_ENUM_TABLE_DECLARE)
#undef VLTQ_ENUM_TABLE_DECLARE

// Each table is built on its first use, once, even with several threads arriving.
const CEnumCommandTable& GetEnumCommandTable(EnumTable table);

// The lookups of one driver object: the current model's row first, then the row for
// every model. Keeps no state but the node it asks for the model.
class CEnumCommandManager {
 public:
  explicit CEnumCommandManager(const IInstrumentModelSource& node) : node_(node) {}

  bool LookupEnumCommand(EnumTable table, int32_t value, std::string_view& text) const {
    return LookupEnumCommand(GetEnumCommandTable(table), value, text);
  }
  // The empty text when the value has no row (the caller sends it as it is).
  std::string_view GetEnumCommand(EnumTable table, int32_t value) const;
  bool LookupEnumResponse(EnumTable table, std::string_view text, int32_t& value) const {
    return LookupEnumResponse(GetEnumCommandTable(table), text, value);
  }

  // The same lookups on a given table.
  bool LookupEnumCommand(const CEnumCommandTable& table, int32_t value, std::string_view& text) const;
  bool LookupEnumResponse(const CEnumCommandTable& table, std::string_view text, int32_t& value) const;

 private:
  const IInstrumentModelSource& node_;
};

}  // namespace vltq
