// session-demo: a client of the installed driver. It creates the driver object by its
// ProgID, opens a session on an instrument, reads its identity, sets the RF output through
// the IVI class interfaces as a class client would, then opens a session in simulation;
// it prints each step.
//
//   session-demo <VISA resource of the instrument> [<conversation log>]
//
// With the emulator's conversation log (tq482x-emulator --log FILE), each step is
// followed by what the instrument received ("->") and replied ("<-") during it.
// Exit status 0 when every step succeeded, 1 at the first failure, 2 for a wrong
// command line.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "idl/IviDriverTypeLib.h"
#include "idl/IviRfSigGenTypeLib.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/text/encoding.h"

namespace {

std::string Utf8(BSTR b) { return text::Utf16ToUtf8(com::BstrView(b)); }

// The instrument's side of the conversation: the lines the emulator appended to its log
// since the last look. The emulator writes a line before it answers, so a step's
// exchange is complete when the step returns.
class Conversation {
 public:
  void Follow(std::string path) { path_ = std::move(path); }
  void ShowNewLines() {
    if (path_.empty()) return;
    // A command with no reply may still be on its way to the emulator when the step
    // returns: give the log a moment to stop growing.
    std::error_code ec;
    auto size = std::filesystem::file_size(path_, ec);
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto now = std::filesystem::file_size(path_, ec);
      if (now == size) break;
      size = now;
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in.seekg(static_cast<std::streamoff>(seen_))) return;
    std::string line;
    while (std::getline(in, line)) {
      seen_ += line.size() + 1;
      std::printf("        %s\n", line.c_str());
    }
  }

 private:
  std::string path_;
  size_t seen_ = 0;
};
Conversation conversation;

// Prints the step and its outcome, then the instrument conversation it caused; false
// (after printing the error) when it failed.
bool Step(std::string_view what, HRESULT hr) {
  if (SUCCEEDED(hr)) {
    std::printf("ok    %.*s\n", static_cast<int>(what.size()), what.data());
    conversation.ShowNewLines();
    return true;
  }
  std::string why = com::TakeThreadErrorDescription();
  std::printf("FAIL  %.*s: 0x%08X %s\n", static_cast<int>(what.size()), what.data(), static_cast<unsigned>(hr),
              why.c_str());
  conversation.ShowNewLines();
  return false;
}

bool Show(std::string_view label, IIviDriverIdentity* identity, HRESULT (IIviDriverIdentity::*getter)(BSTR*)) {
  com::Bstr value;
  if (!Step(std::string("read ") + std::string(label), (identity->*getter)(value.put()))) return false;
  std::printf("      %.*s: %s\n", static_cast<int>(label.size()), label.data(), Utf8(value.get()).c_str());
  return true;
}

bool Initialize(IIviDriver* driver, std::string_view resource, bool idQuery, bool reset, std::string_view options) {
  com::Bstr r = com::Bstr::FromUtf8(resource);
  com::Bstr o = com::Bstr::FromUtf8(options);
  std::string what = "Initialize(\"" + std::string(resource) + "\", IdQuery=" + (idQuery ? "on" : "off") +
                     ", Reset=" + (reset ? "on" : "off") + ", \"" + std::string(options) + "\")";
  return Step(what, driver->Initialize(r.get(), idQuery ? VARIANT_TRUE : VARIANT_FALSE,
                                       reset ? VARIANT_TRUE : VARIANT_FALSE, o.get()));
}

