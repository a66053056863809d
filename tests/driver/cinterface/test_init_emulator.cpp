// The C session functions over the real driver object, made by this library's own class
// object: against the instrument emulator on loopback and in simulation.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/cinterface/conversions.h"
#include "driver/cinterface/export_frame.h"
#include "driver/cinterface/vltq482x.h"
#include "tests/driver/cinterface/session_errors.h"
#include "driver/core/server/exports.h"
#include "emulator/emulator.h"
#include "tests/emulator/fixtures/sent_lines.h"
#include "tests/fixtures/sanitizer_heap.h"
#include "idl/IviDriverTypeLib.h"
#include "idl/VelmoraTQ482X.h"
#include "platform/com/activation.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guid.h"
#include "platform/com/registry.h"
#include "platform/eventserver/component.h"
#include "tests/platform/com/fixtures/platform_root.h"

namespace {

using vltq_ctest::SessionError;
using vltq_ctest::TakeError;
using vltq_ctest::V;


class InitTest : public ::testing::Test {
 protected:
  void SetUp() override { emu_.Start(); }
  void TearDown() override {
    emu_.Stop();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);  // every driver object is gone
  }
  // The messages received since the last call, without their terminators.
  std::vector<std::string> Sent(size_t atLeast) { return tq482x::testing::TakeSentLines(emu_, atLeast); }

  com::testing::TempPlatformRoot root_;
  tq482x::Emulator emu_;
};

TEST_F(InitTest, AnyNonZeroIdQueryAsksTheIdentity) {
  for (ViBoolean idQuery : {ViBoolean{1}, ViBoolean{2}, ViBoolean{0x8000}}) {
    ViSession vi = 0;
    ASSERT_EQ(vltq482x_init(emu_.ResourceName().c_str(), idQuery, VI_FALSE, &vi), VI_SUCCESS)
        << TakeError(VI_NULL).text;
    EXPECT_EQ(Sent(1), std::vector<std::string>{"*IDN?"}) << idQuery;
    EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
  }
}

TEST_F(InitTest, AnUnknownResourceGivesItsStatusAndText) {
  ViSession vi = 77;
  EXPECT_EQ(vltq482x_init("NoSuchLogicalName", VI_FALSE, VI_FALSE, &vi), V(0xBFFA0060u));
  EXPECT_EQ(vi, 0u);
  const SessionError e = TakeError(VI_NULL);
  EXPECT_EQ(e.code, V(0xBFFA0060u));
  EXPECT_EQ(e.text, "VelmoraTQ482X: Unknown resource.");
  EXPECT_EQ(Sent(0), std::vector<std::string>{});
}

TEST_F(InitTest, SimulationWithoutAModelFailsAndLeavesNothing) {
  const ULONG before = com::ThreadInitCount();
  ViSession vi = 77;
  EXPECT_EQ(vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_FALSE, VI_FALSE, "Simulate=true", &vi), V(0xBFFA005Eu));
  EXPECT_EQ(vi, 0u);
  const SessionError e = TakeError(VI_NULL);
  EXPECT_EQ(e.code, V(0xBFFA005Eu));
  EXPECT_EQ(e.text, "VelmoraTQ482X: Instrument ID query failed.");
  EXPECT_EQ(com::ThreadInitCount(), before);
}

TEST_F(InitTest, SimulatedSessionHandsOutItsDriver) {
  ViSession vi = 0;
  ASSERT_EQ(vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_TRUE, VI_TRUE, "Simulate=true,DriverSetup=Model=TQ4821A",
                                     &vi),
            VI_SUCCESS)
      << TakeError(VI_NULL).text;
  IUnknown* native = nullptr;
  ASSERT_EQ(vltq482x_GetNativeIUnknownPtr(vi, &native), VI_SUCCESS);
  {
    com::ComPtr<IUnknown> unknown = com::ComPtr<IUnknown>::Adopt(native);
    com::ComPtr<IIviDriverOperation> operation;
    ASSERT_EQ(unknown.As(operation), S_OK);
    VARIANT_BOOL simulate = 0;
    EXPECT_EQ(operation->get_Simulate(&simulate), S_OK);
    EXPECT_EQ(simulate, VARIANT_TRUE);
  }
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
  EXPECT_EQ(Sent(0), std::vector<std::string>{});
}

