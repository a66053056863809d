// xml::Document: building a trace-like document, saving and loading it back,
// refusing malformed and DTD-carrying files, atomic saving, detached-node rules.
#include "platform/xml/document.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/xattr.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/fixtures/file_nodes.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "xmltest-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename());
    return names;
  }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

// The shape the trace file takes: declaration, root, a call with a nested call,
// parameters written before and after the nested call was appended.
xml::Document BuildTrace() {
  xml::Document doc;
  xml::Node pi = doc.CreateProcessingInstruction("xml", "version=\"1.0\"");
  EXPECT_TRUE(doc.AppendChild(pi));
  xml::Element root = doc.CreateElement("TraceRecords");
  EXPECT_TRUE(doc.SetDocumentElement(root));

  xml::Element method = doc.CreateElement("Method");
  method.SetAttribute("Name", "put_DwellTime");
  method.SetAttribute("Interface", "IVelmoraTQ482XFrequencySweep");
  xml::Element in = doc.CreateElement("Parameter");
  in.SetAttribute("Name", "val");
  in.SetAttribute("Direction", "In");
  in.SetAttribute("Value", "0.25");
  EXPECT_TRUE(method.AppendChild(in));
  EXPECT_TRUE(root.AppendChild(method));

  xml::Element io = doc.CreateElement("Method");
  io.SetAttribute("Name", "WriteString");
  io.SetAttribute("Interface", "CDriverIOManager");
  EXPECT_TRUE(method.AppendChild(io));
  // The handle stays usable after it was appended.
  method.SetAttribute("EndTime", "15:57:58");
  return doc;
}

constexpr const char* kTraceText =
    "<?xml version=\"1.0\"?>\n"
    "<TraceRecords>\n"
    "  <Method Name=\"put_DwellTime\" Interface=\"IVelmoraTQ482XFrequencySweep\" "
    "EndTime=\"15:57:58\">\n"
    "    <Parameter Name=\"val\" Direction=\"In\" Value=\"0.25\" />\n"
    "    <Method Name=\"WriteString\" Interface=\"CDriverIOManager\" />\n"
    "  </Method>\n"
    "</TraceRecords>\n";

TEST(XmlDocument, BuildSaveLoadRoundTrip) {
  TempDir dir;
  const fs::path file = dir.path() / "trace.xml";
  xml::Document doc = BuildTrace();
  ASSERT_FALSE(doc.Save(file));
  EXPECT_EQ(ReadFile(file), kTraceText);

  xml::Document back;
  ASSERT_TRUE(back.Load(file)) << back.LoadError();
  EXPECT_EQ(back.ToString(), kTraceText);
  const std::vector<xml::Node> top = back.Children();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].Kind(), xml::NodeKind::ProcessingInstruction);
  EXPECT_EQ(top[0].Name(), "xml");
  EXPECT_EQ(top[0].Value(), "version=\"1.0\"");
  xml::Element root = back.DocumentElement();
  EXPECT_EQ(top[1], root);
  EXPECT_EQ(root.Name(), "TraceRecords");
  ASSERT_EQ(root.ChildElements().size(), 1u);
  xml::Element method = root.FirstChildElement("Method");
  EXPECT_EQ(method.Attribute("Interface"), "IVelmoraTQ482XFrequencySweep");
  EXPECT_EQ(method.Attribute("Missing"), std::nullopt);
  const std::vector<xml::Element> calls = method.ChildElements();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Attribute("Value"), "0.25");
  EXPECT_EQ(calls[1].Attribute("Interface"), "CDriverIOManager");
  EXPECT_EQ(calls[1].Parent(), method);
  EXPECT_FALSE(root.Parent());
}

TEST(XmlDocument, ContinuingALoadedFileAppendsAfterTheOldRecords) {
  TempDir dir;
  const fs::path file = dir.path() / "trace.xml";
  ASSERT_FALSE(BuildTrace().Save(file));

  xml::Document doc;
  ASSERT_TRUE(doc.Load(file));
  xml::Element next = doc.CreateElement("Method");
  next.SetAttribute("Name", "get_Frequency");
  ASSERT_TRUE(doc.DocumentElement().AppendChild(next));
  ASSERT_FALSE(doc.Save(file));

  xml::Document back;
  ASSERT_TRUE(back.Load(file));
  const auto methods = back.DocumentElement().ChildElements();
  ASSERT_EQ(methods.size(), 2u);
  EXPECT_EQ(methods[0].Attribute("Name"), "put_DwellTime");
  EXPECT_EQ(methods[1].Attribute("Name"), "get_Frequency");
  EXPECT_EQ(back.Children().front().Name(), "xml");  // the declaration is kept
}

TEST(XmlDocument, MarkupCharactersAndUtf8SurviveTheRoundTrip) {
  xml::Document doc;
  xml::Element root = doc.CreateElement("r");
  doc.SetDocumentElement(root);
  const std::string value = "<a & \"b\" 'c'>\tline1\nline2 \xC2\xB5s \xCE\xA9";
  ASSERT_TRUE(root.SetAttribute("v", value));
  xml::Element t = doc.CreateElement("t");
  root.AppendChild(t);
  ASSERT_TRUE(t.SetText("x < y && ]]> \xE2\x82\xAC"));

  xml::Document back;
  ASSERT_TRUE(back.Parse(doc.ToString())) << back.LoadError() << "\n" << doc.ToString();
  EXPECT_EQ(back.DocumentElement().Attribute("v"), value);
  EXPECT_EQ(back.DocumentElement().FirstChildElement("t").Text(), "x < y && ]]> \xE2\x82\xAC");
}

TEST(XmlDocument, MalformedInputFailsAndLeavesTheDocumentEmpty) {
  const std::vector<std::string> bad = {
      "",
      "not xml",
      "<a>",
      "<a></b>",
      "<a x=\"1></a>",
      "<a x=\"1\" x=\"2\"/>",
      "<a/><b/>",
      "<a/>trailing text",
      "<?xml version=\"1.0\"?>",
      "<a><b></a></b>",
      "<a/><?xml version=\"1.0\"?>",
  };
  for (const std::string& text : bad) {
    xml::Document doc = BuildTrace();
    EXPECT_FALSE(doc.Parse(text)) << "\"" << text << "\"";
    EXPECT_FALSE(doc.LoadError().empty()) << "\"" << text << "\"";
    EXPECT_FALSE(doc.DocumentElement());
    EXPECT_TRUE(doc.Children().empty());
  }

  TempDir dir;
  WriteFile(dir.path() / "bad.xml", "<TraceRecords><Method></TraceRecords>");
  xml::Document doc;
  EXPECT_FALSE(doc.Load(dir.path() / "bad.xml"));
  EXPECT_FALSE(doc.Load(dir.path() / "missing.xml"));
  EXPECT_FALSE(doc.Load(dir.path()));  // a folder
  // A failed load does not spoil a later one.
  ASSERT_FALSE(BuildTrace().Save(dir.path() / "good.xml"));
  EXPECT_TRUE(doc.Load(dir.path() / "good.xml"));
  EXPECT_TRUE(doc.LoadError().empty());
}

// Only a regular file loads: a FIFO no writer ever opens, and a device, are refused at
// once as no regular file. (Were the FIFO waited on, the alarm would end the wait with
// another error instead of hanging the test.)
void IgnoreAlarm(int) {}

