// The instrument status check and error queue, and IVelmoraTQ482XStatus: the status
// bytes decoded after each polling transfer, and the raw status and mask bytes.
#include <array>

#include "tests/driver/instrument/instrument_fixture.h"

namespace vltq::testing {
namespace {

// Each check queues at most one entry, and ErrorQuery answers the newest first, ending with 0 and
// "No error.".
class StatusTest : public InstrumentTest {
 protected:
  // The next entry ErrorQuery answers (the newest), as code and text.
  std::pair<LONG, std::string> ErrorQuery() {
    // Preset to 5 so a case proves ErrorQuery wrote the code.
    LONG code = 5;
    com::Bstr message;
    EXPECT_EQ(Get<IIviDriverUtility>()->ErrorQuery(&code, message.put()), S_OK);
    return {code, Text(message.get())};
  }
  // A transfer that polls: the service-request switch.
  HRESULT PollingTransfer() { return Get<IVelmoraTQ482XStatus>()->put_SRQGenerationFunctionEnabled(VARIANT_TRUE); }
};

// Decode order, traced from the cases: P bit 7 is checked first and takes its detail from E2 (bit
// 7 gives -310, then bit 4, bit 3 and bit 2). P bit 0 comes next and queues -210 only when E1 bit
// 0 is set; after that come P bits 5, 4 and 3. With P bit 7 or bit 0 set and no detail bit, the
// result is still an error but nothing is queued.
TEST_F(StatusTest, TheCheckDecodesTheStatusBytes) {
  InitLive();
  driver_->SetQueryInstrumentStatus(true);
  struct Case {
    std::array<uint8_t, 3> bytes;  // P, E1, E2
    LONG code;                     // 0: nothing queued
    const char* message;
    bool error;
  } cases[] = {
      {{0x80, 0x00, 0x80}, -310, "Parameter changed.", true},
      {{0x80, 0x00, 0x90}, -310, "Parameter changed.", true},  // E2 bit 7 wins over bit 4
      {{0x80, 0x00, 0x10}, -320, "RF unlocked.", true},
      {{0x80, 0x00, 0x08}, -330, "Crystal oven failure.", true},
      {{0x80, 0x00, 0x04}, -340, "Calibrate function failed.", true},
      {{0x81, 0x01, 0x00}, 0, nullptr, true},  // P bit 7 decides; no detail bit in E2
      {{0xA1, 0x01, 0x04}, -340, "Calibrate function failed.", true},
      {{0x01, 0x01, 0x00}, -210, "Self test failed.", true},
      {{0x01, 0x00, 0x00}, 0, nullptr, true},
      {{0x21, 0x01, 0x00}, -210, "Self test failed.", true},
      {{0x20, 0x00, 0x00}, -110, "Syntax error.", true},
      {{0x30, 0x00, 0x00}, -110, "Syntax error.", true},
      {{0x10, 0x00, 0x00}, -120, "Parameter range error.", true},
      {{0x08, 0x00, 0x00}, -130, "Lock error.", true},
      {{0x04, 0x01, 0xFF}, 0, nullptr, false},
      {{0x40, 0x00, 0x00}, 0, nullptr, false},
      {{0x00, 0x00, 0x00}, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.bytes[0]) << " " << int(c.bytes[1]) << " " << int(c.bytes[2]));
    SetStatus(c.bytes[0], c.bytes[1], c.bytes[2]);
    if (c.error) {
      // On an error the check sends CSB after OES, so the instrument's status bytes are cleared.
      EXPECT_EQ(PollingTransfer(), kInstrumentError);
      EXPECT_NE(com::TakeThreadErrorDescription().find(
                    "Instrument error detected.  Use ErrorQuery() to determine the error(s)."),
                std::string::npos);
      EXPECT_EQ(Received(), Lines("SQ1\n", "OES\n", "CSB\n"));
    } else {
      EXPECT_EQ(PollingTransfer(), S_OK);
      EXPECT_EQ(Received(), Lines("SQ1\n", "OES\n"));
    }
    // The flag is back on after each check.
    EXPECT_TRUE(driver_->GetQueryInstrumentStatus());
    if (c.code != 0) {
      EXPECT_EQ(ErrorQuery(), std::make_pair(c.code, std::string(c.message)));
    }
    EXPECT_EQ(ErrorQuery(), std::make_pair(LONG{0}, std::string("No error.")));
  }
}

// Bytes that did not arrive count as zero, whatever the buffer held.
TEST_F(StatusTest, AShortStatusReplyDecodesAsZeroFilled) {
  InitLive();
  driver_->SetQueryInstrumentStatus(true);
  struct Case {
    LONG arrived;
    std::array<uint8_t, 3> wire;
    HRESULT result;
    LONG code;
  } cases[] = {
      {0, {0x20, 0x00, 0x00}, S_OK, 0},
      {1, {0x20, 0x00, 0x00}, kInstrumentError, -110},
      {2, {0x80, 0x00, 0x90}, kInstrumentError, 0},  // E2 read as 0: no detail to queue
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arrived);
    SetStatus(c.wire[0], c.wire[1], c.wire[2]);
    // The transfer's own write polls first; the short read is the check's.
    driver_->truncateNextRead = c.arrived;
    EXPECT_EQ(PollingTransfer(), c.result);
    EXPECT_EQ(ErrorQuery().first, c.code);
    // Drains this case's writes before the next case.
    Received();
  }
}

