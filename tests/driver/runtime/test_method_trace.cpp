// The method trace on its own: records and value texts, arrays and buffers, the
// parameter cap, and the trace file (name, continue or create, saves, size limit).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/runtime/errors/error_manager.h"
#include "driver/runtime/trace/method_trace.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/safearray.h"
#include "tests/driver/runtime/trace_fixture.h"
#include "tests/fixtures/file_nodes.h"

namespace vltq {
namespace {

using namespace std::chrono_literals;
using testing::Attr;
using testing::Children;
using testing::Methods;
using ::testing::ElementsAre;

constexpr HRESULT kBadOptionValue = static_cast<HRESULT>(0x8004704Cu);  // message 34
enum class Shape : int32_t { Sine = 0, Square = 3 };

class TraceTest : public ::testing::Test {
 protected:
  struct Manager : CTraceManager {
    explicit Manager(CTraceOwner* owner) { AttachTracer(owner); }
  };

  void Start() {
    ASSERT_EQ(owner_.Enable(true), S_OK);
    ASSERT_EQ(owner_.StartTraceFile(errors_, "VelmoraTQ482X"), S_OK);
  }
  xml::Element Root() const { return owner_.GetDocument()->DocumentElement(); }
  std::vector<xml::Element> SavedMethods(xml::Document& saved) const {
    EXPECT_TRUE(saved.Load(owner_.GetTracePath())) << saved.LoadError();
    return Methods(saved.DocumentElement());
  }
  // One traced call with a double input.
  void Call(double value = 0.25) {
    auto scope = TraceCall(manager_, "IVelmoraTQ482XFrequencySweep", "put_DwellTime",
                           [&](CMethodTrace& t) { t.In("val", value); });
  }

