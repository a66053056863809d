// xml::Document: building a trace-like document, saving and loading it back,
// refusing malformed and DTD-carrying files, atomic saving, detached-node rules.
#include "platform/xml/document.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
