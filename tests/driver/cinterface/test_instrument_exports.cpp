// The instrument-specific C functions and direct I/O, on a C session over VXI-11 (direct
// I/O also on the raw socket) to the emulator (the exact bytes it received) and in
// simulation: what each sends, what comes back into the caller's variables and arrays,
// and what is refused before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/cinterface/vltq482x.h"
#include "tests/driver/cinterface/c_session_fixture.h"

namespace {

using vltq_ctest::SessionError;
using vltq_ctest::TakeError;
using vltq_ctest::V;

constexpr ViStatus kNullPointer = static_cast<ViStatus>(0xBFFA0058u);
constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010u);

class InstrumentExportsTest : public vltq_ctest::CSessionTest {
 protected:
  void OpenLive() { Open(); }
  void OpenSimulated() { Open(vltq_ctest::kSimulated); }

  template <class... S>
  static std::vector<std::string> Lines(S... s) {
    return {std::string(s)...};
  }
  // A command of the test's own whose reply is exactly `bytes`, ended by END alone.
  void AddReply(const std::string& command, const std::string& bytes) {
    emu_.AddCommand(command, [bytes](tq482x::InstrumentState&, const tq482x::Captures&) {
      return tq482x::Reply::Bytes(bytes);
    });
  }
};

// One call of an export with the bytes the instrument receives from it.
struct Shim {
  const char* name;
  std::function<ViStatus(ViSession)> call;
  std::vector<std::string> sent;
};

std::vector<Shim> Shims() {
  return {
      {"LearnList", vltq482x_LearnList, {"LEA\n"}},
      {"IncreaseListIndex", vltq482x_IncreaseListIndex, {"UP\n"}},
      {"DecreaseListIndex", vltq482x_DecreaseListIndex, {"DN\n"}},
      {"ListSweepEnable", vltq482x_ListSweepEnable, {"LST\n"}},
      {"ListSweepCopy", vltq482x_ListSweepCopy, {"CTL\n"}},
      {"SetOutputFrequency", [](ViSession vi) { return vltq482x_SetOutputFrequency(vi, 3, 2.5e9); }, {"CF2 2500000000.000000 HZ\n"}},
      {"ScanToNextHigherPreset", vltq482x_ScanToNextHigherPreset, {"SQF\n"}},
      {"ScanDownToNextLowerPreset", vltq482x_ScanDownToNextLowerPreset, {"SQD\n"}},
      {"ActivateFrequencyParameter", [](ViSession vi) { return vltq482x_ActivateFrequencyParameter(vi, 2); }, {"CF1\n"}},
      {"SetFrequencyParameter", [](ViSession vi) { return vltq482x_SetFrequencyParameter(vi, 1, 1.25e9); },
       {"F0 1250000000.000000 HZ\n"}},
      {"StepsToNextPoint", vltq482x_StepsToNextPoint, {"TSS\n"}},
      {"SetSlaveFrequency", [](ViSession vi) { return vltq482x_SetSlaveFrequency(vi, 2, 3e9); }, {"SLF1 3000000000.000000 HZ\n"}},
      {"SaveCurrentSetup", [](ViSession vi) { return vltq482x_SaveCurrentSetup(vi, 4); }, {"SSN4\n"}},
      {"RecallSetup", [](ViSession vi) { return vltq482x_RecallSetup(vi, 9); }, {"RSN9\n"}},
      {"RecallNextSetup", vltq482x_RecallNextSetup, {"SM\n"}},
      {"FrontPanelControl", vltq482x_FrontPanelControl, {"RL\n"}},
      {"ConfigureTrigger", [](ViSession vi) { return vltq482x_ConfigureTrigger(vi, 1); }, {"GTC\n"}},
      {"ResetSweep", vltq482x_ResetSweep, {"RSS\n"}},
      {"GroupExecuteTrigger", vltq482x_GroupExecuteTrigger, {"Y\n"}},
      {"ClearAllStatusBytes", vltq482x_ClearAllStatusBytes, {"CSB\n"}},
      {"PowerActivatePowerLevelParameter", [](ViSession vi) { return vltq482x_PowerActivatePowerLevelParameter(vi, 3); },
       {"XL2\n"}},
      {"PowerSetPowerLevelParameter",
       [](ViSession vi) { return vltq482x_PowerSetPowerLevelParameter(vi, 1, -12.5); }, {"XL0 -12.500000 DM\n"}},
      {"PowerSetOutputPowerLevel", [](ViSession vi) { return vltq482x_PowerSetOutputPowerLevel(vi, 2, 4.0); },
       {"L1 4.000000 DM\n"}},
      {"SelectPowerSweepMode", vltq482x_SelectPowerSweepMode, {"LSP\n"}},
      {"PULSE_DELAY", [](ViSession vi) { return vltq482x_PULSE_DELAY(vi, 2, 1.5e-3); }, {"D2 0.0015 SEC\n"}},
      {"SetPulseWidth", [](ViSession vi) { return vltq482x_SetPulseWidth(vi, 1, 1e-6); }, {"W1 1e-006 SEC\n"}},
      {"SendCalibrationTables",
       [](ViSession vi) {
         ViByte data[] = {1, 2, 3};
         ViInt32 n = -1;
         const ViStatus s = vltq482x_SendCalibrationTables(vi, 3, data, &n);
         return s == VI_SUCCESS && n != 3 ? VI_ERROR : s;
       },
       {"LUR\x01\x02\x03"}},
      {"LoadFastFrequencyTable",
       [](ViSession vi) {
         ViReal64 data[] = {1e9, 2.5e9};
         return vltq482x_LoadFastFrequencyTable(vi, 7, 2, data, nullptr);
       },
       {std::string("ZTL\0\0\0\x07\0\0\0\x02" "\x41\xCD\xCD\x65\0\0\0\0" "\x41\xE2\xA0\x5F\x20\0\0\0", 27)}},
      {"LoadPowerOffsetTable",
       [](ViSession vi) {
         ViInt16 data[] = {1, -2};
         return vltq482x_LoadPowerOffsetTable(vi, 2, data, nullptr);
       },
       {std::string("PTL\x02\0\x01\0\xFE\xFF", 9)}},
      {"SendCurrentSetup",
       [](ViSession vi) {
         ViByte data[] = {'\n', 0, 0xFF};
         return vltq482x_SendCurrentSetup(vi, 3, data, nullptr);
       },
       {std::string("RCF\n\0\xFF", 6)}},
      {"SendAllSetups",
       [](ViSession vi) {
         ViByte data[] = {9};
         return vltq482x_SendAllSetups(vi, 1, data, nullptr);
       },
       {"RCM\x09"}},
  };
}