TEST(XmlDocument, AFifoOrADeviceIsRefusedWithoutWaiting) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe.xml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  struct sigaction alarmAction {}, previous {};
  alarmAction.sa_handler = IgnoreAlarm;  // no SA_RESTART: a blocked open returns EINTR
  ASSERT_EQ(::sigaction(SIGALRM, &alarmAction, &previous), 0);
  for (const fs::path& file : {fifo, fs::path("/dev/null")}) {
    SCOPED_TRACE(file.string());
    xml::Document doc;
    ::alarm(5);
    EXPECT_FALSE(doc.Load(file));
    ::alarm(0);
    EXPECT_EQ(doc.LoadError(), "not a regular file");
  }
  ::sigaction(SIGALRM, &previous, nullptr);
}

// No DTD is processed: an entity that names a local file must never pull its
// content in, whether declared in a DOCTYPE or merely referenced.
TEST(XmlDocument, DoctypeEntitiesAreNeverExpanded) {
  TempDir dir;
  const fs::path secret = dir.path() / "secret.txt";
  WriteFile(secret, "SECRET-CONTENT");
  const std::string uri = "file://" + secret.string();
  const std::vector<std::string> withDoctype = {
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + uri + "\">]><r>&x;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]><r/>",
      "<!DOCTYPE r SYSTEM \"" + uri + "\"><r/>",
      "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>",
      "<!DOCTYPE r><r/>",
  };
  for (const std::string& text : withDoctype) {
    const fs::path file = dir.path() / "doctype.xml";
    WriteFile(file, text);
    xml::Document doc;
    EXPECT_FALSE(doc.Load(file)) << text;
    EXPECT_NE(doc.LoadError().find("DOCTYPE"), std::string::npos) << doc.LoadError();
    EXPECT_EQ(doc.ToString().find("SECRET"), std::string::npos);
  }

  // Without a declaration an unknown reference stays literal text; only the
  // predefined entities and character references are expanded.
  xml::Document doc;
  ASSERT_TRUE(doc.Parse("<r a=\"&x;&amp;&#65;\">&x;&lt;</r>")) << doc.LoadError();
  EXPECT_EQ(doc.DocumentElement().Attribute("a"), "&x;&A");
  EXPECT_EQ(doc.DocumentElement().Text(), "&x;<");
}

TEST(XmlDocument, SaveIsAtomicAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path file = dir.path() / "trace.xml";
  WriteFile(file, "old content");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

  ASSERT_FALSE(BuildTrace().Save(file));
  EXPECT_EQ(ReadFile(file), kTraceText);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"trace.xml"});
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions are kept

  // A relative path lands in the current folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  const std::error_code relative = BuildTrace().Save("relative.xml");
  fs::current_path(cwd);
  EXPECT_FALSE(relative) << relative.message();
  EXPECT_EQ(ReadFile(dir.path() / "relative.xml"), kTraceText);
}

TEST(XmlDocument, FailedSavesReportTheErrorAndLeaveNothingBehind) {
  TempDir dir;
  xml::Document doc = BuildTrace();

  std::error_code ec = doc.Save(dir.path() / "missing" / "trace.xml");
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory) << ec.message();

  // The rename fails after the temporary file was written: it must be removed.
  fs::create_directory(dir.path() / "occupied");
  WriteFile(dir.path() / "occupied" / "keep.txt", "x");
  ec = doc.Save(dir.path() / "occupied");
  EXPECT_TRUE(ec) << "saving over a non-empty folder must fail";
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"occupied"});
  EXPECT_EQ(ReadFile(dir.path() / "occupied" / "keep.txt"), "x");

  EXPECT_EQ(doc.Save(dir.path() / ""), std::errc::invalid_argument);
}

TEST(XmlDocument, DetachedNodesMoveLikeDomNodes) {
  xml::Document doc;
  xml::Element root = doc.CreateElement("root");
  xml::Element a = doc.CreateElement("a");
  xml::Element b = doc.CreateElement("b");
  EXPECT_FALSE(a.Parent());
  EXPECT_EQ(doc.ToString(), "");  // detached nodes are not part of the document
  ASSERT_TRUE(doc.AppendChild(root));
  ASSERT_TRUE(root.AppendChild(a));
  ASSERT_TRUE(a.AppendChild(b));

  EXPECT_FALSE(b.AppendChild(a));     // into its own subtree
  EXPECT_FALSE(a.AppendChild(a));     // into itself
  EXPECT_FALSE(root.AppendChild(xml::Node()));
  xml::Document other;
  EXPECT_FALSE(root.AppendChild(other.CreateElement("foreign")));
  EXPECT_FALSE(doc.AppendChild(doc.CreateElement("second")));  // one document element

  ASSERT_TRUE(root.AppendChild(b));  // moves b from a to root
  EXPECT_EQ(b.Parent(), root);
  EXPECT_TRUE(a.ChildElements().empty());

  ASSERT_TRUE(root.RemoveChild(a));  // detached, handle still usable
  EXPECT_FALSE(a.Parent());
  EXPECT_FALSE(root.RemoveChild(a));
  a.SetAttribute("k", "v");
  ASSERT_TRUE(b.AppendChild(a));
  EXPECT_EQ(doc.ToString(), "<root>\n  <b>\n    <a k=\"v\" />\n  </b>\n</root>\n");

  // Replacing the document element detaches the old one.
  xml::Element newRoot = doc.CreateElement("newRoot");
  ASSERT_TRUE(doc.SetDocumentElement(newRoot));
  EXPECT_EQ(doc.DocumentElement(), newRoot);
  EXPECT_EQ(doc.ToString(), "<newRoot />\n");
  ASSERT_TRUE(newRoot.AppendChild(root));
  EXPECT_EQ(root.Parent(), newRoot);

  // Handles survive moving the document.
  xml::Document moved = std::move(doc);
  EXPECT_EQ(moved.DocumentElement(), newRoot);
  EXPECT_EQ(a.Parent(), b);
}

TEST(XmlDocument, InvalidNamesAndValuesAreRefused) {
  xml::Document doc;
  for (const char* name : {"", "1a", "a b", "a<b", "-x", "a\"", "a=b"})
    EXPECT_FALSE(doc.CreateElement(name)) << name;
  for (const char* name : {"a", "_x", "ns:tag", "a-b.c1", "\xC3\xA9t\xC3\xA9"})
    EXPECT_TRUE(doc.CreateElement(name)) << name;

  EXPECT_FALSE(doc.CreateProcessingInstruction("x y", "data"));
  EXPECT_FALSE(doc.CreateProcessingInstruction("pi", "data ?> more"));

  xml::Element e = doc.CreateElement("e");
  EXPECT_FALSE(e.SetAttribute("bad name", "v"));
  EXPECT_FALSE(e.SetAttribute("n", std::string_view("a\0b", 3)));
  EXPECT_TRUE(e.SetAttribute("n", "1"));
  EXPECT_TRUE(e.SetAttribute("n", "2"));  // replaces
  EXPECT_TRUE(e.SetAttribute("m", "3"));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(e.Attributes(), (Pairs{{"n", "2"}, {"m", "3"}}));
  EXPECT_TRUE(e.RemoveAttribute("n"));
  EXPECT_FALSE(e.RemoveAttribute("n"));

  xml::Element null;
  EXPECT_FALSE(null.SetAttribute("a", "b"));
  EXPECT_EQ(null.Attribute("a"), std::nullopt);
  EXPECT_EQ(null.Text(), "");
  EXPECT_TRUE(null.ChildElements().empty());
}