  platform_time::FakeClock clock_{testing::kTraceStart};
  platform_time::ScopedClock scopedClock_{clock_};
  testing::TempCurrentDirectory cwd_;
  CTraceOwner owner_;
  Manager manager_{&owner_};
  CErrorManager errors_;
};

TEST_F(TraceTest, NothingIsRecordedUntilTheTraceFileIsStarted) {
  Call();
  // Switched on and off again before any file was started: simply off.
  ASSERT_EQ(owner_.Enable(true), S_OK);
  ASSERT_EQ(owner_.Enable(false), S_OK);
  EXPECT_FALSE(owner_.IsEnabled());
  EXPECT_EQ(owner_.StartTraceFile(errors_, "VelmoraTQ482X"), S_OK);
  EXPECT_FALSE(owner_.IsOpen());
  ASSERT_EQ(owner_.Enable(true), S_OK);
  Call();  // enabled, but no file yet
  ASSERT_EQ(owner_.StartTraceFile(errors_, "VelmoraTQ482X"), S_OK);
  Call();
  EXPECT_EQ(Methods(Root()).size(), 1u);
}

TEST_F(TraceTest, RecordsNestedCallsWithInputsFirstAndOutputsAtTheEnd) {
  Start();
  LONG code = 7;
  BSTR message = nullptr;
  double level = 0;
  {
    auto outer = TraceCall(manager_, "IIviDriverUtility", "ErrorQuery", [&](CMethodTrace& t) {
      t.InOut("ErrorCode", &code);
      t.Out("ErrorMessage", &message);
      t.In("Flag", VARIANT_BOOL(VARIANT_TRUE));
      t.In("Shape", Shape::Square);
      t.In("Big", 1e15);
      t.In("Whole", 1e9);
      t.In("Small", 2.5e-6);
      t.In("On", true);
    });
    {
      const char command[] = "SYST:ERR?";
      auto inner = TraceCall(manager_, "CDriverIOManager", "InstrQuery", [&](CMethodTrace& t) {
        t.In("bstrCommand", command);
        t.Out("pLevel", &level);
      });
      level = -3.5;
    }
    clock_.Advance(75s);  // a call longer than a minute keeps its whole seconds
    code = -222;
    message = SysAllocString(u"Data out of range");
  }
  auto calls = Methods(Root());
  ASSERT_EQ(calls.size(), 1u);
  const xml::Element& call = calls[0];
  EXPECT_EQ(Attr(call, "Name"), "ErrorQuery");
  EXPECT_EQ(Attr(call, "Interface"), "IIviDriverUtility");
  EXPECT_EQ(Attr(call, "StartTime"), "15:57:57");
  EXPECT_EQ(Attr(call, "EndTime"), "15:59:12");
  EXPECT_EQ(Attr(call, "ExecutionTime"), "75");
  EXPECT_FALSE(Attr(call, "Thread").empty());
  EXPECT_THAT(Children(call),
              ElementsAre("ErrorCode/InOut=7", "Flag/In=-1", "Shape/In=3", "Big/In=1e+015", "Whole/In=1000000000",
                          "Small/In=2.5e-006", "On/In=true", "Method:CDriverIOManager.InstrQuery",
                          "ErrorCode/InOut=-222", "ErrorMessage/Out=Data out of range"));
  auto inner = Methods(call);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_THAT(Children(inner[0]), ElementsAre("bstrCommand/In=SYST:ERR?", "pLevel/Out=-3.5"));
  EXPECT_EQ(Attr(inner[0], "ExecutionTime"), "00");
  // Between calls the root receives the next record again.
  EXPECT_EQ(owner_.GetCurrentElement(), Root());
  SysFreeString(message);
}

TEST_F(TraceTest, ArraysFollowTraceArrayFromTheirLowerBound) {
  SAFEARRAYBOUND bound{500, 1};
  com::SafeArrayPtr list(SafeArrayCreate(VT_R8, 1, &bound));
  for (LONG i = 1; i <= 500; ++i) {
    double v = i * 0.5;
    ASSERT_EQ(SafeArrayPutElement(list.get(), &i, &v), S_OK);
  }
  SAFEARRAY* out = nullptr;
  const uint8_t bytes[] = {1, 2, 255};
  const double* noBuffer = nullptr;
  auto traceOnce = [&] {
    auto scope = TraceCall(manager_, "IVelmoraTQ482XListSweep", "SetListPower", [&](CMethodTrace& t) {
      t.InByValue("*PowerList", list.get());
      t.Out("List", &out);
      t.Buffer("pBuf", bytes, 3, TraceDirection::In);
      t.Buffer("pNone", noBuffer, 4, TraceDirection::In);
    });
    out = nullptr;  // the output array is written by the call
  };
  Start();
  traceOnce();
  owner_.SetTraceArray(true);
  owner_.SetTraceArraySizeMax(3);
  traceOnce();
  auto calls = Methods(Root());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_THAT(Children(calls[0]), ElementsAre("*PowerList/In[1;500]", "pBuf/In[1;3]", "pNone/In=<null buffer>",
                                              "List/Out=<null array>"));
  EXPECT_THAT(Children(calls[1]), ElementsAre("*PowerList/In[1;500] 0.5 1 1.5", "pBuf/In[1;3] 1 2 255",
                                              "pNone/In=<null buffer>", "List/Out=<null array>"));
}

TEST_F(TraceTest, AnArrayOfAnUnexpectedElementTypeIsNotRead) {
  com::SafeArrayPtr odd(SafeArrayCreateVector(VT_R8, 0, 2));
  odd.get()->vt = VT_CY;  // a type the trace cannot read
  Start();
  owner_.SetTraceArray(true);
  {
    auto scope = TraceCall(manager_, "I", "M", [&](CMethodTrace& t) { t.In("odd", odd.get()); });
  }
  odd.get()->vt = VT_R8;
  EXPECT_THAT(Children(Methods(Root())[0]), ElementsAre("odd/In=<array of unexpected element type 6>"));
}

TEST_F(TraceTest, KeepsTheFirstTwentyFiveParameters) {
  Start();
  {
    auto scope = TraceCall(manager_, "I", "Many", [&](CMethodTrace& t) {
      for (int i = 0; i < 30; ++i) t.In("p" + std::to_string(i), LONG(i));
      EXPECT_EQ(t.ParameterCount(), 25u);
    });
  }
  auto children = Children(Methods(Root())[0]);
  ASSERT_EQ(children.size(), 25u);
  EXPECT_EQ(children.back(), "p24/In=24");
}

TEST_F(TraceTest, ControlCharactersInTextKeepTheFileLoadable) {
  Start();
  owner_.SetTraceSaveInterval(0);
  {
    const std::string command = std::string("MASK ") + '\x01' + '\x00' + "\t\xB5";
    auto scope = TraceCall(manager_, "CDriverIOManager", "InstrPrintCommand",
                           [&](CMethodTrace& t) { t.In("bstrCommand", command); });
  }
  xml::Document doc;
  auto saved = SavedMethods(doc);  // a well-formed document
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_THAT(Children(saved[0]), ElementsAre("bstrCommand/In=MASK \\x01\\x00\t\xC2\xB5"));
}

TEST_F(TraceTest, DefaultFileNameComesFromTheLocalStartTime) {
  EXPECT_EQ(CTraceOwner::DefaultFileName("VelmoraTQ482X", testing::kTraceStart),
            "VelmoraTQ482X_12-13-2026_03-57-57_PM_.xml");
  EXPECT_EQ(CTraceOwner::DefaultFileName("VelmoraTQ482X", {2026, 1, 2, 0, 5, 9, 0, 5}),
            "VelmoraTQ482X_01-02-2026_12-05-09_AM_.xml");
  Start();
  const auto expected = cwd_.path() / "VelmoraTQ482X_12-13-2026_03-57-57_PM_.xml";
  EXPECT_EQ(owner_.GetTracePath(), expected);
  // Created at once: the declaration and an empty root.
  xml::Document created;
  ASSERT_TRUE(created.Load(expected));
  ASSERT_EQ(created.Children().size(), 2u);
  EXPECT_EQ(created.Children()[0].Name(), "xml");
  EXPECT_EQ(created.DocumentElement().Name(), "TraceRecords");
  EXPECT_TRUE(created.DocumentElement().ChildElements().empty());
}

TEST_F(TraceTest, TraceNamesAreNormalised) {
  const std::filesystem::path cwd = "/work/dir";
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"mytrace", "/work/dir/mytrace.xml"},
      {"mytrace.log", "/work/dir/mytrace.log"},
      {"mytrace.XML", "/work/dir/mytrace.XML"},
      {"sub/run", "/work/dir/sub/run.xml"},
      {"/var/tmp/run", "/var/tmp/run.xml"},
      {"/var/tmp/run.txt", "/var/tmp/run.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(CTraceOwner::NormalizeTraceName(c.name, cwd), c.path) << c.name;
}

TEST_F(TraceTest, ContinuesAnExistingTraceRecordsFile) {
  testing::WriteFile(cwd_.path() / "run.xml",
                     "<?xml version=\"1.0\"?>\n<TraceRecords><Method Name=\"Old\" Interface=\"I\"/></TraceRecords>\n");
  owner_.SetTraceName("run");
  Start();
  Call();
  ASSERT_EQ(owner_.SaveTrace(), S_OK);
  xml::Document doc;
  auto saved = SavedMethods(doc);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(Attr(saved[0], "Name"), "Old");
  EXPECT_EQ(Attr(saved[1], "Name"), "put_DwellTime");
}

// Another XML document, or one nested deeper than any call chain (which saved indented
// would grow with the square of its depth), is refused with message 34; text that is
// not XML fails the load with a plain E_FAIL. Either way the file stays as it was.
TEST_F(TraceTest, RefusesAFileThatIsNotATraceAndLeavesItUnchanged) {
  auto nested = [](const char* name, int levels, const char* inner = "") {
    std::string text = "<TraceRecords>";
    for (int i = 0; i < levels; ++i) text += std::string("<") + name + ">";
    text += inner;
    for (int i = 0; i < levels; ++i) text += std::string("</") + name + ">";
    return text + "</TraceRecords>";
  };
  struct Case {
    std::string content;
    HRESULT result;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<Settings><Keep>me</Keep></Settings>\n", kBadOptionValue},
      {"<TraceRecords><Settings/></TraceRecords>", kBadOptionValue},
      {"<TraceRecords><Parameter/></TraceRecords>", kBadOptionValue},
      {"<TraceRecords><Method><Element/></Method></TraceRecords>", kBadOptionValue},
      {"<TraceRecords><Method><Parameter><Element><Element/></Element></Parameter></Method></TraceRecords>",
       kBadOptionValue},
      {nested("Method", 65), kBadOptionValue},
      {nested("a", 20000), kBadOptionValue},
      {"not xml at all \x01\n", E_FAIL},
      {"<TraceRecords><Method>", E_FAIL},
      {"<TraceRecords/><TraceRecords/>", E_FAIL},  // two document elements
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 80));
    const auto path = cwd_.path() / "other.xml";
    testing::WriteFile(path, c.content);
    CTraceOwner owner;
    owner.SetTraceName(path.string());
    ASSERT_EQ(owner.Enable(true), S_OK);
    com::TakeThreadErrorDescription();
    EXPECT_EQ(owner.StartTraceFile(errors_, "VelmoraTQ482X"), c.result);
    const std::string description = com::TakeThreadErrorDescription();
    if (c.result == kBadOptionValue) {
      EXPECT_NE(description.find("is not a trace record file"), std::string::npos);
    } else {
      EXPECT_EQ(description, "");
    }
    EXPECT_FALSE(owner.IsOpen());
    EXPECT_EQ(testing::ReadFile(path), c.content);
  }
}

