// The fault matrix: for each fault the emulator can play, a query through the I/O
// manager fails with its defined error and description, and the session works again on
// the next call, after its own recovery or, where the connection is gone, a re-open.
#include <functional>
#include <thread>

#include "tests/driver/io/io_fixture.h"

namespace vltq::testing {
namespace {

using namespace std::chrono_literals;

enum class Recovery {
  None,         // the next call simply works
  DeviceClear,  // a late or partial reply is still on its way: the clear drops it
  Reopen,       // the connection is gone
};

struct Fault {
  const char* name;
  std::function<void(tq482x::InstrumentState&)> set;
  bool pollStatus;  // with the event-status poll after each transfer
  HRESULT result;
  const char* description;  // what the error description starts with
  Recovery recovery;
};

TEST_F(IOTest, EachFaultFailsWithItsErrorAndTheSessionRecovers) {
  const Fault faults[] = {
      {"no reply", [](auto& s) { s.faults.no_reply.shots = 1; }, false, kIOTimeout,
       "VelmoraTQ482X: IO timeout error", Recovery::None},
      {"reply held past the timeout",
       [](auto& s) {
         s.faults.delay_reply.shots = 1;
         s.faults.reply_delay = 300ms;
       },
       false, kIOTimeout, "VelmoraTQ482X: IO timeout error", Recovery::DeviceClear},
      {"short reply",
       [](auto& s) {
         s.faults.short_reply.shots = 1;
         s.faults.short_length = 2;
       },
       false, kIOTimeout, "VelmoraTQ482X: IO timeout error", Recovery::DeviceClear},
      {"dropped connection", [](auto& s) { s.faults.drop_connection.shots = 1; }, false, kIOError,
       "VelmoraTQ482X: IO error: ", Recovery::Reopen},
      {"forced status", [](auto& s) { s.status.event = 0x20; }, true, kInstrumentError,
       "VelmoraTQ482X: Instrument error detected.", Recovery::None},
  };
  // Replies the emulator has sent so far, counted here: its own count goes up only after
  // the client may already hold the reply, so it serves to wait on, not to start from.
  size_t replies = 0;
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(emu_.WaitForReplies(replies, 5s));
    ASSERT_EQ(emu_.RepliesSent(), replies);
    driver_->SetQueryInstrumentStatus(f.pollStatus);
    emu_.With([&](tq482x::InstrumentState& s) {
      f.set(s);
      return 0;
    });
    std::string reply;
    EXPECT_EQ(f.result, io().InstrQuery("ECHO faulty", &reply, 100, 100));
    const std::string description = com::TakeThreadErrorDescription();
    EXPECT_EQ(description.rfind(f.description, 0), 0u) << description;

    switch (f.recovery) {
      case Recovery::None: break;
      case Recovery::DeviceClear:
        // The late or partial reply reaches the driver's side before the clear drops it.
        ASSERT_TRUE(emu_.WaitForReplies(++replies, 5s));
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(S_OK, provider().DeviceClear());
        break;
      case Recovery::Reopen:
        provider().Close();
        ASSERT_EQ(S_OK, Open(emu_.ResourceName()));
        break;
    }
    driver_->SetQueryInstrumentStatus(false);
    EXPECT_EQ(S_OK, io().InstrQuery("ECHO next", &reply, 100, 2000)) << com::TakeThreadErrorDescription();
    EXPECT_EQ(reply, "next\r");
    ++replies;
    if (f.pollStatus) replies += 2;  // the faulty query's reply and its status poll's
  }
}

}  // namespace
}  // namespace vltq::testing
