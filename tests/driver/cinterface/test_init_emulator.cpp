// The C session functions over the real driver object, made by this library's own class
// object: against the instrument emulator on loopback and in simulation.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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
#include "platform/time/clock.h"
#include "platform/xml/document.h"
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
  };
  std::vector<Case> cases = {
      {"a registry file that does not parse",
       [&] { return static_cast<bool>(std::ofstream(root_.file()) << "<registry><key name="); }},
      {"a registered library that is gone", [&] { return reg::SetValue(key, "", "/nonexistent/libVelmoraTQ482X.so") == S_OK; }},
  };
#ifdef VLTQ_DRIVER_LIBRARY
  cases.push_back({"another copy of the library registered", [&] {
                     std::filesystem::create_directories(copy.parent_path());
                     std::filesystem::copy_file(VLTQ_DRIVER_LIBRARY, copy);
                     return reg::SetValue(key, "", copy.string()) == S_OK;
                   }});
#endif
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

// ---- Trace files of C sessions ----

// Simulated sessions tracing into a fresh current folder, with a save after every call.
class TraceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vltq-trace-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
  }

  static std::string Options(const std::string& traceName = "") {
    return "Simulate=true,DriverSetup=Model=TQ4821A,Trace=true,TraceSaveInterval=0" +
           (traceName.empty() ? std::string() : ",TraceName=" + traceName);
  }
  static ViSession Open(const std::string& options) {
    ViSession vi = VI_NULL;
    EXPECT_EQ(vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_FALSE, VI_FALSE, options.c_str(), &vi), VI_SUCCESS)
        << TakeError(VI_NULL).text;
    return vi;
  }
  static void SetFrequency(ViSession vi, double hz) {
    EXPECT_EQ(vltq482x_SetAttributeViReal64(vi, "", VLTQ482X_ATTR_RF_FREQUENCY, hz), VI_SUCCESS) << TakeError(vi).text;
  }

  // The files in the folder, by name.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  com::testing::TempPlatformRoot root_;
  std::filesystem::path dir_, previous_;
};

// A record as "Interface.Name(value of val)", with the records made inside it after it,
// indented: the whole file as one list, so a lost, doubled or misplaced record shows.
void CollectRecords(const xml::Element& parent, const std::string& indent, std::vector<std::string>& out) {
  for (const xml::Element& e : parent.ChildElements()) {
    if (e.Name() != "Method") continue;
    std::string value;
    for (const xml::Element& p : e.ChildElements()) {
      if (p.Name() == "Parameter" && p.Attribute("Name") == "val") value = p.Attribute("Value").value_or("");
    }
    out.push_back(indent + e.Attribute("Interface").value_or("?") + "." + e.Attribute("Name").value_or("?") + "(" +
                  value + ")");
    CollectRecords(e, indent + "  ", out);
  }
}

// The records of a trace file, which must load as XML with the driver's root element.
std::vector<std::string> Records(const std::filesystem::path& file) {
  xml::Document doc;
  EXPECT_TRUE(doc.Load(file)) << file << ": " << doc.LoadError();
  EXPECT_EQ(doc.DocumentElement().Name(), "TraceRecords") << file;
  std::vector<std::string> out;
  CollectRecords(doc.DocumentElement(), "", out);
  return out;
}