// What the driver itself writes goes on: calls recorded inside calls, parameters with
// array items, up to the deepest nesting a file may have.
TEST_F(TraceTest, ContinuesEveryShapeTheDriverWrites) {
  std::string deep = "<TraceRecords>";
  for (int i = 0; i < 64; ++i) deep += "<Method Name=\"M\"><Parameter Name=\"a\"><Element Value=\"1\"/></Parameter>";
  for (int i = 0; i < 64; ++i) deep += "</Method>";
  deep += "</TraceRecords>";
  testing::WriteFile(cwd_.path() / "deep.xml", deep);
  owner_.SetTraceName("deep");
  Start();
  Call();
  ASSERT_EQ(owner_.SaveTrace(), S_OK);
  xml::Document doc;
  EXPECT_EQ(SavedMethods(doc).size(), 2u);
}

TEST_F(TraceTest, AMissingFolderFailsTheStart) {
  owner_.SetTraceName((cwd_.path() / "missing" / "run").string());
  ASSERT_EQ(owner_.Enable(true), S_OK);
  EXPECT_TRUE(FAILED(owner_.StartTraceFile(errors_, "VelmoraTQ482X")));
  EXPECT_FALSE(owner_.IsOpen());
}

TEST_F(TraceTest, SavesWhenTheIntervalHasPassedSinceTheStart) {
  struct Case {
    LONG interval;
    std::chrono::minutes wait;
    bool saved;
  } cases[] = {{0, 0min, true}, {1, 0min, false}, {1, 1min, true}, {60, 59min, false}, {60, 60min, true},
               {75, 75min, true}};
  for (const Case& c : cases) {
    testing::TempCurrentDirectory dir;
    CTraceOwner owner;
    Manager manager(&owner);
    owner.SetTraceSaveInterval(c.interval);
    ASSERT_EQ(owner.Enable(true), S_OK);
    ASSERT_EQ(owner.StartTraceFile(errors_, "VelmoraTQ482X"), S_OK);
    clock_.Advance(c.wait);
    { auto scope = TraceCall(manager, "I", "M", [](CMethodTrace&) {}); }
    xml::Document saved;
    ASSERT_TRUE(saved.Load(owner.GetTracePath()));
    EXPECT_EQ(Methods(saved.DocumentElement()).size(), c.saved ? 1u : 0u) << c.interval << " " << c.wait.count();
  }
}