// What the driver is for: a client of the IVI RF signal generator class sets a CW output
// and waits for it to settle, without knowing the instrument's own commands.
bool ClassOutput(IIviDriver* driver) {
  com::ComPtr<IIviRFSigGen> generator;
  com::ComPtr<IIviRFSigGenRF> rf;
  if (!Step("get IIviRFSigGen", driver->QueryInterface(IIviRFSigGen::iid, generator.put_void())) ||
      !Step("get RF", generator->get_RF(rf.put())) ||
      !Step("RF.Configure(1 GHz, -10 dBm)", rf->Configure(1e9, -10.0)) ||
      !Step("RF.OutputEnabled = true", rf->put_OutputEnabled(VARIANT_TRUE)) ||
      !Step("RF.WaitUntilSettled(1000)", rf->WaitUntilSettled(1000))) {
    return false;
  }
  double frequency = 0.0;
  double level = 0.0;
  VARIANT_BOOL settled = VARIANT_FALSE;
  if (!Step("read RF.Frequency", rf->get_Frequency(&frequency))) return false;
  std::printf("      frequency: %.6g Hz\n", frequency);
  if (!Step("read RF.Level", rf->get_Level(&level))) return false;
  std::printf("      level: %.6g dBm\n", level);
  if (!Step("RF.IsSettled", rf->IsSettled(&settled))) return false;
  std::printf("      settled: %s\n", settled ? "true" : "false");
  return settled ? true : Step("output settled", E_FAIL);
}

bool InstrumentSession(IIviDriver* driver, std::string_view resource) {
  if (!Initialize(driver, resource, true, true, "")) return false;
  com::ComPtr<IIviDriverIdentity> identity;
  com::ComPtr<IIviDriverUtility> utility;
  if (!Step("get Identity", driver->get_Identity(identity.put())) ||
      !Step("get Utility", driver->get_Utility(utility.put()))) {
    return false;
  }
  if (!Show("instrument manufacturer", identity.get(), &IIviDriverIdentity::get_InstrumentManufacturer) ||
      !Show("instrument model", identity.get(), &IIviDriverIdentity::get_InstrumentModel) ||
      !Show("firmware revision", identity.get(), &IIviDriverIdentity::get_InstrumentFirmwareRevision) ||
      !Show("driver revision", identity.get(), &IIviDriverIdentity::get_Revision) ||
      !Show("supported models", identity.get(), &IIviDriverIdentity::get_SupportedInstrumentModels)) {
    return false;
  }
  LONG result = 0;
  com::Bstr message;
  if (!Step("SelfTest", utility->SelfTest(&result, message.put()))) return false;
  std::printf("      result %d: %s\n", static_cast<int>(result), Utf8(message.get()).c_str());
  if (result != 0) return Step("self test passed", E_FAIL);
  LONG code = 0;
  com::Bstr error;
  if (!Step("ErrorQuery", utility->ErrorQuery(&code, error.put()))) return false;
  std::printf("      code %d: %s\n", static_cast<int>(code), Utf8(error.get()).c_str());
  return ClassOutput(driver) && Step("Close", driver->Close());
}

bool SimulatedSession(IIviDriver* driver) {
  if (!Initialize(driver, "GPIB0::1::INSTR", false, false, "Simulate=true,DriverSetup=Model=TQ4821A")) return false;
  com::ComPtr<IIviDriverOperation> operation;
  com::ComPtr<IIviDriverIdentity> identity;
  if (!Step("get DriverOperation", driver->get_DriverOperation(operation.put())) ||
      !Step("get Identity", driver->get_Identity(identity.put()))) {
    return false;
  }
  VARIANT_BOOL simulate = VARIANT_FALSE;
  if (!Step("read Simulate", operation->get_Simulate(&simulate))) return false;
  std::printf("      simulate: %s\n", simulate ? "true" : "false");
  if (!Show("instrument model", identity.get(), &IIviDriverIdentity::get_InstrumentModel)) return false;
  return Step("Close", driver->Close());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <VISA resource of the instrument> [<conversation log>]\n", argv[0]);
    return 2;
  }
  if (argc == 3) conversation.Follow(argv[2]);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int status = 1;
  {
    CLSID clsid{};
    com::ComPtr<IIviDriver> driver;
    if (Step("CLSIDFromProgID(\"VelmoraTQ482X.VelmoraTQ482X\")",
             CLSIDFromProgID(u"VelmoraTQ482X.VelmoraTQ482X", &clsid)) &&
        Step("create the driver object",
             CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IIviDriver::iid, driver.put_void())) &&
        InstrumentSession(driver.get(), argv[1]) && SimulatedSession(driver.get())) {
      std::printf("session-demo: every step succeeded\n");
      status = 0;
    }
  }
  CoUninitialize();
  return status;
}
