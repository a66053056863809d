// The attribute accessors over every row of the table: the refusals for any session, the
// reads and writes of a simulated driver, and the rows whose bytes reach the emulator.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver/cinterface/attributes.h"
#include "driver/cinterface/vltq482x.h"
#include "driver/core/server/exports.h"
#include "emulator/emulator.h"
#include "tests/driver/cinterface/session_errors.h"
#include "tests/emulator/fixtures/sent_lines.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace {

using vltq::cinterface::AttributeAccess;
using vltq::cinterface::AttributeRow;
using vltq::cinterface::AttributeRows;
using vltq::cinterface::AttributeType;
using vltq_ctest::SessionError;
using vltq_ctest::TakeError;
using vltq_ctest::V;

constexpr ViSession kNeverMade = 0x7FFF1234;
constexpr AttributeType kAccessorTypes[] = {AttributeType::ViInt32, AttributeType::ViReal64, AttributeType::ViBoolean,
                                            AttributeType::ViString, AttributeType::ViSession};

const char* Name(AttributeType type) {
  switch (type) {
    case AttributeType::ViInt32: return "ViInt32";
    case AttributeType::ViReal64: return "ViReal64";
    case AttributeType::ViBoolean: return "ViBoolean";
    case AttributeType::ViString: return "ViString";
    case AttributeType::ViSession: return "ViSession";
  }
  return "?";
}

// The getter of `type`; the caller's variable is a sentinel the refusals must leave alone.
ViStatus CallGetter(AttributeType type, ViSession vi, ViAttr id, bool* untouched) {
  ViStatus status = VI_SUCCESS;
  switch (type) {
    case AttributeType::ViInt32: {
      ViInt32 v = 12345;
      status = vltq482x_GetAttributeViInt32(vi, "", id, &v);
      *untouched = v == 12345;
      break;
    }
    case AttributeType::ViReal64: {
      ViReal64 v = 12.5;
      status = vltq482x_GetAttributeViReal64(vi, "", id, &v);
      *untouched = v == 12.5;
      break;
    }
    case AttributeType::ViBoolean: {
      ViBoolean v = 7;
      status = vltq482x_GetAttributeViBoolean(vi, "", id, &v);
      *untouched = v == 7;
      break;
    }
    case AttributeType::ViString: {
      char v[16] = "sentinel";
      status = vltq482x_GetAttributeViString(vi, "", id, sizeof v, v);
      *untouched = std::string(v) == "sentinel";
      break;
    }
    case AttributeType::ViSession: {
      ViSession v = 99;
      status = vltq482x_GetAttributeViSession(vi, "", id, &v);
      *untouched = v == 99;
      break;
    }
  }
  return status;
}

ViStatus CallSetter(AttributeType type, ViSession vi, ViAttr id) {
  switch (type) {
    case AttributeType::ViInt32: return vltq482x_SetAttributeViInt32(vi, "", id, 1);
    case AttributeType::ViReal64: return vltq482x_SetAttributeViReal64(vi, "", id, 1.0);
    case AttributeType::ViBoolean: return vltq482x_SetAttributeViBoolean(vi, "", id, VI_TRUE);
    case AttributeType::ViString: return vltq482x_SetAttributeViString(vi, "", id, "x");
    case AttributeType::ViSession: return vltq482x_SetAttributeViSession(vi, "", id, 1);
  }
  return VI_ERROR;
}

struct Refusal {
  ViStatus status;
  const char* text;
};
const Refusal kNotRecognized{V(0xBFFA000Cu), "Attribute not recognized."};
const Refusal kWrongGet{V(0xBFFA0015u), "Incorrect GetAttribute for attribute of this type."};
const Refusal kWrongSet{V(0xBFFA0015u), "Incorrect SetAttribute for attribute of this type."};
const Refusal kWriteOnly{V(0xBFFA000Eu), "Attribute is write only."};
const Refusal kReadOnly{V(0xBFFA000Du), "Attribute is read only."};

void ExpectRefused(ViStatus status, ViSession vi, const Refusal& expected, const std::string& what) {
  EXPECT_EQ(status, expected.status) << what;
  const SessionError e = TakeError(vi);
  EXPECT_EQ(e.code, expected.status) << what;
  EXPECT_EQ(e.text, expected.text) << what;
}