// Saving after every call, the file is after a save what a whole save of the trace
// writes, a call with a call inside it included (the inner call's save comes while the
// outer record is still being written); a continued file goes on the same way.
TEST_F(TraceTest, SavingAfterEveryCallKeepsTheFileAWholeSave) {
  struct Case {
    const char* name;
    int calls;
    bool continued;  // the file is continued by a second owner half-way
  } cases[] = {{"one call", 1, false}, {"two calls", 2, false}, {"a thousand calls", 1000, false},
               {"a continued file", 40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempCurrentDirectory dir;
    auto owner = std::make_unique<CTraceOwner>();
    auto manager = std::make_unique<Manager>(owner.get());
    auto start = [&] {
      owner->SetTraceName("saved");
      owner->SetTraceSaveInterval(0);
      ASSERT_EQ(owner->Enable(true), S_OK);
      ASSERT_EQ(owner->StartTraceFile(errors_, "VelmoraTQ482X"), S_OK);
    };
    start();
    for (int i = 0; i < c.calls; ++i) {
      if (c.continued && i == c.calls / 2) {
        manager.reset();
        owner = std::make_unique<CTraceOwner>();
        manager = std::make_unique<Manager>(owner.get());
        start();
      }
      {
        auto outer = TraceCall(*manager, "I", "Outer", [&](CMethodTrace& t) { t.In("i", i); });
        if (i % 4 == 1) {
          auto inner = TraceCall(*manager, "I", "Inner", [](CMethodTrace&) {});
        }
      }
      // Every early save, and the last (reading back each of a thousand would cost the
      // square of the trace).
      if (i < 40 || i + 1 == c.calls) {
        ASSERT_EQ(testing::ReadFile(owner->GetTracePath()), owner->GetDocument()->ToString()) << "call " << i;
      }
    }
    xml::Document saved;
    ASSERT_TRUE(saved.Load(owner->GetTracePath())) << saved.LoadError();
    EXPECT_EQ(Methods(saved.DocumentElement()).size(), static_cast<size_t>(c.calls));
    EXPECT_EQ(owner->SaveAtClose(), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a file is left beside the trace";
  }
}

// A TraceName that is a symbolic link into another folder stays a link: every save
// (the whole first ones and those that go on from the last) replaces the file the link
// names, or makes it when the link dangles. Traced by root (a program run with sudo), a
// user's trace file stays the user's, with its group and mode.
TEST_F(TraceTest, SavesGoThroughALinkAndKeepTheOwner) {
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  struct Case {
    const char* name;
    bool link;
    bool exists;
    bool usersFile;  // owned by nobody (only when the tests run as root)
  } cases[] = {{"a link to a trace file", true, true, false},
               {"a dangling link", true, false, false},
               {"a user's trace file traced by root", false, true, true},
               {"a link to a user's trace file traced by root", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.usersFile && !nobody) continue;  // no other user to give the file to
    testing::TempCurrentDirectory dir;
    const std::filesystem::path mine = dir.path() / "mine";
    std::filesystem::create_directory(mine);
    const std::filesystem::path file = c.link ? mine / "run.xml" : dir.path() / "run.xml";
    if (c.link) std::filesystem::create_symlink("mine/run.xml", dir.path() / "run.xml");
    if (c.exists)
      testing::WriteFile(file, "<?xml version=\"1.0\"?>\n<TraceRecords><Method Name=\"Old\" Interface=\"I\"/></TraceRecords>\n");
    if (c.usersFile) {
      ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    }
    CTraceOwner owner;
    Manager manager(&owner);
    owner.SetTraceName("run");
    owner.SetTraceSaveInterval(0);
    ASSERT_EQ(owner.Enable(true), S_OK);
    ASSERT_EQ(owner.StartTraceFile(errors_, "VelmoraTQ482X"), S_OK);
    for (int i = 0; i < 4; ++i) {
      { auto call = TraceCall(manager, "I", "Call", [&](CMethodTrace& t) { t.In("i", i); }); }
      ASSERT_EQ(testing::ReadFile(file), owner.GetDocument()->ToString()) << "call " << i;
      EXPECT_EQ(std::filesystem::is_symlink(dir.path() / "run.xml"), c.link) << "call " << i;
    }
    EXPECT_EQ(owner.SaveAtClose(), "");
    xml::Document saved;
    ASSERT_TRUE(saved.Load(file)) << saved.LoadError();
    EXPECT_EQ(Methods(saved.DocumentElement()).size(), c.exists ? 5u : 4u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mine), {}), c.link ? 1 : 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "run.xml and mine/ only";
    if (c.usersFile) {
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, nobody->pw_uid);
      EXPECT_EQ(st.st_gid, nobody->pw_gid);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
  }
}

namespace fn = file_nodes;

constexpr const char* kOldTrace =
    "<?xml version=\"1.0\"?>\n<TraceRecords><Method Name=\"Old\" Interface=\"I\"/></TraceRecords>\n";

// The start refuses a file no save could keep, leaving the link, the file and its
// folder as they were, and its error text says why: another user's link in a shared
// folder with the sticky bit (to a root-only trace file, dangling into a root-only
// folder, or to that folder on the way to the file, whatever the system's setting) when
// root traces, a chain of links that never ends, an append-only file or
// folder, a file the process may not write.
TEST_F(TraceTest, TheStartRefusesWhatNoSaveCouldKeepAndSaysWhy) {
  struct Case {
    const char* what;
    bool needsRoot;
    HRESULT result;
    const char* reason;
  } cases[] = {
      {"another user's link to a root-only trace file", true, E_ACCESSDENIED, "not followed"},
      {"another user's dangling link into a root-only folder", true, E_ACCESSDENIED, "not followed"},
      {"another user's link on the way to a root-only trace file", true, E_ACCESSDENIED, "not followed"},
      {"a chain of links that never ends", false, E_FAIL, "Too many levels of symbolic links"},
      {"an append-only trace file", false, E_ACCESSDENIED, "append-only"},
      {"an append-only folder", false, E_ACCESSDENIED, "append-only"},
      {"a trace file the process may not write", true, E_ACCESSDENIED, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !fn::IsRoot()) continue;
    testing::TempCurrentDirectory dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::filesystem::path shared = dir.path() / "shared", secret = dir.path() / "private";
    std::filesystem::create_directory(shared);
    std::filesystem::create_directory(secret);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    testing::WriteFile(secret / "kept.xml", kOldTrace);
    ASSERT_EQ(::chmod((secret / "kept.xml").c_str(), 0600), 0);
    const std::string what = c.what;
    std::filesystem::path name = shared / "run.xml", flagged;
    if (what.starts_with("another user's link on the way")) {
      ASSERT_TRUE(fn::MakeLinkAs(fn::kOtherUser, secret.string(), shared / "way"));
      name = shared / "way" / "kept.xml";
    } else if (what.starts_with("another user's link")) {
      ASSERT_TRUE(fn::MakeLinkAs(fn::kOtherUser, (secret / "kept.xml").string(), name));
    } else if (what.starts_with("another user's dangling")) {
      ASSERT_TRUE(fn::MakeLinkAs(fn::kOtherUser, (secret / "made.xml").string(), name));
    } else if (what.starts_with("a chain")) {
      std::filesystem::create_symlink("loop.xml", name);
      std::filesystem::create_symlink("run.xml", shared / "loop.xml");
    } else if (what == "an append-only trace file") {
      name = secret / "kept.xml";
      flagged = name;
    } else if (what == "an append-only folder") {
      name = secret / "kept.xml";
      flagged = secret;
    } else {
      name = shared / "root.xml";
      testing::WriteFile(name, kOldTrace);
      ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    }
    if (!flagged.empty() && !fn::SetAppendOnly(flagged, true)) continue;  // no such flag here
    const fn::NodeState nameBefore = fn::StateOf(name), keptBefore = fn::StateOf(secret / "kept.xml");
    const auto listing = [](const std::filesystem::path& folder) {
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
      std::sort(names.begin(), names.end());
      return names;
    };
    const auto inShared = listing(shared), inSecret = listing(secret);
    auto start = [&] {
      CTraceOwner owner;
      owner.SetTraceName(name.string());
      com::TakeThreadErrorDescription();
      const HRESULT hr = owner.Enable(true) == S_OK ? owner.StartTraceFile(errors_, "VelmoraTQ482X") : E_UNEXPECTED;
      const std::string description = com::TakeThreadErrorDescription();
      return hr == c.result && !owner.IsOpen() && description.find(name.string()) != std::string::npos &&
             description.find(c.reason) != std::string::npos;
    };
    if (what == "a trace file the process may not write") {
      EXPECT_TRUE(fn::RunAs(fn::kOtherUser, start));
    } else {
      EXPECT_TRUE(start());
    }
    if (!flagged.empty()) fn::SetAppendOnly(flagged, false);
    EXPECT_EQ(fn::StateOf(name), nameBefore);
    EXPECT_EQ(fn::StateOf(secret / "kept.xml"), keptBefore);
    EXPECT_EQ(listing(shared), inShared);
    EXPECT_EQ(listing(secret), inSecret);
  }
}

// A trace file with another hard link is continued and saved into itself at every
// save: both names show every save and stay one file, and nothing else is left.
TEST_F(TraceTest, AHardLinkedTraceFileShowsEverySaveUnderBothNames) {
  const std::filesystem::path kept = cwd_.path() / "kept";
  std::filesystem::create_directory(kept);
  const std::filesystem::path file = cwd_.path() / "run.xml", other = kept / "run.xml";
  testing::WriteFile(file, kOldTrace);
  std::filesystem::create_hard_link(file, other);
  owner_.SetTraceName("run");
  owner_.SetTraceSaveInterval(0);
  Start();
  for (int i = 0; i < 3; ++i) {
    Call(i);
    EXPECT_EQ(testing::ReadFile(file), owner_.GetDocument()->ToString()) << "call " << i;
    EXPECT_EQ(testing::ReadFile(other), owner_.GetDocument()->ToString()) << "call " << i;
  }
  EXPECT_EQ(owner_.SaveAtClose(), "");
  EXPECT_EQ(Methods(owner_.GetDocument()->DocumentElement()).size(), 4u);
  EXPECT_TRUE(std::filesystem::equivalent(file, other));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cwd_.path()), {}), 2) << "run.xml and kept/ only";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kept), {}), 1);
}