// A long-running client opens and closes sessions for ever: what a session takes is
// given back at its close, so the heap after 10,000 more sessions is where it was.
TEST_F(InitTest, SessionsOpenedAndClosedKeepNoMemory) {
  if (!vltq_test::kHeapWatch) GTEST_SKIP() << "needs the sanitizer run time's heap figures";
  const auto cycle = [](int sessions) {
    for (int i = 0; i < sessions; ++i) {
      ViSession vi = 0;
      ASSERT_EQ(vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_FALSE, VI_FALSE,
                                         "Simulate=true,DriverSetup=Model=TQ4821A", &vi),
                VI_SUCCESS);
      ASSERT_EQ(vltq482x_close(vi), VI_SUCCESS);
    }
  };
  cycle(100);  // first-use tables and caches
  const size_t before = vltq_test::AllocatedBytes();
  cycle(10000);
  const size_t after = vltq_test::AllocatedBytes();
  // A byte per session would already show; the bound leaves room for allocator noise.
  EXPECT_LT(after, before + 8192) << "grew by " << static_cast<long long>(after) - static_cast<long long>(before) << " bytes";
}

// Whatever the platform registry holds, a C session's driver object comes from this
// library: a registry file that does not parse, a registration of a library file that
// is gone, or one of another copy of the library neither breaks the session nor loads
// anything into the process.
TEST_F(InitTest, ASessionDoesNotDependOnTheRegistry) {
  namespace reg = com::registry;
  const std::string key =
      reg::Join(reg::Join(reg::Join(reg::kClassesRoot, "CLSID"), com::FormatGuid(::CLSID_VelmoraTQ482X)), "InprocServer32");
  const std::filesystem::path copy = root_.dir() / "copy" / "libVelmoraTQ482X.so";
  struct Case {
    const char* what;
    std::function<bool()> arrange;
  } cases[] = {
      {"a registry file that does not parse",
       [&] { return static_cast<bool>(std::ofstream(root_.file()) << "<registry><key name="); }},
      {"a registered library that is gone", [&] { return reg::SetValue(key, "", "/nonexistent/libVelmoraTQ482X.so") == S_OK; }},
      {"another copy of the library registered",
       [&] {
#ifdef VLTQ_DRIVER_LIBRARY
         std::filesystem::create_directories(copy.parent_path());
         std::filesystem::copy_file(VLTQ_DRIVER_LIBRARY, copy);
         return reg::SetValue(key, "", copy.string()) == S_OK;
#else
         return false;
#endif
       }},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    std::filesystem::remove_all(root_.dir(), ec);
    std::filesystem::create_directories(root_.dir());
    if (!c.arrange()) {
      ADD_FAILURE() << c.what << ": could not be arranged";
      continue;
    }
    for (const bool simulated : {true, false}) {
      ViSession vi = 0;
      const std::string options = simulated ? "Simulate=true,DriverSetup=Model=TQ4821A" : "";
      ASSERT_EQ(vltq482x_InitWithOptions(emu_.ResourceName().c_str(), VI_TRUE, VI_FALSE, options.c_str(), &vi),
                VI_SUCCESS)
          << c.what << ": " << TakeError(VI_NULL).text;
      char model[256] = "";
      EXPECT_EQ(vltq482x_GetAttributeViString(vi, "", VLTQ482X_ATTR_SUPPORTED_INSTRUMENT_MODELS, sizeof model, model),
                VI_SUCCESS)
          << c.what;
      EXPECT_NE(std::string(model).find("TQ4821A"), std::string::npos) << c.what << ": " << model;
      EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS) << c.what;
      EXPECT_EQ(Sent(0), simulated ? std::vector<std::string>{} : std::vector<std::string>{"*IDN?"}) << c.what;
    }
    EXPECT_EQ(::dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << c.what << ": the copy was loaded";
  }
}