// A hostile file may nest deeply; loading, reading and dropping it must not
// recurse once per level. (Saving it indented is quadratic in the depth.)
TEST(XmlDocument, DeepNestingLoadsAndSaves) {
  constexpr int kDepth = 200000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<e>";
  text += "x";
  for (int i = 0; i < kDepth; ++i) text += "</e>";
  xml::Document doc;
  ASSERT_TRUE(doc.Parse(text)) << doc.LoadError();
  EXPECT_EQ(doc.DocumentElement().Text(), "x");
  EXPECT_TRUE(doc.DocumentElement().SetText("y"));  // detaches the whole chain
}

TEST(XmlDocument, TextIsTheConcatenationOfDescendantText) {
  xml::Document doc;
  ASSERT_TRUE(doc.Parse("<r>a<b>b<c>c</c></b><![CDATA[<d>]]>e<f/></r>")) << doc.LoadError();
  xml::Element r = doc.DocumentElement();
  EXPECT_EQ(r.Text(), "abc<d>e");
  xml::Element b = r.FirstChildElement("b");
  EXPECT_EQ(b.Text(), "bc");

  ASSERT_TRUE(r.SetText("new"));
  EXPECT_EQ(r.Text(), "new");
  EXPECT_TRUE(r.ChildElements().empty());
  EXPECT_FALSE(b.Parent());  // detached, not destroyed
  EXPECT_EQ(b.Text(), "bc");
  ASSERT_TRUE(r.SetText(""));
  EXPECT_EQ(doc.ToString(), "<r />\n");
}

// ---- GrowingFile ------------------------------------------------------------

// A record as the trace writes them: attributes (one needing escapes), a parameter, and
// a nested record every third time.
xml::Element AddRecord(xml::Document& doc, xml::Element parent, int i) {
  xml::Element m = doc.CreateElement("Method");
  m.SetAttribute("Name", "put_Value" + std::to_string(i));
  m.SetAttribute("Interface", "I<&\"'>" + std::to_string(i % 7));
  xml::Element p = doc.CreateElement("Parameter");
  p.SetAttribute("Value", std::to_string(i * 0.5));
  EXPECT_TRUE(m.AppendChild(p));
  if (i % 3 == 0) {
    EXPECT_TRUE(m.AppendChild(doc.CreateElement("Method")));
  }
  EXPECT_TRUE(parent.AppendChild(m));
  return m;
}

xml::Document EmptyTrace() {
  xml::Document doc;
  EXPECT_TRUE(doc.AppendChild(doc.CreateProcessingInstruction("xml", "version=\"1.0\"")));
  EXPECT_TRUE(doc.SetDocumentElement(doc.CreateElement("TraceRecords")));
  return doc;
}

// Adds records `from` to `to` - 1, saving after each; every save's file is what a whole
// save writes.
void AddAndSave(xml::Document& doc, xml::GrowingFile& file, const fs::path& path, int from, int to) {
  for (int i = from; i < to; ++i) {
    AddRecord(doc, doc.DocumentElement(), i);
    ASSERT_FALSE(file.Save()) << "save " << i;
    ASSERT_EQ(ReadFile(path), doc.ToString()) << "save " << i;
  }
}

