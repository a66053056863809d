// The CW frequency, fast frequency switching, frequency sweep, list sweep, power and
// power sweep interfaces: the bytes each member sends, the replies it converts, the
// state the driver keeps, its refusals, and its answers in simulation.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "driver/instrument/level_units.h"
#include "platform/com/safearray.h"
#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {
namespace {

// Expected when a held reply outlasts the I/O timeout.
constexpr HRESULT kIOTimeout = static_cast<HRESULT>(0x80044215u);   // message 6

// A raw cast, so tests can pass values outside the enum such as 0 or 21. Frequency parameters are
// 1-based, so Freq(1) is F0.
VelmoraTQ482XFrequencyParameterEnum Freq(LONG v) { return VelmoraTQ482XFrequencyParameterEnum(v); }
// Also 1-based: Level(1) is L0 and Level(10) is L9.
VelmoraTQ482XPowerLevelParameterEnum Level(LONG v) { return VelmoraTQ482XPowerLevelParameterEnum(v); }

// A one-dimensional array of doubles with the given lower bound.
com::SafeArrayPtr Doubles(std::vector<double> values, LONG lower = 0) {
  // One memcpy fills the whole array. An empty vector gives a zero-length array, which is never
  // locked.
  com::SafeArrayPtr a(SafeArrayCreateVector(VT_R8, lower, static_cast<ULONG>(values.size())));
  if (!values.empty()) {
    com::SafeArrayAccess access(a.get());
    std::memcpy(access.data<double>(), values.data(), values.size() * sizeof(double));
  }
  return a;
}

// Builds raw bytes, zeros included, that a string literal would end at.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

class FrequencyPowerTest : public InstrumentTest {
 protected:
  // Queries all six interfaces once. SendCases and the state tests copy these pointers into their
  // lambdas.
  void SetUp() override {
    InstrumentTest::SetUp();
    cw_ = Get<IVelmoraTQ482XCWFrequency>();
    fast_ = Get<IVelmoraTQ482XFastFrequencySwitch>();
    sweep_ = Get<IVelmoraTQ482XFrequencySweep>();
    list_ = Get<IVelmoraTQ482XListSweep>();
    power_ = Get<IVelmoraTQ482XPower>();
    powerSweep_ = Get<IVelmoraTQ482XPowerSweep>();
  }
  com::ComPtr<IVelmoraTQ482XCWFrequency> cw_;
  com::ComPtr<IVelmoraTQ482XFastFrequencySwitch> fast_;
  com::ComPtr<IVelmoraTQ482XFrequencySweep> sweep_;
  com::ComPtr<IVelmoraTQ482XListSweep> list_;
  com::ComPtr<IVelmoraTQ482XPower> power_;
  com::ComPtr<IVelmoraTQ482XPowerSweep> powerSweep_;

  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    std::string sent;
  };
  // Order matters because later cases run on the state that earlier ones leave. After "Scaling
  // linear", the last two level cases send VT and print -10 in place of -10.000000.
  std::vector<Case> SendCases() {
    auto cw = cw_;
    auto sweep = sweep_;
    auto list = list_;
    auto power = power_;
    auto ps = powerSweep_;
    // Booleans take any nonzero value as true: put_RampEnabled(1) sends CS1, just as VARIANT_TRUE
    // would. Frequency values print with six decimals, and dwell times print in their shortest
    // form.
    return {
        {"SetOutputFrequency F0", [=] { return cw->SetOutputFrequency(Freq(1), 1e9); }, "CF0 1000000000.000000 HZ\n"},
        {"ActivateFrequencyParameter M9", [=] { return cw->ActivateFrequencyParameter(Freq(20)); }, "CM9\n"},
        {"SetFrequencyParameter F1", [=] { return cw->SetFrequencyParameter(Freq(2), 2e9); }, "F1 2000000000.000000 HZ\n"},
        {"sweep SetFrequencyParameter M0", [=] { return sweep->SetFrequencyParameter(Freq(11), 2.5); }, "M0 2.500000 HZ\n"},
        {"ActivateFrequencyParameter F0", [=] { return cw->ActivateFrequencyParameter(Freq(1)); }, "CF0\n"},
        {"ScanToNextHigherPreset", [=] { return cw->ScanToNextHigherPreset(); }, "SQF\n"},
        {"ScanDownToNextLowerPreset", [=] { return cw->ScanDownToNextLowerPreset(); }, "SQD\n"},
        {"RampEnabled 1", [=] { return cw->put_RampEnabled(1); }, "CS1\n"},
        {"RampEnabled false", [=] { return cw->put_RampEnabled(VARIANT_FALSE); }, "CS0\n"},
        {"StepsToNextPoint", [=] { return sweep->StepsToNextPoint(); }, "TSS\n"},
        {"sweep DwellTime", [=] { return sweep->put_DwellTime(0.05); }, "SDT 0.05 SEC\n"},
        {"SweepTime", [=] { return sweep->put_SweepTime(10); }, "SWT 10 SEC\n"},
        {"FrequencyRange", [=] { return sweep->put_FrequencyRange(1e6); }, "DLF 1000000 HZ\n"},
        {"sweep Steps", [=] { return sweep->put_Steps(100); }, "SNS 100 SPS\n"},
        {"Range", [=] { return sweep->put_Range(VelmoraTQ482XSweepRangeF1F2); }, "SF1\n"},
        {"AlternateRange", [=] { return sweep->put_AlternateRange(VelmoraTQ482XAlternateSweepRangeF3F4); }, "AF3\n"},
        {"Mode Analog", [=] { return sweep->put_Mode(VelmoraTQ482XSweepModeAnalog); }, "SWP\n"},
        {"Mode Manual", [=] { return sweep->put_Mode(VelmoraTQ482XSweepModeManual); }, "MAN\n"},
        {"DualStep 1", [=] { return sweep->put_DualStepEnabled(1); }, "DU1\n"},
        {"DualStep true", [=] { return sweep->put_DualStepEnabled(VARIANT_TRUE); }, "DU1\n"},
        {"NonEquallySpaced false", [=] { return sweep->put_NonEquallySpacedStepEnabled(VARIANT_FALSE); }, "SP0\n"},
        {"Spacing logarithmic", [=] { return sweep->put_Spacing(VelmoraTQ482XFrequencySweepSpacingEnum(2)); }, "LGS\n"},
        {"Spacing linear", [=] { return sweep->put_Spacing(VelmoraTQ482XFrequencySweepSpacingEnum(1)); }, "LIS\n"},
        {"power sweep DwellTime", [=] { return ps->put_DwellTime(1e-5); }, "PDT 1e-005 SEC\n"},
        {"power sweep Steps", [=] { return ps->put_Steps(20); }, "PNS 20 SPS\n"},
        {"SelectPowerSweepMode", [=] { return ps->SelectPowerSweepMode(); }, "LSP\n"},
        {"AlternateSweepRFLevel L9", [=] { return ps->put_AlternateSweepRFLevel(Level(10)); }, "AL9\n"},
        {"LevelOffset", [=] { return power->put_LevelOffset(-1.5); }, "LOS -1.5 DB\n"},
        {"StepAttenuator", [=] { return power->put_StepAttenuator(3); }, "ATT03\n"},
        {"ListIndex 5", [=] { return list->put_ListIndex(5); }, "ELI0005\n"},
        {"ListStartIndex", [=] { return list->put_ListStartIndex(0); }, "LIB0000\n"},
        {"ListStopIndex", [=] { return list->put_ListStopIndex(99); }, "LIE0099\n"},
        {"ListNumber 2", [=] { return list->put_ListNumber(VelmoraTQ482XListNumber2); }, "ELN2\n"},
        {"LearnList", [=] { return list->LearnList(); }, "LEA\n"},
        {"IncreaseListIndex", [=] { return list->IncreaseListIndex(); }, "UP\n"},
        {"DecreaseListIndex", [=] { return list->DecreaseListIndex(); }, "DN\n"},
        {"Copy", [=] { return list->Copy(); }, "CTL\n"},
        {"Enable", [=] { return list->Enable(); }, "LST\n"},
        {"list DwellTime", [=] { return list->put_DwellTime(0.5); }, "LDT 0.5 SEC\n"},
        {"ActivatePowerLevelParameter L2", [=] { return power->ActivatePowerLevelParameter(Level(3)); }, "XL2\n"},
        {"SetOutputPowerLevel L0", [=] { return power->SetOutputPowerLevel(Level(1), -10); }, "L0 -10.000000 DM\n"},
        {"SetPowerLevelParameter L9", [=] { return power->SetPowerLevelParameter(Level(10), 3.25); }, "XL9 3.250000 DM\n"},
        {"RFEnabled false", [=] { return power->put_RFEnabled(VARIANT_FALSE); }, "RF0\n"},
        {"RFEnabled 1", [=] { return power->put_RFEnabled(1); }, "RF1\n"},
        {"LevelOffsetEnabled", [=] { return power->put_LevelOffsetEnabled(VARIANT_TRUE); }, "LO1\n"},
        {"Scaling logarithmic", [=] { return power->put_Scaling(VelmoraTQ482XPowerScalingLogarithmic); }, "LOG\n"},
        {"Scaling linear", [=] { return power->put_Scaling(VelmoraTQ482XPowerScalingLinear); }, "LIN\n"},
        {"SetOutputPowerLevel L0 linear", [=] { return power->SetOutputPowerLevel(Level(1), -10); }, "L0 -10 VT\n"},
        {"SetPowerLevelParameter L3 linear", [=] { return power->SetPowerLevelParameter(Level(4), 7.07e-8); },
         "XL3 7.07e-008 VT\n"},
    };
  }
};