// Each check answers before the session is looked at, so session 0 and a number never
// handed out get the same status and have it recorded as their error.
TEST(AttributeChecks, EveryRowRefusesTheWrongAccessorForAnySession) {
  for (const ViSession vi : {ViSession{VI_NULL}, kNeverMade}) {
    for (const AttributeRow& row : AttributeRows()) {
      for (const AttributeType type : kAccessorTypes) {
        const std::string what = std::to_string(row.id) + " " + Name(type) + " session " + std::to_string(vi);
        bool untouched = false;
        const ViStatus got = CallGetter(type, vi, row.id, &untouched);
        if (type != row.type) {
          ExpectRefused(got, vi, kWrongGet, "get " + what);
          EXPECT_TRUE(untouched) << what;
        } else if (row.access == AttributeAccess::W) {
          ExpectRefused(got, vi, kWriteOnly, "get " + what);
          EXPECT_TRUE(untouched) << what;
        }
        const ViStatus set = CallSetter(type, vi, row.id);
        if (type != row.type) {
          ExpectRefused(set, vi, kWrongSet, "set " + what);
        } else if (row.access == AttributeAccess::R) {
          ExpectRefused(set, vi, kReadOnly, "set " + what);
        }
      }
    }
    for (const ViAttr unknown : {ViAttr{1050001}, ViAttr{7}, ViAttr{1150100}, ViAttr{0}, ViAttr{1250000}}) {
      for (const AttributeType type : kAccessorTypes) {
        const std::string what = std::to_string(unknown) + " " + Name(type);
        bool untouched = false;
        ExpectRefused(CallGetter(type, vi, unknown, &untouched), vi, kNotRecognized, "get " + what);
        EXPECT_TRUE(untouched) << what;
        ExpectRefused(CallSetter(type, vi, unknown), vi, kNotRecognized, "set " + what);
      }
    }
  }
}

// A right-typed call on a row that needs the driver, on a session that does not exist:
// the session table's status, and no text.
TEST(AttributeChecks, ARightTypedCallOnAnUnknownSessionGivesTheTableStatus) {
  for (const AttributeRow& row : AttributeRows()) {
    if (row.id == VLTQ482X_ATTR_SPECIFIC_DRIVER_PREFIX) continue;
    vltq482x_ClearError(kNeverMade);
    bool untouched = false;
    if (row.get) {
      EXPECT_EQ(CallGetter(row.type, kNeverMade, row.id, &untouched), IVI_ERROR_INVALID_SESSION) << row.id;
    }
    if (row.set) {
      EXPECT_EQ(CallSetter(row.type, kNeverMade, row.id), IVI_ERROR_INVALID_SESSION) << row.id;
    }
    EXPECT_EQ(TakeError(kNeverMade).code, VI_SUCCESS) << row.id;
  }
}

TEST(AttributeChecks, TheDriverPrefixNeedsNoSession) {
  for (const ViSession vi : {ViSession{VI_NULL}, kNeverMade}) {
    char buffer[16] = "..............";
    EXPECT_EQ(vltq482x_GetAttributeViString(vi, "", VLTQ482X_ATTR_SPECIFIC_DRIVER_PREFIX, 9, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "vltq482x");
    std::memset(buffer, '.', sizeof buffer - 1);
    EXPECT_EQ(vltq482x_GetAttributeViString(vi, "", VLTQ482X_ATTR_SPECIFIC_DRIVER_PREFIX, 8, buffer), 9);
    EXPECT_STREQ(buffer, "vltq482");
    EXPECT_EQ(vltq482x_GetAttributeViString(vi, "", VLTQ482X_ATTR_SPECIFIC_DRIVER_PREFIX, 0, nullptr), 9);
  }
}

// The table is the header's: each identifier names its listed number, once.
TEST(AttributeChecks, HeaderIdentifiersNameTheirRows) {
  const struct {
    ViAttr defined;
    ViAttr number;
  } samples[] = {
      {VLTQ482X_ATTR_RANGE_CHECK, 1050002},
      {VLTQ482X_ATTR_REVISION, 1050551},
      {VLTQ482X_ATTR_MASTER_SLAVE_ALTERNATE_SWEEP_POWER_LEVEL, 1150066},
      {VLTQ482X_ATTR_MASTER_SLAVE_ENABLED, 1150071},
      {VLTQ482X_ATTR_STATUS_PRIMARY_SRQ_MASK_BYTE, 1150084},
      {VLTQ482X_ATTR_RF_OUTPUT_ENABLED, 1250004},
      {VLTQ482X_ATTR_REFERENCE_OSCILLATOR_EXTERNAL_FREQUENCY, 1250322},
  };
  for (const auto& s : samples) {
    EXPECT_EQ(s.defined, s.number);
    EXPECT_NE(vltq::cinterface::FindAttribute(s.number), nullptr) << s.number;
  }
}

// ---- A simulated driver ----

class SimulatedAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_FALSE, VI_FALSE,
                                       "Simulate=true,DriverSetup=Model=TQ4821A", &vi_),
              VI_SUCCESS)
        << TakeError(VI_NULL).text;
  }
  void TearDown() override {
    EXPECT_EQ(vltq482x_close(vi_), VI_SUCCESS);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
  }

  com::testing::TempPlatformRoot root_;
  ViSession vi_ = VI_NULL;
};