// After every save the file is byte for byte what a whole save writes, and it loads;
// records are added between saves, and the last one saved may still change (a call
// still running when a call inside it saved), as the trace does.
TEST(XmlGrowingFile, EverySaveEqualsAWholeSave) {
  struct Case {
    const char* name;
    int saves;
    int records_per_save;
    bool last_changes;  // the last record saved gains a child and an attribute before the next save
  } cases[] = {
      {"one save", 1, 1, false},          {"two saves", 2, 1, false},
      {"a thousand saves", 1000, 1, false}, {"several records a save", 50, 4, false},
      {"the last record changes", 300, 1, true}, {"saves with nothing new", 20, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir.path() / "trace.xml";
    xml::Document doc = EmptyTrace();
    ASSERT_FALSE(doc.Save(path));
    xml::GrowingFile file(doc, path);
    xml::Element root = doc.DocumentElement();
    xml::Element last;
    int n = 0;
    for (int save = 0; save < c.saves; ++save) {
      if (c.last_changes && last) {
        last.SetAttribute("EndTime", std::to_string(save));
        AddRecord(doc, last, n++);
      }
      for (int r = 0; r < c.records_per_save; ++r) last = AddRecord(doc, root, n++);
      ASSERT_FALSE(file.Save()) << "save " << save;
      // Every early save and the last (reading back each of a thousand would cost the
      // square of the document).
      if (save < 40 || save + 1 == c.saves) {
        ASSERT_EQ(ReadFile(path), doc.ToString()) << "save " << save;
      }
    }
    xml::Document loaded;
    ASSERT_TRUE(loaded.Load(path)) << loaded.LoadError();
    EXPECT_EQ(loaded.ToString(), doc.ToString());
  }
}

// What the saves cannot go on from is saved whole: a file changed or removed by someone
// else, the records replaced, a node other than an element among them.
TEST(XmlGrowingFile, AFileItCannotGoOnFromIsSavedWhole) {
  struct Case {
    const char* name;
    std::function<void(xml::Document&, const fs::path&)> meddle;
  } cases[] = {
      {"the file rewritten by someone else", [](xml::Document&, const fs::path& p) { WriteFile(p, "<x/>"); }},
      {"the file removed", [](xml::Document&, const fs::path& p) { fs::remove(p); }},
      {"the records replaced",
       [](xml::Document& doc, const fs::path&) { ASSERT_TRUE(doc.SetDocumentElement(doc.CreateElement("TraceRecords"))); }},
      {"a processing instruction among the records",
       [](xml::Document& doc, const fs::path&) {
         ASSERT_TRUE(doc.DocumentElement().AppendChild(doc.CreateProcessingInstruction("note", "x")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir.path() / "trace.xml";
    xml::Document doc = EmptyTrace();
    xml::GrowingFile file(doc, path);
    AddAndSave(doc, file, path, 0, 5);
    c.meddle(doc, path);
    AddAndSave(doc, file, path, 5, 8);
  }
}

// A save that fails (here: the file size limit stops the write) leaves the file as the
// last save wrote it, and a later save that can write is whole again.
TEST(XmlGrowingFile, AFailedSaveLeavesThePreviousFile) {
  TempDir dir;
  const fs::path path = dir.path() / "trace.xml";
  xml::Document doc = EmptyTrace();
  xml::GrowingFile file(doc, path);
  AddAndSave(doc, file, path, 0, 4);
  const std::string before = ReadFile(path);
  for (int i = 4; i < 200; ++i) AddRecord(doc, doc.DocumentElement(), i);
  {
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit{}, saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = before.size() + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::error_code ec = file.Save();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(ec);
  }
  EXPECT_EQ(ReadFile(path), before);
  ASSERT_FALSE(file.Save());
  EXPECT_EQ(ReadFile(path), doc.ToString());
}

// The spare copy is a hidden file beside the trace while saves go on, and goes with the
// object (or when dropped).
TEST(XmlGrowingFile, LeavesOnlyTheFileBehind) {
  TempDir dir;
  const fs::path path = dir.path() / "trace.xml";
  xml::Document doc = EmptyTrace();
  {
    xml::GrowingFile file(doc, path);
    AddAndSave(doc, file, path, 0, 3);
    file.DropSpare();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"trace.xml"});
    AddAndSave(doc, file, path, 3, 5);
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"trace.xml"});
}


// ---- The file helpers under the saves ----------------------------------------

namespace fn = file_nodes;

std::string Text(std::error_code ec) { return ec ? ec.message() : "saved"; }

// In a folder others may write that has the sticky bit (as /tmp has), a link is
// followed only for the link's owner or the folder's owner, as the system's
// protected-links rule has it: root's save through another user's link leaves the link,
// the file it names (a root-only one) and that file's folder as they were; through the
// folder owner's link or its own it goes on as usual. Every link of a chain is held to
// the rule.
TEST(FileSaves, LinksInASharedStickyFolderAreFollowedOnlyAsTheSystemWould) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to make links as other users";
  struct Case {
    const char* what;
    uid_t folderOwner;
    uid_t linkOwner;  // 0: the process's own (root)
    bool targetExists;
    bool chain;  // the sticky folder's link is reached through the process's own link
    bool followed;
  } cases[] = {
      {"another user's link to a root-only file", 0, fn::kOtherUser, true, false, false},
      {"another user's dangling link into a root-only folder", 0, fn::kOtherUser, false, false, false},
      {"another user's link reached through a link of the process", 0, fn::kOtherUser, true, true, false},
      {"a third user's link in another user's folder", fn::kOtherUser, fn::kThirdUser, true, false, false},
      {"the folder owner's link", fn::kOtherUser, fn::kOtherUser, true, false, true},
      {"the folder owner's dangling link", fn::kOtherUser, fn::kOtherUser, false, false, true},
      {"the process's own link", fn::kOtherUser, 0, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path shared = dir.path() / "shared";
    const fs::path secret = dir.path() / "private";
    fs::create_directory(shared);
    fs::create_directory(secret);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    const fs::path target = secret / "shadow";
    if (c.targetExists) {
      WriteFile(target, "root's own");
      ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
    const fs::path link = shared / "trace.xml";
    if (c.linkOwner == 0) {
      fs::create_symlink(target, link);
    } else {
      ASSERT_TRUE(fn::MakeLinkAs(c.linkOwner, target.string(), link));
    }
    const fs::path saved = c.chain ? dir.path() / "mine.xml" : link;
    if (c.chain) fs::create_symlink("shared/trace.xml", saved);
    const fn::NodeState linkBefore = fn::StateOf(link), targetBefore = fn::StateOf(target);
    const xml::Document doc = BuildTrace();

    const std::error_code whole = doc.Save(saved);
    xml::GrowingFile growing(doc, saved);
    const std::error_code grown = growing.Save();
    if (c.followed) {
      EXPECT_FALSE(whole) << whole.message();
      EXPECT_FALSE(grown) << grown.message();
      EXPECT_EQ(ReadFile(target), doc.ToString());
      if (c.targetExists) {
        EXPECT_EQ(fn::StateOf(target).mode & 07777, 0600u);
      }
    } else {
      EXPECT_EQ(whole, files::Refusal::kLinkNotFollowed) << Text(whole);
      EXPECT_EQ(grown, files::Refusal::kLinkNotFollowed) << Text(grown);
      EXPECT_EQ(whole, std::errc::permission_denied) << "the system's own error for such a link";
      EXPECT_EQ(fn::StateOf(target), targetBefore);
    }
    EXPECT_EQ(fn::StateOf(link), linkBefore);
    std::vector<std::string> inSecret;
    for (const auto& e : fs::directory_iterator(secret)) inSecret.push_back(e.path().filename());
    EXPECT_EQ(inSecret, c.targetExists || c.followed ? std::vector<std::string>{"shadow"} : std::vector<std::string>{});
  }
}

// A save replaces only a regular file: a device, a FIFO or a socket (named directly or
// through a link, as `ln -s /dev/null` makes one) is refused and stays what it was.
TEST(FileSaves, ANodeThatIsNotARegularFileIsRefusedUntouched) {
  TempDir dir;
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const fs::path socketPath = dir.path() / "socket";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::vector<fs::path> nodes{fifo, socketPath};
  const fs::path device = dir.path() / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) nodes.push_back(device);
  for (const fs::path& node : nodes) {
    const fs::path link = dir.path() / ("link-to-" + node.filename().string());
    fs::create_symlink(node.filename(), link);
    for (const fs::path& saved : {node, link}) {
      SCOPED_TRACE(saved.filename().string());
      const fn::NodeState before = fn::StateOf(node), linkBefore = fn::StateOf(link);
      const xml::Document doc = BuildTrace();
      const std::error_code whole = doc.Save(saved);
      EXPECT_EQ(whole, files::Refusal::kNotRegularFile) << Text(whole);
      xml::GrowingFile growing(doc, saved);
      const std::error_code grown = growing.Save();
      EXPECT_EQ(grown, files::Refusal::kNotRegularFile) << Text(grown);
      EXPECT_EQ(fn::StateOf(node), before);
      EXPECT_EQ(fn::StateOf(link), linkBefore);
    }
  }
  ::close(sock);
  EXPECT_EQ(dir.Entries().size(), nodes.size() * 2) << "no temporary file stays";
}

// The replaced file keeps its ACL (named entries and mask: a colleague's write stays the
// colleague's, the group gets none) and its extended attributes, on a whole save and on
// the trace's growing saves, as root saving a user's file and as the owner.
TEST(FileSaves, TheReplacedFileKeepsItsAclAndAttributes) {
  TempDir dir;
  const fs::path file = dir.path() / "trace.xml";
  WriteFile(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  if (!fn::SetAcl(file, 6, fn::kThirdUser, 6, 4, 6, 0)) GTEST_SKIP() << "no ACLs on " << dir.path();
  if (::setxattr(file.c_str(), "user.origin", "bench 7", 7, 0) != 0) GTEST_SKIP() << "no user attributes";
  if (fn::IsRoot()) {
    ASSERT_EQ(::chown(file.c_str(), fn::kOtherUser, fn::kOtherUser), 0);
  }
  const fn::NodeState before = fn::StateOf(file);
  ASSERT_EQ(before.mode & 07777, 0660u) << "the group bits show the mask";

  xml::Document doc = EmptyTrace();
  ASSERT_FALSE(doc.Save(file));
  fn::NodeState expected = before;
  expected.content = doc.ToString();
  EXPECT_EQ(fn::StateOf(file), expected);
  {
    xml::GrowingFile growing(doc, file);
    for (int i = 0; i < 5; ++i) {
      AddRecord(doc, doc.DocumentElement(), i);
      ASSERT_FALSE(growing.Save()) << "save " << i;
      expected.content = doc.ToString();
      EXPECT_EQ(fn::StateOf(file), expected) << "save " << i;
    }
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"trace.xml"});
}

// The spare copy beside a growing file is written only while it is the file the saves
// made: put back as a link (to a root-only file), a hard link or a FIFO by whoever owns
// the folder, it is left alone, that file unchanged, and the save writes a new spare.
TEST(XmlGrowingFile, ASpareCopyPutBackAsAnotherFileIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& spare, const fs::path& victim)> swap;
  } cases[] = {
      {"a symbolic link", [](const fs::path& s, const fs::path& v) { fs::create_symlink(v, s); }},
      {"a hard link", [](const fs::path& s, const fs::path& v) { fs::create_hard_link(v, s); }},
      {"a FIFO", [](const fs::path& s, const fs::path&) { ASSERT_EQ(::mkfifo(s.c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path folder = dir.path() / "traces";
    fs::create_directory(folder);
    const fs::path victim = dir.path() / "shadow";
    WriteFile(victim, "root's own");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const fs::path path = folder / "trace.xml";
    xml::Document doc = EmptyTrace();
    xml::GrowingFile file(doc, path);
    AddAndSave(doc, file, path, 0, 4);
    fs::path spare;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename() != "trace.xml") spare = e.path();
    ASSERT_FALSE(spare.empty()) << "the spare copy";
    fs::remove(spare);
    c.swap(spare, victim);
    const fn::NodeState victimBefore = fn::StateOf(victim), swapped = fn::StateOf(spare);
    AddAndSave(doc, file, path, 4, 8);
    EXPECT_EQ(fn::StateOf(victim), victimBefore);
    EXPECT_EQ(fn::StateOf(spare), swapped);
    file.DropSpare();
    EXPECT_EQ(fn::StateOf(spare), swapped) << "not removed either";
  }
}

// The spare copy was the file until the last save, and someone saving into the file
// itself (a colleague continuing the trace) may have written it since: a spare written
// by someone else, to another length or to the same one, is not gone on from (the save
// would write from its middle), and the file stays a whole save. The same holds for the
// file under its name.
TEST(XmlGrowingFile, AFileOrSpareSomeoneWroteIntoIsNotGoneOn) {
  struct Case {
    const char* what;
    bool spare;  // the spare copy, or the file
    bool same_size;
  } cases[] = {
      {"the spare, to another length", true, false},
      {"the spare, to the same length", true, true},
      {"the file, to the same length", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path path = dir.path() / "trace.xml";
    xml::Document doc = EmptyTrace();
    xml::GrowingFile file(doc, path);
    AddAndSave(doc, file, path, 0, 4);
    fs::path written = path;
    if (c.spare) {
      for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename() != "trace.xml") written = e.path();
      ASSERT_NE(written, path) << "the spare copy";
    }
    // Past the clock's tick, however coarse: the write gets times of its own.
    ::usleep(20000);
    const std::string text = ReadFile(written);
    const std::string other = c.same_size ? std::string(text.size(), ' ') : "<TraceRecords/>\n";
    files::FileDescriptor fd(::open(written.c_str(), O_WRONLY | O_CLOEXEC | (c.same_size ? 0 : O_TRUNC)));
    ASSERT_GE(fd.get(), 0);
    ASSERT_FALSE(files::WriteAllAt(fd.get(), other, 0));
    fd.Reset(-1);
    AddAndSave(doc, file, path, 4, 8);
  }
}

// Long names: a file whose name is near the limit saves (the new file's name is cut to
// fit), through a short link too; a link whose text joined to its folder passes the path
// limit is followed as the system follows it; and a chain of 40 links is followed, one
// of 41 refused.
TEST(FileSaves, LongNamesAndLongLinksAreFollowedAsTheSystemFollowsThem) {
  TempDir dir;
  for (size_t length : {234u, 240u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".xml";
    const xml::Document doc = BuildTrace();
    EXPECT_EQ(Text(doc.Save(dir.path() / name)), "saved");
    fs::create_symlink(name, dir.path() / "short.xml");
    xml::Document grown = EmptyTrace();
    xml::GrowingFile file(grown, dir.path() / "short.xml");
    AddAndSave(grown, file, dir.path() / name, 0, 4);
    file.DropSpare();
    EXPECT_TRUE(fs::is_symlink(dir.path() / "short.xml"));
    fs::remove(dir.path() / name);
    fs::remove(dir.path() / "short.xml");
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});

  // dir/a.../a... (12 levels of 200 bytes) holds a link whose text goes down another
  // 10 levels of 200 bytes: joined, past PATH_MAX (4096).
  const std::string level(200, 'a');
  fs::path deep = dir.path();
  for (int i = 0; i < 12; ++i) deep /= level;
  fs::create_directories(deep);
  const int deepFd = ::open(deep.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(deepFd, 0);
  std::string down;
  int at = ::dup(deepFd);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(::mkdirat(at, level.c_str(), 0755), 0);
    const int next = ::openat(at, level.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
    down += level + "/";
  }
  ASSERT_GT(deep.string().size() + down.size(), size_t(PATH_MAX));
  fs::create_symlink(down + "far.xml", deep / "far.xml");
  const xml::Document doc = BuildTrace();
  EXPECT_EQ(Text(doc.Save(deep / "far.xml")), "saved");
  const int far = ::openat(at, "far.xml", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(far, 0);
  char buffer[8192];
  const ssize_t n = ::read(far, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, size_t(std::max<ssize_t>(n, 0))), doc.ToString());
  ::close(far);
  ::close(at);
  ::close(deepFd);
  EXPECT_TRUE(fs::is_symlink(deep / "far.xml"));

  // link0 -> link1 -> ... -> linkN -> end.xml
  for (int links : {40, 41}) {
    SCOPED_TRACE(links);
    TempDir chain;
    for (int i = 0; i < links; ++i)
      fs::create_symlink(i + 1 == links ? "end.xml" : "link" + std::to_string(i + 1), chain.path() / ("link" + std::to_string(i)));
    const std::error_code ec = doc.Save(chain.path() / "link0");
    if (links == 40) {
      EXPECT_EQ(Text(ec), "saved");
      EXPECT_EQ(ReadFile(chain.path() / "end.xml"), doc.ToString());
    } else {
      EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);
      EXPECT_FALSE(fs::exists(chain.path() / "end.xml"));
    }
  }
}

// A regular file held under a lease (a file server's client holds it) is read once the
// lease is let go, not refused because it would wait.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A trace of `records` records: a text of some pages.
xml::Document TraceOf(int records) {
  xml::Document doc = EmptyTrace();
  for (int i = 0; i < records; ++i) AddRecord(doc, doc.DocumentElement(), i);
  return doc;
}

// A colleague's save of another user's file, where a new file could not be given the
// file's owner and group, writes the file itself: its owner, group, mode, ACL,
// attributes and hard links all stay (the team, the owner and the colleague keep exactly
// their access), and no other file is made. A colleague whom the file's permissions do
// not let write it is refused, the file untouched, though the team's folder would let
// them replace it. The owner reads and saves the file as before.
TEST(FileSaves, AColleaguesSaveWritesTheFileItselfAndKeepsAllItHad) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to act as colleagues";
  const fn::Colleague& owner = fn::kColleagueA;
  const fn::Colleague& colleague = fn::kColleagueB;
  struct Case {
    const char* what;
    mode_t mode;
    int aclGroup;  // the group's permissions in an ACL giving the colleague read and write; -1: no ACL
    bool saved;
  } cases[] = {
      {"the owner's group may write, the colleague by ACL", 0660, 6, true},
      {"a private file the colleague may write by ACL", 0600, 0, true},
      {"a file the colleague may only read", 0644, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path team = dir.path() / "team";
    fs::create_directory(team);
    ASSERT_EQ(::chown(team.c_str(), owner.uid, fn::kTeamGroup), 0);
    ASSERT_EQ(::chmod(team.c_str(), 02775), 0);  // the team's: new files get its group
    const fs::path file = team / "trace.xml", link = team / "linked.xml";
    WriteFile(file, "the owner's old text");
    ASSERT_EQ(::chown(file.c_str(), owner.uid, owner.gid), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.aclGroup >= 0 && !fn::SetAcl(file, 6, colleague.uid, 6, unsigned(c.aclGroup), 6, 0))
      GTEST_SKIP() << "no ACLs on " << dir.path();
    if (::setxattr(file.c_str(), "user.origin", "bench 7", 7, 0) != 0) GTEST_SKIP() << "no user attributes";
    fs::create_hard_link(file, link);
    const fn::NodeState before = fn::StateOf(file);
    const auto names = Names(team);

    const xml::Document doc = TraceOf(3);
    EXPECT_TRUE(fn::RunAs(colleague, [&] {
      const std::error_code ec = doc.Save(file);
      return c.saved ? !ec : ec == std::errc::permission_denied;
    }));
    fn::NodeState expected = before;
    if (c.saved) expected.content = doc.ToString();
    EXPECT_EQ(fn::StateOf(file), expected);
    EXPECT_EQ(fn::StateOf(link), expected) << "the hard link is still the same file";
    EXPECT_EQ(Names(team), names) << "no other file";
    EXPECT_TRUE(fn::RunAs(owner, [&] { return ReadFile(file) == expected.content && !TraceOf(1).Save(file); }));
  }
}

// The owner's save (a new file renamed into place) keeps the set-id bits: the mode is
// set once the data is written, which clears them.
TEST(FileSaves, TheOwnersSaveKeepsTheSetIdBits) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to act as a user";
  const fn::Colleague& owner = fn::kColleagueA;
  const struct {
    mode_t mode;
    gid_t gid;
  } cases[] = {{04754, owner.gid}, {02774, fn::kTeamGroup}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.path().c_str(), owner.uid, owner.gid), 0);
    const fs::path file = dir.path() / "tool.xml";
    WriteFile(file, "old");
    ASSERT_EQ(::chown(file.c_str(), owner.uid, c.gid), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    fn::NodeState expected = fn::StateOf(file);
    const xml::Document doc = TraceOf(2);
    EXPECT_TRUE(fn::RunAs(owner, [&] { return !doc.Save(file); }));
    expected.content = doc.ToString();
    EXPECT_EQ(fn::StateOf(file), expected);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"tool.xml"});
  }
}