TEST_F(FrequencyPowerTest, EachMemberSendsItsCommand) {
  InitLive();
  for (const Case& c : SendCases()) {
    EXPECT_EQ(c.call(), S_OK) << c.what << ": " << com::TakeThreadErrorDescription();
    // Received after each call shows that the call sent exactly its one message.
    EXPECT_EQ(Received(), Lines(c.sent)) << c.what;
  }
  const tq482x::InstrumentState s = emu_.State();
  EXPECT_EQ(s.status.primary, 0) << "every command was understood";
  // The final state reflects the last command of each kind: spacing LIS, list 2, level L0 at -10
  // in VT, and alternate level AL9.
  EXPECT_EQ(s.settings.frequencies[0], 1e9);
  EXPECT_EQ(s.settings.frequencies[1], 2e9);
  EXPECT_EQ(s.settings.sweep_spacing, "LIS");
  EXPECT_EQ(s.settings.list_number, 2);
  EXPECT_TRUE(s.settings.linear_scaling);
  EXPECT_EQ(s.settings.levels[0], -10.0);
  EXPECT_EQ(s.settings.level_units[0], "VT");
  EXPECT_EQ(s.settings.alternate_level, "AL9");
}

TEST_F(FrequencyPowerTest, InSimulationNothingIsSentAndNothingTracked) {
  InitSimulated();
  const InstrumentShadowState before = driver_->ShadowState();
  for (const Case& c : SendCases()) EXPECT_EQ(c.call(), S_OK) << c.what;
  com::SafeArrayPtr values = Doubles({1e9});
  SAFEARRAY* p = values.get();
  // The array members also return S_OK in simulation while sending and tracking nothing.
  EXPECT_EQ(fast_->LoadFrequencyTable(3, &p), S_OK);
  EXPECT_EQ(list_->SetListFrequencies(&p), S_OK);
  EXPECT_EQ(list_->SetListPower(&p), S_OK);
  EXPECT_EQ(fast_->put_TablePointer(1), S_OK);
  // The tracked state is unchanged after every case.
  EXPECT_EQ(driver_->ShadowState(), before);
  EXPECT_TRUE(emu_.Transcript().empty());
}