std::string FrequencyRecord(double hz) {
  char text[64];
  std::snprintf(text, sizeof text, "IIviRFSigGenRF.put_Frequency(%.15g)", hz);
  return text;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two sessions tracing at once, each saving after every call, keep every record: with
// no TraceName, started in the same second, each has a file of its own (a name taken
// before, also by another process, is left alone, and the next number is used); with
// one TraceName both append to the one file, in call order.
TEST_F(TraceFiles, TwoSessionsTracingAtOnceKeepEveryRecord) {
  platform_time::FakeClock clock{platform_time::LocalTime{2026, 12, 13, 15, 57, 57, 0, 0}};
  platform_time::ScopedClock useClock{clock};
  const std::string first = "VelmoraTQ482X_12-13-2026_03-57-57_PM_.xml";
  const std::string taken = "<?xml version=\"1.0\"?>\n<TraceRecords>\n\t<Method Name=\"other\" Interface=\"I\"/>\n"
                            "</TraceRecords>\n";
  const struct {
    const char* what;
    std::string traceName;
    bool firstTaken;  // the default name holds another process's trace
  } cases[] = {{"default names", "", false}, {"default names, the first taken", "", true}, {"one TraceName", "both", false}};
  for (const auto& c : cases) {
    for (const std::string& name : Files()) std::filesystem::remove(dir_ / name);
    if (c.firstTaken) {
      std::ofstream(dir_ / first) << taken;
    }
    const ViSession a = Open(Options(c.traceName));
    const ViSession b = Open(Options(c.traceName));
    // Initialize records the read terminator it sets, Close itself.
    const std::string start = "CDriverIOManager.SetTrailingForReads()", close = "IIviDriver.Close()";
    std::vector<std::string> recordsA{start}, recordsB{start}, both{start, start};
    for (int i = 0; i < 5; ++i) {
      SetFrequency(a, 1e9 + i);
      SetFrequency(b, 2e9 + i);
      recordsA.push_back(FrequencyRecord(1e9 + i));
      recordsB.push_back(FrequencyRecord(2e9 + i));
      both.push_back(recordsA.back());
      both.push_back(recordsB.back());
    }
    EXPECT_EQ(vltq482x_close(a), VI_SUCCESS);
    EXPECT_EQ(vltq482x_close(b), VI_SUCCESS);
    recordsA.push_back(close);
    recordsB.push_back(close);
    both.insert(both.end(), {close, close});

    if (c.traceName.empty()) {
      const std::string second = "VelmoraTQ482X_12-13-2026_03-57-57_PM_2.xml";
      const std::string third = "VelmoraTQ482X_12-13-2026_03-57-57_PM_3.xml";
      EXPECT_EQ(Files(), c.firstTaken ? (std::vector<std::string>{first, second, third})
                                      : (std::vector<std::string>{first, second}))
          << c.what;
      if (c.firstTaken) {
        EXPECT_EQ(ReadAll(dir_ / first), taken) << c.what;
      }
      EXPECT_EQ(Records(dir_ / (c.firstTaken ? second : first)), recordsA) << c.what;
      EXPECT_EQ(Records(dir_ / (c.firstTaken ? third : second)), recordsB) << c.what;
    } else {
      EXPECT_EQ(Files(), std::vector<std::string>{c.traceName + ".xml"}) << c.what;
      EXPECT_EQ(Records(dir_ / (c.traceName + ".xml")), both) << c.what;
    }
  }
}

// Sessions on two threads tracing into one file, their calls nesting records (the class
// RF configuration records the frequency and level it sets inside its own) while the
// other's records follow: every record is in the file, inside the right call, as the
// last save left it while both sessions are still open.
TEST_F(TraceFiles, SessionsOnTwoThreadsShareOneFileWithoutLosingARecord) {
  constexpr int kCalls = 40;
  ViSession sessions[2] = {VI_NULL, VI_NULL};
  std::vector<std::thread> threads;
  for (int t = 1; t <= 2; ++t) {
    threads.emplace_back([t, &sessions] {
      const ViSession vi = Open(Options("shared"));
      for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(vltq482x_ConfigureRF(vi, t * 1e9 + i, -t), VI_SUCCESS) << TakeError(vi).text;
      }
      sessions[t - 1] = vi;
    });
  }
  for (std::thread& thread : threads) thread.join();

  const std::vector<std::string> records = Records(dir_ / "shared.xml");
  for (const ViSession vi : sessions) EXPECT_EQ(vltq482x_close(vi), VI_SUCCESS);
  std::vector<std::string> seen[2];
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i] != "IIviRFSigGenRF.Configure()") continue;
    ASSERT_LT(i + 2, records.size() + 0) << i;
    const std::string frequency = records[i + 1];
    const int t = frequency.find("(1") != std::string::npos ? 1 : 2;
    seen[t - 1].push_back(frequency);
    EXPECT_EQ(records[i + 2].substr(0, 2), "  ") << "a record made inside the call follows it: " << records[i + 2];
  }
  for (int t = 1; t <= 2; ++t) {
    ASSERT_EQ(seen[t - 1].size(), size_t{kCalls}) << "thread " << t;
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(seen[t - 1][i], "  " + FrequencyRecord(t * 1e9 + i)) << t << " " << i;
  }
}