TEST_F(InstrumentExportsTest, EachFunctionSendsItsMembersCommands) {
  OpenLive();
  for (const Shim& shim : Shims()) {
    EXPECT_EQ(shim.call(vi_), VI_SUCCESS) << shim.name << ": " << TakeError(vi_).text;
    EXPECT_EQ(Received(), shim.sent) << shim.name;
  }
}

TEST_F(InstrumentExportsTest, InSimulationEachFunctionSucceedsAndSendsNothing) {
  OpenSimulated();
  for (const Shim& shim : Shims()) {
    EXPECT_EQ(shim.call(vi_), VI_SUCCESS) << shim.name << ": " << TakeError(vi_).text;
    EXPECT_EQ(shim.call(VI_NULL), IVI_ERROR_INVALID_SESSION) << shim.name;
  }
  EXPECT_EQ(Received(), std::vector<std::string>{});
}

// The four getters: the query, the value delivered, and a null pointer that still asks
// the instrument and loses only the value.
TEST_F(InstrumentExportsTest, GettersDeliverTheInstrumentsValue) {
  struct Getter {
    const char* name;
    std::function<ViStatus(ViSession, ViReal64*)> call;
    const char* query;
    std::function<void(tq482x::Settings&)> set;
    ViReal64 value;
  };
  const Getter getters[] = {
      {"GetFrequencyParameter", [](ViSession vi, ViReal64* v) { return vltq482x_GetFrequencyParameter(vi, 3, v); },
       "OF2", [](tq482x::Settings& s) { s.frequencies[2] = 1.5e9; }, 1.5e9},
      {"PowerGetPowerLevelParameter",
       [](ViSession vi, ViReal64* v) { return vltq482x_PowerGetPowerLevelParameter(vi, 2, v); }, "OL1",
       [](tq482x::Settings& s) { s.levels[1] = -7.5; }, -7.5},
      {"GetDelay", [](ViSession vi, ViReal64* v) { return vltq482x_GetDelay(vi, 2, v); }, "OD2",
       [](tq482x::Settings& s) { s.pulse.delays[1] = 2.5e-3; }, 2.5e-3},
      {"GetPulseWidth", [](ViSession vi, ViReal64* v) { return vltq482x_GetPulseWidth(vi, 1, v); }, "OW1",
       [](tq482x::Settings& s) { s.pulse.widths[0] = 4e-6; }, 4e-6},
  };
  OpenLive();
  for (const Getter& g : getters) {
    emu_.With([&](tq482x::InstrumentState& st) { g.set(st.settings); });
    ViReal64 value = -99;
    EXPECT_EQ(g.call(vi_, &value), VI_SUCCESS) << g.name << ": " << TakeError(vi_).text;
    EXPECT_DOUBLE_EQ(value, g.value) << g.name;
    EXPECT_EQ(Received(), Lines(std::string(g.query) + "\n")) << g.name;
    EXPECT_EQ(g.call(vi_, nullptr), VI_ERROR) << g.name;
    EXPECT_EQ(Received(), Lines(std::string(g.query) + "\n")) << g.name;
  }
}

TEST_F(InstrumentExportsTest, AFailedGetterWritesNothing) {
  OpenLive();
  ViReal64 value = -99;
  EXPECT_EQ(vltq482x_GetDelay(vi_, 99, &value), kInvalidValue);
  EXPECT_EQ(value, -99);
  const SessionError e = TakeError(vi_);
  EXPECT_EQ(e.code, kInvalidValue);
  EXPECT_NE(e.text.find("99"), std::string::npos) << e.text;
  EXPECT_EQ(Received(), std::vector<std::string>{});
}

// The Receive functions: the instrument's data into the caller's array, at most count
// elements, and its whole size into the count.
TEST_F(InstrumentExportsTest, AReceiveFillsAtMostCountBytesAndReportsTheWholeSize) {
  using Receive = ViStatus (*)(ViSession, ViInt32, ViByte[], ViInt32*);
  struct Receiver {
    const char* name;
    Receive call;
    const char* query;
    std::string tq482x::Settings::*blob;
  };
  const Receiver receivers[] = {
      {"ReceiveCalibrationTables", vltq482x_ReceiveCalibrationTables, "LUS\n", &tq482x::Settings::calibration_tables},
      {"ReceiveCurrentSetup", vltq482x_ReceiveCurrentSetup, "SAF\n", &tq482x::Settings::current_setup},
      {"ReceiveAllSetups", vltq482x_ReceiveAllSetups, "SAM\n", &tq482x::Settings::all_setups},
  };
  OpenLive();
  for (const Receiver& r : receivers) {
    const std::string blob = emu_.State().settings.*r.blob;
    ASSERT_GT(blob.size(), 16u) << r.name;
    ViByte small[12];
    std::memset(small, 0xAA, sizeof small);
    ViInt32 n = -1;
    EXPECT_EQ(r.call(vi_, 10, small, &n), VI_SUCCESS) << r.name << ": " << TakeError(vi_).text;
    EXPECT_EQ(n, static_cast<ViInt32>(blob.size())) << r.name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 10), blob.substr(0, 10)) << r.name;
    EXPECT_EQ(small[10], 0xAA) << r.name;  // beyond count: untouched
    EXPECT_EQ(Received(), Lines(r.query)) << r.name;

    std::vector<ViByte> whole(blob.size() + 4, 0xAA);
    EXPECT_EQ(r.call(vi_, static_cast<ViInt32>(whole.size()), whole.data(), nullptr), VI_SUCCESS) << r.name;
    EXPECT_EQ(std::string(whole.begin(), whole.begin() + static_cast<long>(blob.size())), blob) << r.name;
    EXPECT_EQ(whole.back(), 0xAA) << r.name;
    Received();
  }
}