TEST_F(FrequencyPowerTest, ListIndicesKeepTheirFourDigitFormat) {
  InitLive();
  EXPECT_EQ(list_->put_ListIndex(12345), S_OK);
  EXPECT_EQ(list_->put_ListIndex(-5), S_OK);
  // The index pads to four characters including the sign, so -5 goes out as -005, and 12345 keeps
  // all five digits instead of being cut.
  EXPECT_EQ(Received(), Lines("ELI12345\n", "ELI-005\n"));
  // The instrument refuses both; without the status check the driver does not know.
  EXPECT_EQ(emu_.State().status.primary & 0x10, 0x10);
}

TEST_F(FrequencyPowerTest, AnIndexTheInstrumentRefusesIsFoundByTheStatusCheck) {
  InitLive();
  driver_->SetQueryInstrumentStatus(true);
  EXPECT_EQ(list_->put_ListIndex(12345), kInstrumentError);
  LONG code = 0;
  com::Bstr message;
  EXPECT_EQ(Get<IIviDriverUtility>()->ErrorQuery(&code, message.put()), S_OK);
  // After the refusal, ErrorQuery reads the instrument's error, code -120.
  EXPECT_EQ(code, -120);
  EXPECT_EQ(Text(message.get()), "Parameter range error.");
}

