// The enum-to-command tables, one function-level static each, and their lookups.
#include "driver/core/enum_commands.h"

#include "idl/VelmoraTQ482X.h"

namespace vltq {

// Expands each row to the models it covers. The empty name and any known model keep the row under
// that name, and a family name copies it to each member model. Because Add replaces existing
// entries, a later row for the same value or text wins. With a family row followed by a row for
// one of its members, that member ends up with the second row.
CEnumCommandTable::CEnumCommandTable(std::initializer_list<CEnumCommand> rows) {
  const CModelFamilyRegistry& registry = GetModelFamilyRegistry();
  for (const CEnumCommand& row : rows) {
    const std::string& model = row.GetModel();
    // The empty name stays its own key, and the lookups fall back to it when a model has no match.
    if (model.empty() || registry.IsKnownModel(model)) {
      Add(model, row);
    } else if (const std::vector<std::string>* members = registry.GetFamilyModels(model)) {
      for (const std::string& member : *members) Add(member, row);
    }
    // A row for a name the registry does not know applies to no model.
  }
}

// Fills both directions, value to text for commands and text to value for replies. Two rows
// sharing a text leave only the last one's value on the reply side. In the frequency-parameter
// table all 20 texts are empty, so "" maps back only to the M9 value.
void CEnumCommandTable::Add(const std::string& model, const CEnumCommand& row) {
  // operator[] creates empty tables the first time a model is seen.
  ModelTables& tables = models_[model];
  tables.commands.insert_or_assign(row.GetValue(), row.GetText());
  tables.responses.insert_or_assign(row.GetText(), row.GetValue());
}

// Searches only this model's own rows; falling back to the all-models rows under the empty name is
// left to the caller.
std::optional<std::string_view> CEnumCommandTable::FindCommand(int32_t value, std::string_view model) const {
  auto tables = models_.find(model);
  if (tables == models_.end()) return std::nullopt;
  auto it = tables->second.commands.find(value);
  if (it == tables->second.commands.end()) return std::nullopt;
  return std::string_view(it->second);
}

// The reply side matches the whole text as one key. A reply of "LOCKED LOW NOISE" hits its own
// row, not the "LOCKED" row, so replies must be reduced to exactly the stored text first.
std::optional<int32_t> CEnumCommandTable::FindValue(std::string_view text, std::string_view model) const {
  auto tables = models_.find(model);
  if (tables == models_.end()) return std::nullopt;
  auto it = tables->second.responses.find(text);
  if (it == tables->second.responses.end()) return std::nullopt;
  return it->second;
}

namespace {

// Every row is written for every model (the empty name).
constexpr const char* kAll = "";

// Every text is empty, so a successful command lookup here only proves the value is valid; an
// empty text means found, not missing.
const CEnumCommandTable& FrequencyParameterCommandTable() {
  // The frequency-parameter members build their own commands; their prepared command
  // only needs every value to be found.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XFrequencyF0, ""}, {kAll, VelmoraTQ482XFrequencyF1, ""},
      {kAll, VelmoraTQ482XFrequencyF2, ""}, {kAll, VelmoraTQ482XFrequencyF3, ""},
      {kAll, VelmoraTQ482XFrequencyF4, ""}, {kAll, VelmoraTQ482XFrequencyF5, ""},
      {kAll, VelmoraTQ482XFrequencyF6, ""}, {kAll, VelmoraTQ482XFrequencyF7, ""},
      {kAll, VelmoraTQ482XFrequencyF8, ""}, {kAll, VelmoraTQ482XFrequencyF9, ""},
      {kAll, VelmoraTQ482XFrequencyM0, ""}, {kAll, VelmoraTQ482XFrequencyM1, ""},
      {kAll, VelmoraTQ482XFrequencyM2, ""}, {kAll, VelmoraTQ482XFrequencyM3, ""},
      {kAll, VelmoraTQ482XFrequencyM4, ""}, {kAll, VelmoraTQ482XFrequencyM5, ""},
      {kAll, VelmoraTQ482XFrequencyM6, ""}, {kAll, VelmoraTQ482XFrequencyM7, ""},
      {kAll, VelmoraTQ482XFrequencyM8, ""}, {kAll, VelmoraTQ482XFrequencyM9, ""},
  };
  // Built once, on the first call, and the registry is consulted only then; later changes to the
  // registry don't reach an already-built table.
  return table;
}

const CEnumCommandTable& SweepRangeCommandTable() {
  // Each table below maps an enum value to the instrument text written for it, and the same text
  // back to the value.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XSweepRangeF1F2, "SF1"},
      {kAll, VelmoraTQ482XSweepRangeF3F4, "SF3"},
      {kAll, VelmoraTQ482XSweepRangeFull, "FUL"},
      {kAll, VelmoraTQ482XSweepRangeF0DF, "DF0"},
      {kAll, VelmoraTQ482XSweepRangeF1DF, "DF1"},
      {kAll, VelmoraTQ482XSweepRangeF5DF, "DF5"},
      {kAll, VelmoraTQ482XSweepRangeF6DF, "DF6"},
  };
  return table;
}