// A save in place that meets a full disk leaves the old text whole, reports the
// failure and makes no other file.
TEST(FileSaves, AnInPlaceSaveOnAFullDiskLeavesTheOldTextWhole) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to act as colleagues";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const fn::Mount disk = fn::Mount::Tmpfs(dir.path() / "disk", 64 * 4096);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path work = disk.path() / "work", fill = disk.path() / "fill";
  fs::create_directory(work);
  fs::create_directory(fill);
  ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
  const fs::path file = work / "trace.xml";
  WriteFile(file, std::string(6000, 'o'));  // two pages
  ASSERT_EQ(::chown(file.c_str(), fn::kColleagueA.uid, fn::kTeamGroup), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
  const xml::Document doc = TraceOf(200);
  ASSERT_GT(doc.ToString().size(), 5 * 4096u);
  ASSERT_TRUE(fn::FillUp(fill));
  const fn::NodeState before = fn::StateOf(file);
  EXPECT_TRUE(fn::RunAs(fn::kColleagueB, [&] { return doc.Save(file) == std::errc::no_space_on_device; }));
  EXPECT_EQ(fn::StateOf(file), before);
  EXPECT_EQ(Names(work), std::vector<std::string>{"trace.xml"});
}

// A link on the way to the file is held to the same rule as the file's own link,
// whatever the system's setting (fs.protected_symlinks): another user's link in a shared
// folder with the sticky bit, naming their own folder where the file is their link to
// root's private notes, is refused as the file's own link would be, reached in the
// path's folder part or in the folder part of a link of the process; the notes, the
// links and the folders stay as they were. The folder owner's link, and the process's
// own, are followed.
TEST(FileSaves, ALinkOnTheWayIsHeldToTheRuleOfTheFilesOwnLink) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to make links as other users";
  struct Case {
    const char* what;
    uid_t folderOwner;  // of the shared folder
    uid_t wayOwner;     // of its link to the other user's folder; 0: the process's own
    bool throughOwnLink;  // saved through the process's own link, whose text goes that way
    bool followed;
  } cases[] = {
      {"another user's link in the path", 0, fn::kOtherUser, false, false},
      {"another user's link in a link's text", 0, fn::kOtherUser, true, false},
      {"a third user's link in another user's folder", fn::kOtherUser, fn::kThirdUser, false, false},
      {"the folder owner's link", fn::kOtherUser, fn::kOtherUser, false, true},
      {"the process's own link", fn::kOtherUser, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path shared = dir.path() / "shared", theirs = dir.path() / "theirs", secret = dir.path() / "private";
    for (const fs::path& folder : {shared, theirs, secret}) fs::create_directory(folder);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(theirs.c_str(), fn::kOtherUser, fn::kOtherUser), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    const fs::path notes = secret / "notes.xml";
    WriteFile(notes, "root's notes");
    ASSERT_EQ(::chmod(notes.c_str(), 0600), 0);
    ASSERT_TRUE(fn::MakeLinkAs(fn::kOtherUser, notes.string(), theirs / "A.xml"));
    if (c.wayOwner == 0) {
      fs::create_symlink(theirs, shared / "way");
    } else {
      ASSERT_TRUE(fn::MakeLinkAs(c.wayOwner, theirs.string(), shared / "way"));
    }
    const fs::path saved = c.throughOwnLink ? dir.path() / "mine.xml" : shared / "way" / "A.xml";
    if (c.throughOwnLink) fs::create_symlink("shared/way/A.xml", saved);
    const fn::NodeState notesBefore = fn::StateOf(notes), linkBefore = fn::StateOf(theirs / "A.xml"),
                        wayBefore = fn::StateOf(shared / "way");
    const xml::Document doc = BuildTrace();

    const std::error_code whole = doc.Save(saved);
    xml::GrowingFile growing(doc, saved);
    const std::error_code grown = growing.Save();
    if (c.followed) {
      EXPECT_FALSE(whole) << whole.message();
      EXPECT_FALSE(grown) << grown.message();
      EXPECT_EQ(ReadFile(notes), doc.ToString());
      EXPECT_EQ(fn::StateOf(notes).mode & 07777, 0600u);
    } else {
      EXPECT_EQ(whole, files::Refusal::kLinkNotFollowed) << Text(whole);
      EXPECT_EQ(grown, files::Refusal::kLinkNotFollowed) << Text(grown);
      EXPECT_EQ(fn::StateOf(notes), notesBefore);
    }
    growing.DropSpare();
    EXPECT_EQ(fn::StateOf(theirs / "A.xml"), linkBefore);
    EXPECT_EQ(fn::StateOf(shared / "way"), wayBefore);
    EXPECT_EQ(Names(secret), std::vector<std::string>{"notes.xml"});
    EXPECT_EQ(Names(theirs), std::vector<std::string>{"A.xml"});
    EXPECT_EQ(Names(shared), std::vector<std::string>{"way"});
  }
}