// Arrays that are only sent may be constant: copying back what the driver handed back
// unchanged writes nothing, so a read-only array does not fault.
TEST_F(InstrumentExportsTest, ConstantInputArraysAreNeverWritten) {
  static const ViByte kSetup[] = {'S', 'E', 'T', 0, 0x80};
  static const ViByte kTables[] = {7, 8};
  static const ViInt16 kOffsets[] = {100, -100, 0};
  static const ViReal64 kFrequencies[] = {2e9};
  OpenLive();
  ViInt32 n = -1;
  EXPECT_EQ(vltq482x_SendCurrentSetup(vi_, 5, const_cast<ViByte*>(kSetup), &n), VI_SUCCESS) << TakeError(vi_).text;
  EXPECT_EQ(n, 5);
  EXPECT_EQ(vltq482x_SendCalibrationTables(vi_, 2, const_cast<ViByte*>(kTables), nullptr), VI_SUCCESS);
  EXPECT_EQ(vltq482x_LoadPowerOffsetTable(vi_, 3, const_cast<ViInt16*>(kOffsets), &n), VI_SUCCESS)
      << TakeError(vi_).text;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(vltq482x_LoadFastFrequencyTable(vi_, 1, 1, const_cast<ViReal64*>(kFrequencies), &n), VI_SUCCESS)
      << TakeError(vi_).text;
  EXPECT_EQ(n, 1);
}

// A null array that promises elements is refused before anything is sent; the caller's
// count is not touched.
TEST_F(InstrumentExportsTest, ANullArrayWithElementsIsRefused) {
  struct Call {
    const char* function;
    const char* parameter;
    std::function<ViStatus(ViSession, ViInt32*)> call;
  };
  const Call calls[] = {
      {"vltq482x_SendCalibrationTables", "calibrationData",
       [](ViSession vi, ViInt32* n) { return vltq482x_SendCalibrationTables(vi, 2, nullptr, n); }},
      {"vltq482x_ReceiveCalibrationTables", "calibrationData",
       [](ViSession vi, ViInt32* n) { return vltq482x_ReceiveCalibrationTables(vi, 2, nullptr, n); }},
      {"vltq482x_LoadFastFrequencyTable", "frequencyData",
       [](ViSession vi, ViInt32* n) { return vltq482x_LoadFastFrequencyTable(vi, 1, 2, nullptr, n); }},
      {"vltq482x_LoadPowerOffsetTable", "powerOffsetData",
       [](ViSession vi, ViInt32* n) { return vltq482x_LoadPowerOffsetTable(vi, 2, nullptr, n); }},
      {"vltq482x_ReceiveCurrentSetup", "currentSetup",
       [](ViSession vi, ViInt32* n) { return vltq482x_ReceiveCurrentSetup(vi, 2, nullptr, n); }},
      {"vltq482x_SendCurrentSetup", "currentSetup",
       [](ViSession vi, ViInt32* n) { return vltq482x_SendCurrentSetup(vi, 2, nullptr, n); }},
      {"vltq482x_ReceiveAllSetups", "allSetups",
       [](ViSession vi, ViInt32* n) { return vltq482x_ReceiveAllSetups(vi, 2, nullptr, n); }},
      {"vltq482x_SendAllSetups", "allSetups",
       [](ViSession vi, ViInt32* n) { return vltq482x_SendAllSetups(vi, 2, nullptr, n); }},
  };
  OpenLive();
  for (const Call& c : calls) {
    ViInt32 n = -1;
    EXPECT_EQ(c.call(vi_, &n), kNullPointer) << c.function;
    EXPECT_EQ(n, -1) << c.function;
    const SessionError e = TakeError(vi_);
    EXPECT_EQ(e.code, kNullPointer) << c.function;
    EXPECT_EQ(e.text, std::string("Null pointer passed for method ") + c.function + ", parameter " + c.parameter + ".");
  }
  EXPECT_EQ(Received(), std::vector<std::string>{});
}

TEST_F(InstrumentExportsTest, SystemWriteSendsTheCommandByteForByte) {
  OpenLive();
  for (const std::string& command : {std::string("*IDN?\n"), std::string("X\xE9\x01 no terminator")}) {
    EXPECT_EQ(vltq482x_SystemWrite(vi_, command.c_str()), VI_SUCCESS) << TakeError(vi_).text;
    const std::vector<tq482x::TranscriptEntry> entries = emu_.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].bytes, command);
    EXPECT_TRUE(entries[0].end);
    emu_.ClearTranscript();
  }
}

TEST_F(InstrumentExportsTest, SystemReadDeliversTheReplyByTheCopyRule) {
  AddReply("TEN", "0123456789");
  AddReply("ACCENT", "caf\xE9\x80");
  OpenLive();
  struct Case {
    const char* command;
    ViInt32 count;
    std::string text;
    ViStatus status;
    ViInt32 received;
  };
  const Case cases[] = {
      {"TEN\n", 10, "012345678", 11, 10},  // a full buffer leaves no room for the terminator
      {"TEN\n", 11, "0123456789", VI_SUCCESS, 10},
      {"TEN\n", 4, "012", 5, 4},  // the rest of the reply, from the byte at the cut, stays for the next read
      {"ACCENT\n", 10, "caf\xE9\x80", VI_SUCCESS, 5},
      {"ACCENT\n", 5, "caf\xE9", 6, 5},  // cut by bytes, whatever their value
  };
  for (const Case& c : cases) {
    ASSERT_EQ(vltq482x_SystemWrite(vi_, c.command), VI_SUCCESS) << TakeError(vi_).text;
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    ViInt32 n = -1;
    EXPECT_EQ(vltq482x_SystemRead(vi_, c.count, buffer, &n), c.status) << c.command << c.count;
    EXPECT_EQ(std::string(buffer), c.text) << c.command << c.count;
    EXPECT_EQ(n, c.received) << c.command << c.count;
    EXPECT_EQ(buffer[c.count], '#') << c.command << c.count;
    // Whatever did not fit is still there: read it, so the next case starts clean.
    if (c.status != VI_SUCCESS && c.count == 4) {
      EXPECT_EQ(vltq482x_SystemRead(vi_, 32, buffer, &n), VI_SUCCESS);
      EXPECT_EQ(std::string(buffer), "3456789");
    }
  }
}