const CEnumCommandTable& AlternateSweepRangeCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XAlternateSweepRangeF1F2, "AF1"},
      {kAll, VelmoraTQ482XAlternateSweepRangeF3F4, "AF3"},
      {kAll, VelmoraTQ482XAlternateSweepRangeFull, "AFU"},
      {kAll, VelmoraTQ482XAlternateSweepRangeF1DF, "AD1"},
      {kAll, VelmoraTQ482XAlternateSweepRangeF5DF, "AD5"},
      {kAll, VelmoraTQ482XAlternateSweepRangeF6DF, "AD6"},
  };
  return table;
}

const CEnumCommandTable& SweepModeCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XSweepModeAnalog, "SWP"},
      {kAll, VelmoraTQ482XSweepModeStep, "SSP"},
      {kAll, VelmoraTQ482XSweepModeManual, "MAN"},
  };
  return table;
}

const CEnumCommandTable& TriggerModeCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XTriggerModeAuto, "AUT"},
      {kAll, VelmoraTQ482XTriggerModeExternal, "HWT"},
      {kAll, VelmoraTQ482XTriggerModeSingle, "EXT"},
      {kAll, VelmoraTQ482XTriggerModeManual, "MNT"},
  };
  return table;
}

const CEnumCommandTable& MarkerModeCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XMarkerModeNone, "MK0"},
      {kAll, VelmoraTQ482XMarkerModeIntensity, "IM1"},
      {kAll, VelmoraTQ482XMarkerModeVideo, "VM1"},
  };
  return table;
}

const CEnumCommandTable& AMConfigurationCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XAMConfigurationExternalLinear, "AM1"},
      {kAll, VelmoraTQ482XAMConfigurationExternalLogarithmic, "AM2"},
      {kAll, VelmoraTQ482XAMConfigurationInternalLinear, "AM7"},
      {kAll, VelmoraTQ482XAMConfigurationInternalLogarithmic, "AM8"},
      {kAll, VelmoraTQ482XAMConfigurationNone, "AM0"},
  };
  return table;
}

const CEnumCommandTable& FMConfigurationCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XFMConfigurationExternalUnlockedNarrow, "FM1"},
      {kAll, VelmoraTQ482XFMConfigurationExternalLockedLowNoise, "FM2"},
      {kAll, VelmoraTQ482XFMConfigurationExternalLocked, "FML"},
      {kAll, VelmoraTQ482XFMConfigurationExternalUnlockedWide, "FMW"},
      {kAll, VelmoraTQ482XFMConfigurationInternalUnlockedNarrow, "FM7"},
      {kAll, VelmoraTQ482XFMConfigurationInternalLockedLowNoise, "FMN"},
      {kAll, VelmoraTQ482XFMConfigurationInternalLocked, "FM9"},
      {kAll, VelmoraTQ482XFMConfigurationInternalUnlockedWide, "FM8"},
      {kAll, VelmoraTQ482XFMConfigurationNone, "FM0"},
  };
  return table;
}

const CEnumCommandTable& PMConfigurationCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XPMConfigurationExternalNarrow, "PH1"},
      {kAll, VelmoraTQ482XPMConfigurationExternalWide, "PH2"},
      {kAll, VelmoraTQ482XPMConfigurationInternalNarrow, "PH7"},
      {kAll, VelmoraTQ482XPMConfigurationInternalWide, "PH8"},
      {kAll, VelmoraTQ482XPMConfigurationNone, "PH0"},
  };
  return table;
}

// Texts are stored as given, so these two-character commands need no padding to match the
// three-character ones elsewhere.
const CEnumCommandTable& PulseConfigurationCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XPulseConfigurationInternal, "IP"},
      {kAll, VelmoraTQ482XPulseConfigurationExternal, "XP"},
      {kAll, VelmoraTQ482XPulseConfigurationNone, "P0"},
  };
  return table;
}

const CEnumCommandTable& MeasurementModeCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XMeasurementModeAM, "AMI"},
      {kAll, VelmoraTQ482XMeasurementModeFM, "FMD"},
      {kAll, VelmoraTQ482XMeasurementModeNone, "MOM"},
  };
  return table;
}

const CEnumCommandTable& BlankingOutputCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XBlankingOutputNegative5, "BPN"},
      {kAll, VelmoraTQ482XBlankingOutputPositive5, "BPP"},
  };
  return table;
}

const CEnumCommandTable& PenliftContactsCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XPenliftContactsNormallyOpen, "PPO"},
      {kAll, VelmoraTQ482XPenliftContactsNormallyClosed, "PPC"},
  };
  return table;
}

const CEnumCommandTable& RfOffAttenuationCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XRfOffAttenuation0, "TR0"},
      {kAll, VelmoraTQ482XRfOffAttenuation40, "TR1"},
  };
  return table;
}

// Four-character texts, looked up the same way as the shorter ones.
const CEnumCommandTable& ListNumberCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XListNumber0, "ELN0"},
      {kAll, VelmoraTQ482XListNumber1, "ELN1"},
      {kAll, VelmoraTQ482XListNumber2, "ELN2"},
      {kAll, VelmoraTQ482XListNumber3, "ELN3"},
  };
  return table;
}