TEST_F(FrequencyPowerTest, TableBlocksGoOutAsBigEndianBytes) {
  InitLive();
  // The expected message is "ZTL", then the start index 3 as four big-endian bytes, then the count
  // 1 as four more, then the one value as eight bytes: 19 bytes in all.
  const std::string table = std::string("ZTL") + Bytes({0, 0, 0, 3, 0, 0, 0, 1, 0x41, 0xCD, 0xCD, 0x65, 0, 0, 0, 0});
  // Lower bounds 0 and 1 give the same message, so the table starts at the array's first element
  // whatever its bound.
  for (LONG lower : {0, 1}) {
    com::SafeArrayPtr values = Doubles({1e9}, lower);
    SAFEARRAY* p = values.get();
    EXPECT_EQ(fast_->LoadFrequencyTable(3, &p), S_OK) << lower;
    EXPECT_EQ(Received(), Lines(table)) << lower;
    // The caller's array is neither replaced nor released.
    EXPECT_EQ(p, values.get());
    double* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(p, reinterpret_cast<void**>(&data)), S_OK) << "the array was left locked";
    EXPECT_EQ(data[0], 1e9);
    SafeArrayUnaccessData(p);
  }
  // A line feed inside the table is data, not the end of the message.
  com::SafeArrayPtr values = Doubles({1e9, 2.5e9, 1e6});
  SAFEARRAY* p = values.get();
  // Loaded from index 10, the three values fill slots 10, 11 and 12. Slot 3 keeps the value from
  // the earlier load.
  EXPECT_EQ(fast_->LoadFrequencyTable(10, &p), S_OK);
  EXPECT_EQ(Received().size(), 1u);
  const tq482x::InstrumentState s = emu_.State();
  EXPECT_EQ(s.settings.fast_table.at(3), 1e9);
  EXPECT_EQ(s.settings.fast_table.at(11), 2.5e9);
  EXPECT_EQ(s.settings.fast_table.at(12), 1e6);

  // 258 is 0x102, so it is sent as 00 00 01 02. -1 goes out as four 0xFF bytes, and the emulator
  // stores 0xFFFFFFFF.
  EXPECT_EQ(fast_->put_TablePointer(258), S_OK);
  EXPECT_EQ(fast_->put_TablePointer(-1), S_OK);
  EXPECT_EQ(Received(), Lines(std::string("ZPN") + Bytes({0, 0, 1, 2}), std::string("ZPN") + Bytes({0xFF, 0xFF, 0xFF, 0xFF})));
  EXPECT_EQ(emu_.State().settings.table_pointer, 0xFFFFFFFFu);
  EXPECT_EQ(emu_.State().status.primary, 0);
}

// Over VXI-11 a table longer than the link takes in one write goes out in pieces with
// END on the last: the instrument takes it whole, ending where its count says.
TEST_F(FrequencyPowerTest, ALongTableOverVxi11EndsWhereItsCountSays) {
  InitVxi11();
  std::vector<double> frequencies(1000);
  // 1000 distinct values, 1 kHz apart, so a lost or shifted entry shows up.
  for (size_t i = 0; i < frequencies.size(); ++i) frequencies[i] = 1e9 + 1e3 * static_cast<double>(i);
  com::SafeArrayPtr values = Doubles(frequencies);
  SAFEARRAY* p = values.get();
  EXPECT_EQ(fast_->LoadFrequencyTable(7, &p), S_OK);
  const std::vector<std::string> received = Received();
  ASSERT_EQ(received.size(), 1u);
  // 11 header bytes (three letters and two four-byte fields) plus 8 per value gives 8011 bytes in
  // one received message.
  EXPECT_EQ(received[0].size(), 11u + 8 * frequencies.size());
  const tq482x::InstrumentState s = emu_.State();
  EXPECT_EQ(s.status.primary, 0);
  EXPECT_EQ(s.settings.fast_table.size(), frequencies.size());
  EXPECT_EQ(s.settings.fast_table.at(7), 1e9);
  // With a start index of 7, the last of the 1000 values lands at 7 + 999 = 1006.
  EXPECT_EQ(s.settings.fast_table.at(1006), 1e9 + 999e3);
}