// Values a simulated driver keeps as they are written, unlike its defaults.
constexpr ViInt32 kInt = 2;
constexpr ViReal64 kReal = 0.25;
constexpr const char* kText = "Ext";

// The two writes a simulated driver refuses: it cannot leave simulation, and interchange
// checking cannot be switched on. The setting keeps its value.
struct RefusedWrite {
  ViAttr id;
  ViBoolean value;
  ViStatus status;
};
const RefusedWrite kRefusedWrites[] = {
    {VLTQ482X_ATTR_SIMULATE, VI_FALSE, V(0xBFFA0062u)},
    {VLTQ482X_ATTR_INTERCHANGE_CHECK, VI_TRUE, V(0xBFFA0013u)},
};

ViStatus SetValue(ViSession vi, const AttributeRow& row, ViBoolean flag) {
  switch (row.type) {
    case AttributeType::ViInt32: return vltq482x_SetAttributeViInt32(vi, "", row.id, kInt);
    case AttributeType::ViReal64: return vltq482x_SetAttributeViReal64(vi, "", row.id, kReal);
    case AttributeType::ViBoolean: return vltq482x_SetAttributeViBoolean(vi, "", row.id, flag);
    case AttributeType::ViString: return vltq482x_SetAttributeViString(vi, "", row.id, kText);
    case AttributeType::ViSession: break;
  }
  return VI_ERROR;
}

// The value read as text, so one comparison serves every type.
std::string GetValue(ViSession vi, const AttributeRow& row, ViStatus& status) {
  switch (row.type) {
    case AttributeType::ViInt32: {
      ViInt32 v = -1;
      status = vltq482x_GetAttributeViInt32(vi, "", row.id, &v);
      return std::to_string(v);
    }
    case AttributeType::ViReal64: {
      ViReal64 v = -1;
      status = vltq482x_GetAttributeViReal64(vi, "", row.id, &v);
      return std::to_string(v);
    }
    case AttributeType::ViBoolean: {
      ViBoolean v = 7;
      status = vltq482x_GetAttributeViBoolean(vi, "", row.id, &v);
      return std::to_string(v);
    }
    case AttributeType::ViString: {
      char v[512] = "sentinel";
      status = vltq482x_GetAttributeViString(vi, "", row.id, sizeof v, v);
      return v;
    }
    case AttributeType::ViSession: break;
  }
  status = VI_ERROR;
  return "";
}

std::string Expected(const AttributeRow& row, ViBoolean flag) {
  switch (row.type) {
    case AttributeType::ViInt32: return std::to_string(kInt);
    case AttributeType::ViReal64: return std::to_string(kReal);
    case AttributeType::ViBoolean: return std::to_string(flag);
    case AttributeType::ViString: return kText;
    case AttributeType::ViSession: break;
  }
  return "";
}