const CEnumCommandTable& UserLevelCalTableCommandTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XUserLevelCalTable1, "LU1"},
      {kAll, VelmoraTQ482XUserLevelCalTable2, "LU2"},
      {kAll, VelmoraTQ482XUserLevelCalTable3, "LU3"},
      {kAll, VelmoraTQ482XUserLevelCalTable4, "LU4"},
      {kAll, VelmoraTQ482XUserLevelCalTable5, "LU5"},
      {kAll, VelmoraTQ482XUserLevelCalTableNone, "LU0"},
  };
  return table;
}

// Response tables are read with FindValue: a reply of "UNLOCKED WIDE" gives
// VelmoraTQ482XFMLockStatusUnlockedWide.
const CEnumCommandTable& FMLockStatusResponseTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XFMLockStatusUnlockedNarrow, "UNLOCKED NARROW"},
      {kAll, VelmoraTQ482XFMLockStatusLocked, "LOCKED"},
      {kAll, VelmoraTQ482XFMLockStatusUnlockedWide, "UNLOCKED WIDE"},
      {kAll, VelmoraTQ482XFMLockStatusLockedLowNoise, "LOCKED LOW NOISE"},
  };
  return table;
}

// Read the same way: "NARROW" or "WIDE" back to a PM mode value.
const CEnumCommandTable& PMModeResponseTable() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XPMModeNarrow, "NARROW"},
      {kAll, VelmoraTQ482XPMModeWide, "WIDE"},
  };
  return table;
}

}  // namespace

// Each case returns its own static table, built the first time that case is taken.
const CEnumCommandTable& GetEnumCommandTable(EnumTable table) {
  switch (table) {
    case EnumTable::FrequencyParameterCommandTable: return FrequencyParameterCommandTable();
    case EnumTable::SweepRangeCommandTable: return SweepRangeCommandTable();
    case EnumTable::AlternateSweepRangeCommandTable: return AlternateSweepRangeCommandTable();
    case EnumTable::SweepModeCommandTable: return SweepModeCommandTable();
    case EnumTable::TriggerModeCommandTable: return TriggerModeCommandTable();
    case EnumTable::MarkerModeCommandTable: return MarkerModeCommandTable();
    case EnumTable::AMConfigurationCommandTable: return AMConfigurationCommandTable();
    case EnumTable::FMConfigurationCommandTable: return FMConfigurationCommandTable();
    case EnumTable::PMConfigurationCommandTable: return PMConfigurationCommandTable();
    case EnumTable::PulseConfigurationCommandTable: return PulseConfigurationCommandTable();
    case EnumTable::MeasurementModeCommandTable: return MeasurementModeCommandTable();
    case EnumTable::BlankingOutputCommandTable: return BlankingOutputCommandTable();
    case EnumTable::PenliftContactsCommandTable: return PenliftContactsCommandTable();
    case EnumTable::RfOffAttenuationCommandTable: return RfOffAttenuationCommandTable();
    case EnumTable::ListNumberCommandTable: return ListNumberCommandTable();
    case EnumTable::UserLevelCalTableCommandTable: return UserLevelCalTableCommandTable();
    case EnumTable::FMLockStatusResponseTable: return FMLockStatusResponseTable();
    case EnumTable::PMModeResponseTable: return PMModeResponseTable();
  }
  // Not a table name: a table with no rows, so every lookup finds nothing.
  static const CEnumCommandTable none{};
  // Static like the named tables, so the returned reference stays valid for the program's life.
  return none;
}

// Tries the session's instrument model first, then the all-models rows. For a model with no rows
// of its own, the first find misses and the second search by the empty name finds the shared row.
// When the model is already empty, the second search would only repeat the first, so it is
// skipped.
bool CEnumCommandManager::LookupEnumCommand(const CEnumCommandTable& commands, int32_t value, std::string_view& text) const {
  const std::string model = node_.GetInstrumentModel();
  std::optional<std::string_view> found = commands.FindCommand(value, model);
  if (!found && !model.empty()) found = commands.FindCommand(value, std::string_view());
  // On a miss, text is left as the caller passed it.
  if (!found) return false;
  // The view points into the table's own storage and is valid only as long as the table; the
  // tables from GetEnumCommandTable are static.
  text = *found;
  return true;
}

// An empty result means either no row or a row whose text is empty, as every frequency-parameter
// row is; only LookupEnumCommand's bool tells the two apart.
std::string_view CEnumCommandManager::GetEnumCommand(EnumTable table, int32_t value) const {
  std::string_view text;
  return LookupEnumCommand(table, value, text) ? text : std::string_view();
}

// The same model-then-all-models order as LookupEnumCommand, but from reply text to value; value
// is left untouched on a miss.
bool CEnumCommandManager::LookupEnumResponse(const CEnumCommandTable& responses, std::string_view text, int32_t& value) const {
  const std::string model = node_.GetInstrumentModel();
  std::optional<int32_t> found = responses.FindValue(text, model);
  if (!found && !model.empty()) found = responses.FindValue(text, std::string_view());
  if (!found) return false;
  value = *found;
  return true;
}

}  // namespace vltq