TEST_F(InstrumentExportsTest, SystemReadOfTheIdentity) {
  OpenLive();
  ASSERT_EQ(vltq482x_SystemWrite(vi_, "*IDN?\n"), VI_SUCCESS) << TakeError(vi_).text;
  char buffer[256];
  ViInt32 n = 0;
  ASSERT_EQ(vltq482x_SystemRead(vi_, sizeof buffer, buffer, &n), VI_SUCCESS) << TakeError(vi_).text;
  const std::string reply = buffer;
  EXPECT_EQ(reply, "Velmora,TQ4821A,4821A00001,2.1\r\n");
  EXPECT_EQ(n, static_cast<ViInt32>(reply.size()));
}

// Nothing is read where the reply would be lost: with count 0, or a call refused for
// its arguments; the reply is still there for the next read.
TEST_F(InstrumentExportsTest, SystemReadReadsNothingItCannotDeliver) {
  AddReply("TEN", "0123456789");
  OpenLive();
  ASSERT_EQ(vltq482x_SystemWrite(vi_, "TEN\n"), VI_SUCCESS);
  struct Refusal {
    const char* what;
    std::function<ViStatus(char*, ViInt32*)> call;
    ViStatus status;
    const char* text;
  };
  const Refusal refusals[] = {
      {"count 0", [&](char* b, ViInt32* n) { return vltq482x_SystemRead(vi_, 0, b, n); }, VI_SUCCESS, ""},
      {"count 0, no buffer", [&](char*, ViInt32* n) { return vltq482x_SystemRead(vi_, 0, nullptr, n); }, VI_SUCCESS,
       ""},
      {"negative count", [&](char* b, ViInt32* n) { return vltq482x_SystemRead(vi_, -1, b, n); }, kInvalidValue,
       "Invalid value (-1) for method vltq482x_SystemRead, parameter count."},
      {"null buffer", [&](char*, ViInt32* n) { return vltq482x_SystemRead(vi_, 5, nullptr, n); }, kNullPointer,
       "Null pointer passed for method vltq482x_SystemRead, parameter buffer."},
      {"null count", [&](char* b, ViInt32*) { return vltq482x_SystemRead(vi_, 5, b, nullptr); }, kNullPointer,
       "Null pointer passed for method vltq482x_SystemRead, parameter actualCount."},
  };
  for (const Refusal& r : refusals) {
    char buffer[8] = "#######";
    ViInt32 n = -1;
    EXPECT_EQ(r.call(buffer, &n), r.status) << r.what;
    EXPECT_STREQ(buffer, "#######") << r.what;
    if (std::strcmp(r.what, "null count") != 0) {
      EXPECT_EQ(n, 0) << r.what;
    }
    const SessionError e = TakeError(vi_);
    EXPECT_EQ(e.text, r.text) << r.what;
  }
  char buffer[16];
  ViInt32 n = 0;
  EXPECT_EQ(vltq482x_SystemRead(vi_, sizeof buffer, buffer, &n), VI_SUCCESS);
  EXPECT_STREQ(buffer, "0123456789");
}

TEST_F(InstrumentExportsTest, AFailedWriteGivesItsStatusAndText) {
  OpenLive();
  emu_.With([](tq482x::InstrumentState& s) { s.faults.device_error.shots = 1; });
  EXPECT_EQ(vltq482x_SystemWrite(vi_, "*IDN?\n"), VI_ERROR);
  const SessionError e = TakeError(vi_);
  EXPECT_EQ(e.code, VI_ERROR);
  EXPECT_NE(e.text.find("VXI-11 device_write"), std::string::npos) << e.text;
}

// A direct read cut at its count, or a direct query never read, on the raw socket and
// over VXI-11: the attribute reads after it each give their own value, round after round.
// The cut reply's rest stays for a second read; the next write drops what is left of it
// by reading it (the instrument sees no device clear), and drops what has come of a reply
// never read. The instrument receives exactly the direct commands and the attributes'
// queries.
TEST_F(InstrumentExportsTest, DirectIoLeftUnreadLeavesTheAttributesTheirOwnValues) {
  emu_.Start();
  const std::string identity = "Velmora,TQ4821A,4821A00001,2.1\r\n";
  const struct {
    const char* name;
    std::string resource;
  } links[] = {{"raw socket", emu_.ResourceName()}, {"VXI-11", "TCPIP::127.0.0.1::inst0::INSTR"}};
  struct Case {
    const char* name;
    const char* command;
    std::vector<ViInt32> reads;  // counts of the direct reads, in turn
    std::vector<std::string> got;  // what each delivers
  };
  const Case cases[] = {
      {"a read cut at its count", "*IDN?\n", {6}, {identity.substr(0, 5)}},
      {"a second read straight after the cut one", "*IDN?\n", {6, 64}, {identity.substr(0, 5), identity.substr(5)}},
      {"a query never read", "OL0\n", {}, {}},
  };
  for (const auto& link : links) {
    ASSERT_EQ(vltq482x_InitWithOptions(link.resource.c_str(), VI_FALSE, VI_FALSE, "", &vi_), VI_SUCCESS)
        << TakeError(VI_NULL).text;
    Received();
    ASSERT_EQ(vltq482x_SetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_FREQUENCY, 1.5e9), VI_SUCCESS)
        << TakeError(vi_).text;
    ASSERT_EQ(vltq482x_SetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_LEVEL, -7), VI_SUCCESS) << TakeError(vi_).text;
    ASSERT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_POWER_SWEEP_STEPS, 33), VI_SUCCESS)
        << TakeError(vi_).text;
    ASSERT_TRUE(emu_.WaitForMessages(3, std::chrono::seconds(5)));  // a raw socket's write does not wait
    // Every reply before the sets is counted once the emulator has taken them; from here
    // the replies are counted here, as the emulator's count goes up only after the client
    // may already hold the reply.
    size_t replies = emu_.RepliesSent();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(link.name) + ": " + c.name);
      const uint64_t clears = emu_.State().events.device_clears;
      Received();
      ASSERT_EQ(vltq482x_SystemWrite(vi_, c.command), VI_SUCCESS) << TakeError(vi_).text;
      for (size_t i = 0; i < c.reads.size(); ++i) {
        char buffer[64] = {};
        ViInt32 n = 0;
        // A read of 6 is cut: 5 bytes delivered and 7 returned.
        EXPECT_EQ(vltq482x_SystemRead(vi_, c.reads[i], buffer, &n), c.reads[i] == 6 ? 7 : VI_SUCCESS)
            << TakeError(vi_).text;
        EXPECT_EQ(std::string(buffer), c.got[i]);
      }
      // The raw socket's reply never read is in the client's system once it is sent.
      ++replies;
      if (c.reads.empty() && link.resource == emu_.ResourceName()) {
        ASSERT_TRUE(emu_.WaitForReplies(replies, std::chrono::seconds(5)));
      }
      for (int round = 0; round < 3; ++round) {
        ViReal64 frequency = 0, level = 0;
        ViInt32 steps = 0;
        EXPECT_EQ(vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_FREQUENCY, &frequency), VI_SUCCESS)
            << TakeError(vi_).text;
        EXPECT_EQ(vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_LEVEL, &level), VI_SUCCESS)
            << TakeError(vi_).text;
        EXPECT_EQ(vltq482x_GetAttributeViInt32(vi_, "", VLTQ482X_ATTR_POWER_SWEEP_STEPS, &steps), VI_SUCCESS)
            << TakeError(vi_).text;
        EXPECT_EQ(frequency, 1.5e9) << round;
        EXPECT_EQ(level, -7) << round;
        EXPECT_EQ(steps, 33) << round;
      }
      // Exactly the direct command and the queries: the cut reply's rest went before the
      // first query's write, unseen by the instrument.
      std::vector<std::string> sent = {c.command};
      for (int round = 0; round < 3; ++round) sent.insert(sent.end(), {"OF0\n", "OL0\n", "OPS\n"});
      replies += sent.size() - 1;
      EXPECT_EQ(Received(), sent);
      EXPECT_EQ(emu_.State().events.device_clears, clears);
    }
    Close();
  }
}

