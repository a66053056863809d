// IVelmoraTQ482XCalibration and IVelmoraTQ482XStoredSetup's opaque blocks over VXI-11,
// where END alone ends them, and over a raw socket, where the image's size does: what the
// instrument receives, what comes back, the arrays refused before anything is sent, and
// simulation.
#include <cstdlib>
#include <functional>

#include "tests/driver/instrument/block_arrays.h"
#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {
namespace {


// Holds the block members as data, so that each test can loop over the calibration and
// stored-setup members in the same way.
class SetupBlocksTest : public InstrumentTest {
 protected:
  // The sending members with their command letters and the empty-array text.
  struct Sender {
    const char* what;
    // Each lambda captures its interface pointer by value, so the call stays valid after Senders()
    // returns and for as long as the test keeps the list.
    std::function<HRESULT(SAFEARRAY**)> call;
    // These letters go in front of the caller's bytes in the same message, with no separator and
    // no terminator after the data.
    const char* letters;
    // This is the parameter name quoted in the refusals for wrong shape and wrong element type.
    const char* parameter;
    // The description expected for both a zero-length array and a null array.
    const char* emptyText;
    size_t image;  // the size of the instrument's image
  };
  // Each call queries both interfaces again and returns the three sending members. Each comes with
  // its letters, parameter name, empty-array text and the size of the image the instrument
  // expects.
  std::vector<Sender> Senders() {
    auto calibration = Get<IVelmoraTQ482XCalibration>();
    auto setups = Get<IVelmoraTQ482XStoredSetup>();
    return {
        {"SendTables", [=](SAFEARRAY** a) { return calibration->SendTables(a); }, "LUR", "CalibrationData",
         "The calibration data array cannot be empty.", tq482x::kCalibrationTablesSize},
        {"SendCurrentSetup", [=](SAFEARRAY** a) { return setups->SendCurrentSetup(a); }, "RCF", "CurrentSetup",
         "The setup data array cannot be empty.", tq482x::kCurrentSetupSize},
        {"SendAllSetups", [=](SAFEARRAY** a) { return setups->SendAllSetups(a); }, "RCM", "AllSetups",
         "The setup data array cannot be empty.", tq482x::kAllSetupsSize},
    };
  }
  struct Receiver {
    const char* what;
    std::function<HRESULT(SAFEARRAY**)> call;
    // Reads the matching block straight from the emulator's state. This is the value the receiving
    // member should hand back.
    std::function<std::string(const tq482x::InstrumentState&)> blob;
  };
  // Returns the three receiving members, in the order of the queries checked in
  // ReceivingMembersReturnTheInstrumentsBlobs: LUS, SAF, SAM.
  std::vector<Receiver> Receivers() {
    auto calibration = Get<IVelmoraTQ482XCalibration>();
    auto setups = Get<IVelmoraTQ482XStoredSetup>();
    return {
        {"ReceiveTables", [=](SAFEARRAY** a) { return calibration->ReceiveTables(a); },
         [](const tq482x::InstrumentState& s) { return s.settings.calibration_tables; }},
        {"ReceiveCurrentSetup", [=](SAFEARRAY** a) { return setups->ReceiveCurrentSetup(a); },
         [](const tq482x::InstrumentState& s) { return s.settings.current_setup; }},
        {"ReceiveAllSetups", [=](SAFEARRAY** a) { return setups->ReceiveAllSetups(a); },
         [](const tq482x::InstrumentState& s) { return s.settings.all_setups; }},
    };
  }
};

TEST_F(SetupBlocksTest, SendingMembersWriteTheirLettersAndTheCallersBytesAsOneMessage) {
  InitVxi11();
  auto calibration = Get<IVelmoraTQ482XCalibration>();
  // A three-byte array, so the expected message is exactly "LUR" followed by these three bytes.
  // This shows that no terminator is appended.
  com::SafeArrayPtr three = MakeBytes(std::string("\x01\x02\x03", 3));
  SAFEARRAY* arg = three.get();
  ASSERT_EQ(calibration->SendTables(&arg), S_OK) << com::TakeThreadErrorDescription();
  EXPECT_EQ(Received(), Lines("LUR\x01\x02\x03"));

  std::string setup(700, '\0');
  // Index 3 and every 16th byte after it is a line feed, so a driver that treated a line feed in
  // the data as the end of a message would split the write. The other bytes are i*13 truncated to
  // a char; for example, index 5 gives 65.
  for (size_t i = 0; i < setup.size(); ++i) setup[i] = static_cast<char>(i % 16 == 3 ? '\n' : i * 13);
  for (const Sender& s : Senders()) {
    com::SafeArrayPtr data = MakeBytes(setup);
    arg = data.get();
    ASSERT_EQ(s.call(&arg), S_OK) << s.what << ": " << com::TakeThreadErrorDescription();
    // Entries is used rather than Received: it exposes the END flag. Its count of exactly one
    // proves that the letters and the data went out in a single write.
    const std::vector<tq482x::TranscriptEntry> entries = emu_.Entries();
    ASSERT_EQ(entries.size(), 1u) << s.what;
    EXPECT_EQ(entries[0].bytes, s.letters + setup) << s.what;
    // Over VXI-11, END alone closes the block, so it must be set on that one message.
    EXPECT_TRUE(entries[0].end) << s.what;
    EXPECT_EQ(arg, data.get()) << s.what;  // the caller's array is neither changed nor released
    EXPECT_EQ(BytesOf(arg), setup) << s.what;
    // Clears the transcript, so the next sender's entry count starts from zero.
    Received();
  }
  const tq482x::InstrumentState st = emu_.State();
  EXPECT_EQ(st.settings.calibration_tables, setup);
  EXPECT_EQ(st.settings.all_setups, setup);
}

TEST_F(SetupBlocksTest, ASetupSentComesBackUnchangedAtOnce) {
  InitVxi11();
  std::string setup(5000, '\0');
  // 5000 bytes that cycle through a four-byte pattern containing control bytes. A receiver that
  // stopped or trimmed at those bytes would return less.
  for (size_t i = 0; i < setup.size(); ++i) setup[i] = "\x00\x0A\x0D\x41"[i % 4];
  com::SafeArrayPtr sent = MakeBytes(setup);
  SAFEARRAY* arg = sent.get();
  auto setups = Get<IVelmoraTQ482XStoredSetup>();
  ASSERT_EQ(setups->SendCurrentSetup(&arg), S_OK) << com::TakeThreadErrorDescription();
  // A reply framed by END alone is complete without waiting for the I/O timeout.
  ASSERT_EQ(Get<IVelmoraTQ482XSystem>()->put_TimeoutMilliseconds(60000), S_OK);
  // The caller passes a non-null array. The member puts its result into arg in place of this
  // array.
  com::SafeArrayPtr back = MakeBytes("old");
  arg = back.get();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(setups->ReceiveCurrentSetup(&arg), S_OK) << com::TakeThreadErrorDescription();
  // The call must finish in under 10 seconds while the timeout is 60 seconds, so a receive that
  // waited for the timeout fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Detach first so that back does not destroy the array it held, then let back own the array the
  // member returned.
  back.Detach();
  back.reset(arg);
  EXPECT_EQ(BytesOf(arg), setup);
}

// A raw socket carries no END: the instrument ends each block at its image's size, and
// what follows is a command again, applied and answered.
TEST_F(SetupBlocksTest, OverARawSocketABlockEndsAtItsImageSize) {
  InitLive();
  // The same pattern, sized to each member's image, so the block ends exactly where the instrument
  // stops counting.
  auto imageOf = [](size_t size) {
    std::string image(size, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = "\x00\x0A\x0D\x41"[i % 4];
    return image;
  };
  auto rf = Get<IIviRFSigGenRF>();
  for (const Sender& s : Senders()) {
    const std::string image = imageOf(s.image);
    com::SafeArrayPtr data = MakeBytes(image);
    SAFEARRAY* arg = data.get();
    ASSERT_EQ(s.call(&arg), S_OK) << s.what << ": " << com::TakeThreadErrorDescription();
    ASSERT_EQ(rf->Configure(2e9, -20), S_OK) << s.what << ": " << com::TakeThreadErrorDescription();
    // Three messages per member: the block, then the frequency and level commands that Configure
    // sends.
    EXPECT_EQ(Received(), Lines(s.letters + image, "CF0 2000000000.000000 HZ\n", "L0 -20.000000 DM\n")) << s.what;
  }
  const tq482x::InstrumentState st = emu_.State();
  EXPECT_EQ(st.settings.calibration_tables, imageOf(tq482x::kCalibrationTablesSize));
  EXPECT_EQ(st.settings.current_setup, imageOf(tq482x::kCurrentSetupSize));
  EXPECT_EQ(st.settings.all_setups, imageOf(tq482x::kAllSetupsSize));
  EXPECT_EQ(st.settings.frequencies[0], 2e9);
  EXPECT_EQ(st.settings.levels[0], -20);
}

TEST_F(SetupBlocksTest, ReceivingMembersReturnTheInstrumentsBlobs) {
  InitVxi11();
  for (const Receiver& r : Receivers()) {
    SAFEARRAY* arg = nullptr;
    ASSERT_EQ(r.call(&arg), S_OK) << r.what << ": " << com::TakeThreadErrorDescription();
    com::SafeArrayPtr owned(arg);
    const std::string blob = r.blob(emu_.State());
    // A blob longer than 1000 bytes keeps the equality below from passing trivially on an empty
    // result.
    EXPECT_GT(blob.size(), 1000u);
    EXPECT_EQ(BytesOf(arg), blob) << r.what;
  }
  // Unlike the blocks sent, the three queries each end in a line feed.
  EXPECT_EQ(Received(), Lines("LUS\n", "SAF\n", "SAM\n"));
}

TEST_F(SetupBlocksTest, AFailedQueryLeavesTheCallersArrayAsItWas) {
  InitVxi11();
  com::SafeArrayPtr mine = MakeBytes("mine");
  SAFEARRAY* arg = mine.get();
  // A single shot of device error makes the next exchange with the instrument fail.
  emu_.With([](tq482x::InstrumentState& s) { s.faults.device_error.shots = 1; });
  EXPECT_TRUE(FAILED(Get<IVelmoraTQ482XStoredSetup>()->ReceiveCurrentSetup(&arg)));
  // On failure the pointer and the contents are unchanged, so the member neither released nor
  // replaced the caller's array.
  EXPECT_EQ(arg, mine.get());
  EXPECT_EQ(BytesOf(arg), "mine");
}

TEST_F(SetupBlocksTest, UnusableArraysAreRefusedBeforeAnythingIsSent) {
  InitVxi11();
  for (const Sender& s : Senders()) {
    struct Fault {
      const char* what;
      com::SafeArrayPtr array;
      std::string text;
    };
    // For SendTables this gives "SAFEARRAY 'CalibrationData'".
    const std::string quoted = std::string("SAFEARRAY '") + s.parameter + "'";
    // A zero-length array and a null array share the empty-array text, while wrong shape and wrong
    // element type each get their own sentence.
    Fault faults[] = {
        {"empty", MakeBytes(""), s.emptyText},
        {"null array", com::SafeArrayPtr(), s.emptyText},
        {"two dimensions", MakeTwoDimensional(VT_UI1), quoted + " must have exactly one dimension."},
        {"16-bit values", MakeArray<SHORT>(VT_I2, {1, 2}), quoted + " must hold bytes."},
    };
    for (Fault& f : faults) {
      SAFEARRAY* arg = f.array.get();
      // All four faults give the same HRESULT, so only the description tells them apart.
      EXPECT_EQ(s.call(&arg), kUnexpected) << s.what << " " << f.what;
      const std::string description = com::TakeThreadErrorDescription();
      EXPECT_NE(description.find("An unexpected error occurred."), std::string::npos) << s.what << " " << f.what;
      EXPECT_NE(description.find(f.text), std::string::npos) << s.what << " " << f.what << ": " << description;
      // Received also clears the thread's error info, so each fault's description starts fresh. An
      // empty transcript shows that the refusal happened before any write.
      EXPECT_TRUE(Received().empty()) << s.what << " " << f.what;
    }
  }
}

TEST_F(SetupBlocksTest, InSimulationNothingIsSentAndArraysAreLeftAlone) {
  InitSimulated();
  for (const Sender& s : Senders()) {
    SAFEARRAY* none = nullptr;
    // Even a null array returns S_OK in simulation.
    EXPECT_EQ(s.call(&none), S_OK) << s.what;
  }
  for (const Receiver& r : Receivers()) {
    com::SafeArrayPtr mine = MakeBytes("mine");
    SAFEARRAY* arg = mine.get();
    EXPECT_EQ(r.call(&arg), S_OK) << r.what;
    EXPECT_EQ(arg, mine.get()) << r.what;
    EXPECT_EQ(BytesOf(arg), "mine") << r.what;
  }
  // Transcript is read directly because Received sends no fence query in simulation.
  EXPECT_TRUE(emu_.Transcript().empty());
}

}  // namespace
}  // namespace vltq::testing
