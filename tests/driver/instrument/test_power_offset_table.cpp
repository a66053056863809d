// IVelmoraTQ482XPowerOffsetTable's byte blocks: the table and the offset word as the
// instrument receives them, the arrays refused before anything is sent, and simulation.
#include <functional>

#include "tests/driver/instrument/block_arrays.h"
#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {
namespace {


class PowerOffsetTableTest : public InstrumentTest {
 protected:
  // LoadPowerOffsetTable takes a pointer to the array pointer, so the local copy gives it an
  // address. A null a passes a pointer to null, which the simulation test uses.
  HRESULT Load(SAFEARRAY* a) {
    SAFEARRAY* arg = a;
    return Get<IVelmoraTQ482XPowerOffsetTable>()->LoadPowerOffsetTable(&arg);
  }
};

TEST_F(PowerOffsetTableTest, TheTableGoesAsCountAndValuesLowByteFirst) {
  InitLive();
  // The block is "PTL", then the count 3 as two bytes low first, then each value as two bytes low
  // first. 1 is 01 00, -1 is FF FF and 256 is 00 01.
  const std::string expected("PTL\x03\x00\x01\x00\xFF\xFF\x00\x01", 11);
  // Lower bounds 0 and 1 must give the same block, so the driver reads from wherever the array
  // starts.
  for (LONG lowerBound : {0, 1}) {
    com::SafeArrayPtr table = MakeArray<SHORT>(VT_I2, {1, -1, 256}, lowerBound);
    EXPECT_EQ(Load(table.get()), S_OK) << com::TakeThreadErrorDescription();
    EXPECT_EQ(Received(), Lines(expected)) << "lower bound " << lowerBound;
    // The caller's array comes back as it went in.
    EXPECT_EQ(BytesOf(table.get()), std::string("\x01\x00\xFF\xFF\x00\x01", 6));
  }
  EXPECT_EQ(emu_.State().settings.power_offset_table, (std::vector<int16_t>{1, -1, 256}));
}

TEST_F(PowerOffsetTableTest, TheLargestTableIsOneBlock) {
  InitLive();
  // 32767 values make a block of 3 + 2 + 2 × 32767 = 65539 bytes, and the count goes out as FF 7F.
  std::vector<SHORT> values(32767);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<SHORT>(i * 7 - 1000);
  com::SafeArrayPtr table = MakeArray(VT_I2, values);
  EXPECT_EQ(Load(table.get()), S_OK) << com::TakeThreadErrorDescription();
  const std::vector<std::string> got = Received();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 65539u);
  EXPECT_EQ(got[0].substr(0, 5), std::string("PTL\xFF\x7F", 5));
  EXPECT_EQ(emu_.State().settings.power_offset_table.back(), static_cast<int16_t>(values.back()));
}

TEST_F(PowerOffsetTableTest, TheOffsetWordIsFourBytesLowFirstAndThePreparedTextIsNotSent) {
  InitLive();
  auto table = Get<IVelmoraTQ482XPowerOffsetTable>();
  // The offset goes out as a 32-bit two's-complement word, low byte first, so -2 becomes FE FF FF
  // FF. The only lines received are the two blocks.
  EXPECT_EQ(table->put_Offset(-2), S_OK);
  EXPECT_EQ(table->put_Offset(1), S_OK);
  EXPECT_EQ(Received(), Lines(std::string("PTC\xFE\xFF\xFF\xFF", 7), std::string("PTC\x01\x00\x00\x00", 7)));
  EXPECT_EQ(emu_.State().settings.power_offset_word, 1);
}

TEST_F(PowerOffsetTableTest, UnusableArraysAreRefusedBeforeAnythingIsSent) {
  InitLive();
  struct Fault {
    const char* what;
    com::SafeArrayPtr array;
    const char* text;
  };
  // The "too many" array holds 32768 values, one more than the largest table accepted. The "no
  // array" entry passes a null array pointer.
  Fault faults[] = {
      {"empty", MakeArray<SHORT>(VT_I2, {}), "The power offset data array cannot be empty."},
      {"no array", com::SafeArrayPtr(), "SAFEARRAY 'PowerOffsetData' holds no array."},
      {"two dimensions", MakeTwoDimensional(VT_I2), "SAFEARRAY 'PowerOffsetData' must have exactly one dimension."},
      {"bytes", MakeBytes("ab"), "SAFEARRAY 'PowerOffsetData' must hold 16-bit integers."},
      {"32-bit values", MakeArray<LONG>(VT_I4, {1, 2}), "SAFEARRAY 'PowerOffsetData' must hold 16-bit integers."},
      {"too many", MakeArray(VT_I2, std::vector<SHORT>(32768)), "SAFEARRAY 'PowerOffsetData' holds more than 32767 values."},
  };
  for (Fault& f : faults) {
    // Every fault returns kUnexpected. Its specific reason appears in the description beside the
    // generic message, and nothing reaches the link.
    EXPECT_EQ(Load(f.array.get()), kUnexpected) << f.what;
    const std::string description = com::TakeThreadErrorDescription();
    EXPECT_NE(description.find("An unexpected error occurred."), std::string::npos) << f.what;
    EXPECT_NE(description.find(f.text), std::string::npos) << f.what << ": " << description;
    EXPECT_TRUE(Received().empty()) << f.what;
  }
  // A null argument is the wrapper's to refuse.
  EXPECT_EQ(Get<IVelmoraTQ482XPowerOffsetTable>()->LoadPowerOffsetTable(nullptr),
            static_cast<HRESULT>(0x80047058u) /* message 37 */);
  EXPECT_TRUE(Received().empty());
}

TEST_F(PowerOffsetTableTest, InSimulationNothingIsSentAndTheArrayIsNotLookedAt) {
  InitSimulated();
  // Simulation returns S_OK even for an empty array and a null one, two inputs that a live driver
  // refuses, and sends nothing for the table, the offset or the switch.
  com::SafeArrayPtr empty = MakeArray<SHORT>(VT_I2, {});
  EXPECT_EQ(Load(empty.get()), S_OK);
  EXPECT_EQ(Load(nullptr), S_OK);
  auto table = Get<IVelmoraTQ482XPowerOffsetTable>();
  EXPECT_EQ(table->put_Offset(5), S_OK);
  EXPECT_EQ(table->put_Enabled(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(emu_.Transcript().empty());
}

}  // namespace
}  // namespace vltq::testing