// The check of a trace file the user may not write, as an unprivileged user (under root,
// in a child that becomes "nobody"). Its result: 0, or the number of the step that failed.
int CheckReadOnlyTraceFile(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "kept.xml";
  const std::string text = "<?xml version=\"1.0\"?>\n<TraceRecords>\n\t<Method Name=\"old\" Interface=\"I\"/>\n"
                           "</TraceRecords>\n";
  std::ofstream(file) << text;
  if (::chmod(file.c_str(), 0444) != 0) return 1;
  if (::access(file.c_str(), W_OK) == 0) return 2;  // the user may write it after all
  ViSession vi = 77;
  const std::string options = "Simulate=true,DriverSetup=Model=TQ4821A,Trace=true,TraceName=" + file.string();
  if (vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_FALSE, VI_FALSE, options.c_str(), &vi) != VI_ERROR) return 3;
  if (vi != VI_NULL) return 4;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || (st.st_mode & 07777) != 0444) return 5;
  if (ReadAll(file) != text) return 6;
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
  if (entries != 1) return 7;  // nothing left beside it
  // The same file made writable is continued.
  if (::chmod(file.c_str(), 0644) != 0) return 8;
  if (vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_FALSE, VI_FALSE, options.c_str(), &vi) != VI_SUCCESS) return 9;
  if (vltq482x_close(vi) != VI_SUCCESS) return 10;
  const std::vector<std::string> continued{"I.old()", "CDriverIOManager.SetTrailingForReads()", "IIviDriver.Close()"};
  return Records(file) == continued ? 0 : 11;
}

// A trace file the user cannot write, in a folder the user may write, is not replaced:
// the start fails (as for a file that cannot be saved) and the file stays as it was.
TEST_F(TraceFiles, AReadOnlyTraceFileIsRefusedAndKept) {
  // A folder everyone may write.
  std::filesystem::path folder = dir_ / "open";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(CheckReadOnlyTraceFile(folder), 0);
    return;
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody to run as";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(100);
    ::_exit(CheckReadOnlyTraceFile(folder));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
}