TEST_F(FrequencyPowerTest, ArraysThatCannotBeSentAreRefused) {
  InitLive();
  com::SafeArrayPtr empty = Doubles({});
  com::SafeArrayPtr longs(SafeArrayCreateVector(VT_I4, 0, 2));
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  com::SafeArrayPtr square(SafeArrayCreate(VT_R8, 2, bounds));
  SAFEARRAY* none = nullptr;
  struct ArrayCase {
    const char* what;
    SAFEARRAY* array;
    const char* tableText;  // LoadFrequencyTable's message 1 text
    LONG listValue;         // the list members' message 23 value
  } cases[] = {
      {"no array", none, "The SAFEARRAY 'FrequencyData' holds no array.", 0},
      {"longs", longs.get(), "The SAFEARRAY 'FrequencyData' must hold doubles.", VT_I4},
      {"two dimensions", square.get(), "The SAFEARRAY 'FrequencyData' must have one dimension.", 2},
  };
  // Each bad array is refused by all three members, in two styles. LoadFrequencyTable gives
  // kUnexpected with a sentence. The list members give kInvalidValue with a number: 0 for no
  // array, the VARTYPE VT_I4 for the longs, and the dimension count 2 for the square.
  for (const ArrayCase& c : cases) {
    SAFEARRAY* p = c.array;
    EXPECT_EQ(fast_->LoadFrequencyTable(0, &p), kUnexpected) << c.what;
    EXPECT_NE(com::TakeThreadErrorDescription().find(c.tableText), std::string::npos) << c.what;
    EXPECT_EQ(list_->SetListFrequencies(&p), kInvalidValue) << c.what;
    EXPECT_NE(com::TakeThreadErrorDescription().find("Invalid value (" + std::to_string(c.listValue) +
                                                     ") for method SetListFrequencies, parameter FrequencyList."),
              std::string::npos)
        << c.what;
    EXPECT_EQ(list_->SetListPower(&p), kInvalidValue) << c.what;
    EXPECT_NE(com::TakeThreadErrorDescription().find("for method SetListPower, parameter PowerList."), std::string::npos)
        << c.what;
    // No refusal writes anything.
    EXPECT_TRUE(Received().empty()) << c.what;
  }
  SAFEARRAY* p = empty.get();
  // A zero-length array is refused by LoadFrequencyTable.
  EXPECT_EQ(fast_->LoadFrequencyTable(0, &p), kUnexpected);
  EXPECT_NE(com::TakeThreadErrorDescription().find("The frequency data array cannot be empty."), std::string::npos);
  // An empty list is no error: there is nothing to send.
  EXPECT_EQ(list_->SetListFrequencies(&p), S_OK);
  EXPECT_EQ(list_->SetListPower(&p), S_OK);
  EXPECT_TRUE(Received().empty());
}

TEST_F(FrequencyPowerTest, ListsGoOutAsOneLine) {
  InitLive();
  struct ListCase {
    std::vector<double> values;
    bool power;
    const char* sent;
  } cases[] = {
      // Lengths far apart in one line, and a sign that only the bits show.
      {{-0.0, 1e20, 2.5e-7}, true, "LP -0.000000 DM, 100000000000000000000.000000 DM, 0.000000 DM\n"},
      {{1e9, 2e9}, false, "LF 1000000000.000000 HZ, 2000000000.000000 HZ\n"},
      {{-10, 0.5}, true, "LP -10.000000 DM, 0.500000 DM\n"},
      {{1.5e9}, false, "LF 1500000000.000000 HZ\n"},
  };
  // Bounds 0, 1 and -3 must give the same line, so the driver reads from the array's first element
  // whatever its bound.
  for (const ListCase& c : cases) {
    for (LONG lower : {0, 1, -3}) {
      com::SafeArrayPtr values = Doubles(c.values, lower);
      SAFEARRAY* p = values.get();
      // Power lists end each value in DM and frequency lists in HZ, with values joined by ", ".
      EXPECT_EQ(c.power ? list_->SetListPower(&p) : list_->SetListFrequencies(&p), S_OK) << c.sent;
      EXPECT_EQ(Received(), Lines(c.sent)) << lower;
      void* data = nullptr;
      ASSERT_EQ(SafeArrayAccessData(p, &data), S_OK) << "the array was left locked";
      SafeArrayUnaccessData(p);
    }
  }
  const tq482x::InstrumentState s = emu_.State();
  // The later one-value frequency list replaced only index 0. Index 1 still holds 2e9 from the
  // two-value list.
  EXPECT_EQ(s.settings.list_frequencies[0].at(0), 1.5e9);
  EXPECT_EQ(s.settings.list_frequencies[0].at(1), 2e9);
  EXPECT_EQ(s.settings.list_levels[0].at(0), -10.0);
  EXPECT_EQ(s.status.primary, 0);
}