// A reply read in pieces, on the raw socket and over VXI-11: each cut read delivers
// count - 1 bytes and a terminator, returns count + 1 and sets the count variable to count,
// and the next read starts with the byte at the cut; the last piece ends at the reply's
// line feed with success. Put together, the pieces are the reply as the instrument sent
// it, whole and once. A count of 1 has no room for a byte and reads nothing.
TEST_F(InstrumentExportsTest, AReplyReadInPiecesComesOutWholeOnce) {
  emu_.Start();
  emu_.With([](tq482x::InstrumentState& s) { return s.settings.frequencies[0] = 1e9; });  // "OF0": 1000 MHz
  const std::string identity = "Velmora,TQ4821A,4821A00001,2.1\r\n";
  const struct {
    const char* name;
    std::string resource;
  } links[] = {{"raw socket", emu_.ResourceName()}, {"VXI-11", "TCPIP::127.0.0.1::inst0::INSTR"}};
  const struct {
    const char* command;
    std::string reply;
    std::vector<ViInt32> counts;  // the pieces' counts, the last one repeated to the end
  } cases[] = {
      {"OF0\n", "1000\r\n", {2}},
      {"OF0\n", "1000\r\n", {3}},
      {"OF0\n", "1000\r\n", {1, 1, 64}},
      {"*IDN?\n", identity, {8}},
      {"*IDN?\n", identity, {5, 17, 2}},
  };
  for (const auto& link : links) {
    ASSERT_EQ(vltq482x_InitWithOptions(link.resource.c_str(), VI_FALSE, VI_FALSE, "", &vi_), VI_SUCCESS)
        << TakeError(VI_NULL).text;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(link.name) + ": " + c.command + " in pieces of " + std::to_string(c.counts[0]));
      Received();
      ASSERT_EQ(vltq482x_SystemWrite(vi_, c.command), VI_SUCCESS) << TakeError(vi_).text;
      std::string whole;
      ViStatus status = 1;
      for (size_t i = 0; status != VI_SUCCESS || whole.empty(); ++i) {
        ASSERT_LT(i, c.reply.size() + 4) << "the reply does not end";
        const ViInt32 count = c.counts[std::min(i, c.counts.size() - 1)];
        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        ViInt32 n = -1;
        status = vltq482x_SystemRead(vi_, count, buffer, &n);
        const std::string piece(buffer);
        if (count == 1) {
          EXPECT_EQ(status, VI_SUCCESS);
          EXPECT_EQ(piece, "");
          EXPECT_EQ(n, 0);
          continue;
        }
        ASSERT_GE(status, VI_SUCCESS) << TakeError(vi_).text;
        if (status != VI_SUCCESS) {
          EXPECT_EQ(status, count + 1);
          EXPECT_EQ(n, count);
          EXPECT_EQ(piece.size(), static_cast<size_t>(count - 1));
        } else {
          EXPECT_EQ(n, static_cast<ViInt32>(piece.size()));
          EXPECT_EQ(piece.back(), '\n');
        }
        EXPECT_EQ(buffer[count], '#');
        whole += piece;
      }
      EXPECT_EQ(whole, c.reply);
      EXPECT_EQ(Received(), std::vector<std::string>{c.command});
    }
    Close();
  }
}