// Every row in simulation: W rows accept a value, R rows read, RW rows read back what
// was written (flags both ways), but for the two refused writes.
TEST_F(SimulatedAttributes, EveryRowReadsWritesOrBoth) {
  for (const AttributeRow& row : AttributeRows()) {
    const std::string what = std::to_string(row.id) + " " + std::string(row.interface) + "." + std::string(row.property);
    const std::vector<ViBoolean> values =
        row.type == AttributeType::ViBoolean ? std::vector<ViBoolean>{VI_TRUE, VI_FALSE} : std::vector<ViBoolean>{VI_TRUE};
    for (const ViBoolean value : values) {
      ViStatus status = VI_ERROR;
      std::string before;
      if (row.get) before = GetValue(vi_, row, status);
      if (row.set) {
        ViStatus expected = VI_SUCCESS;
        for (const RefusedWrite& r : kRefusedWrites) {
          if (r.id == row.id && r.value == value) expected = r.status;
        }
        status = SetValue(vi_, row, value);
        EXPECT_EQ(status, expected) << what << " " << value << ": " << TakeError(vi_).text;
        if (expected != VI_SUCCESS) {
          EXPECT_EQ(GetValue(vi_, row, status), before) << what;
          continue;
        }
      }
      if (!row.get) continue;
      const std::string got = GetValue(vi_, row, status);
      EXPECT_EQ(status, VI_SUCCESS) << what << ": " << TakeError(vi_).text;
      if (row.set) {
        EXPECT_EQ(got, Expected(row, value)) << what;
      }
    }
  }
}

// The two settings a simulated driver refuses to change, with the driver's own text.
TEST_F(SimulatedAttributes, SimulationStaysOnAndInterchangeCheckingOff) {
  EXPECT_EQ(vltq482x_SetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_SIMULATE, VI_FALSE), V(0xBFFA0062u));
  SessionError e = TakeError(vi_);
  EXPECT_EQ(e.code, V(0xBFFA0062u));
  EXPECT_NE(e.text.find("simulation state cannot be changed"), std::string::npos) << e.text;
  EXPECT_EQ(vltq482x_SetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_INTERCHANGE_CHECK, VI_TRUE), V(0xBFFA0013u));
  e = TakeError(vi_);
  EXPECT_EQ(e.code, V(0xBFFA0013u));
  EXPECT_NE(e.text.find("Does not support this class-compliant feature"), std::string::npos) << e.text;
  ViBoolean simulate = 0, check = 7;
  EXPECT_EQ(vltq482x_GetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_SIMULATE, &simulate), VI_SUCCESS);
  EXPECT_EQ(vltq482x_GetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_INTERCHANGE_CHECK, &check), VI_SUCCESS);
  EXPECT_EQ(simulate, VI_TRUE);
  EXPECT_EQ(check, VI_FALSE);
}

TEST_F(SimulatedAttributes, AnyNonZeroBooleanIsTrue) {
  for (const ViBoolean value : {ViBoolean{2}, ViBoolean{0x8000}}) {
    ASSERT_EQ(vltq482x_SetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_RF_OUTPUT_ENABLED, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(vltq482x_SetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_RF_OUTPUT_ENABLED, value), VI_SUCCESS);
    ViBoolean on = 0;
    EXPECT_EQ(vltq482x_GetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_RF_OUTPUT_ENABLED, &on), VI_SUCCESS);
    EXPECT_EQ(on, VI_TRUE) << value;
  }
}

// A simulated byte property keeps only what a byte can hold.
TEST_F(SimulatedAttributes, StatusBytesKeepTheLowEightBits) {
  ASSERT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_STATUS_ESB1_SRQ_MASK_BYTE, 0x1FF), VI_SUCCESS);
  ViInt32 v = -1;
  EXPECT_EQ(vltq482x_GetAttributeViInt32(vi_, "", VLTQ482X_ATTR_STATUS_ESB1_SRQ_MASK_BYTE, &v), VI_SUCCESS);
  EXPECT_EQ(v, 0xFF);
}

// A null output still runs the read; the value is lost and the status says so, without
// a text. A text's size can be asked with a null buffer or a size of 0.
TEST_F(SimulatedAttributes, NullOutputsAndSizeQueries) {
  ASSERT_EQ(vltq482x_SetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_FREQUENCY, 1e9), VI_SUCCESS);
  vltq482x_ClearError(vi_);
  EXPECT_EQ(vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_FREQUENCY, nullptr), VI_ERROR);
  EXPECT_EQ(vltq482x_GetAttributeViInt32(vi_, "", VLTQ482X_ATTR_SWEEP_MODE, nullptr), VI_ERROR);
  EXPECT_EQ(vltq482x_GetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_CACHE, nullptr), VI_ERROR);
  EXPECT_EQ(TakeError(vi_).code, VI_SUCCESS);

  ASSERT_EQ(vltq482x_SetAttributeViString(vi_, "", VLTQ482X_ATTR_LIST_SELECTED_NAME, "abc"), VI_SUCCESS);
  char buffer[8] = "xyz";
  EXPECT_EQ(vltq482x_GetAttributeViString(vi_, "", VLTQ482X_ATTR_LIST_SELECTED_NAME, 5, nullptr), 4);
  EXPECT_EQ(vltq482x_GetAttributeViString(vi_, "", VLTQ482X_ATTR_LIST_SELECTED_NAME, 0, buffer), 4);
  EXPECT_STREQ(buffer, "xyz");
  EXPECT_EQ(vltq482x_GetAttributeViString(vi_, "", VLTQ482X_ATTR_LIST_SELECTED_NAME, 3, buffer), 4);
  EXPECT_STREQ(buffer, "ab");
  // A negative size trusts the buffer with the whole text.
  EXPECT_EQ(vltq482x_GetAttributeViString(vi_, "", VLTQ482X_ATTR_LIST_SELECTED_NAME, -1, buffer), VI_SUCCESS);
  EXPECT_STREQ(buffer, "abc");
}

