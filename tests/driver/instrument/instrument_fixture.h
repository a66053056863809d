// A driver session on an in-process emulator over loopback, or a simulated one, for the
// instrument interface tests: the bytes the instrument received and the tracked state.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/text/encoding.h"
#include "tests/driver/emulated_driver.h"
#include "tests/driver/error_codes.h"

namespace vltq::testing {

inline std::string Text(BSTR b) { return text::Utf16ToUtf8(com::BstrView(b)); }

// The session with a few faults of the link a test can arm.
class InstrumentDriver : public TestDriver {
 public:
  explicit InstrumentDriver(IUnknown* outer) : TestDriver(outer) {}

  InstrumentShadowState& Shadow() { return shadow_; }
  std::vector<InstrumentStatusEntry>& StatusQueue() { return instrumentStatusQueue_; }

  // The next byte read takes the instrument's whole reply off the link but reports
  // only this many bytes arrived.
  std::optional<LONG> truncateNextRead;
  // A write of exactly this text (terminator included) fails as a broken link would.
  std::string failWriteOf;
  // Called with each message as it goes out, while the member that sends it still runs.
  std::function<void(const std::string&)> onWrite;

  HRESULT MessageReadToBuffer(BYTE* buffer, LONG count, LONG* actual) override {
    HRESULT hr = CObjectModelRootNode::MessageReadToBuffer(buffer, count, actual);
    if (truncateNextRead && SUCCEEDED(hr)) {
      *actual = *truncateNextRead;
      truncateNextRead.reset();
    }
    return hr;
  }
  HRESULT MessageWriteText(std::string_view text, LONG* actual) override {
    const std::string message(text);
    if (!failWriteOf.empty() && message == failWriteOf) return E_FAIL;
    if (onWrite) onWrite(message);
    return CObjectModelRootNode::MessageWriteText(text, actual);
  }
};

class InstrumentTest : public EmulatedDriverTest<InstrumentDriver> {
 protected:
  void SetUp() override {
    EmulatedDriverTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(unknown_.As(session_), S_OK);
  }
  void TearDown() override {
    VARIANT_BOOL on = 0;
    if (SUCCEEDED(session_->get_Initialized(&on)) && on) session_->Close();
    EmulatedDriverTest::TearDown();
    ::unsetenv("VLTQ_VXI11_CORE_PORT");
  }

  template <class I>
  com::ComPtr<I> Get() {
    com::ComPtr<I> p;
    EXPECT_EQ(unknown_.As(p), S_OK);
    return p;
  }

  HRESULT Initialize(std::string_view options) {
    com::Bstr r = com::Bstr::FromUtf8(emu_.ResourceName());
    com::Bstr o = com::Bstr::FromUtf8(options);
    return session_->Initialize(r.get(), VARIANT_FALSE, VARIANT_FALSE, o.get());
  }
  // A session on the emulator, its transcript empty.
  void InitLive() {
    ASSERT_EQ(Initialize(""), S_OK) << com::TakeThreadErrorDescription();
    Received();
  }
  // A session on the emulator's VXI-11 server, where END marks the end of each write.
  void InitVxi11() {
    const uint16_t port = emu_.StartVxi11();
    ::setenv("VLTQ_VXI11_CORE_PORT", std::to_string(port).c_str(), 1);
    com::Bstr r = com::Bstr::FromUtf8("TCPIP::127.0.0.1::inst0::INSTR");
    com::Bstr o = com::Bstr::FromUtf8("");
    ASSERT_EQ(session_->Initialize(r.get(), VARIANT_FALSE, VARIANT_FALSE, o.get()), S_OK)
        << com::TakeThreadErrorDescription();
    Received();
  }
  void InitSimulated() { ASSERT_EQ(Initialize("Simulate=true,DriverSetup=Model=TQ4821A"), S_OK) << com::TakeThreadErrorDescription(); }
  // For the tests that run one fixture both ways.
  void InitLiveOrSimulated(bool simulated) {
    if (simulated) {
      InitSimulated();
    } else {
      InitLive();
    }
  }

  void SetStatus(uint8_t primary, uint8_t extended1 = 0, uint8_t extended2 = 0) {
    emu_.With([&](tq482x::InstrumentState& s) {
      s.faults.forced_status = std::array<uint8_t, 3>{primary, extended1, extended2};
    });
  }

  // Every message the instrument received since the last call, terminators included.
  // A query of the identity on the link goes last: its reply proves that everything
  // before it has been handled, so a message that was never sent is never waited for.
  std::vector<std::string> Received() {
    bool fenced = false;
    if (driver_->IsInitialized() && !driver_->GetSimulate()) {
      com::Bstr query = com::Bstr::FromUtf8("*IDN?\n");
      com::Bstr reply;
      LONG written = 0;
      fenced = SUCCEEDED(driver_->MessageWriteString(query.get(), &written)) &&
               SUCCEEDED(driver_->MessageReadString(200, reply.put()));
    }
    std::vector<std::string> out = emu_.Transcript();
    if (fenced && !out.empty() && out.back() == "*IDN?\n") out.pop_back();
    emu_.ClearTranscript();
    SetErrorInfo(0, nullptr);
    return out;
  }
  template <class... S>
  static std::vector<std::string> Lines(S... s) {
    return {std::string(s)...};
  }
  // The emulator answers `query` with `reply` from now on.
  void Override(const std::string& query, const std::string& reply) {
    emu_.With([&](tq482x::InstrumentState& s) { s.faults.reply_overrides[query] = reply; });
  }

  com::ComPtr<IIviDriver> session_;
};

}  // namespace vltq::testing