// On every link (raw socket, VXI-11, GPIB through the gateway and through the "++"
// adapter): a SystemRead of count 0 or 1 after a query reads nothing, and the next
// SystemWrite drops the reply it left by reading it, so the client's next query reads its
// own reply and the attributes their own values; a SystemRead that timed out with part
// of the reply come ("15" of "1500\r\n", the rest late) fails, and the
// next one delivers the whole reply, never its tail alone. None of it clears the device.
TEST_F(InstrumentExportsTest, DirectReadsOfNothingOrCutByTheTimeoutLeaveEveryAnswerItsOwn) {
  emu_.Start();
  ::setenv("VLTQ_GPIB0", ("adapter-tcp:127.0.0.1:" + std::to_string(emu_.StartGpibAdapter())).c_str(), 1);
  emu_.With([](tq482x::InstrumentState& s) {
    s.settings.frequencies[0] = 1.5e9;  // "OF0": "1500\r\n"
    return s.settings.levels[0] = -7;
  });
  const struct {
    const char* name;
    std::string resource;
    const char* controller;
  } links[] = {{"raw socket", emu_.ResourceName(), nullptr},
               {"VXI-11", "TCPIP::127.0.0.1::inst0::INSTR", nullptr},
               {"GPIB through the gateway", "GPIB0::5::INSTR", "vxi11:127.0.0.1"},
               {"GPIB through the adapter", "GPIB0::5::INSTR", nullptr}};
  const std::string adapter = std::getenv("VLTQ_GPIB0");
  const struct {
    const char* name;
    ViInt32 count;  // of the first read
    bool split;
  } cases[] = {
      {"a read of count 0", 0, false}, {"a read of count 1", 1, false}, {"a read cut by its timeout", 64, true}};
  for (const auto& link : links) {
    ::setenv("VLTQ_GPIB0", link.controller ? link.controller : adapter.c_str(), 1);
    ASSERT_EQ(vltq482x_InitWithOptions(link.resource.c_str(), VI_FALSE, VI_FALSE, "", &vi_), VI_SUCCESS)
        << TakeError(VI_NULL).text;
    ViReal64 frequency = 0;
    ASSERT_EQ(vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_FREQUENCY, &frequency), VI_SUCCESS)
        << TakeError(vi_).text;  // the instrument has taken the connection
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(link.name) + ": " + c.name);
      Received();
      const tq482x::Events before = emu_.State().events;
      std::vector<std::string> sent;
      char buffer[64];
      ViInt32 n = -1;
      if (c.split) {
        emu_.With([](tq482x::InstrumentState& s) {
          s.faults.reply_delay = std::chrono::milliseconds(500);
          s.faults.short_length = 2;
          return s.faults.split_reply.shots = 1;
        });
        ASSERT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_SYSTEM_TIMEOUT_MILLISECONDS, 200), VI_SUCCESS)
            << TakeError(vi_).text;
        ASSERT_EQ(vltq482x_SystemWrite(vi_, "OF0\n"), VI_SUCCESS) << TakeError(vi_).text;
        EXPECT_LT(vltq482x_SystemRead(vi_, sizeof buffer, buffer, &n), VI_SUCCESS);
        EXPECT_EQ(n, 0);
        const SessionError e = TakeError(vi_);
        EXPECT_NE(e.text.find(" of 63 characters arrived"), std::string::npos) << e.text;
        ASSERT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_SYSTEM_TIMEOUT_MILLISECONDS, 2000), VI_SUCCESS)
            << TakeError(vi_).text;
        sent.push_back("OF0\n");
      } else {
        ASSERT_EQ(vltq482x_SystemWrite(vi_, "OL0\n"), VI_SUCCESS) << TakeError(vi_).text;
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(vltq482x_SystemRead(vi_, c.count, buffer, &n), VI_SUCCESS) << TakeError(vi_).text;
        EXPECT_EQ(n, 0);
        EXPECT_EQ(buffer[0], c.count == 1 ? '\0' : '#');
        sent.push_back("OL0\n");
        ASSERT_EQ(vltq482x_SystemWrite(vi_, "OF0\n"), VI_SUCCESS) << TakeError(vi_).text;
        sent.push_back("OF0\n");
      }
      EXPECT_EQ(vltq482x_SystemRead(vi_, sizeof buffer, buffer, &n), VI_SUCCESS) << TakeError(vi_).text;
      EXPECT_STREQ(buffer, "1500\r\n");
      EXPECT_EQ(n, 6);
      for (int round = 0; round < 2; ++round) {
        ViReal64 level = 0;
        frequency = 0;
        EXPECT_EQ(vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_FREQUENCY, &frequency), VI_SUCCESS)
            << TakeError(vi_).text;
        EXPECT_EQ(vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_LEVEL, &level), VI_SUCCESS)
            << TakeError(vi_).text;
        EXPECT_EQ(frequency, 1.5e9) << round;
        EXPECT_EQ(level, -7) << round;
        sent.insert(sent.end(), {"OF0\n", "OL0\n"});
      }
      ASSERT_TRUE(emu_.WaitForMessages(sent.size(), std::chrono::seconds(5)));
      EXPECT_EQ(Received(), sent);
      const tq482x::Events after = emu_.State().events;
      EXPECT_EQ(after.device_clears, before.device_clears);
      EXPECT_EQ(after.socket_connections, before.socket_connections);
    }
    Close();
  }
  ::unsetenv("VLTQ_GPIB0");
}

// A client's read that ends at a line feed inside its reply (the binary setup, "SAF",
// holds its first at byte 175 of 1,200), on each link: the rest of the reply is dropped
// before the next write, the client's or the driver's, so the client's next query and the
// driver's frequency reads after ConfigureRF each get their own answer, round after round.
// The rest is read to its end, not cleared. A reply of two lines read line by line comes
// out whole: nothing is dropped between its reads.
class ReadsUpToALineFeedTest : public InstrumentExportsTest {
 protected:
  struct Link {
    const char* name;
    std::string resource;
    std::string controller;  // VLTQ_GPIB0
    tq482x::Emulator* instrument;
  };

  // An emulator for the open-source firmware's adapter, beside emu_.
  tq482x::Emulator& OpenSourceAdapterInstrument() {
    open_source_.SetGpibAdapterVersion("AR488 GPIB controller, ver. 0.53.03, 08/04/2025");
    return open_source_;
  }