// The start checks what the saves will do: they replace the user's own file through its
// folder, so the user's own file is still refused, unchanged, where the folder does not
// let the user replace it (a folder the user may not write); the user's own file in a
// folder with the sticky bit, as /tmp has, is continued, its records kept, and so is
// another user's file that the user may write, in a sticky folder or one the user may not
// write, which the saves write in place.
// Run as an unprivileged user. Its result: "" or what went wrong, case by case.
std::string CheckTraceFilesNoSaveCanReplace(const std::filesystem::path& dir, bool otherUsersFile) {
  const std::string text = "<?xml version=\"1.0\"?>\n<TraceRecords>\n\t<Method Name=\"old\" Interface=\"I\"/>\n"
                           "</TraceRecords>\n";
  struct Case {
    const char* what;
    const char* folder;
    bool refused;
  } cases[] = {
      {"the user's own writable file in a folder the user may not write", "closed-own", true},
      {"another user's writable file in a folder the user may not write", "closed", false},
      {"another user's writable file in a sticky folder", "sticky-other", false},
      {"the user's own file in a sticky folder", "sticky-own", false},
  };
  std::string failures;
  for (const Case& c : cases) {
    const std::filesystem::path file = dir / c.folder / "kept.xml";
    const bool own = std::string(c.folder) == "sticky-own" || std::string(c.folder) == "closed-own";
    if (!own && !otherUsersFile) continue;
    if (own) std::ofstream(file) << text;  // made by the user
    if (ReadAll(file) != text) {
      failures += std::string(c.what) + ": not set up; ";
      continue;
    }
    ViSession vi = 77;
    const std::string options = "Simulate=true,DriverSetup=Model=TQ4821A,Trace=true,TraceName=" + file.string();
    const ViStatus started = vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_FALSE, VI_FALSE, options.c_str(), &vi);
    if (c.refused) {
      if (started != VI_ERROR || vi != VI_NULL) failures += std::string(c.what) + ": started; ";
      if (ReadAll(file) != text) failures += std::string(c.what) + ": changed; ";
    } else {
      if (started != VI_SUCCESS || vltq482x_close(vi) != VI_SUCCESS) failures += std::string(c.what) + ": failed; ";
      const std::vector<std::string> continued{"I.old()", "CDriverIOManager.SetTrailingForReads()", "IIviDriver.Close()"};
      if (Records(file) != continued) failures += std::string(c.what) + ": records lost; ";
      struct stat st {};
      if (!own && (::stat(file.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 07777) != 0666))
        failures += std::string(c.what) + ": no longer its owner's as it was; ";
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path())) ++entries;
    if (entries != 1) failures += std::string(c.what) + ": something left beside it; ";
  }
  return failures;
}

TEST_F(TraceFiles, ATraceFileNoSaveCouldReplaceIsRefusedAndKept) {
  const std::string text = "<?xml version=\"1.0\"?>\n<TraceRecords>\n\t<Method Name=\"old\" Interface=\"I\"/>\n"
                           "</TraceRecords>\n";
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  for (const char* folder : {"closed", "closed-own", "sticky-other", "sticky-own"})
    std::filesystem::create_directory(dir_ / folder);
  // Files made by the tests' user (root, or the user running them), writable by anyone.
  for (const char* folder : {"closed", "closed-own", "sticky-other"}) {
    std::ofstream(dir_ / folder / "kept.xml") << text;
    ASSERT_EQ(::chmod((dir_ / folder / "kept.xml").c_str(), 0666), 0);
  }
  ASSERT_EQ(::chmod((dir_ / "sticky-other").c_str(), 01777), 0);
  ASSERT_EQ(::chmod((dir_ / "sticky-own").c_str(), 01777), 0);
  if (::geteuid() != 0) {
    // Without another user, only the folder closed to its own owner and the own files.
    ASSERT_EQ(::chmod((dir_ / "closed-own").c_str(), 0555), 0);
    EXPECT_EQ(CheckTraceFilesNoSaveCanReplace(dir_, false), "");
    ::chmod((dir_ / "closed-own").c_str(), 0755);
    return;
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody to run as";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  // The user's own file in a folder (root's) the user may not write.
  ASSERT_EQ(::chown((dir_ / "closed-own" / "kept.xml").c_str(), uid, gid), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(100);
    const std::string failures = CheckTraceFilesNoSaveCanReplace(dir_, true);
    const bool written = ::write(pipeFds[1], failures.data(), failures.size()) == ssize_t(failures.size());
    ::_exit(written ? 0 : 101);
  }
  ::close(pipeFds[1]);
  std::string failures;
  char buffer[1024];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(failures, "");
}

// A TraceName that is a symbolic link into another folder, with the default save
// interval (the records are saved at Close): the file the link names gets them, or is
// made when the link dangles, and the link stays.
TEST_F(TraceFiles, ATraceFileThatIsALinkKeepsTheRecordsInTheFileItNames) {
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "a link to a trace file" : "a dangling link");
    const std::filesystem::path mine = dir_ / (exists ? "mine" : "mine-new");
    std::filesystem::create_directory(mine);
    const std::filesystem::path link = dir_ / (exists ? "run.xml" : "new.xml");
    std::filesystem::create_symlink(mine / "run.xml", link);
    if (exists)
      std::ofstream(mine / "run.xml") << "<?xml version=\"1.0\"?>\n<TraceRecords>\n\t<Method Name=\"old\" "
                                         "Interface=\"I\"/>\n</TraceRecords>\n";
    ViSession vi = VI_NULL;
    const std::string options = "Simulate=true,DriverSetup=Model=TQ4821A,Trace=true,TraceName=" + link.string();
    ASSERT_EQ(vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_FALSE, VI_FALSE, options.c_str(), &vi), VI_SUCCESS)
        << TakeError(VI_NULL).text;
    SetFrequency(vi, 2e9);
    ASSERT_EQ(vltq482x_close(vi), VI_SUCCESS);
    std::vector<std::string> expected{"CDriverIOManager.SetTrailingForReads()", FrequencyRecord(2e9),
                                      "IIviDriver.Close()"};
    if (exists) expected.insert(expected.begin(), "I.old()");
    EXPECT_EQ(Records(mine / "run.xml"), expected);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mine), {}), 1) << "nothing left beside it";
  }
}