TEST_F(FrequencyPowerTest, RepliesAreConvertedToTheDriversUnits) {
  InitLive();
  emu_.With([](tq482x::InstrumentState& s) {
    s.settings.frequencies[2] = 1.2345e9;
    s.settings.sweep_dwell = 0.05;
    s.settings.sweep_delta = 2.5e6;
    s.settings.sweep_steps = 12.7;
    s.settings.power_dwell = 0.25;
    s.settings.power_steps = 7;
    s.settings.levels[4] = -3.5;
    s.settings.level_offset = 1.25;
  });
  double d = 0;
  LONG l = 0;
  // Freq(3) is F2, so both the CW and the sweep getter send OF2.
  EXPECT_EQ(cw_->GetFrequencyParameter(Freq(3), &d), S_OK);
  EXPECT_DOUBLE_EQ(d, 1.2345e9);
  EXPECT_EQ(sweep_->GetFrequencyParameter(Freq(3), &d), S_OK);
  EXPECT_DOUBLE_EQ(d, 1.2345e9);
  EXPECT_EQ(Received(), Lines("OF2\n", "OF2\n"));
  EXPECT_EQ(sweep_->get_DwellTime(&d), S_OK);
  EXPECT_DOUBLE_EQ(d, 0.05);
  EXPECT_EQ(sweep_->get_FrequencyRange(&d), S_OK);
  EXPECT_DOUBLE_EQ(d, 2.5e6);
  EXPECT_EQ(sweep_->get_Steps(&l), S_OK);
  // The emulator holds 12.7 steps, and get_Steps returns 12.
  EXPECT_EQ(l, 12);
  EXPECT_EQ(powerSweep_->get_DwellTime(&d), S_OK);
  EXPECT_DOUBLE_EQ(d, 0.25);
  EXPECT_EQ(powerSweep_->get_Steps(&l), S_OK);
  EXPECT_EQ(l, 7);
  // Level(5) queries L4.
  EXPECT_EQ(power_->GetPowerLevelParameter(Level(5), &d), S_OK);
  EXPECT_EQ(d, -3.5);
  EXPECT_EQ(power_->get_LevelOffset(&d), S_OK);
  EXPECT_EQ(d, 1.25);
  EXPECT_EQ(Received(), Lines("OSD\n", "ODF\n", "OSS\n", "OPD\n", "OPS\n", "OL4\n", "OLO\n"));
}

TEST_F(FrequencyPowerTest, AHeldReplyLeavesZero) {
  InitLive();
  // A 100 ms timeout makes the held reply time out quickly.
  ASSERT_EQ(Get<IVelmoraTQ482XSystem>()->put_TimeoutMilliseconds(100), S_OK);
  emu_.With([](tq482x::InstrumentState& s) {
    s.settings.frequencies[2] = 1.2345e9;
    s.faults.hold_reply.shots = 1;
  });
  double d = 5;
  EXPECT_EQ(cw_->GetFrequencyParameter(Freq(3), &d), kIOTimeout);
  // On timeout the output is set to zero, not left at 5.
  EXPECT_EQ(d, 0.0);
}

TEST_F(FrequencyPowerTest, TrackedStateIsWrittenOnlyAfterSuccess) {
  struct StateCase {
    const char* what;
    std::function<HRESULT()> call;
    const char* sent;
    std::function<bool(const InstrumentShadowState&)> tracked;
  };
  auto cw = cw_;
  auto sweep = sweep_;
  auto list = list_;
  auto power = power_;
  auto ps = powerSweep_;
  // Each case names the exact text its member sends and the field it should track. For example,
  // put_RFEnabled(1) is stored as -1, and list Enable sets both FrequencyMode and PowerMode.
  const StateCase cases[] = {
      {"ActivateFrequencyParameter", [=] { return cw->ActivateFrequencyParameter(Freq(4)); }, "CF3\n",
       [](const InstrumentShadowState& s) { return s.FrequencyMode == 0; }},
      {"Mode Step", [=] { return sweep->put_Mode(VelmoraTQ482XSweepModeStep); }, "SSP\n",
       [](const InstrumentShadowState& s) { return s.FrequencyMode == 2; }},
      {"Spacing logarithmic", [=] { return sweep->put_Spacing(VelmoraTQ482XFrequencySweepSpacingEnum(2)); }, "LGS\n",
       [](const InstrumentShadowState& s) { return s.SweepSpacing == 2; }},
      {"Enable", [=] { return list->Enable(); }, "LST\n",
       [](const InstrumentShadowState& s) { return s.FrequencyMode == 4 && s.PowerMode == 2; }},
      {"list DwellTime", [=] { return list->put_DwellTime(0.5); }, "LDT 0.5 SEC\n",
       [](const InstrumentShadowState& s) { return s.ListDwellTime == 0.5; }},
      {"ListNumber 3", [=] { return list->put_ListNumber(VelmoraTQ482XListNumber3); }, "ELN3\n",
       [](const InstrumentShadowState& s) { return s.ListNumber == 3; }},
      {"ActivatePowerLevelParameter", [=] { return power->ActivatePowerLevelParameter(Level(1)); }, "XL0\n",
       [](const InstrumentShadowState& s) { return s.PowerMode == 0; }},
      {"SelectPowerSweepMode", [=] { return ps->SelectPowerSweepMode(); }, "LSP\n",
       [](const InstrumentShadowState& s) { return s.PowerMode == 1; }},
      {"RFEnabled 1", [=] { return power->put_RFEnabled(1); }, "RF1\n",
       [](const InstrumentShadowState& s) { return s.RFOutputEnabled == -1; }},
      {"RFEnabled false", [=] { return power->put_RFEnabled(VARIANT_FALSE); }, "RF0\n",
       [](const InstrumentShadowState& s) { return s.RFOutputEnabled == 0; }},
      {"Scaling linear", [=] { return power->put_Scaling(VelmoraTQ482XPowerScalingLinear); }, "LIN\n",
       [](const InstrumentShadowState& s) { return s.PowerScaling == 0; }},
  };
  InitLive();
  for (const StateCase& c : cases) {
    // A default-constructed state is the reset state, and it is compared whole after the failed
    // call.
    const InstrumentShadowState reset;
    driver_->Shadow() = reset;
    // Failing exactly this member's write makes the call fail with kIOError after its checks have
    // passed.
    driver_->failWriteOf = c.sent;
    EXPECT_EQ(c.call(), kIOError) << c.what;
    // Nothing is tracked when the write fails.
    EXPECT_EQ(driver_->ShadowState(), reset) << c.what;
    driver_->failWriteOf.clear();
    // Clears the transcript and the thread error info before the retry.
    Received();
    EXPECT_EQ(c.call(), S_OK) << c.what;
    // After a successful write, the tracked field takes the value the case expects.
    EXPECT_TRUE(c.tracked(driver_->ShadowState())) << c.what;
    EXPECT_EQ(Received(), Lines(c.sent)) << c.what;
  }
}