// A file's old text is written over only once a copy of it waits beside the file, where
// a failure of the write cannot reach it: the process's own, readable as the file is,
// synced under a name of its own, only then named ".old" and its folder synced, all
// before the file is written, and gone afterwards, whether the write succeeded or failed
// part way (the old text then back in the file, exactly).
TEST(FileSaves, AnInPlaceSaveKeepsTheOldTextBesideTheFileUntilTheNewOneIsWhole) {
  TempDir dir;
  const fs::path file = dir.path() / "trace.xml";
  const std::string old = "the old text";
  WriteFile(file, old);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  files::Place place;
  ASSERT_FALSE(files::Resolve(file, place));
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a write that fails part way" : "a write that succeeds");
    std::vector<std::string> beside;
    fn::NodeState copy;
    const files::WriteStep step = [&](int fd, std::string_view data) {
      for (const std::string& name : Names(dir.path())) {
        if (name == "trace.xml") continue;
        beside.push_back(name);
        copy = fn::StateOf(dir.path() / name);
      }
      if (!fails) return files::WriteAll(fd, data);
      (void)files::WriteAll(fd, data.substr(0, 4));
      return std::make_error_code(std::errc::no_space_on_device);
    };
    const std::error_code ec = files::WriteInPlace(place, "the new, longer text", step);
    EXPECT_EQ(ec, fails ? std::make_error_code(std::errc::no_space_on_device) : std::error_code()) << Text(ec);
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_TRUE(beside[0].starts_with(".trace.xml.") && beside[0].ends_with(".old")) << beside[0];
    EXPECT_EQ(copy.content, old);
    EXPECT_EQ(copy.mode, S_IFREG | 0644u);
    EXPECT_EQ(copy.uid, ::geteuid());
    EXPECT_EQ(ReadFile(file), fails ? old : "the new, longer text");
    EXPECT_EQ(fn::StateOf(file).mode & 07777, 0644u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"trace.xml"});
    WriteFile(file, old);
  }
  bool traced = false;
  const std::vector<std::string> seen =
      fn::SyncsAndRenames([&] { return !files::WriteInPlace(place, "the newest text"); }, traced);
  if (!traced) GTEST_SKIP() << "cannot trace a child here";
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].starts_with("fsync " + (dir.path() / ".trace.xml.").string()) && seen[0].ends_with(".tmp"))
      << seen[0];
  EXPECT_EQ(seen[1], "rename");
  EXPECT_EQ(seen[2], "fsync " + dir.path().string());
  EXPECT_EQ(seen[3], "fsync " + file.string());
  EXPECT_EQ(ReadFile(file), "the newest text");
}