// A start in an append-only folder, where a file made could never be renamed or
// removed again, is refused before anything is made there, with the default name or a
// new named file, and its error text says so truly.
TEST_F(TraceTest, AStartInAnAppendOnlyFolderMakesNothing) {
  testing::TempCurrentDirectory dir;
  fn::AppendOnlyFolder folder(dir.path());
  if (!folder.ready()) GTEST_SKIP() << folder.why();
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  for (const std::string name : {"", "named"}) {
    SCOPED_TRACE(name.empty() ? "the default name" : "a named file");
    CTraceOwner owner;
    owner.SetTraceName(name);
    com::TakeThreadErrorDescription();
    ASSERT_EQ(owner.Enable(true), S_OK);
    EXPECT_EQ(owner.StartTraceFile(errors_, "VelmoraTQ482X"), E_ACCESSDENIED);
    EXPECT_FALSE(owner.IsOpen());
    const std::string description = com::TakeThreadErrorDescription();
    const std::string shown = (folder.path() / (name.empty() ? "VelmoraTQ482X_" : "named.xml")).string();
    EXPECT_NE(description.find("The trace file " + shown), std::string::npos) << description;
    EXPECT_NE(description.find("append-only"), std::string::npos) << description;
    EXPECT_NE(description.find("no file was made"), std::string::npos) << description;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "nothing is left";
  }
  std::filesystem::current_path(previous);
}

// The link is followed once, at the start: re-pointed afterwards (at a user's text
// file, at a FIFO), the saves still go to the file the start loaded, and what the link
// names then stays as it was.
TEST_F(TraceTest, TheFileTheStartResolvedGetsEveryRecord) {
  testing::TempCurrentDirectory dir;
  const std::filesystem::path mine = dir.path() / "mine";
  std::filesystem::create_directory(mine);
  testing::WriteFile(mine / "run.xml", kOldTrace);
  testing::WriteFile(mine / "notes.txt", "a user's notes");
  ASSERT_EQ(::mkfifo((mine / "pipe").c_str(), 0644), 0);
  std::filesystem::create_symlink("mine/run.xml", dir.path() / "current.xml");
  CTraceOwner owner;
  Manager manager(&owner);
  owner.SetTraceName("current");
  owner.SetTraceSaveInterval(0);
  ASSERT_EQ(owner.Enable(true), S_OK);
  ASSERT_EQ(owner.StartTraceFile(errors_, "VelmoraTQ482X"), S_OK);
  const fn::NodeState notes = fn::StateOf(mine / "notes.txt"), pipe = fn::StateOf(mine / "pipe");
  int i = 0;
  for (const char* pointed : {"mine/notes.txt", "mine/pipe", "mine/gone.xml"}) {
    SCOPED_TRACE(pointed);
    std::filesystem::remove(dir.path() / "current.xml");
    std::filesystem::create_symlink(pointed, dir.path() / "current.xml");
    for (int k = 0; k < 3; ++k, ++i) {
      auto call = TraceCall(manager, "I", "Call", [&](CMethodTrace& t) { t.In("i", i); });
    }
    EXPECT_EQ(testing::ReadFile(mine / "run.xml"), owner.GetDocument()->ToString());
    EXPECT_EQ(fn::StateOf(mine / "notes.txt"), notes);
    EXPECT_EQ(fn::StateOf(mine / "pipe"), pipe);
    EXPECT_FALSE(std::filesystem::exists(mine / "gone.xml"));
  }
  EXPECT_EQ(owner.SaveAtClose(), "");
  xml::Document saved;
  ASSERT_TRUE(saved.Load(mine / "run.xml")) << saved.LoadError();
  EXPECT_EQ(Methods(saved.DocumentElement()).size(), 10u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mine), {}), 3) << "run.xml, notes.txt and pipe only";
}