  void CheckEveryLaterAnswerIsItsOwn(const Link& link) {
    tq482x::Emulator& instrument = *link.instrument;
    instrument.AddCommand("TWO", [](tq482x::InstrumentState&, const tq482x::Captures&) {
      return tq482x::Reply::Bytes("first\nsecond\n");
    });
    instrument.With([](tq482x::InstrumentState& s) { return s.settings.frequencies[0] = 1.5e9; });  // "1500\r\n"
    const std::string setup = instrument.State().settings.current_setup;
    ASSERT_EQ(setup.find('\n'), 174u);
    const struct {
      const char* name;
      const char* command;
      std::vector<std::string> lines;  // what the client's reads deliver, one line each
      bool driver_first;  // the driver writes before the client's next query
    } cases[] = {
        {"the setup read up to its first line feed, then the client's query", "SAF\n", {setup.substr(0, 175)}, false},
        {"the setup read up to its first line feed, then the driver's calls", "SAF\n", {setup.substr(0, 175)}, true},
        {"two lines read line by line", "TWO\n", {"first\n", "second\n"}, false},
    };
    ::setenv("VLTQ_GPIB0", link.controller.c_str(), 1);
    ASSERT_EQ(vltq482x_InitWithOptions(link.resource.c_str(), VI_FALSE, VI_FALSE, "", &vi_), VI_SUCCESS)
        << link.name << ": " << TakeError(VI_NULL).text;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(link.name) + ": " + c.name);
      instrument.ClearTranscript();
      const tq482x::Events before = instrument.State().events;
      ASSERT_EQ(vltq482x_SystemWrite(vi_, c.command), VI_SUCCESS) << TakeError(vi_).text;
      for (const std::string& line : c.lines) {
        std::vector<char> buffer(4000, '#');
        ViInt32 n = -1;
        EXPECT_EQ(vltq482x_SystemRead(vi_, ViInt32(buffer.size()), buffer.data(), &n), VI_SUCCESS)
            << TakeError(vi_).text;
        ASSERT_GE(n, 0);
        EXPECT_TRUE(std::string(buffer.data(), size_t(n)) == line) << "read " << n << " bytes";
      }
      std::vector<std::string> sent = {c.command};
      const auto client_query = [&] {
        ASSERT_EQ(vltq482x_SystemWrite(vi_, "OF0\n"), VI_SUCCESS) << TakeError(vi_).text;
        char buffer[64];
        ViInt32 n = -1;
        EXPECT_EQ(vltq482x_SystemRead(vi_, sizeof buffer, buffer, &n), VI_SUCCESS) << TakeError(vi_).text;
        EXPECT_STREQ(buffer, "1500\r\n");
        sent.push_back("OF0\n");
      };
      const auto driver_calls = [&] {
        for (const double frequency : {1.5e9, 2.5e9, 1.5e9}) {
          EXPECT_EQ(vltq482x_ConfigureRF(vi_, frequency, -7), VI_SUCCESS) << TakeError(vi_).text;
          ViReal64 got = 0;
          EXPECT_EQ(vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_FREQUENCY, &got), VI_SUCCESS)
              << TakeError(vi_).text;
          EXPECT_EQ(got, frequency);
          sent.insert(sent.end(), {frequency == 1.5e9 ? "CF0 1500000000.000000 HZ\n" : "CF0 2500000000.000000 HZ\n",
                                   "L0 -7.000000 DM\n", "OF0\n"});
        }
      };
      if (c.driver_first) {
        driver_calls();
        client_query();
      } else {
        client_query();
        driver_calls();
      }
      EXPECT_TRUE(instrument.WaitForMessages(sent.size(), std::chrono::seconds(5)));
      EXPECT_EQ(instrument.Transcript(), sent);
      const tq482x::Events after = instrument.State().events;
      EXPECT_EQ(after.device_clears, before.device_clears);
      EXPECT_EQ(after.socket_connections, before.socket_connections);
    }
    Close();
    ::unsetenv("VLTQ_GPIB0");
  }

  tq482x::Emulator open_source_;
};

TEST_F(ReadsUpToALineFeedTest, OnTheRawSocketVxi11AndTheGateway) {
  emu_.Start();
  const Link links[] = {{"raw socket", emu_.ResourceName(), "", &emu_},
                        {"VXI-11", "TCPIP::127.0.0.1::inst0::INSTR", "", &emu_},
                        {"GPIB through the gateway", "GPIB0::5::INSTR", "vxi11:127.0.0.1", &emu_}};
  for (const Link& link : links) CheckEveryLaterAnswerIsItsOwn(link);
}

TEST_F(ReadsUpToALineFeedTest, ThroughTheOpenSourceAdapter) {
  const uint16_t port = OpenSourceAdapterInstrument().StartGpibAdapter();
  CheckEveryLaterAnswerIsItsOwn(
      {"GPIB through the open-source adapter", "GPIB0::5::INSTR", "adapter-tcp:127.0.0.1:" + std::to_string(port),
       &open_source_});
}

// The commercial firmware reads up to the line feed and leaves the rest with the
// instrument: the adapter reads it to its END and drops it.
TEST_F(ReadsUpToALineFeedTest, ThroughTheCommercialAdapter) {
  CheckEveryLaterAnswerIsItsOwn({"GPIB through the commercial adapter", "GPIB0::5::INSTR",
                                 "adapter-tcp:127.0.0.1:" + std::to_string(emu_.StartGpibAdapter()), &emu_});
}

// Through the open-source firmware's "++" adapter, which puts a data line that fills its
// 128-byte buffer on the bus as it is: a 5,000-byte SystemWrite and a 1,200-byte
// SendCurrentSetup succeed and reach the instrument as one message each, byte for byte
// and with END on their last byte, as over VXI-11.
TEST_F(InstrumentExportsTest, LongWritesThroughTheOpenSourceAdapterArriveAsOneMessageEach) {
  std::string list;
  for (int i = 0; list.size() < 5000; ++i) list += "LF" + std::to_string(i % 10) + " 1000000000.000000 HZ;";
  list.resize(4999);
  list += '\n';
  std::vector<ViByte> setup(1200);
  for (size_t i = 0; i < setup.size(); ++i) setup[i] = ViByte(i * 7 % 256);
  const auto send = [&] {
    ASSERT_EQ(vltq482x_SystemWrite(vi_, list.c_str()), VI_SUCCESS) << TakeError(vi_).text;
    ASSERT_EQ(vltq482x_SendCurrentSetup(vi_, ViInt32(setup.size()), setup.data(), nullptr), VI_SUCCESS)
        << TakeError(vi_).text;
    ASSERT_TRUE(emu_.WaitForMessages(2, std::chrono::seconds(5)));
  };
  OpenLive();
  send();
  const std::vector<tq482x::TranscriptEntry> over_vxi11 = emu_.Entries();
  ASSERT_EQ(over_vxi11.size(), 2u);
  EXPECT_EQ(over_vxi11[0].bytes, list);
  Close();
  emu_.SetGpibAdapterVersion("AR488 GPIB controller, ver. 0.53.03, 08/04/2025");
  ::setenv("VLTQ_GPIB0", ("adapter-tcp:127.0.0.1:" + std::to_string(emu_.StartGpibAdapter())).c_str(), 1);
  ASSERT_EQ(vltq482x_InitWithOptions("GPIB0::5::INSTR", VI_FALSE, VI_FALSE, "", &vi_), VI_SUCCESS)
      << TakeError(VI_NULL).text;
  Received();
  send();
  const std::vector<tq482x::TranscriptEntry> through = emu_.Entries();
  ASSERT_EQ(through.size(), 2u);
  for (size_t i = 0; i < through.size(); ++i) {
    EXPECT_TRUE(through[i].bytes == over_vxi11[i].bytes) << i;
    EXPECT_TRUE(through[i].end) << i;
  }
  Close();
  ::unsetenv("VLTQ_GPIB0");
}