TEST_F(StatusTest, TheQueueAnswersNewestFirstAndOutlivesTheSession) {
  InitLive();
  driver_->SetQueryInstrumentStatus(true);
  SetStatus(0x10);
  // 0x10 queues -120 and then 0x08 queues -130, so -130 is the newest.
  EXPECT_EQ(PollingTransfer(), kInstrumentError);
  SetStatus(0x08);
  EXPECT_EQ(PollingTransfer(), kInstrumentError);
  driver_->SetQueryInstrumentStatus(false);
  ASSERT_EQ(session_->Close(), S_OK);
  InitLive();
  // The entries queued before Close are still answered by the new session, newest first.
  EXPECT_EQ(ErrorQuery(), std::make_pair(LONG{-130}, std::string("Lock error.")));
  EXPECT_EQ(ErrorQuery(), std::make_pair(LONG{-120}, std::string("Parameter range error.")));
  EXPECT_EQ(ErrorQuery(), std::make_pair(LONG{0}, std::string("No error.")));
}

// The queue keeps every entry until ErrorQuery takes it: nothing is dropped.
TEST_F(StatusTest, TheQueueHasNoLimit) {
  InitLive();
  driver_->SetQueryInstrumentStatus(true);
  constexpr int kChecks = 40;
  // Odd i queues -120 and even i queues -130, so reading back from i = 39 down expects them in
  // reverse.
  for (int i = 0; i < kChecks; ++i) {
    SetStatus(i % 2 ? 0x10 : 0x08);
    ASSERT_EQ(PollingTransfer(), kInstrumentError);
  }
  // All 40 entries are still queued; the queue holds every entry until it is read.
  EXPECT_EQ(driver_->StatusQueue().size(), size_t{kChecks});
  for (int i = kChecks - 1; i >= 0; --i) EXPECT_EQ(ErrorQuery().first, i % 2 ? -120 : -130);
  EXPECT_EQ(ErrorQuery().first, 0);
}