TEST_F(FrequencyPowerTest, ValuesWithoutACommandAreRefused) {
  struct RefusalCase {
    std::function<HRESULT()> call;
    std::string text;  // what follows "Invalid value " in the report
  };
  auto cw = cw_;
  auto sweep = sweep_;
  auto list = list_;
  auto power = power_;
  auto ps = powerSweep_;
  double d = 0;
  std::vector<RefusalCase> cases;
  // 0 and 21 lie just outside the frequency parameters 1-20. The same values are checked for every
  // frequency member.
  for (LONG v : {0, 21}) {
    const std::string tail = "(" + std::to_string(v) + ") for method ";
    auto add = [&](std::function<HRESULT()> call, const std::string& member) {
      cases.push_back({call, tail + member + ", parameter FrequencyParameter."});
    };
    add([=] { return cw->SetOutputFrequency(Freq(v), 1e9); }, "SetOutputFrequency");
    add([=, &d] { return cw->GetFrequencyParameter(Freq(v), &d); }, "GetFrequencyParameter");
    add([=] { return cw->ActivateFrequencyParameter(Freq(v)); }, "ActivateFrequencyParameter");
    add([=] { return cw->SetFrequencyParameter(Freq(v), 1e9); }, "SetFrequencyParameter");
    add([=] { return sweep->SetFrequencyParameter(Freq(v), 1e9); }, "SetFrequencyParameter");
    add([=, &d] { return sweep->GetFrequencyParameter(Freq(v), &d); }, "GetFrequencyParameter");
  }
  // 0 and 11 lie just outside the power level parameters 1-10.
  for (LONG v : {0, 11}) {
    const std::string tail = "(" + std::to_string(v) + ") for method ";
    auto add = [&](std::function<HRESULT()> call, const std::string& member, const char* parameter) {
      cases.push_back({call, tail + member + ", parameter " + parameter + "."});
    };
    add([=] { return power->SetOutputPowerLevel(Level(v), 0); }, "SetOutputPowerLevel", "PowerLevelParameter");
    add([=] { return power->SetPowerLevelParameter(Level(v), 0); }, "SetPowerLevelParameter", "PowerLevelParameter");
    add([=, &d] { return power->GetPowerLevelParameter(Level(v), &d); }, "GetPowerLevelParameter", "PowerLevelParameter");
    add([=] { return power->ActivatePowerLevelParameter(Level(v)); }, "ActivatePowerLevelParameter", "PowerLevelParameter");
  }
  cases.push_back({[=] { return ps->put_AlternateSweepRFLevel(Level(11)); }, "(11) for method put_AlternateSweepRFLevel"});
  cases.push_back({[=] { return sweep->put_Spacing(VelmoraTQ482XFrequencySweepSpacingEnum(3)); }, "(3) for method put_Spacing, parameter val."});
  cases.push_back({[=] { return power->put_Scaling(VelmoraTQ482XPowerScalingEnum(2)); }, "(2) for method put_Scaling, parameter val."});
  // For these two cases only the value in the report is checked.
  cases.push_back({[=] { return sweep->put_Mode(VelmoraTQ482XSweepModeEnum(4)); }, "(4)"});
  cases.push_back({[=] { return list->put_ListNumber(VelmoraTQ482XListNumberEnum(5)); }, "(5)"});

  InitLive();
  // Moves these fields away from their reset values before the snapshot, so a refused call that
  // wrote them would show.
  driver_->Shadow().FrequencyMode = 2;
  driver_->Shadow().ListNumber = 1;
  const InstrumentShadowState before = driver_->ShadowState();
  for (const RefusalCase& c : cases) {
    d = 7;
    // The getters are refused in the same way as the setters.
    EXPECT_EQ(c.call(), kInvalidValue) << c.text;
    EXPECT_NE(com::TakeThreadErrorDescription().find("Invalid value " + c.text), std::string::npos) << c.text;
    EXPECT_TRUE(Received().empty()) << c.text;
    EXPECT_EQ(driver_->ShadowState(), before) << c.text;
  }
  ASSERT_EQ(session_->Close(), S_OK);
  InitSimulated();
  // In simulation the same calls all return S_OK, because no table check runs there.
  for (const RefusalCase& c : cases) EXPECT_EQ(c.call(), S_OK) << c.text;
}

