// The inherent utility and class functions on a C session of the real driver: against the
// emulator over VXI-11 (where each message is in the transcript once its write returns,
// so the bytes received are exact) and in simulation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/cinterface/export_frame.h"
#include "emulator/emulator.h"
#include "idl/IviRfSigGenTypeLib.h"
#include "platform/time/clock.h"
#include "tests/driver/cinterface/c_session_fixture.h"

namespace {

using vltq_ctest::kSimulated;
using vltq_ctest::Lines;
using vltq_ctest::SessionError;
using vltq_ctest::TakeError;
using vltq_ctest::V;

using ClassExportsTest = vltq_ctest::CSessionTest;

// The name of the refusing method is appended to this prefix to form the full error text.
const std::string kUnsupported = "VelmoraTQ482X: Does not support this class-compliant feature: method ";

// One call in order on one session: its status, the session's error text then (for a
// failure), the messages it sent when not simulating, and its status in simulation where
// that differs (a property written is only stored there).
struct Step {
  // The label used in failure messages; " (simulated)" is added when the session simulates.
  const char* what;
  std::function<ViStatus(ViSession)> call;
  // The status expected live, and in simulation too unless `simulated` holds another one.
  ViStatus status;
  // The error text expected after a failing status. It is ignored when the status is VI_SUCCESS.
  std::string text;
  // The lines the emulator must have received from this step alone; in simulation none are sent at
  // all.
  Lines sent;
  // Set only where simulation differs: there a write is only stored, so checks the instrument
  // would make never fail.
  std::optional<ViStatus> simulated = std::nullopt;
};

std::vector<Step> EveryFunctionWithoutOutputs() {
  // The lambdas capture nothing, so the arrays they pass need static storage to be reachable from
  // inside them.
  static double frequencies[] = {1e9, 2e9};
  static double levels[] = {-10, 0};
  // All steps run in this order on one session, and later ones rely on earlier ones. SelectList
  // "B" finds the list made by CreatePowerList. ClearAllLists makes the last SelectList fail. List
  // numbers ELN0 to ELN2 follow creation order. For worked values: centre 1.5e9 with span 1e8
  // sends F1 1.45e9 and F2 1.55e9; stepping from 1e9 to 2e9 by 1e8 sends 10 steps, and so does
  // power from -10 to 0 by 1.
  return {
      {"reset", [](ViSession vi) { return vltq482x_reset(vi); }, 0, "", {"*RST\n"}},
      {"ResetWithDefaults", [](ViSession vi) { return vltq482x_ResetWithDefaults(vi); }, 0, "", {"*RST\n"}},
      {"Disable", [](ViSession vi) { return vltq482x_Disable(vi); }, 0, "", {"*RST\n"}},
      {"InvalidateAllAttributes", [](ViSession vi) { return vltq482x_InvalidateAllAttributes(vi); }, 0, "", {}},
      {"ResetInterchangeCheck", [](ViSession vi) { return vltq482x_ResetInterchangeCheck(vi); }, V(0xBFFA0011u),
       kUnsupported + "ResetInterchangeCheck", {}},
      {"ClearInterchangeWarnings", [](ViSession vi) { return vltq482x_ClearInterchangeWarnings(vi); },
       V(0xBFFA0011u), kUnsupported + "ClearInterchangeWarnings", {}},
      {"ConfigureRF", [](ViSession vi) { return vltq482x_ConfigureRF(vi, 1e9, -10); }, 0, "",
       {"CF0 1000000000.000000 HZ\n", "L0 -10.000000 DM\n"}},
      {"DisableAllModulation", [](ViSession vi) { return vltq482x_DisableAllModulation(vi); }, 0, "",
       {"AM0\n", "FM0\n", "PH0\n", "P0\n"}},
      {"WaitUntilSettled", [](ViSession vi) { return vltq482x_WaitUntilSettled(vi, 5); }, 0, "", {}},
      {"ConfigureALC", [](ViSession vi) { return vltq482x_ConfigureALC(vi, 0, 1); }, V(0xBFFA0011u),
       kUnsupported + "Configure", {}},
      {"ConfigureReferenceOscillator", [](ViSession vi) { return vltq482x_ConfigureReferenceOscillator(vi, 0, 1e7); },
       V(0xBFFA0011u), kUnsupported + "Configure", {}},
      {"ConfigureAM", [](ViSession vi) { return vltq482x_ConfigureAM(vi, "FRONT", 1, 40); }, 0, "",
       {"AM3\n", "ASD 40 DV\n"}},
      {"ConfigureFM", [](ViSession vi) { return vltq482x_ConfigureFM(vi, "REAR", 1000); }, 0, "",
       {"FM4\n", "FMS 1.000000 KV\n"}},
      {"ConfigurePM", [](ViSession vi) { return vltq482x_ConfigurePM(vi, "INTERNAL", 2); }, 0, "", {"PHD 2 RD\n"}},
      {"ConfigureLFGenerator", [](ViSession vi) { return vltq482x_ConfigureLFGenerator(vi, 1000, 1); }, 0, "",
       {"AMR 1000 HZ\n", "AMW2\n"}},
      {"ConfigureLFGeneratorOutput", [](ViSession vi) { return vltq482x_ConfigureLFGeneratorOutput(vi, 30, 2); }, 0,
       "", {"OL0\n", "ADP1 100 PCT\n", "AM2\n"}},
      {"ConfigurePulse", [](ViSession vi) { return vltq482x_ConfigurePulse(vi, 1, 1e-6, 0x8000); }, 0, "",
       {"OD1\n", "PTG4\n", "W1 1e-006 SEC\n", "PTG2\n"}},
      {"ConfigurePulseExternalTrigger", [](ViSession vi) { return vltq482x_ConfigurePulseExternalTrigger(vi, 1, 2e-6); },
       0, "", {"PTF\n", "PTG5\n", "D1 2e-006 SEC\n"}},
      {"ConfigurePulseDouble", [](ViSession vi) { return vltq482x_ConfigurePulseDouble(vi, 1, 3e-6); }, 0, "",
       {"PMD2\n", "D2 3e-006 SEC\n"}},
      {"ConfigurePulseOutput", [](ViSession vi) { return vltq482x_ConfigurePulseOutput(vi, 1, 1); }, 0, "", {"EP0\n"}},
      {"ConfigureFrequencySweepStartStop",
       [](ViSession vi) { return vltq482x_ConfigureFrequencySweepStartStop(vi, 1e9, 2e9); }, 0, "",
       {"F1 1000000000.000000 HZ\n", "F2 2000000000.000000 HZ\n"}},
      {"ConfigureFrequencySweepCenterSpan",
       [](ViSession vi) { return vltq482x_ConfigureFrequencySweepCenterSpan(vi, 1.5e9, 1e8); }, 0, "",
       {"F1 1450000000.000000 HZ\n", "F2 1550000000.000000 HZ\n"}},
      {"ConfigureFrequencyStepStartStop",
       [](ViSession vi) { return vltq482x_ConfigureFrequencyStepStartStop(vi, 1e9, 2e9, 0, 1e8); }, 0, "",
       {"F3 1000000000.000000 HZ\n", "F4 2000000000.000000 HZ\n", "LIS\n", "OF3\n", "OF4\n", "SNS 10 SPS\n"}},
      {"ConfigureFrequencyStepDwell", [](ViSession vi) { return vltq482x_ConfigureFrequencyStepDwell(vi, 0, 0.01); }, 0,
       "", {"SDT 0.01 SEC\n"}},
      // 0x0100 has no bit in the low byte, yet it is true: single stepping is refused.
      {"ConfigureFrequencyStepDwell 0x0100",
       [](ViSession vi) { return vltq482x_ConfigureFrequencyStepDwell(vi, 0x0100, 0.01); }, V(0xBFFA0013u),
       "VelmoraTQ482X: Does not support this class-compliant feature:  (enumeration) value IIviRFSigGenFrequencyStep "
       "passed as the value for parameter val in method put_SingleStepEnabled.\r\nSingle stepping is only supported "
       "in list mode.",
       {}, VI_SUCCESS},
      {"ResetFrequencyStep", [](ViSession vi) { return vltq482x_ResetFrequencyStep(vi); }, 0, "", {"RSS\n"}},
      {"ConfigurePowerStepStartStop", [](ViSession vi) { return vltq482x_ConfigurePowerStepStartStop(vi, -10, 0, 1); },
       0, "", {"XL1 -10.000000 DM\n", "XL2 0.000000 DM\n", "OL1\n", "OL2\n", "PNS 10 SPS\n"}},
      {"ConfigurePowerStepDwell", [](ViSession vi) { return vltq482x_ConfigurePowerStepDwell(vi, 0, 0.02); }, 0, "",
       {"PDT 0.02 SEC\n"}},
      {"ResetPowerStep", [](ViSession vi) { return vltq482x_ResetPowerStep(vi); }, 0, "", {"RSS\n"}},
      {"ConfigureSweep", [](ViSession vi) { return vltq482x_ConfigureSweep(vi, 1, 2); }, 0, "",
       {"SWP\n", "SF1\n", "XL0\n", "EXT\n"}},
      {"SendSoftwareTrigger", [](ViSession vi) { return vltq482x_SendSoftwareTrigger(vi); }, 0, "", {"TRG\n"}},
      {"CreateFrequencyList", [](ViSession vi) { return vltq482x_CreateFrequencyList(vi, "A", 1, frequencies); }, 0,
       "", {"LST\n", "ELN0\n", "ELI0000\n", "LIB0000\n", "LF 1000000000.000000 HZ\n", "LIE0000\n"}},
      {"CreatePowerList", [](ViSession vi) { return vltq482x_CreatePowerList(vi, "B", 2, levels); }, 0, "",
       {"LST\n", "ELN1\n", "ELI0000\n", "LIB0000\n", "LOG\n", "LP -10.000000 DM, 0.000000 DM\n", "LIE0001\n"}},
      {"CreateFrequencyPowerList",
       [](ViSession vi) { return vltq482x_CreateFrequencyPowerList(vi, "C", 2, frequencies, levels); }, 0, "",
       {"LST\n", "ELN2\n", "ELI0000\n", "LIB0000\n", "LOG\n",
        "LF 1000000000.000000 HZ, 2000000000.000000 HZ LP -10.000000 DM, 0.000000 DM\n", "LIE0001\n"}},
      {"CreateFrequencyPowerList of none",
       [](ViSession vi) { return vltq482x_CreateFrequencyPowerList(vi, "D", 0, nullptr, nullptr); }, V(0xBFFA4001u),
       "VelmoraTQ482X: An unexpected error occurred.\r\nThe frequency level list cannot be empty.", {}},
      {"SelectList", [](ViSession vi) { return vltq482x_SelectList(vi, "B"); }, 0, "", {"ELN1\n"}},
      {"SelectList unknown", [](ViSession vi) { return vltq482x_SelectList(vi, "none"); }, V(0xBFFA200Au),
       "VelmoraTQ482X: The selected list is not defined.", {}, VI_SUCCESS},
      {"ConfigureListDwell", [](ViSession vi) { return vltq482x_ConfigureListDwell(vi, 1, 0.05); }, 0, "",
       {"MNT\n", "LDT 0.05 SEC\n"}},
      {"ResetList", [](ViSession vi) { return vltq482x_ResetList(vi); }, 0, "", {"ELI0000\n"}},
      {"ClearAllLists", [](ViSession vi) { return vltq482x_ClearAllLists(vi); }, 0, "", {}},
      {"SelectList after ClearAllLists", [](ViSession vi) { return vltq482x_SelectList(vi, "B"); }, V(0xBFFA200Au),
       "VelmoraTQ482X: The selected list is not defined.", {}, VI_SUCCESS},
  };
}

TEST_F(ClassExportsTest, EachFunctionCallsItsMemberWithItsArgumentsInOrder) {
  // The same steps run first live against the emulator, then in simulation, each on a freshly
  // opened session.
  for (const bool simulated : {false, true}) {
    Open(simulated ? kSimulated : "");
    for (const Step& s : EveryFunctionWithoutOutputs()) {
      const std::string where = std::string(s.what) + (simulated ? " (simulated)" : "");
      const ViStatus status = simulated ? s.simulated.value_or(s.status) : s.status;
      // gtest evaluates the streamed TakeError only when the check fails. On a match the session's
      // error is left for the checks below.
      EXPECT_EQ(s.call(vi_), status) << where << ": " << TakeError(vi_).text;
      if (status != VI_SUCCESS) {
        const SessionError e = TakeError(vi_);
        EXPECT_EQ(e.code, status) << where;
        EXPECT_EQ(e.text, s.text) << where;
      }
      // Received() hands over the lines sent since its last call, so each step is checked on its
      // own bytes.
      EXPECT_EQ(Received(), simulated ? Lines{} : s.sent) << where;
    }
    Close();
  }
}

TEST_F(ClassExportsTest, NamesComeByTheCopyRule) {
  Open();
  char name[16];
  std::memset(name, '#', sizeof name);
  // "Phase" needs 6 bytes with its zero. A size of 0 allows no write, so the first byte stays '#'.
  EXPECT_EQ(vltq482x_GetLFGeneratorName(vi_, 3, 0, name), 6);  // "Phase" and its zero
  EXPECT_EQ(name[0], '#');
  // A size of 4 holds "Pha" and the zero; 6 still comes back.
  EXPECT_EQ(vltq482x_GetLFGeneratorName(vi_, 3, 4, name), 6);
  EXPECT_STREQ(name, "Pha");
  // "AM" fits in 16 bytes, so 0 comes back.
  EXPECT_EQ(vltq482x_GetLFGeneratorName(vi_, 1, sizeof name, name), 0);
  EXPECT_STREQ(name, "AM");
  EXPECT_EQ(vltq482x_GetAnalogModulationSourceName(vi_, 2, sizeof name, name), 0);
  EXPECT_STREQ(name, "FRONT");

  std::strcpy(name, "kept");
  // Index 4 is out of range: the status is an error, the buffer keeps its old text, and the reason
  // goes into the session's error.
  EXPECT_EQ(vltq482x_GetLFGeneratorName(vi_, 4, sizeof name, name), V(0xBFFA0010u));
  EXPECT_STREQ(name, "kept");
  EXPECT_EQ(TakeError(vi_).text, 
            "VelmoraTQ482X: Invalid value (4) for method get_Name, parameter Index.\r\nIndex must be either 1, 2, or 3.");
  // Names are answered without any message to the instrument.
  EXPECT_EQ(Received(), Lines{});
}

TEST_F(ClassExportsTest, DriverTexts) {
  for (const bool simulated : {false, true}) {
    Open(simulated ? kSimulated : "");
    const std::string where = simulated ? "simulated" : "live";
    char message[256] = "";
    ViInt32 code = 5;
    // A valid session with no pending error reports code 0 and "No error." in both modes.
    EXPECT_EQ(vltq482x_error_query(vi_, &code, message), VI_SUCCESS) << where;
    EXPECT_EQ(code, 0) << where;
    EXPECT_STREQ(message, "No error.") << where;
    std::strcpy(message, "x");
    // A null code pointer still lets the message be filled.
    EXPECT_EQ(vltq482x_error_query(vi_, nullptr, message), VI_SUCCESS) << where;
    EXPECT_STREQ(message, "No error.") << where;

    // A 16-bit result: the variable beside it stays as it was.
    struct {
      ViInt16 result = 5;
      ViInt16 beside = 0x7777;
    } test;
    EXPECT_EQ(vltq482x_self_test(vi_, &test.result, message), VI_SUCCESS) << where;
    EXPECT_EQ(test.result, 0) << where;
    EXPECT_EQ(test.beside, 0x7777) << where;
    EXPECT_STREQ(message, simulated ? "No error." : "Selftest passed") << where;
    // A null result pointer does not stop the self-test: live, it still sends a second "TST".
    EXPECT_EQ(vltq482x_self_test(vi_, nullptr, message), VI_SUCCESS) << where;
    EXPECT_EQ(Received(), simulated ? Lines() : Lines({"TST\n", "TST\n"})) << where;

    char driver[256] = "", instrument[256] = "";
    EXPECT_EQ(vltq482x_revision_query(vi_, driver, instrument), VI_SUCCESS) << where;
    // The driver revision is the same live and in simulation. Only the instrument's revision
    // depends on the mode.
    EXPECT_STREQ(driver, "2.1.2.0") << where;
    EXPECT_STREQ(instrument, simulated ? "Not available while simulating" : "2.1") << where;

    char record[8];
    std::memset(record, '#', sizeof record);
    // The empty record needs 1 byte. A size of 0 writes nothing and returns that 1.
    EXPECT_EQ(vltq482x_GetNextCoercionRecord(vi_, 0, record), 1) << where;
    EXPECT_EQ(record[0], '#') << where;
    EXPECT_EQ(vltq482x_GetNextCoercionRecord(vi_, sizeof record, record), VI_SUCCESS) << where;
    EXPECT_STREQ(record, "") << where;
    std::strcpy(record, "kept");
    // An unsupported call leaves the caller's buffer as it was.
    EXPECT_EQ(vltq482x_GetNextInterchangeWarning(vi_, sizeof record, record), V(0xBFFA0011u)) << where;
    EXPECT_STREQ(record, "kept") << where;
    EXPECT_EQ(TakeError(vi_).text, kUnsupported + "GetNextInterchangeWarning") << where;

    Close();
  }
}

// The settling state as 1 or 0, never VARIANT_TRUE; a null pointer loses only the value.
TEST_F(ClassExportsTest, IsSettledDeliversAViBoolean) {
  // The fake clock stands still until Advance moves it, so the settling time is exact.
  platform_time::FakeClock clock{platform_time::LocalTime{2026, 12, 14, 9, 0, 0, 0, 1}};
  platform_time::ScopedClock useClock{clock};
  Open();
  ViBoolean settled = 7;
  EXPECT_EQ(vltq482x_IsSettled(vi_, &settled), VI_SUCCESS);
  // The output starts disabled, so the first query reports not settled.
  EXPECT_EQ(settled, VI_FALSE);  // the output is off
  IUnknown* native = nullptr;
  ASSERT_EQ(vltq482x_GetNativeIUnknownPtr(vi_, &native), VI_SUCCESS);
  // Adopt takes over the reference GetNativeIUnknownPtr handed out, so the ComPtr releases it.
  com::ComPtr<IUnknown> driver = com::ComPtr<IUnknown>::Adopt(native);
  com::ComPtr<IIviRFSigGenRF> rf;
  ASSERT_EQ(driver.As(rf), S_OK);
  // Output is enabled through the driver's COM interface directly, bypassing the C functions.
  ASSERT_EQ(rf->put_OutputEnabled(VARIANT_TRUE), S_OK);
  // 20 ms is enough here for the state to turn settled on the next query.
  clock.Advance(std::chrono::milliseconds(20));
  EXPECT_EQ(vltq482x_IsSettled(vi_, &settled), VI_SUCCESS);
  EXPECT_EQ(settled, VI_TRUE);

  // A null output pointer gives VI_ERROR but stores no error, as the next line checks.
  EXPECT_EQ(vltq482x_IsSettled(vi_, nullptr), VI_ERROR);
  EXPECT_EQ(TakeError(vi_).code, VI_SUCCESS);  // no text for a lost value

  // On a driver that is not initialized the member's own failure comes back: it ran
  // before the pointer was looked at.
  com::ComPtr<IUnknown> fresh;
  // This object is created but never initialized. Attaching to it still yields a session handle.
  ASSERT_EQ(vltq::cinterface::CreateDriverObject(fresh), S_OK);
  ViSession attached = VI_NULL;
  ASSERT_EQ(vltq482x_AttachToExistingCOMSession(fresh.get(), &attached), VI_SUCCESS);
  // The member fails for the uninitialized driver and its status wins over the null pointer, since
  // the member ran first.
  EXPECT_EQ(vltq482x_IsSettled(attached, nullptr), V(0xBFFA001Du));
  // Closing the attached session reports the same uninitialized status.
  EXPECT_EQ(vltq482x_close(attached), V(0xBFFA001Du));
}

// A null array with points, or a null text buffer of the utility functions, is refused
// before the member runs: nothing is sent and nothing is taken off the driver's queues.
TEST_F(ClassExportsTest, NullArraysAndBuffersAreRefusedBeforeAnythingIsDone) {
  // QueryInstrStatus=true makes the driver check the instrument after each call, which is how the
  // RSS fault below reaches the driver's error queue.
  Open("QueryInstrStatus=true");
  double one[] = {1e9};
  char buffer[256] = "";
  ViInt32 code = 0;
  ViInt16 result = 0;
  const struct {
    const char* what;
    std::function<ViStatus()> call;
    const char* text;
  } cases[] = {
      {"frequency list", [&] { return vltq482x_CreateFrequencyList(vi_, "A", 1, nullptr); },
       "vltq482x_CreateFrequencyList, parameter frequency"},
      {"power list", [&] { return vltq482x_CreatePowerList(vi_, "A", 1, nullptr); },
       "vltq482x_CreatePowerList, parameter power"},
      {"frequencies of both", [&] { return vltq482x_CreateFrequencyPowerList(vi_, "A", 1, nullptr, one); },
       "vltq482x_CreateFrequencyPowerList, parameter frequency"},
      {"levels of both", [&] { return vltq482x_CreateFrequencyPowerList(vi_, "A", 1, one, nullptr); },
       "vltq482x_CreateFrequencyPowerList, parameter power"},
      {"error query", [&] { return vltq482x_error_query(vi_, &code, nullptr); },
       "vltq482x_error_query, parameter errorMessage"},
      {"self-test", [&] { return vltq482x_self_test(vi_, &result, nullptr); },
       "vltq482x_self_test, parameter testMessage"},
      {"driver revision", [&] { return vltq482x_revision_query(vi_, nullptr, buffer); },
       "vltq482x_revision_query, parameter driverRev"},
      {"instrument revision", [&] { return vltq482x_revision_query(vi_, buffer, nullptr); },
       "vltq482x_revision_query, parameter instrRev"},
  };
  // An instrument error waits in the driver's queue.
  emu_.With([](tq482x::InstrumentState& s) { s.faults.unknown_command = "RSS"; });
  // The emulator rejects "RSS", so this call fails with an instrument status and leaves an error
  // queued in the driver.
  ASSERT_EQ(vltq482x_ResetFrequencyStep(vi_), V(0xBFFA0001u));
  // Drains the lines from the failed call, so each case below starts from none.
  Received();
  for (const auto& c : cases) {
    // Every case fails on a null array with points or a null text buffer, before any message is
    // sent.
    EXPECT_EQ(c.call(), V(0xBFFA0058u)) << c.what;
    const SessionError e = TakeError(vi_);
    EXPECT_EQ(e.code, V(0xBFFA0058u)) << c.what;
    EXPECT_EQ(e.text, std::string("Null pointer passed for method ") + c.text + ".") << c.what;
    EXPECT_EQ(Received(), Lines{}) << c.what;
  }
  // The queued instrument error is still there, so none of the refusals took it off the queue.
  EXPECT_EQ(vltq482x_error_query(vi_, &code, buffer), VI_SUCCESS);
  EXPECT_NE(code, 0);
  EXPECT_STRNE(buffer, "No error.");
}

// The arrays are given back element by element only where the driver changed them, so a
// caller's constant table, in read-only memory, can be downloaded.
TEST_F(ClassExportsTest, ListsDownloadFromReadOnlyArrays) {
  // The static const arrays may sit in read-only storage. const_cast only fits the C signature,
  // and the download must not write to them.
  static const double kFrequencies[] = {1e9, 2e9};
  static const double kLevels[] = {-10, 0};
  Open();
  EXPECT_EQ(vltq482x_CreateFrequencyList(vi_, "F", 2, const_cast<double*>(kFrequencies)), VI_SUCCESS);
  EXPECT_EQ(vltq482x_CreatePowerList(vi_, "P", 2, const_cast<double*>(kLevels)), VI_SUCCESS);
  EXPECT_EQ(vltq482x_CreateFrequencyPowerList(vi_, "FP", 2, const_cast<double*>(kFrequencies),
                                              const_cast<double*>(kLevels)),
            VI_SUCCESS);
  // The three downloads together send this many lines, so all three reached the instrument.
  EXPECT_EQ(Received().size(), 20u);
}

// Without a session the status of the session table comes back alone, before any
// argument is looked at.
TEST_F(ClassExportsTest, AnInvalidSessionGetsTheSessionTablesStatus) {
  Open(kSimulated);
  // The handle is kept past Close, so a stale handle is tested alongside 0.
  const ViSession closed = vi_;
  Close();
  for (const ViSession vi : {ViSession{0}, closed}) {
    char buffer[256] = "kept";
    ViBoolean settled = 7;
    // Each function returns the session table's status first, whatever its other arguments are:
    // here even CreateFrequencyList with 0 points.
    EXPECT_EQ(vltq482x_ConfigureRF(vi, 1e9, 0), IVI_ERROR_INVALID_SESSION) << vi;
    EXPECT_EQ(vltq482x_IsSettled(vi, &settled), IVI_ERROR_INVALID_SESSION) << vi;
    EXPECT_EQ(vltq482x_GetLFGeneratorName(vi, 1, sizeof buffer, buffer), IVI_ERROR_INVALID_SESSION) << vi;
    EXPECT_EQ(vltq482x_error_query(vi, nullptr, buffer), IVI_ERROR_INVALID_SESSION) << vi;
    EXPECT_EQ(vltq482x_CreateFrequencyList(vi, "A", 0, nullptr), IVI_ERROR_INVALID_SESSION) << vi;
    // Neither output was written, so the session check came before any argument was touched.
    EXPECT_EQ(settled, 7);
    EXPECT_STREQ(buffer, "kept");
  }
  EXPECT_EQ(Received(), Lines{});
}

// The forwarders live, with what the driver needs set first: the bytes of the setter.
std::vector<Step> EveryForwarder() {
  // The steps run in this order on one live session. Each "first" step sets the source its
  // forwarder needs, and its own bytes are checked too. Passing 2 as an enable shows any nonzero
  // value counts as true.
  return {
      {"ConfigureOutputEnabled", [](ViSession vi) { return vltq482x_ConfigureOutputEnabled(vi, 2); }, 0, "",
       {"RF1\n"}},
      {"ALC source first",
       [](ViSession vi) { return vltq482x_SetAttributeViInt32(vi, "", VLTQ482X_ATTR_ALC_SOURCE, 0); }, 0, "", {}},
      {"ConfigureALCEnabled", [](ViSession vi) { return vltq482x_ConfigureALCEnabled(vi, 2); }, 0, "", {"IL1\n"}},
      {"AM source first", [](ViSession vi) { return vltq482x_ConfigureAM(vi, "INTERNAL", 0, 30); }, 0, "",
       {"AMS 30 PCV\n"}},
      {"ConfigureAMEnabled", [](ViSession vi) { return vltq482x_ConfigureAMEnabled(vi, 2); }, 0, "", {"AM7\n"}},
      {"ConfigureAMExternalCoupling", [](ViSession vi) { return vltq482x_ConfigureAMExternalCoupling(vi, 1); }, 0, "",
       {}},
      {"FM source first", [](ViSession vi) { return vltq482x_ConfigureFM(vi, "INTERNAL", 1000); }, 0, "",
       {"FDV 1.000000 KH\n"}},
      {"ConfigureFMEnabled", [](ViSession vi) { return vltq482x_ConfigureFMEnabled(vi, 2); }, 0, "", {"FM9\n"}},
      {"ConfigureFMExternalCoupling", [](ViSession vi) { return vltq482x_ConfigureFMExternalCoupling(vi, 1); }, 0, "",
       {}},
      {"PM source first", [](ViSession vi) { return vltq482x_ConfigurePM(vi, "INTERNAL", 1); }, 0, "",
       {"PHD 1 RD\n"}},
      {"ConfigurePMEnabled", [](ViSession vi) { return vltq482x_ConfigurePMEnabled(vi, 2); }, 0, "",
       {"OPHM\n", "PH7\n"}},
      {"ConfigurePMExternalCoupling", [](ViSession vi) { return vltq482x_ConfigurePMExternalCoupling(vi, 1); }, 0, "",
       {}},
      {"ConfigurePulseModulationSource", [](ViSession vi) { return vltq482x_ConfigurePulseModulationSource(vi, 1); },
       0, "", {}},
      {"ConfigurePulseModulationEnabled", [](ViSession vi) { return vltq482x_ConfigurePulseModulationEnabled(vi, 2); },
       0, "", {"XP\n"}},
      {"ConfigurePulseModulationExternalPolarity",
       [](ViSession vi) { return vltq482x_ConfigurePulseModulationExternalPolarity(vi, 1); }, 0, "", {"EP0\n"}},
      {"SetActiveLFGenerator", [](ViSession vi) { return vltq482x_SetActiveLFGenerator(vi, "fm"); }, 0, "", {}},
      {"ConfigurePulseInternalTrigger", [](ViSession vi) { return vltq482x_ConfigurePulseInternalTrigger(vi, 0.001); },
       0, "", {"PER 0.001 SEC\n"}},
      {"ConfigureFrequencySweepTime", [](ViSession vi) { return vltq482x_ConfigureFrequencySweepTime(vi, 0.5); }, 0,
       "", {"SWT 0.5 SEC\n"}},
  };
}

TEST_F(ClassExportsTest, ForwardersSendWhatTheirSetterSends) {
  Open();
  // Each forwarder's lines must match what its setter sends on its own.
  for (const Step& s : EveryForwarder()) {
    EXPECT_EQ(s.call(vi_), s.status) << s.what << ": " << TakeError(vi_).text;
    EXPECT_EQ(Received(), s.sent) << s.what;
  }
}

// In simulation each attribute reads back what its forwarder wrote: the identifier and
// the setter's type are the forwarder's own.
TEST_F(ClassExportsTest, ForwardersSetTheirOwnAttribute) {
  Open(kSimulated);
  // Each reader formats the attribute's value as a string so all cases compare the same way: a
  // ViBoolean as "0" or "1", and a double through std::to_string with six decimals, so 0.25 reads
  // "0.250000".
  const auto boolean = [this](ViAttr a) {
    ViBoolean v = 7;
    EXPECT_EQ(vltq482x_GetAttributeViBoolean(vi_, "", a, &v), VI_SUCCESS) << a;
    return std::to_string(v);
  };
  const auto int32 = [this](ViAttr a) {
    ViInt32 v = -7;
    EXPECT_EQ(vltq482x_GetAttributeViInt32(vi_, "", a, &v), VI_SUCCESS) << a;
    return std::to_string(v);
  };
  const auto real = [this](ViAttr a) {
    ViReal64 v = -7;
    EXPECT_EQ(vltq482x_GetAttributeViReal64(vi_, "", a, &v), VI_SUCCESS) << a;
    return std::to_string(v);
  };
  const auto text = [this](ViAttr a) {
    char v[32] = "";
    EXPECT_EQ(vltq482x_GetAttributeViString(vi_, "", a, sizeof v, v), VI_SUCCESS) << a;
    return std::string(v);
  };
  const struct {
    std::function<ViStatus()> set;
    ViAttr attribute;
    std::function<std::string(ViAttr)> read;
    std::string value;
  } cases[] = {
      {[&] { return vltq482x_ConfigureOutputEnabled(vi_, 0x0100); }, VLTQ482X_ATTR_RF_OUTPUT_ENABLED, boolean, "1"},
      {[&] { return vltq482x_ConfigureALCEnabled(vi_, 2); }, VLTQ482X_ATTR_ALC_ENABLED, boolean, "1"},
      {[&] { return vltq482x_ConfigureAMEnabled(vi_, 2); }, VLTQ482X_ATTR_AM_ENABLED, boolean, "1"},
      {[&] { return vltq482x_ConfigureAMExternalCoupling(vi_, 11); }, VLTQ482X_ATTR_AM_EXTERNAL_COUPLING, int32, "11"},
      {[&] { return vltq482x_ConfigureFMEnabled(vi_, 2); }, VLTQ482X_ATTR_FM_ENABLED, boolean, "1"},
      {[&] { return vltq482x_ConfigureFMExternalCoupling(vi_, 12); }, VLTQ482X_ATTR_FM_EXTERNAL_COUPLING, int32, "12"},
      {[&] { return vltq482x_ConfigurePMEnabled(vi_, 2); }, VLTQ482X_ATTR_PM_ENABLED, boolean, "1"},
      {[&] { return vltq482x_ConfigurePMExternalCoupling(vi_, 13); }, VLTQ482X_ATTR_PM_EXTERNAL_COUPLING, int32, "13"},
      {[&] { return vltq482x_ConfigurePulseModulationEnabled(vi_, 2); }, VLTQ482X_ATTR_PULSE_MODULATION_ENABLED,
       boolean, "1"},
      {[&] { return vltq482x_ConfigurePulseModulationSource(vi_, 14); }, VLTQ482X_ATTR_PULSE_MODULATION_SOURCE, int32,
       "14"},
      {[&] { return vltq482x_ConfigurePulseModulationExternalPolarity(vi_, 15); },
       VLTQ482X_ATTR_PULSE_MODULATION_EXTERNAL_POLARITY, int32, "15"},
      {[&] { return vltq482x_SetActiveLFGenerator(vi_, "fm"); }, VLTQ482X_ATTR_LF_GENERATOR_ACTIVE_LF_GENERATOR, text,
       "fm"},
      {[&] { return vltq482x_ConfigurePulseInternalTrigger(vi_, 0.25); },
       VLTQ482X_ATTR_PULSE_GENERATOR_INTERNAL_TRIGGER_PERIOD, real, "0.250000"},
      {[&] { return vltq482x_ConfigureFrequencySweepTime(vi_, 0.5); }, VLTQ482X_ATTR_FREQUENCY_SWEEP_TIME, real,
       "0.500000"},
  };
  // Each case sets the attribute through its forwarder, then reads it back by identifier with the
  // matching typed getter. A wrong identifier or type would fail the read or return another value.
  for (const auto& c : cases) {
    EXPECT_EQ(c.set(), VI_SUCCESS) << c.attribute << ": " << TakeError(vi_).text;
    EXPECT_EQ(c.read(c.attribute), c.value) << c.attribute;
  }
  // Simulation only stores the values; nothing reaches the instrument.
  EXPECT_EQ(Received(), Lines{});
}

// A forwarder's identifier and type always pass the accessor's checks: a session of 0
// gets the session table's status, with no text.
TEST_F(ClassExportsTest, AForwarderOnNoSessionGetsTheSessionTablesStatus) {
  // Clears any error left on VI_NULL by earlier tests, so the check at the end sees only what
  // these calls stored.
  vltq482x_ClearError(VI_NULL);
  EXPECT_EQ(vltq482x_ConfigurePulseInternalTrigger(VI_NULL, 0.001), IVI_ERROR_INVALID_SESSION);
  EXPECT_EQ(vltq482x_SetActiveLFGenerator(VI_NULL, "AM"), IVI_ERROR_INVALID_SESSION);
  // The invalid-session status comes back with no error text stored.
  EXPECT_EQ(TakeError(VI_NULL).code, VI_SUCCESS);
}

}  // namespace