// Without the event server no driver object can be made: init fails, and the error
// of VI_NULL says why.
TEST_F(InitTest, ADriverObjectThatCannotBeMadeSaysWhy) {
  eventserver::RevokeComponent();
  ViSession vi = 77;
  EXPECT_EQ(vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_FALSE, VI_FALSE, "Simulate=true,DriverSetup=Model=TQ4821A",
                                     &vi),
            VI_ERROR);
  eventserver::RegisterComponent();
  EXPECT_EQ(vi, 0u);
  const SessionError e = TakeError(VI_NULL);
  EXPECT_EQ(e.code, VI_ERROR);
  EXPECT_EQ(e.text, "VelmoraTQ482X: The driver object could not connect to the event server.");
}

// An error an earlier session left in the instrument is not this session's: with status
// checks switched on by the option string, Initialize clears the status before its first
// checked transfer.
TEST_F(InitTest, StatusChecksFromTheOptionStringStartFromAClearedStatus) {
  ViSession vi = 0;
  ASSERT_EQ(vltq482x_init(emu_.ResourceName().c_str(), VI_FALSE, VI_FALSE, &vi), VI_SUCCESS)
      << TakeError(VI_NULL).text;
  ASSERT_EQ(vltq482x_SystemWrite(vi, "XYZZY\n"), VI_SUCCESS) << TakeError(vi).text;
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
  EXPECT_EQ(Sent(2), (std::vector<std::string>{"*IDN?", "XYZZY"}));
  EXPECT_NE(emu_.State().status.primary & tq482x::primary::kSyntaxError, 0) << "the unknown command left no error";

  ASSERT_EQ(vltq482x_InitWithOptions(emu_.ResourceName().c_str(), VI_TRUE, VI_FALSE, "QueryInstrStatus=true", &vi),
            VI_SUCCESS)
      << TakeError(VI_NULL).text;
  EXPECT_EQ(Sent(4), (std::vector<std::string>{"CSB", "OES", "*IDN?", "OES"}));
  ViInt32 code = -1;
  char message[256] = "";
  EXPECT_EQ(vltq482x_error_query(vi, &code, message), VI_SUCCESS) << TakeError(vi).text;
  EXPECT_EQ(code, 0) << message;
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);

  // In simulation nothing is sent, status checks or not.
  ASSERT_EQ(vltq482x_InitWithOptions(emu_.ResourceName().c_str(), VI_FALSE, VI_FALSE,
                                     "QueryInstrStatus=true,Simulate=true,DriverSetup=Model=TQ4821A", &vi),
            VI_SUCCESS)
      << TakeError(VI_NULL).text;
  EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
  EXPECT_EQ(Sent(0), std::vector<std::string>{});
}

TEST_F(InitTest, AReadWithoutASessionUsesATemporaryDriver) {
  const ULONG before = com::ThreadInitCount();
  LONG major = 0;
  ViInt32 out = 0;
  const ViStatus status = vltq::cinterface::ExportFrameAcceptingNull<IIviDriverIdentity>(
      VI_NULL, [&](IIviDriverIdentity& identity) { return identity.get_SpecificationMajorVersion(&major); },
      [&](ViStatus) { return vltq::cinterface::WriteViInt32(major, &out); });
  EXPECT_EQ(status, VI_SUCCESS);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(com::ThreadInitCount(), before);  // the object and the initialization are gone
}

TEST_F(InitTest, AMultithreadedThreadKeepsItsCount) {
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ViSession vi = 0;
    ASSERT_EQ(vltq482x_init(emu_.ResourceName().c_str(), VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    EXPECT_EQ(com::ThreadInitCount(), 2u);
    EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
    EXPECT_EQ(com::ThreadInitCount(), 1u);
    EXPECT_EQ(vltq482x_init("NoSuchLogicalName", VI_FALSE, VI_FALSE, &vi), V(0xBFFA0060u));
    EXPECT_EQ(com::ThreadInitCount(), 1u);
    CoUninitialize();
  }).join();
}

}  // namespace