TEST_F(FrequencyPowerTest, SimulatedParametersShareOneValue) {
  InitSimulated();
  double d = 0;
  // Before anything is set, any parameter, even 0 or 21, reads back 1.0.
  for (LONG v : {0, 1, 21}) {
    EXPECT_EQ(cw_->GetFrequencyParameter(Freq(v), &d), S_OK);
    EXPECT_EQ(d, 1.0) << v;
  }
  EXPECT_EQ(power_->GetPowerLevelParameter(Level(3), &d), S_OK);
  EXPECT_EQ(d, 1.0);
  // A value set through F3 reads back through M7 and through the sweep interface, so all frequency
  // parameters share one value.
  EXPECT_EQ(cw_->SetFrequencyParameter(Freq(4), 2e9), S_OK);
  // SetOutputFrequency does not change the shared value, and the read below still gives 2e9.
  EXPECT_EQ(cw_->SetOutputFrequency(Freq(4), 5e9), S_OK);
  EXPECT_EQ(cw_->GetFrequencyParameter(Freq(18), &d), S_OK);
  EXPECT_EQ(d, 2e9);
  EXPECT_EQ(sweep_->GetFrequencyParameter(Freq(1), &d), S_OK);
  EXPECT_EQ(d, 2e9);
  EXPECT_EQ(power_->SetPowerLevelParameter(Level(2), -7.5), S_OK);
  // The same holds for levels: SetOutputPowerLevel leaves -7.5 in place.
  EXPECT_EQ(power_->SetOutputPowerLevel(Level(2), 3), S_OK);
  EXPECT_EQ(power_->GetPowerLevelParameter(Level(9), &d), S_OK);
  EXPECT_EQ(d, -7.5);
  // InvalidateAllAttributes returns both shared values to 1.0.
  EXPECT_EQ(Get<IIviDriverOperation>()->InvalidateAllAttributes(), S_OK);
  EXPECT_EQ(cw_->GetFrequencyParameter(Freq(1), &d), S_OK);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(power_->GetPowerLevelParameter(Level(1), &d), S_OK);
  EXPECT_EQ(d, 1.0);
  LONG l = 5;
  // These getters give zero in simulation, replacing the caller's 5.
  EXPECT_EQ(sweep_->get_Steps(&l), S_OK);
  EXPECT_EQ(l, 0);
  d = 5;
  EXPECT_EQ(sweep_->get_SweepTime(&d), S_OK);
  EXPECT_EQ(d, 0.0);
  d = 5;
  EXPECT_EQ(power_->get_LevelOffset(&d), S_OK);
  EXPECT_EQ(d, 0.0);
}

TEST(LevelUnits, VoltsAndDbmAcrossFiftyOhms) {
  // Across 50 ohms, 0 dBm is 1 mW, so V = sqrt(0.001 * 50) = 0.2236 V. At 10 dBm, sqrt(0.01 * 50)
  // = 0.7071 V.
  EXPECT_DOUBLE_EQ(DbmToVolts(0), 0.22360679774997896);
  EXPECT_DOUBLE_EQ(DbmToVolts(10), 0.7071067811865476);
  // 1 V across 50 ohms is 20 mW, and 10 * log10(20) = 13.01 dBm.
  EXPECT_DOUBLE_EQ(VoltsToDbm(1), 13.010299956639813);
  // Zero volts gives minus infinity rather than an error.
  EXPECT_EQ(VoltsToDbm(0), -std::numeric_limits<double>::infinity());
  // A negative voltage gives the same result as its magnitude.
  EXPECT_EQ(VoltsToDbm(-1), VoltsToDbm(1));
  // The round trip through volts returns the dBm value within 1e-12.
  for (double dbm : {-100.0, -10.0, 0.0, 7.5, 20.0}) EXPECT_NEAR(VoltsToDbm(DbmToVolts(dbm)), dbm, 1e-12);
}

}  // namespace
}  // namespace vltq::testing
