// The enum-to-command tables' model spreading, the lookup by name, and the lookups of
// one driver object.
#include "driver/runtime/attributes/enum_commands.h"

namespace vltq {

// Spreads each row into per-model tables at construction, so lookups never consult the registry. A
// family row becomes one Add per member. Since Add overwrites, the row written later wins for a
// model, whether it came from the family or the model itself. This differs from CModelBasedMap,
// where a family entry gives way to a model's existing one.
CEnumCommandTable::CEnumCommandTable(std::initializer_list<CEnumCommand> rows) {
  const CModelFamilyRegistry& registry = GetModelFamilyRegistry();
  for (const CEnumCommand& row : rows) {
    const std::string& model = row.GetModel();
    if (model.empty() || registry.IsKnownModel(model)) {
      Add(model, row);
    } else if (const std::vector<std::string>* members = registry.GetFamilyModels(model)) {
      for (const std::string& member : *members) Add(member, row);
    }
    // A row for a name the registry does not know applies to no model.
  }
}

// Both directions are overwritten independently. Rows {1,"A"} then {2,"A"} leave "A" reading back
// as 2, while value 1 still sends "A", so shared texts make the table many-to-one.
void CEnumCommandTable::Add(const std::string& model, const CEnumCommand& row) {
  ModelTables& tables = models_[model];
  tables.commands.insert_or_assign(row.GetValue(), row.GetText());
  tables.responses.insert_or_assign(row.GetText(), row.GetValue());
}

// Searches the exact model only; the fallback to the every-model row is done by
// CEnumCommandManager.
std::optional<std::string_view> CEnumCommandTable::FindCommand(int32_t value, std::string_view model) const {
  auto tables = models_.find(model);
  if (tables == models_.end()) return std::nullopt;
  auto it = tables->second.commands.find(value);
  if (it == tables->second.commands.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<int32_t> CEnumCommandTable::FindValue(std::string_view text, std::string_view model) const {
  auto tables = models_.find(model);
  if (tables == models_.end()) return std::nullopt;
  auto it = tables->second.responses.find(text);
  if (it == tables->second.responses.end()) return std::nullopt;
  return it->second;
}

// The cases come from the same list that declares the enumeration, so each named table has a case.
// Only a value outside the enumeration reaches the end.
const CEnumCommandTable& GetEnumCommandTable(EnumTable table) {
  switch (table) {
#define VLTQ_ENUM_TABLE_CASE(name) \
  case EnumTable::name:            \
    return EnumCommandTableOf<EnumTable::name>();
    VLTQ_ENUM_COMMAND_TABLES(VLTQ_ENUM_TABLE_CASE)
#undef VLTQ_ENUM_TABLE_CASE
  }
  // Not a table name: a table with no rows, so every lookup finds nothing.
  static const CEnumCommandTable none{};
  return none;
}

bool CEnumCommandManager::LookupEnumCommand(const CEnumCommandTable& commands, int32_t value, std::string_view& text) const {
  const std::string model = node_.GetInstrumentModel();
  std::optional<std::string_view> found = commands.FindCommand(value, model);
  // When the model is empty, the first search already used the every-model row, so the repeat is
  // skipped. A model's own row always beats the every-model one.
  if (!found && !model.empty()) found = commands.FindCommand(value, std::string_view());
  if (!found) return false;
  text = *found;
  return true;
}

std::string_view CEnumCommandManager::GetEnumCommand(EnumTable table, int32_t value) const {
  std::string_view text;
  return LookupEnumCommand(table, value, text) ? text : std::string_view();
}

bool CEnumCommandManager::LookupEnumResponse(const CEnumCommandTable& responses, std::string_view text, int32_t& value) const {
  const std::string model = node_.GetInstrumentModel();
  std::optional<int32_t> found = responses.FindValue(text, model);
  if (!found && !model.empty()) found = responses.FindValue(text, std::string_view());
  if (!found) return false;
  value = *found;
  return true;
}

}  // namespace vltq