// What a trace file had stays: a name of 240 bytes (the spare copy's name is cut to
// fit) keeps every record, a file with an ACL and attributes keeps them through every
// save, and a file under a lease is started once the lease is let go.
TEST_F(TraceTest, TheTraceFileKeepsItsNameAclAndAttributes) {
  struct Case {
    const char* what;
    std::string name;
    bool acl;
    bool leased;
  } cases[] = {
      {"a name of 240 bytes", std::string(236, 't') + ".xml", false, false},
      {"an ACL and attributes", "team.xml", true, false},
      {"a file under a lease", "leased.xml", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempCurrentDirectory dir;
    const std::filesystem::path file = dir.path() / c.name;
    testing::WriteFile(file, kOldTrace);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (c.acl && (!fn::SetAcl(file, 6, fn::kThirdUser, 6, 4, 6, 0) ||
                  ::setxattr(file.c_str(), "user.run", "7", 1, 0) != 0))
      continue;  // no ACLs or attributes here
    fn::NodeState expected = fn::StateOf(file);
    std::optional<fn::LeaseHolder> lease;
    if (c.leased) {
      lease.emplace(file, 100);
      if (!lease->leased()) continue;  // no leases here
    }
    CTraceOwner owner;
    Manager manager(&owner);
    owner.SetTraceName(c.name);
    owner.SetTraceSaveInterval(0);
    ASSERT_EQ(owner.Enable(true), S_OK);
    ASSERT_EQ(owner.StartTraceFile(errors_, "VelmoraTQ482X"), S_OK) << com::TakeThreadErrorDescription();
    if (lease) {
      EXPECT_TRUE(lease->Finished());
    }
    for (int i = 0; i < 4; ++i) {
      { auto call = TraceCall(manager, "I", "Call", [&](CMethodTrace& t) { t.In("i", i); }); }
      expected.content = owner.GetDocument()->ToString();
      EXPECT_EQ(fn::StateOf(file), expected) << "call " << i;
    }
    EXPECT_EQ(owner.SaveAtClose(), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing left beside it";
  }
}

// A reader who opened the trace, and reads it slowly while the session goes on saving
// after every call, reads the file it opened, whole, whichever save it opened it after
// (the first whole ones or those that go on from the spare copy); the saves go on
// writing the whole trace, and leave nothing beside it.
TEST_F(TraceTest, AReaderReadsTheFileItOpenedWholeAcrossSaves) {
  for (int openedAfter : {1, 2, 3, 4, 7}) {
    SCOPED_TRACE(openedAfter);
    testing::TempCurrentDirectory dir;
    CTraceOwner owner;
    Manager manager(&owner);
    owner.SetTraceName("read");
    owner.SetTraceSaveInterval(0);
    ASSERT_EQ(owner.Enable(true), S_OK);
    ASSERT_EQ(owner.StartTraceFile(errors_, "VelmoraTQ482X"), S_OK);
    int calls = 0;
    auto call = [&] { auto scope = TraceCall(manager, "I", "Call", [&](CMethodTrace& t) { t.In("i", calls++); }); };
    while (calls < openedAfter) call();
    const std::string opened = testing::ReadFile(owner.GetTracePath());
    files::FileDescriptor reader(::open(owner.GetTracePath().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(reader.get(), 0);
    std::string read(opened.size() - 20, '\0');
    ASSERT_EQ(::read(reader.get(), read.data(), read.size()), static_cast<ssize_t>(read.size()));
    for (int i = 0; i < 10; ++i) {
      call();
      ASSERT_EQ(testing::ReadFile(owner.GetTracePath()), owner.GetDocument()->ToString()) << "call " << calls;
    }
    char rest[4096];
    ssize_t n = 0;
    while ((n = ::read(reader.get(), rest, sizeof rest)) > 0) read.append(rest, size_t(n));
    EXPECT_EQ(read, opened);
    xml::Document doc;
    EXPECT_TRUE(doc.Parse(read)) << doc.LoadError();
    reader.Reset(-1);
    for (int i = 0; i < 4; ++i) call();
    EXPECT_EQ(testing::ReadFile(owner.GetTracePath()), owner.GetDocument()->ToString());
    EXPECT_EQ(owner.SaveAtClose(), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing left beside it";
  }
}

// Two processes tracing into one TraceName at once, each saving after every call: each
// save replaces the file whole (the file is one process's last save), and once both
// have closed nothing but the trace file is left, however their saves crossed.
TEST_F(TraceTest, TwoProcessesOnOneTraceNameLeaveOnlyTheFile) {
  constexpr int kCalls = 150;
  testing::TempCurrentDirectory dir;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int who = 0; who < 2; ++who) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);  // both start together
      bool ok = false;
      {
        CErrorManager errors;
        CTraceOwner owner;
        Manager manager(&owner);
        owner.SetTraceName("shared");
        owner.SetTraceSaveInterval(0);
        ok = owner.Enable(true) == S_OK && owner.StartTraceFile(errors, "VelmoraTQ482X") == S_OK;
        for (int i = 0; ok && i < kCalls; ++i) {
          auto scope = TraceCall(manager, "I", "Call", [&](CMethodTrace& t) { t.In("who", who); });
        }
        ok = ok && owner.SaveAtClose().empty();
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a session failed";
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
  EXPECT_THAT(left, ElementsAre("shared.xml"));
  xml::Document saved;
  ASSERT_TRUE(saved.Load(dir.path() / "shared.xml")) << saved.LoadError();
  EXPECT_GE(Methods(saved.DocumentElement()).size(), static_cast<size_t>(kCalls));
}

// In a forked child: `calls` traced calls into the trace file `file`, saving after
// every call, each record naming its caller (`who`) and its number, then the save at
// Close (unless `close` is false: the child runs until it is killed or done).
bool TraceCalls(const std::filesystem::path& file, const std::string& who, int calls, bool close = true) {
  struct Manager : CTraceManager {
    explicit Manager(CTraceOwner* owner) { AttachTracer(owner); }
  };
  CErrorManager errors;
  CTraceOwner owner;
  Manager manager(&owner);
  owner.SetTraceName(file.string());
  owner.SetTraceSaveInterval(0);
  if (owner.Enable(true) != S_OK || owner.StartTraceFile(errors, "VelmoraTQ482X") != S_OK) return false;
  for (int i = 0; i < calls; ++i) {
    auto scope = TraceCall(manager, "I", "Call", [&](CMethodTrace& t) {
      t.In("who", who.c_str());
      t.In("i", i);
    });
  }
  return !close || owner.SaveAtClose().empty();
}

// Why `text` is not one whole save of TraceCalls' records: it does not load, holds a
// NUL byte, or a caller's records are not its calls in order from its first (a copy
// torn between two saves holds a part of each). Empty when it is whole.
std::string TornBecause(const std::string& text) {
  if (text.find('\0') != std::string::npos) return "a NUL byte";
  xml::Document doc;
  if (!doc.Parse(text)) return "does not load: " + doc.LoadError();
  std::map<std::string, int> next;
  for (const xml::Element& method : Methods(doc.DocumentElement())) {
    const std::vector<std::string> parameters = Children(method);
    if (parameters.size() != 2) return "a record of " + std::to_string(parameters.size()) + " parameters";
    int& expected = next[parameters[0]];
    if (parameters[1] != "i/In=" + std::to_string(expected))
      return parameters[0] + " with " + parameters[1] + " where call " + std::to_string(expected) + " was due";
    ++expected;
  }
  return {};
}

// The file a reader copies now (empty when there is none).
std::string CopyOf(const std::filesystem::path& file) {
  files::FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  std::string copy;
  if (in.get() >= 0) (void)files::ReadAll(in.get(), copy);
  return copy;
}

// Two processes of one user tracing into one TraceName, saving after every call, on a
// file system that gives a freed inode number to the next file made (ext4): a save
// writes only into a file it made and still holds, so every copy a reader takes
// meanwhile is one whole save, and so is the file they leave.
TEST_F(TraceTest, TwoProcessesOnOneTraceNameLeaveEveryCopyWholeOnExt4) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to mount an ext4 image";
  constexpr int kCalls = 400;
  testing::TempCurrentDirectory dir;
  const fn::Mount disk = fn::Mount::Ext4Image(dir.path() / "ext4", dir.path() / "ext4.img", 16 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::filesystem::path file = disk.path() / "shared.xml";
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<std::unique_ptr<fn::Child>> writers;
  for (const char* who : {"first", "second"}) {
    writers.push_back(std::make_unique<fn::Child>([&] {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);  // both start together
      return TraceCalls(file, who, kCalls);
    }));
  }
  ::close(go[0]);
  ::close(go[1]);
  int copies = 0, torn = 0;
  std::string first;
  while (std::any_of(writers.begin(), writers.end(), [](auto& w) { return w->Running(); })) {
    const std::string copy = CopyOf(file);
    if (copy.empty()) continue;
    ++copies;
    if (std::string why = TornBecause(copy); !why.empty() && torn++ == 0) first = why;
  }
  for (auto& writer : writers) EXPECT_TRUE(writer->Wait()) << "a session failed";
  EXPECT_EQ(torn, 0) << "copies of " << copies << " torn, the first: " << first;
  EXPECT_EQ(TornBecause(testing::ReadFile(file)), "");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(disk.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_THAT(left, ElementsAre("lost+found", "shared.xml"));
}

// A colleague continuing the owner's trace while the owner still traces saves into the
// file itself, on ext4. Once the colleague has gone, every copy of the owner's saves is
// whole, and the owner's program killed at any moment leaves the file whole.
TEST_F(TraceTest, TheOwnerKilledAfterAColleaguesSavesLeavesTheFileWhole) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to act as colleagues and mount an ext4 image";
  const fn::Colleague& owner = fn::kColleagueA;
  testing::TempCurrentDirectory dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const fn::Mount disk = fn::Mount::Ext4Image(dir.path() / "ext4", dir.path() / "ext4.img", 16 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::filesystem::path folder = disk.path() / ("round" + std::to_string(round)), file = folder / "tr.xml";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner.uid, fn::kTeamGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    testing::WriteFile(file, "<?xml version=\"1.0\"?>\n<TraceRecords />\n");
    ASSERT_EQ(::chown(file.c_str(), owner.uid, fn::kTeamGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    fn::Child tracing([&] { return TraceCalls(file, "owner", 1000000, false); }, &owner);
    ::usleep(10000);
    EXPECT_TRUE(fn::Child([&] { return TraceCalls(file, "colleague", 60); }, &fn::kColleagueB).Wait());
    // The owner's saves go on, copied all the while, until the owner is killed.
    int copies = 0, torn = 0;
    std::string first;
    for (const auto until = std::chrono::steady_clock::now() + (round + 1) * 40ms;
         std::chrono::steady_clock::now() < until;) {
      ++copies;
      if (std::string why = TornBecause(CopyOf(file)); !why.empty() && torn++ == 0) first = why;
    }
    EXPECT_TRUE(tracing.Running()) << "the owner was still tracing";
    tracing.Kill();
    EXPECT_EQ(torn, 0) << "copies of " << copies << " torn, the first: " << first;
    EXPECT_EQ(TornBecause(testing::ReadFile(file)), "");
  }
}

// Two sessions of one process whose TraceNames lead to one file by different ways (a
// hard link beside it, its folder bind-mounted elsewhere, a link on the way) write into
// it together, their calls taking turns: every record of both is kept, and both Close
// calls succeed.
TEST_F(TraceTest, TwoNamesOfOneFileKeepEveryRecordOfBothSessions) {
  enum class Way { kHardLink, kBindMount, kLinkOnTheWay };
  for (const Way way : {Way::kHardLink, Way::kBindMount, Way::kLinkOnTheWay}) {
    SCOPED_TRACE(static_cast<int>(way));
    testing::TempCurrentDirectory dir;
    const std::filesystem::path traces = dir.path() / "traces", file = traces / "a.xml";
    std::filesystem::create_directory(traces);
    testing::WriteFile(file, kOldTrace);
    std::optional<fn::Mount> bound;
    std::filesystem::path other;
    switch (way) {
      case Way::kHardLink:
        other = traces / "b.xml";
        std::filesystem::create_hard_link(file, other);
        break;
      case Way::kBindMount:
        bound.emplace(fn::Mount::Bind(dir.path() / "bound", traces));
        if (!bound->mounted()) continue;  // no mounts here
        other = bound->path() / "a.xml";
        break;
      case Way::kLinkOnTheWay:
        std::filesystem::create_symlink("traces", dir.path() / "via");
        other = dir.path() / "via" / "a.xml";
        break;
    }
    CTraceOwner first, second;
    Manager firstCalls(&first), secondCalls(&second);
    for (auto [owner, name] : {std::pair{&first, file}, std::pair{&second, other}}) {
      owner->SetTraceName(name.string());
      owner->SetTraceSaveInterval(0);
      ASSERT_EQ(owner->Enable(true), S_OK);
      ASSERT_EQ(owner->StartTraceFile(errors_, "VelmoraTQ482X"), S_OK) << com::TakeThreadErrorDescription();
    }
    for (int i = 0; i < 10; ++i) {
      { auto call = TraceCall(firstCalls, "I", "Call", [&](CMethodTrace& t) { t.In("who", "first"); }); }
      { auto call = TraceCall(secondCalls, "I", "Call", [&](CMethodTrace& t) { t.In("who", "second"); }); }
    }
    EXPECT_EQ(first.SaveAtClose(), "");
    EXPECT_EQ(second.SaveAtClose(), "");
    xml::Document saved;
    ASSERT_TRUE(saved.Load(file)) << saved.LoadError();
    std::map<std::string, int> records;
    for (const xml::Element& method : Methods(saved.DocumentElement()))
      ++records[Attr(method, "Name") == "Old" ? "old" : Children(method).at(0)];
    EXPECT_EQ(records, (std::map<std::string, int>{{"old", 1}, {"who/In=first", 10}, {"who/In=second", 10}}));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(traces)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    const std::vector<std::string> names = way == Way::kHardLink ? std::vector<std::string>{"a.xml", "b.xml"}
                                                                  : std::vector<std::string>{"a.xml"};
    EXPECT_EQ(left, names);
  }
}

// The spare copies beside a trace: hidden, named after it, ending ".tmp".
std::vector<std::string> SparesOf(const std::filesystem::path& file) {
  std::vector<std::string> spares;
  const std::string start = "." + file.filename().string() + ".";
  for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
    const std::string name = e.path().filename();
    if (name.starts_with(start) && name.ends_with(".tmp")) spares.push_back(name);
  }
  std::sort(spares.begin(), spares.end());
  return spares;
}

// A session killed while tracing leaves its spare copy beside the trace (nearly every
// record, with the permissions the trace had then). The next session started on the
// trace removes it, in another process or this one (after the trace was made private),
// and leaves the spare of a session still running, no wider than the trace is now; that
// session goes on saving and closes cleanly, and once all have closed only the trace is
// left.
TEST_F(TraceTest, AStartRemovesTheSpareOfAKilledSessionAndNoOther) {
  testing::TempCurrentDirectory dir;
  const std::filesystem::path file = dir.path() / "k.xml";
  testing::WriteFile(file, kOldTrace);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  // A spare that holds a save (not the empty file a start tries), and is not in `before`.
  const auto newSpare = [&](const std::vector<std::string>& before) {
    for (const auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      for (const std::string& name : SparesOf(file)) {
        std::error_code gone;
        if (!std::binary_search(before.begin(), before.end(), name) &&
            std::filesystem::file_size(dir.path() / name, gone) > 0 && !gone)
          return name;
      }
      ::usleep(1000);
    }
    return std::string();
  };
  int paused[2], go[2];
  ASSERT_EQ(::pipe(paused), 0);
  ASSERT_EQ(::pipe(go), 0);
  fn::Child running([&] {
    CErrorManager errors;
    CTraceOwner owner;
    Manager manager(&owner);
    owner.SetTraceName(file.string());
    owner.SetTraceSaveInterval(0);
    if (owner.Enable(true) != S_OK || owner.StartTraceFile(errors, "VelmoraTQ482X") != S_OK) return false;
    auto calls = [&](int n) {
      for (int i = 0; i < n; ++i) {
        auto call = TraceCall(manager, "I", "Call", [&](CMethodTrace& t) { t.In("who", "running"); });
      }
    };
    calls(5);
    char c = 'p';
    (void)!::write(paused[1], &c, 1);
    (void)!::read(go[0], &c, 1);
    calls(5);
    return owner.SaveAtClose().empty();
  });
  char c = 0;
  ASSERT_EQ(::read(paused[0], &c, 1), 1);
  const std::vector<std::string> live = SparesOf(file);
  ASSERT_EQ(live.size(), 1u) << "the running session's spare";
  std::string killed[2];
  std::vector<std::string> seen = live;
  for (std::string& spare : killed) {
    // A session killed between its saves leaves its spare; one killed in the moment a
    // save put its spare in the trace's place and the next is not made yet leaves none,
    // and another is killed.
    for (int attempt = 0; spare.empty() && attempt < 10; ++attempt) {
      fn::Child session([&] { return TraceCalls(file, "killed", 1000000, false); });
      ASSERT_NE(newSpare(seen), "");
      session.Kill();
      std::vector<std::string> left;
      for (const std::string& name : SparesOf(file)) {
        if (!std::binary_search(seen.begin(), seen.end(), name)) left.push_back(name);
      }
      if (left.size() == 1) spare = left[0];
      seen.insert(seen.end(), left.begin(), left.end());
      std::sort(seen.begin(), seen.end());
    }
    ASSERT_NE(spare, "");
  }
  EXPECT_EQ(SparesOf(file), (std::vector<std::string>{std::min(live[0], killed[1]), std::max(live[0], killed[1])}))
      << "the first killed session's spare is gone, the running session's stays";
  EXPECT_EQ(fn::StateOf(dir.path() / killed[1]).mode & 0777, 0644u);

  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  owner_.SetTraceName("k");
  owner_.SetTraceSaveInterval(0);
  Start();
  EXPECT_EQ(SparesOf(file), live);
  EXPECT_EQ(fn::StateOf(dir.path() / live[0]).mode & 0777, 0600u);
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  EXPECT_TRUE(running.Wait());
  Call();
  EXPECT_EQ(owner_.SaveAtClose(), "");
  EXPECT_EQ(SparesOf(file), std::vector<std::string>{});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only the trace";
  for (int fd : {paused[0], paused[1], go[0], go[1]}) ::close(fd);
}

TEST_F(TraceTest, ReachingTraceSizeMaxStopsTracing) {
  owner_.SetTraceSizeMax(300);
  owner_.SetTraceSaveInterval(0);
  Start();
  int calls = 0;
  while (owner_.GetState() == CTracer::kOpen && calls < 20) {
    Call();
    ++calls;
  }
  ASSERT_EQ(owner_.GetState(), CTracer::kStopped);
  const auto recorded = Methods(Root()).size();
  EXPECT_EQ(recorded, static_cast<size_t>(calls));
  Call();
  EXPECT_EQ(Methods(Root()).size(), recorded);
  // Starting again (a later Initialize) does not reopen a stopped trace.
  EXPECT_EQ(owner_.StartTraceFile(errors_, "VelmoraTQ482X"), S_OK);
  EXPECT_EQ(owner_.GetState(), CTracer::kStopped);
  EXPECT_EQ(owner_.SaveAtClose(), "");
}

TEST_F(TraceTest, StartingAgainContinuesTheOpenTrace) {
  Start();
  Call();
  ASSERT_EQ(owner_.SaveAtClose(), "");
  const auto path = owner_.GetTracePath();
  ASSERT_EQ(owner_.StartTraceFile(errors_, "VelmoraTQ482X"), S_OK);
  EXPECT_EQ(owner_.GetTracePath(), path);
  Call();
  ASSERT_EQ(owner_.SaveAtClose(), "");
  xml::Document doc;
  EXPECT_EQ(SavedMethods(doc).size(), 2u);
}

TEST_F(TraceTest, SwitchingOffSavesAndANamedFileIsContinuedWhenSwitchedOnAgain) {
  owner_.SetTraceName("again");
  Start();
  Call();
  ASSERT_EQ(owner_.Enable(false), S_OK);
  EXPECT_FALSE(owner_.IsEnabled());
  EXPECT_EQ(owner_.GetDocument(), nullptr);
  Call();  // not recorded
  Start();
  Call();
  ASSERT_EQ(owner_.SaveAtClose(), "");
  xml::Document doc;
  EXPECT_EQ(SavedMethods(doc).size(), 2u);
}

TEST_F(TraceTest, ARecordBegunBeforeTracingWasSwitchedOffEndsQuietly) {
  Start();
  {
    auto scope = TraceCall(manager_, "IIviDriver", "Initialize", [](CMethodTrace&) {});
    ASSERT_EQ(owner_.Enable(false), S_OK);
  }
  EXPECT_EQ(owner_.GetDocument(), nullptr);
}

}  // namespace
}  // namespace vltq
