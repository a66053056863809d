// The native command families of the emulated instrument. Each family adds its rows
// (pattern and handler) and framings to a command table; DefaultCommandTable has them all.
#pragma once

#include "emulator/command_table.h"

namespace tq482x {

// "*IDN?", "*RST", "TST", "*ESR?", the status and mask bytes ("OES", "OEM", "OSB",
// "CSB", "MB0".."MB2" with their byte) and the service request switch ("SQ1"/"SQ0").
void AddGenericCommands(CommandTable& table);

// System and trigger: "RL", "OFH"/"OFL", "DS0"/"DS1", "TRG", "RSS", "Y", "GTC".."GTO",
// and the trigger modes "AUT", "HWT", "EXT", "MNT".
void AddSystemCommands(CommandTable& table);

// AM, FM and PM modulation: configurations, inputs, internal generators and their
// queries; a query in `Faults::reply_overrides` answers the text given there.
void AddModulationCommands(CommandTable& table);
// Pulse modulation and the internal pulse generator ("IP", "W1 %f SEC", "OMD", ...), the
// measurements ("AMI", "PM1", "OMM", "OPM") and scan modulation ("SC1"/"SC0").
void AddPulseMeasurementCommands(CommandTable& table);
// Frequency and power: the stored frequencies and levels ("CF0 %f HZ", "OM9", "XL3"...),
// the fast switching blocks "ZTL" and "ZPN", and the frequency, list and power sweeps.
void AddFrequencyPowerCommands(CommandTable& table);
// Leveling, the power offset table ("PTL", "PTC" framed by their length), marker,
// configuration, master-slave, calibration tables and setups ("LUR", "RCF", "RCM" carry
// raw bytes without a length: only END ends them).
void AddLevelingSetupCommands(CommandTable& table);

// Link tests: "ECHO <text>", "RPT <n>", "DATA <block>" / "DATA?", "LIST <text>" / "LIST?".
void AddLinkTestCommands(CommandTable& table);

// The modulation-control program's mnemonics, "oi"/"oo", "RST" and the framed
// downloads "FLW"/"PLW"/"ALW" (see commands_program.cpp).
void AddProgramCommands(CommandTable& table);

// Every family above, in order.
CommandTable DefaultCommandTable();

}  // namespace tq482x