TEST_F(SimulatedAttributes, TheDriverPrefixIsTheSameWithASession) {
  char buffer[16] = "";
  EXPECT_EQ(vltq482x_GetAttributeViString(vi_, "", VLTQ482X_ATTR_SPECIFIC_DRIVER_PREFIX, sizeof buffer, buffer),
            VI_SUCCESS);
  EXPECT_STREQ(buffer, "vltq482x");
}

// ---- Reads without a session ----

TEST(AttributeIdentity, TheFiveIdentityRowsAnswerVINullFromAFreshDriver) {
  com::testing::TempPlatformRoot root;
  char text[256] = "";
  EXPECT_EQ(vltq482x_GetAttributeViString(VI_NULL, "", VLTQ482X_ATTR_VENDOR, sizeof text, text), VI_SUCCESS);
  EXPECT_STREQ(text, "Velmora");
  for (const ViAttr id : {ViAttr{VLTQ482X_ATTR_DESCRIPTION}, ViAttr{VLTQ482X_ATTR_REVISION}}) {
    text[0] = '\0';
    EXPECT_EQ(vltq482x_GetAttributeViString(VI_NULL, "", id, sizeof text, text), VI_SUCCESS) << id;
    EXPECT_STRNE(text, "") << id;
  }
  ViInt32 major = 0, minor = -1;
  EXPECT_EQ(vltq482x_GetAttributeViInt32(VI_NULL, "", VLTQ482X_ATTR_SPECIFICATION_MAJOR_VERSION, &major), VI_SUCCESS);
  EXPECT_EQ(vltq482x_GetAttributeViInt32(VI_NULL, "", VLTQ482X_ATTR_SPECIFICATION_MINOR_VERSION, &minor), VI_SUCCESS);
  EXPECT_GE(major, 1);
  EXPECT_GE(minor, 0);
  // Any other row needs a session.
  EXPECT_EQ(vltq482x_GetAttributeViString(VI_NULL, "", VLTQ482X_ATTR_INSTRUMENT_MODEL, sizeof text, text),
            IVI_ERROR_INVALID_SESSION);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);  // the temporary objects are gone
}

// ---- Against the emulator ----

class EmulatedAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    emu_.Start();
    ASSERT_EQ(vltq482x_init(emu_.ResourceName().c_str(), VI_FALSE, VI_FALSE, &vi_), VI_SUCCESS)
        << TakeError(VI_NULL).text;
    emu_.ClearTranscript();
  }
  void TearDown() override {
    EXPECT_EQ(vltq482x_close(vi_), VI_SUCCESS);
    emu_.Stop();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
  }
  std::vector<std::string> Sent(size_t atLeast) { return tq482x::testing::TakeSentLines(emu_, atLeast); }

  com::testing::TempPlatformRoot root_;
  tq482x::Emulator emu_;
  ViSession vi_ = VI_NULL;
};

// The mask byte travels raw: 0x1FF arrives as "MB0", 0xFF and the line feed.
TEST_F(EmulatedAttributes, AByteRowSendsTheLowEightBits) {
  ASSERT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_STATUS_PRIMARY_SRQ_MASK_BYTE, 0x1FF), VI_SUCCESS)
      << TakeError(vi_).text;
  emu_.WaitForMessages(1, std::chrono::seconds(5));
  EXPECT_EQ(emu_.Transcript(), std::vector<std::string>{std::string("MB0\xFF\n")});
  EXPECT_EQ(emu_.State().status.srq_masks[0], 0xFF);
}