// A trace on a file system that fills up: the calls go on succeeding while their saves
// fail, and the next save that can write writes every record. When the disk stays full
// up to Close, Close ends the session and returns the error of a file it could not
// write, whose description names the file, the reason and how many records were not
// saved; the file keeps the last save that could write, whole, and nothing else is left.
TEST_F(TraceFiles, RecordsNoSaveCouldWriteAreReportedAtClose) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system";
  const std::filesystem::path small = dir_ / "small";
  std::filesystem::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "no small file system here: " << std::strerror(errno);
  struct Unmount {
    std::filesystem::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  const std::filesystem::path file = small / "run.xml", filler = small / "filler";
  auto fill = [&] {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  };

  const std::string options = "Simulate=true,DriverSetup=Model=TQ4821A,Trace=true,TraceSaveInterval=0,TraceName=" +
                              file.string();
  ViSession vi = VI_NULL;
  ASSERT_EQ(vltq482x_InitWithOptions("GPIB0::9::INSTR", VI_FALSE, VI_FALSE, options.c_str(), &vi), VI_SUCCESS)
      << TakeError(VI_NULL).text;
  size_t records = 1;  // the I/O setup's
  for (int i = 0; i < 10; ++i, ++records) SetFrequency(vi, 1e9 + i);
  ASSERT_EQ(Records(file).size(), records);
  fill();
  for (int i = 0; i < 40; ++i, ++records) SetFrequency(vi, 2e9 + i);
  ASSERT_LT(Records(file).size(), records) << "the disk did not fill";
  std::filesystem::remove(filler);
  SetFrequency(vi, 3e9);
  ++records;
  EXPECT_EQ(Records(file).size(), records) << "the first save that could write wrote every record";

  fill();
  for (int i = 0; i < 40; ++i, ++records) SetFrequency(vi, 4e9 + i);
  ++records;  // Close's own
  const std::string kept = ReadAll(file);
  EXPECT_EQ(vltq482x_close(vi), VLTQ482X_ERROR_WRITING_FILE);
  EXPECT_EQ(ReadAll(file), kept);
  const size_t saved = Records(file).size();
  ASSERT_LT(saved, records);
  ViStatus code = 0;
  char text[2048] = "";
  vltq482x_GetError(vi, &code, sizeof text, text);
  EXPECT_EQ(code, VLTQ482X_ERROR_WRITING_FILE);
  const std::string description = text;
  EXPECT_NE(description.find(file.string()), std::string::npos) << description;
  EXPECT_NE(description.find(std::strerror(ENOSPC)), std::string::npos) << description;
  EXPECT_NE(description.find("; " + std::to_string(records - saved) + " records were not saved."), std::string::npos)
      << description;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(small)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"filler", "run.xml"}));
}


}  // namespace