TEST_F(StatusTest, AFailedStatusWriteGivesTheIOErrorAndTheFlagComesBack) {
  InitLive();
  driver_->SetQueryInstrumentStatus(true);
  // Only the check's own OES write fails, so the transfer returns the I/O error rather than an
  // instrument error.
  driver_->failWriteOf = "OES\n";
  EXPECT_EQ(PollingTransfer(), kIOError);
  // The flag, switched off during the check, is restored even though the check failed.
  EXPECT_TRUE(driver_->GetQueryInstrumentStatus());
  VARIANT_BOOL on = VARIANT_FALSE;
  ASSERT_EQ(Get<IIviDriverOperation>()->get_QueryInstrumentStatus(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  // The check's own failure asks no event status: the flag is off while it runs.
  EXPECT_EQ(Received(), Lines("SQ1\n"));
  // A failed write decodes nothing, so no entry is queued.
  EXPECT_EQ(ErrorQuery().first, 0);
}

// Kept as the provider does it: a failed transfer outside the check asks the standard
// event status when the flag is on.
TEST_F(StatusTest, AFailedTransferAsksTheEventStatusWhileTheFlagIsOn) {
  InitLive();
  driver_->SetQueryInstrumentStatus(true);
  driver_->failWriteOf = "SQ1\n";
  EXPECT_EQ(PollingTransfer(), kIOError);
  EXPECT_EQ(Received(), Lines("*ESR?\n"));
}

TEST_F(StatusTest, WithTheFlagOffOnlyGetGPIBStatusBytesAsksTheStatus) {
  InitLive();
  SetStatus(0x20);
  auto status = Get<IVelmoraTQ482XStatus>();
  // With the flag off, the switch sends SQ0 and no OES follows it.
  EXPECT_EQ(status->put_SRQGenerationFunctionEnabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(status->put_ESB1SRQMaskByte(0x24), S_OK);
  BYTE p = 9, e1 = 9, e2 = 9;
  EXPECT_EQ(status->get_PrimaryGPIBStatusByte(&p), S_OK);
  EXPECT_EQ(p, 0x20);
  // The mask byte follows MB1 raw rather than as digits, and the primary status byte is asked with
  // OSB.
  EXPECT_EQ(Received(), Lines("SQ0\n", std::string("MB1\x24\n"), "OSB\n"));
  SetStatus(0x81, 0x02, 0x90);
  // GetGPIBStatusBytes asks OES and returns the bytes as read. Although P = 0x81 would be an error
  // in the check, nothing is queued.
  EXPECT_EQ(status->GetGPIBStatusBytes(&p, &e1, &e2), S_OK);
  EXPECT_EQ(Received(), Lines("OES\n"));
  EXPECT_EQ((std::array<BYTE, 3>{p, e1, e2}), (std::array<BYTE, 3>{0x81, 0x02, 0x90}));
  EXPECT_EQ(ErrorQuery().first, 0);
}

TEST_F(StatusTest, MaskBytesTravelAsRawBytes) {
  InitLive();
  auto status = Get<IVelmoraTQ482XStatus>();
  EXPECT_EQ(status->put_PrimarySRQMaskByte(0x00), S_OK);
  EXPECT_EQ(status->put_ESB1SRQMaskByte(0x24), S_OK);
  EXPECT_EQ(status->put_ESB2SRQMaskByte(0x0A), S_OK);  // the terminator itself: no second one
  // The explicit length keeps the NUL mask byte in the string. 0x0A already ends MB2's line, so no
  // extra newline is added.
  EXPECT_EQ(Received(), Lines(std::string("MB0\x00\n", 5), std::string("MB1\x24\n"), std::string("MB2\x0A")));
  EXPECT_EQ(emu_.State().status.srq_masks, (std::array<uint8_t, 3>{0x00, 0x24, 0x0A}));

  emu_.With([](tq482x::InstrumentState& s) { s.status.srq_masks = {0x11, 0x22, 0x33}; });
  BYTE a = 0, b = 0, c = 0;
  EXPECT_EQ(status->get_PrimarySRQMaskByte(&a), S_OK);
  EXPECT_EQ(status->get_ESB1SRQMaskByte(&b), S_OK);
  EXPECT_EQ(status->get_ESB2SRQMaskByte(&c), S_OK);
  EXPECT_EQ((std::array<BYTE, 3>{a, b, c}), (std::array<BYTE, 3>{0x11, 0x22, 0x33}));
  // Each mask getter sends its own OEM and picks its byte out of the three-byte reply.
  EXPECT_EQ(Received(), Lines("OEM\n", "OEM\n", "OEM\n"));

  // A reply of two bytes leaves the output as the wrapper set it, and succeeds.
  driver_->truncateNextRead = 2;
  // ESB2's mask is the third byte, which did not arrive, so the output keeps the wrapper's 0.
  EXPECT_EQ(status->get_ESB2SRQMaskByte(&c), S_OK);
  EXPECT_EQ(c, 0);
  BYTE p = 7, e1 = 7, e2 = 7;
  driver_->truncateNextRead = 2;
  EXPECT_EQ(status->GetGPIBStatusBytes(&p, &e1, &e2), S_OK);
  // With a short reply, none of the three outputs is written, not even the two bytes that did
  // arrive.
  EXPECT_EQ((std::array<BYTE, 3>{p, e1, e2}), (std::array<BYTE, 3>{7, 7, 7}));

  // Any non-zero value turns SRQ generation on, as 2 does here.
  EXPECT_EQ(status->put_SRQGenerationFunctionEnabled(2), S_OK);
  EXPECT_EQ(status->ClearAllStatusBytes(), S_OK);
  // Drains the switch and clear writes; only the SQ0 that follows is checked.
  Received();
  EXPECT_EQ(status->put_SRQGenerationFunctionEnabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Received(), Lines("SQ0\n"));
  EXPECT_FALSE(emu_.State().status.srq_enabled);
}

TEST_F(StatusTest, WithAnErrorPendingTheGettersFailHoldingWhatTheyRead) {
  InitLive();
  driver_->SetQueryInstrumentStatus(true);
  SetStatus(0x20);
  emu_.With([](tq482x::InstrumentState& s) { s.status.srq_masks = {0x11, 0x22, 0x33}; });
  auto status = Get<IVelmoraTQ482XStatus>();
  BYTE mask = 9;
  // The query goes first and the check runs after it, then clears the status bytes with CSB.
  EXPECT_EQ(status->get_PrimarySRQMaskByte(&mask), kInstrumentError);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(Received(), Lines("OEM\n", "OES\n", "CSB\n"));
  BYTE primary = 9;
  EXPECT_EQ(status->get_PrimaryGPIBStatusByte(&primary), kInstrumentError);
  // The status byte getter keeps the 0x20 it read, even though the check it triggered failed.
  EXPECT_EQ(primary, 0x20);
  EXPECT_EQ(Received(), Lines("OSB\n", "OES\n", "CSB\n"));
}

TEST_F(StatusTest, InSimulationNothingIsSent) {
  InitSimulated();
  auto status = Get<IVelmoraTQ482XStatus>();
  EXPECT_EQ(status->put_ESB1SRQMaskByte(5), S_OK);
  BYTE value = 9;
  EXPECT_EQ(status->get_ESB1SRQMaskByte(&value), S_OK);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(status->get_PrimarySRQMaskByte(&value), S_OK);
  // Each mask is cached on its own; a mask never set reads back as 0.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(status->put_PrimarySRQMaskByte(7), S_OK);
  EXPECT_EQ(status->put_ESB2SRQMaskByte(0x0A), S_OK);
  EXPECT_EQ(status->get_PrimarySRQMaskByte(&value), S_OK);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(status->get_ESB2SRQMaskByte(&value), S_OK);
  EXPECT_EQ(value, 0x0A);
  // The simulated status byte is 0.
  EXPECT_EQ(status->get_PrimaryGPIBStatusByte(&value), S_OK);
  EXPECT_EQ(value, 0);
  BYTE p = 1, e1 = 2, e2 = 3;
  EXPECT_EQ(status->GetGPIBStatusBytes(&p, &e1, &e2), S_OK);
  // In simulation GetGPIBStatusBytes leaves all three outputs as the caller set them.
  EXPECT_EQ((std::array<BYTE, 3>{p, e1, e2}), (std::array<BYTE, 3>{1, 2, 3}));
  EXPECT_EQ(status->ClearAllStatusBytes(), S_OK);
  EXPECT_EQ(status->put_SRQGenerationFunctionEnabled(VARIANT_TRUE), S_OK);
  // None of the status calls reached the emulator.
  EXPECT_TRUE(emu_.Transcript().empty());
}

}  // namespace
}  // namespace vltq::testing