// A status byte with its top bit set reads as 0 to 255, never negative.
TEST_F(EmulatedAttributes, AByteRowReadsZeroExtended) {
  emu_.With([](tq482x::InstrumentState& s) { s.status.primary = 0xC1; });
  ViInt32 v = -1;
  ASSERT_EQ(vltq482x_GetAttributeViInt32(vi_, "", VLTQ482X_ATTR_STATUS_PRIMARY_GPIB_STATUS_BYTE, &v), VI_SUCCESS)
      << TakeError(vi_).text;
  EXPECT_EQ(v, 0xC1);
  EXPECT_EQ(Sent(1), std::vector<std::string>{"OSB"});
}

// One row of each type, written and read, with the exact messages the instrument got.
TEST_F(EmulatedAttributes, RowsOfEachTypeSendTheirCommands) {
  EXPECT_EQ(vltq482x_SetAttributeViReal64(vi_, "", VLTQ482X_ATTR_RF_FREQUENCY, 1e9), VI_SUCCESS) << TakeError(vi_).text;
  EXPECT_EQ(Sent(1), std::vector<std::string>{"CF0 1000000000.000000 HZ"});
  EXPECT_EQ(vltq482x_SetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_STATUS_SRQ_GENERATION_FUNCTION_ENABLED, 2), VI_SUCCESS)
      << TakeError(vi_).text;
  EXPECT_EQ(Sent(1), std::vector<std::string>{"SQ1"});
  EXPECT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_STATUS_ESB2_SRQ_MASK_BYTE, 0x41), VI_SUCCESS)
      << TakeError(vi_).text;
  EXPECT_EQ(Sent(1), std::vector<std::string>{"MB2A"});
  emu_.With([](tq482x::InstrumentState& s) { s.limits.high_end = "12345.5"; });
  ViReal64 high = 0;
  EXPECT_EQ(vltq482x_GetAttributeViReal64(vi_, "", VLTQ482X_ATTR_SYSTEM_HIGH_END_FREQUENCY, &high), VI_SUCCESS)
      << TakeError(vi_).text;
  EXPECT_EQ(high, 12345.5);
  EXPECT_EQ(Sent(1), std::vector<std::string>{"OFH"});
  char model[64] = "";
  EXPECT_EQ(vltq482x_GetAttributeViString(vi_, "", VLTQ482X_ATTR_INSTRUMENT_MODEL, sizeof model, model), VI_SUCCESS)
      << TakeError(vi_).text;
  EXPECT_STRNE(model, "");
}

// A null output pointer does not spare the instrument the query.
TEST_F(EmulatedAttributes, ANullOutputStillQueriesTheInstrument) {
  emu_.With([](tq482x::InstrumentState& s) { s.status.primary = 0x01; });
  EXPECT_EQ(vltq482x_GetAttributeViInt32(vi_, "", VLTQ482X_ATTR_STATUS_PRIMARY_GPIB_STATUS_BYTE, nullptr), VI_ERROR);
  EXPECT_EQ(Sent(1), std::vector<std::string>{"OSB"});
}

// AM made external through the instrument's own configuration leaves the port unknown:
// the class source then reads as the empty text, without asking the instrument.
TEST_F(EmulatedAttributes, AnAmSourceWithAnUnknownPortReadsEmpty) {
  ASSERT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_MODULATE_AM_CONFIGURATION, 1), VI_SUCCESS)
      << TakeError(vi_).text;
  EXPECT_EQ(Sent(1), std::vector<std::string>{"AM1"});
  char source[32] = "sentinel";
  EXPECT_EQ(vltq482x_GetAttributeViString(vi_, "", VLTQ482X_ATTR_AM_SOURCE, sizeof source, source), VI_SUCCESS)
      << TakeError(vi_).text;
  EXPECT_STREQ(source, "");
  EXPECT_EQ(Sent(0), std::vector<std::string>{});
}

