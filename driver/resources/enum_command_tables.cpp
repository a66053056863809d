// The instrument's enum-to-command tables: for each table, its rows of enumeration value
// and mnemonic per model. Each table is built on its first use, once.
#include "driver/runtime/attributes/enum_commands.h"

#include "idl/VelmoraTQ482X.h"

namespace vltq {

namespace {
// Every row is written for every model (the empty name).
constexpr const char* kAll = "";
}  // namespace

// Each specialization returns one function-local static. The table is therefore built on the first
// call, once even under concurrent first calls, and the same object is returned by reference
// afterwards.
template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::FrequencyParameterCommandTable>() {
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
  // Twenty rows, F0 to F9 and M0 to M9; any value outside these is not in the table.
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::SweepRangeCommandTable>() {
  // Seven rows; the DF rows cover F0, F1, F5 and F6.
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

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::AlternateSweepRangeCommandTable>() {
  // Six rows, like the sweep-range table but without an F0DF row, so that value has no alternate
  // command here.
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

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::SweepModeCommandTable>() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XSweepModeAnalog, "SWP"},
      {kAll, VelmoraTQ482XSweepModeStep, "SSP"},
      {kAll, VelmoraTQ482XSweepModeManual, "MAN"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::TriggerModeCommandTable>() {
  // The mnemonic, not the member name, decides what is sent: External sends HWT and Single sends
  // EXT.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XTriggerModeAuto, "AUT"},
      {kAll, VelmoraTQ482XTriggerModeExternal, "HWT"},
      {kAll, VelmoraTQ482XTriggerModeSingle, "EXT"},
      {kAll, VelmoraTQ482XTriggerModeManual, "MNT"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::MarkerModeCommandTable>() {
  // None sends MK0, while the two active modes use their own mnemonics, IM1 and VM1.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XMarkerModeNone, "MK0"},
      {kAll, VelmoraTQ482XMarkerModeIntensity, "IM1"},
      {kAll, VelmoraTQ482XMarkerModeVideo, "VM1"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::AMConfigurationCommandTable>() {
  // None sends AM0. The external modes are AM1 and AM2 and the internal ones AM7 and AM8, linear
  // before logarithmic.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XAMConfigurationExternalLinear, "AM1"},
      {kAll, VelmoraTQ482XAMConfigurationExternalLogarithmic, "AM2"},
      {kAll, VelmoraTQ482XAMConfigurationInternalLinear, "AM7"},
      {kAll, VelmoraTQ482XAMConfigurationInternalLogarithmic, "AM8"},
      {kAll, VelmoraTQ482XAMConfigurationNone, "AM0"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::FMConfigurationCommandTable>() {
  // Mnemonics do not follow the member order: internal locked low noise sends FMN, internal locked
  // FM9, internal unlocked wide FM8 and external locked FML. Look each one up here rather than
  // deriving it from another.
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

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::PMConfigurationCommandTable>() {
  // Same layout as the AM table: external 1 and 2, internal 7 and 8 and none 0, with narrow before
  // wide.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XPMConfigurationExternalNarrow, "PH1"},
      {kAll, VelmoraTQ482XPMConfigurationExternalWide, "PH2"},
      {kAll, VelmoraTQ482XPMConfigurationInternalNarrow, "PH7"},
      {kAll, VelmoraTQ482XPMConfigurationInternalWide, "PH8"},
      {kAll, VelmoraTQ482XPMConfigurationNone, "PH0"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::PulseConfigurationCommandTable>() {
  // Two-letter mnemonics, unlike the other command tables here.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XPulseConfigurationInternal, "IP"},
      {kAll, VelmoraTQ482XPulseConfigurationExternal, "XP"},
      {kAll, VelmoraTQ482XPulseConfigurationNone, "P0"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::MeasurementModeCommandTable>() {
  // None sends MOM rather than a numbered mnemonic.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XMeasurementModeAM, "AMI"},
      {kAll, VelmoraTQ482XMeasurementModeFM, "FMD"},
      {kAll, VelmoraTQ482XMeasurementModeNone, "MOM"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::BlankingOutputCommandTable>() {
  // Only two rows, so any other value is not found.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XBlankingOutputNegative5, "BPN"},
      {kAll, VelmoraTQ482XBlankingOutputPositive5, "BPP"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::PenliftContactsCommandTable>() {
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XPenliftContactsNormallyOpen, "PPO"},
      {kAll, VelmoraTQ482XPenliftContactsNormallyClosed, "PPC"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::RfOffAttenuationCommandTable>() {
  // The digit in the mnemonic is a selector, not the level: the member ending in 40 sends TR1.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XRfOffAttenuation0, "TR0"},
      {kAll, VelmoraTQ482XRfOffAttenuation40, "TR1"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::ListNumberCommandTable>() {
  // List number n sends ELN followed by n, for n from 0 to 3.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XListNumber0, "ELN0"},
      {kAll, VelmoraTQ482XListNumber1, "ELN1"},
      {kAll, VelmoraTQ482XListNumber2, "ELN2"},
      {kAll, VelmoraTQ482XListNumber3, "ELN3"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::UserLevelCalTableCommandTable>() {
  // Tables 1 to 5 send LU1 to LU5, and None sends LU0.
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

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::FMLockStatusResponseTable>() {
  // These rows hold reply text with spaces rather than command mnemonics. LOCKED also appears
  // inside UNLOCKED NARROW, UNLOCKED WIDE and LOCKED LOW NOISE.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XFMLockStatusUnlockedNarrow, "UNLOCKED NARROW"},
      {kAll, VelmoraTQ482XFMLockStatusLocked, "LOCKED"},
      {kAll, VelmoraTQ482XFMLockStatusUnlockedWide, "UNLOCKED WIDE"},
      {kAll, VelmoraTQ482XFMLockStatusLockedLowNoise, "LOCKED LOW NOISE"},
  };
  return table;
}

template <>
const CEnumCommandTable& EnumCommandTableOf<EnumTable::PMModeResponseTable>() {
  // Two reply words, NARROW and WIDE, unlike the PM configuration table's mnemonics.
  static const CEnumCommandTable table{
      {kAll, VelmoraTQ482XPMModeNarrow, "NARROW"},
      {kAll, VelmoraTQ482XPMModeWide, "WIDE"},
  };
  return table;
}

}  // namespace vltq