// A long SystemWrite cut by its timeout while the instrument takes no bytes (on the raw
// socket it takes its time over a reply; over VXI-11 its server stopped answering): the
// write fails, on the raw socket within its timeout and a margin counted from the call's
// start, and once the instrument takes bytes again the next command reaches it whole,
// after a device clear (on the raw socket a new connection), never glued to the cut one.
TEST_F(InstrumentExportsTest, ASystemWriteCutByItsTimeoutIsClearedBeforeTheNext) {
  emu_.Start();
  constexpr ViInt32 kTimeout = 300;
  const struct {
    const char* name;
    std::string resource;
    size_t size;  // of the cut command: more than the system holds for a peer that does not read
  } links[] = {{"raw socket", emu_.ResourceName(), size_t{128} << 20},
               {"VXI-11", "TCPIP::127.0.0.1::inst0::INSTR", size_t{64} << 10}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.name);
    const bool socket = link.resource == emu_.ResourceName();
    ASSERT_EQ(vltq482x_InitWithOptions(link.resource.c_str(), VI_FALSE, VI_FALSE, "", &vi_), VI_SUCCESS)
        << TakeError(VI_NULL).text;
    ViReal64 level = 0;
    ASSERT_EQ(vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_LEVEL, &level), VI_SUCCESS)
        << TakeError(vi_).text;  // the instrument has taken the connection
    Received();
    const tq482x::Events before = emu_.State().events;
    std::vector<std::string> sent;
    if (socket) {
      emu_.With([](tq482x::InstrumentState& s) {
        s.faults.reply_delay = std::chrono::milliseconds(1500);
        return s.faults.delay_reply.shots = 1;
      });
      ASSERT_EQ(vltq482x_SystemWrite(vi_, "OF0\n"), VI_SUCCESS) << TakeError(vi_).text;
      sent.push_back("OF0\n");
    } else {
      emu_.StopAnswering(true);
    }
    ASSERT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_SYSTEM_TIMEOUT_MILLISECONDS, kTimeout), VI_SUCCESS)
        << TakeError(vi_).text;
    const std::string cut(link.size, 'A');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(vltq482x_SystemWrite(vi_, cut.c_str()), VI_SUCCESS);
    const auto took = std::chrono::steady_clock::now() - start;
    TakeError(vi_);
    if (socket) {
      EXPECT_LT(took, std::chrono::milliseconds(kTimeout + 1500));
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    } else {
      emu_.StopAnswering(false);
    }
    ASSERT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_SYSTEM_TIMEOUT_MILLISECONDS, 2000), VI_SUCCESS)
        << TakeError(vi_).text;
    EXPECT_EQ(vltq482x_SystemWrite(vi_, "L0 -7.000 DM\n"), VI_SUCCESS) << TakeError(vi_).text;
    EXPECT_EQ(vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_LEVEL, &level), VI_SUCCESS)
        << TakeError(vi_).text;
    EXPECT_EQ(level, -7);
    sent.insert(sent.end(), {"L0 -7.000 DM\n", "OL0\n"});
    ASSERT_TRUE(emu_.WaitForMessages(sent.size(), std::chrono::seconds(5)));
    EXPECT_EQ(Received(), sent);
    const tq482x::Events after = emu_.State().events;
    EXPECT_EQ(after.device_clears + after.socket_connections, before.device_clears + before.socket_connections + 1);
    Close();
  }
}

// A client reading a reply in pieces while another thread makes driver calls on the same
// session without locking it: whatever the calls do to the reply, each piece's status
// says how that piece ended, as the read itself found it: count + 1 for a full piece that
// did not end the reply, success for one that ended at the line feed.
TEST_F(InstrumentExportsTest, EachPiecesStatusIsTheReadsOwnWhileAnotherThreadCallsTheDriver) {
  emu_.Start();
  ASSERT_EQ(vltq482x_InitWithOptions(emu_.ResourceName().c_str(), VI_FALSE, VI_FALSE, "", &vi_), VI_SUCCESS)
      << TakeError(VI_NULL).text;
  ASSERT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_SYSTEM_TIMEOUT_MILLISECONDS, 200), VI_SUCCESS)
      << TakeError(vi_).text;
  std::atomic<bool> done{false};
  std::thread driver([&] {
    while (!done) {
      ViReal64 level = 0;
      vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_LEVEL, &level);
    }
  });
  constexpr ViInt32 kCount = 6;
  size_t pieces = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (pieces < 300 && std::chrono::steady_clock::now() < until) {
    if (vltq482x_SystemWrite(vi_, "*IDN?\n") != VI_SUCCESS) continue;
    for (int i = 0; i < 10; ++i) {
      char buffer[kCount];
      ViInt32 n = 0;
      const ViStatus status = vltq482x_SystemRead(vi_, kCount, buffer, &n);
      if (status < VI_SUCCESS) break;  // the driver's calls took the reply, or its rest
      const std::string piece(buffer);
      ++pieces;
      const bool cut = piece.size() == kCount - 1 && piece.back() != '\n';
      EXPECT_EQ(status, cut ? kCount + 1 : VI_SUCCESS) << piece;
      if (!cut) break;
    }
  }
  done = true;
  driver.join();
  TakeError(vi_);
  EXPECT_GT(pieces, 0u);
}

// Simulation opens no link: nothing is written, and a read gives an empty reply.
TEST_F(InstrumentExportsTest, InSimulationDirectIoCarriesNothing) {
  OpenSimulated();
  EXPECT_EQ(vltq482x_SystemWrite(vi_, "*IDN?\n"), VI_SUCCESS);
  char buffer[8] = "#######";
  ViInt32 n = -1;
  EXPECT_EQ(vltq482x_SystemRead(vi_, sizeof buffer, buffer, &n), VI_SUCCESS);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Received(), std::vector<std::string>{});

  n = -1;
  EXPECT_EQ(vltq482x_SystemWrite(VI_NULL, "*IDN?\n"), IVI_ERROR_INVALID_SESSION);
  EXPECT_EQ(vltq482x_SystemRead(VI_NULL, sizeof buffer, buffer, &n), IVI_ERROR_INVALID_SESSION);
  EXPECT_EQ(n, 0);
}

}  // namespace