// A colleague's save into the owner's file, in a shared folder with the sticky bit, that
// is killed on the way never leaves a cut copy under a copy's name: killed while writing
// the copy (a file size limit stops it part way), nothing named ".old" is left; killed
// while writing the file, the copy holds the whole old text, and the owner may read it
// (as the file's group may) while a user the file keeps out may not. The colleague's next
// save, which completes, leaves nothing beside the file.
TEST(FileSaves, AnInterruptedSaveLeavesNoCutCopyAndTheNextSaveRemovesWhatItLeft) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to mount file systems and act as colleagues";
  const fn::Colleague& owner = fn::kColleagueA;
  const fn::Colleague& colleague = fn::kColleagueB;
  constexpr uid_t kStranger = 4244;  // in neither user's groups
  std::string old, text;
  for (int n = 0; old.size() < 600'000; ++n) old += "old line " + std::to_string(n) + "\n";
  for (int n = 0; text.size() < 700'000; ++n) text += "new line " + std::to_string(n) + "\n";
  for (const bool ext4 : {false, true}) {
    for (const bool inCopy : {true, false}) {
      SCOPED_TRACE(std::string(ext4 ? "ext4, " : "tmpfs, ") + (inCopy ? "killed writing the copy" : "killed writing the file"));
      TempDir dir;
      ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
      const fn::Mount disk = ext4 ? fn::Mount::Ext4Image(dir.path() / "disk", dir.path() / "disk.img", 16 << 20)
                                  : fn::Mount::Tmpfs(dir.path() / "disk", 16 << 20);
      if (!disk.mounted()) GTEST_SKIP() << disk.why();
      const fs::path team = disk.path() / "team", file = team / "trace.xml";
      fs::create_directory(team);
      ASSERT_EQ(::chmod(team.c_str(), 01777), 0);
      WriteFile(file, old);
      ASSERT_EQ(::chown(file.c_str(), owner.uid, fn::kTeamGroup), 0);
      ASSERT_EQ(::chmod(file.c_str(), 0660), 0);

      fn::Child save(
          [&] {
            files::Place place;
            if (files::Resolve(file, place)) return false;
            if (inCopy) {
              const rlimit none{0, 0}, half{old.size() / 2, old.size() / 2};
              ::setrlimit(RLIMIT_CORE, &none);
              ::setrlimit(RLIMIT_FSIZE, &half);
              return !files::ReplaceAt(place, text);
            }
            return !files::ReplaceAt(place, text, [](int fd, std::string_view data) {
              (void)files::WriteAll(fd, data.substr(0, data.size() / 2));
              ::raise(SIGKILL);
              return std::error_code();
            });
          },
          &colleague);
      EXPECT_FALSE(save.Wait()) << "killed on the way";
      std::vector<std::string> copies;
      for (const std::string& name : Names(team)) {
        if (name.ends_with(".old")) copies.push_back(name);
      }
      if (inCopy) {
        EXPECT_EQ(copies, std::vector<std::string>{}) << "no cut copy has a copy's name";
        EXPECT_EQ(ReadFile(file), old);
        EXPECT_EQ(Names(team).size(), 2u) << "the cut copy, under another name";
      } else {
        ASSERT_EQ(copies.size(), 1u);
        const fs::path copy = team / copies[0];
        EXPECT_EQ(ReadFile(copy), old);
        EXPECT_TRUE(fn::RunAs(owner, [&] { return ReadFile(copy) == old; })) << "the owner takes the old text back";
        EXPECT_TRUE(fn::RunAs(kStranger, [&] { return ::open(copy.c_str(), O_RDONLY) < 0 && errno == EACCES; }))
            << "no one else reads it";
      }
      EXPECT_TRUE(fn::RunAs(colleague, [&] { return !files::ReplaceFile(file, text); }));
      EXPECT_EQ(ReadFile(file), text);
      EXPECT_EQ(Names(team), std::vector<std::string>{"trace.xml"});
    }
  }
}

// On a copy-on-write file system (btrfs) an overwrite takes new blocks, and writing the
// old text back would take new ones again: a colleague's save in place on a nearly full
// disk, with room for part of the new text, fails with the system's error and leaves
// the old text exactly (its blocks put back) and no other file.
TEST(FileSaves, AnInPlaceSaveOnAFullCopyOnWriteDiskKeepsTheOldTextExactly) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to mount a file system and act as colleagues";
  const auto lines = [](const std::string& word, size_t size) {
    std::string text;
    for (size_t n = 0; text.size() < size; ++n) text += word + " line " + std::to_string(n) + "\n";
    text.resize(size);
    return text;
  };
  const std::string old = lines("old", 2'000'000), text = lines("new", 2'000'000);
  for (const size_t room : {size_t(500'000), size_t(1'500'000)}) {
    SCOPED_TRACE(room);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fn::Mount disk = fn::Mount::BtrfsImage(dir.path() / "disk", dir.path() / "disk.img", size_t(128) << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const fs::path work = disk.path() / "work", fill = disk.path() / "fill";
    fs::create_directory(work);
    fs::create_directory(fill);
    ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
    const fs::path file = work / "trace.xml";
    WriteFile(file, old);
    ASSERT_EQ(::chown(file.c_str(), fn::kColleagueA.uid, fn::kTeamGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    ASSERT_TRUE(fn::FillUp(fill));
    ASSERT_TRUE(fn::FreeUp(fill, room));
    const fn::NodeState before = fn::StateOf(file);
    EXPECT_TRUE(fn::RunAs(fn::kColleagueB, [&] { return files::ReplaceFile(file, text) == std::errc::no_space_on_device; }));
    const fn::NodeState after = fn::StateOf(file);
    EXPECT_TRUE(after.content == old) << "the old text is kept exactly: " << after.content.size() << " bytes, "
                                      << std::count(after.content.begin(), after.content.end(), '\0') << " NUL";
    EXPECT_TRUE(after == before);
    EXPECT_EQ(Names(work), std::vector<std::string>{"trace.xml"});
  }
}

// A file with other hard links is written in place by every save, a whole save or a
// growing file's, through either name: every name shows each save, the names stay one
// file, and nothing else is left.
TEST(FileSaves, AHardLinkedFileShowsEverySaveUnderEveryName) {
  struct Case {
    const char* what;
    bool growing;
    bool throughOther;  // saved under the other name
  } cases[] = {
      {"a whole save", false, false},
      {"a whole save under the other name", false, true},
      {"a growing file's saves", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path traces = dir.path() / "traces", elsewhere = dir.path() / "elsewhere";
    fs::create_directory(traces);
    fs::create_directory(elsewhere);
    const fs::path file = traces / "trace.xml", other = elsewhere / "kept.xml";
    WriteFile(file, "OLD");
    fs::create_hard_link(file, other);
    const fs::path saved = c.throughOther ? other : file;
    xml::Document doc = EmptyTrace();
    {
      xml::GrowingFile growing(doc, saved);
      for (int i = 0; i < (c.growing ? 5 : 1); ++i) {
        AddRecord(doc, doc.DocumentElement(), i);
        const std::error_code ec = c.growing ? growing.Save() : doc.Save(saved);
        ASSERT_FALSE(ec) << Text(ec);
        EXPECT_EQ(ReadFile(file), doc.ToString()) << "save " << i;
        EXPECT_EQ(ReadFile(other), doc.ToString()) << "save " << i;
      }
    }
    struct stat a {}, b {};
    ASSERT_EQ(::stat(file.c_str(), &a), 0);
    ASSERT_EQ(::stat(other.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
    EXPECT_EQ(Names(traces), std::vector<std::string>{"trace.xml"});
    EXPECT_EQ(Names(elsewhere), std::vector<std::string>{"kept.xml"});
  }
}

// In an append-only folder no name can be removed or renamed: a save that would make a
// new file there (the process's own file, a file not there yet) is refused before
// anything is made; a colleague's save, which writes the file itself, goes on.
TEST(FileSaves, AnAppendOnlyFolderIsRefusedBeforeAnythingIsMade) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  fn::AppendOnlyFolder folder(dir.path());
  if (!folder.ready()) GTEST_SKIP() << folder.why();
  folder.Open();
  const fs::path mine = folder.path() / "mine.xml", theirs = folder.path() / "theirs.xml";
  WriteFile(mine, "old");
  WriteFile(theirs, "old");
  ASSERT_EQ(::chown(theirs.c_str(), fn::kColleagueA.uid, fn::kTeamGroup), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0660), 0);
  folder.Seal();
  const auto names = Names(folder.path());
  const xml::Document doc = TraceOf(2);
  for (const fs::path& refused : {mine, folder.path() / "new.xml"}) {
    SCOPED_TRACE(refused);
    const fn::NodeState before = fn::StateOf(refused);
    EXPECT_EQ(doc.Save(refused), files::Refusal::kAppendOnlyOrImmutable);
    EXPECT_EQ(fn::StateOf(refused), before);
    EXPECT_EQ(Names(folder.path()), names);
  }
  EXPECT_TRUE(fn::RunAs(fn::kColleagueB, [&] { return !doc.Save(theirs); }));
  EXPECT_EQ(ReadFile(theirs), doc.ToString());
  EXPECT_EQ(Names(folder.path()), names);
}

// A growing file saved again and again by a user: a colleague continuing another user's
// trace, where no spare copy could have the file's owner and group, writes the file
// itself at every save (its owner, group, mode, ACL, attributes and hard links stay, and
// no other file is made); the owner's saves, which trade names with a spare copy, keep
// the file's set-id bits. Every save's file is a whole save.
TEST(XmlGrowingFile, AUsersSavesKeepEverythingTheFileHad) {
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to act as colleagues";
  const fn::Colleague& owner = fn::kColleagueA;
  struct Case {
    const char* what;
    const fn::Colleague& saver;
    mode_t mode;
    gid_t gid;
    bool acl;  // an ACL entry gives the colleague read and write
  } cases[] = {
      {"a colleague, by an ACL entry", fn::kColleagueB, 0600, owner.gid, true},
      {"a colleague of the team", fn::kColleagueB, 0660, fn::kTeamGroup, false},
      {"the owner, set-user-id", owner, 04754, owner.gid, false},
      {"the owner, set-group-id for the team", owner, 02774, fn::kTeamGroup, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path folder = dir.path() / "team";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner.uid, fn::kTeamGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    const fs::path path = folder / "trace.xml", link = folder / "linked.xml";
    xml::Document doc = TraceOf(3);
    ASSERT_FALSE(doc.Save(path));
    ASSERT_EQ(::chown(path.c_str(), owner.uid, c.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.acl && !fn::SetAcl(path, 6, c.saver.uid, 6, 0, 6, 0)) GTEST_SKIP() << "no ACLs on " << dir.path();
    if (::setxattr(path.c_str(), "user.origin", "bench 7", 7, 0) != 0) GTEST_SKIP() << "no user attributes";
    const bool colleague = &c.saver != &owner;
    if (colleague) fs::create_hard_link(path, link);
    const fn::NodeState before = fn::StateOf(path);
    EXPECT_TRUE(fn::RunAs(c.saver, [&] {
      xml::GrowingFile file(doc, path);
      for (int i = 3; i < 10; ++i) {
        AddRecord(doc, doc.DocumentElement(), i);
        if (file.Save() || ReadFile(path) != doc.ToString()) return false;
      }
      return true;
    }));
    xml::Document expectedDoc = TraceOf(10);
    fn::NodeState expected = before;
    expected.content = expectedDoc.ToString();
    EXPECT_EQ(fn::StateOf(path), expected);
    std::vector<std::string> names{"trace.xml"};
    if (colleague) {
      EXPECT_EQ(fn::StateOf(link), expected) << "the hard link is still the file";
      names.insert(names.begin(), "linked.xml");
    }
    EXPECT_EQ(Names(folder), names) << "nothing else is left";
  }
}

TEST(FileReads, AFileUnderALeaseIsReadOnceTheLeaseIsLetGo) {
  TempDir dir;
  const fs::path path = dir.path() / "trace.xml";
  ASSERT_FALSE(BuildTrace().Save(path));
  fn::LeaseHolder holder(path, 200);
  if (!holder.leased()) GTEST_SKIP() << "no leases here";
  xml::Document loaded;
  EXPECT_TRUE(loaded.Load(path)) << loaded.LoadError();
  EXPECT_EQ(loaded.ToString(), BuildTrace().ToString());
  EXPECT_TRUE(holder.Finished()) << "the lease was broken and let go";
}

}  // namespace