// A state the driver keeps but does not know yet (the instrument cannot report it) is
// not read as a value: the read fails with message 10 and leaves the variable alone,
// asking the instrument nothing; once the driver has set the state, it reads back.
TEST_F(EmulatedAttributes, AStateTheDriverDoesNotKnowIsNotReadAsAValue) {
  const struct {
    ViAttr id;
    const char* value;  // the property named in the text
    const char* getter;
    std::function<ViStatus()> set;
    std::vector<std::string> sent;
    std::string known;
  } cases[] = {
      {VLTQ482X_ATTR_RF_OUTPUT_ENABLED, "IIviRFSigGenRF.OutputEnabled", "get_OutputEnabled",
       [&] { return vltq482x_SetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_RF_OUTPUT_ENABLED, VI_TRUE); }, {"RF1"},
       std::to_string(VI_TRUE)},
      {VLTQ482X_ATTR_ALC_SOURCE, "IIviRFSigGenALC.Source", "get_Source",
       [&] {
         return vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_ALC_SOURCE, VLTQ482X_VAL_ALC_SOURCE_EXTERNAL);
       },
       {}, std::to_string(VLTQ482X_VAL_ALC_SOURCE_EXTERNAL)},
      {VLTQ482X_ATTR_LIST_DWELL, "IIviRFSigGenList.Dwell", "get_Dwell",
       [&] { return vltq482x_SetAttributeViReal64(vi_, "", VLTQ482X_ATTR_LIST_DWELL, 0.25); }, {"LDT 0.25 SEC"},
       std::to_string(0.25)},
      // The class reads that already refused an unknown state, for the same text.
      {VLTQ482X_ATTR_ALC_ENABLED, "IIviRFSigGenALC.Enabled", "get_Enabled",
       [&] { return vltq482x_SetAttributeViBoolean(vi_, "", VLTQ482X_ATTR_ALC_ENABLED, VI_FALSE); }, {"LV0"},
       std::to_string(VI_FALSE)},
  };
  for (const auto& c : cases) {
    const AttributeRow* row = vltq::cinterface::FindAttribute(c.id);
    ASSERT_NE(row, nullptr);
    ViStatus status = VI_SUCCESS;
    const std::string sentinel = row->type == AttributeType::ViBoolean  ? "7"
                                 : row->type == AttributeType::ViReal64 ? std::to_string(-1.0)
                                                                        : "-1";
    EXPECT_EQ(GetValue(vi_, *row, status), sentinel) << c.value;
    EXPECT_EQ(status, VLTQ482X_ERROR_VALUE_NOT_SET) << c.value;
    const SessionError e = TakeError(vi_);
    EXPECT_EQ(e.code, VLTQ482X_ERROR_VALUE_NOT_SET) << c.value;
    EXPECT_EQ(e.text, std::string("VelmoraTQ482X: The value ") + c.value + " must be set before operation " + c.getter +
                          " can be performed.");
    EXPECT_EQ(Sent(0), std::vector<std::string>{}) << c.value;

    ASSERT_EQ(c.set(), VI_SUCCESS) << c.value << ": " << TakeError(vi_).text;
    EXPECT_EQ(Sent(c.sent.size()), c.sent) << c.value;
    EXPECT_EQ(GetValue(vi_, *row, status), c.known) << c.value;
    EXPECT_EQ(status, VI_SUCCESS) << c.value << ": " << TakeError(vi_).text;
    EXPECT_EQ(Sent(0), std::vector<std::string>{}) << c.value;
  }
}

// The pulse generator's software trigger source is accepted and does nothing: the
// instrument has no such trigger, so nothing is sent.
TEST_F(EmulatedAttributes, ThePulseGeneratorsSoftwareTriggerSourceSendsNothing) {
  EXPECT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_PULSE_GENERATOR_TRIGGER_SOURCE,
                                         VLTQ482X_VAL_PULSE_GENERATOR_TRIGGER_SOURCE_SOFTWARE),
            VI_SUCCESS)
      << TakeError(vi_).text;
  EXPECT_EQ(Sent(0), std::vector<std::string>{});
}

// A member's failure is its translated status and the driver's text.
TEST_F(EmulatedAttributes, AMemberFailureGivesItsStatusAndText) {
  EXPECT_EQ(vltq482x_SetAttributeViInt32(vi_, "", VLTQ482X_ATTR_TRIGGER_MODE, 99), V(0xBFFA0010u));
  const SessionError e = TakeError(vi_);
  EXPECT_EQ(e.code, V(0xBFFA0010u));
  EXPECT_NE(e.text.find("VelmoraTQ482X: "), std::string::npos) << e.text;
  EXPECT_EQ(Sent(0), std::vector<std::string>{});
}

}  // namespace
