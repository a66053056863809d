// The communications setup window: first-run choices, setup.ini read lazily and written
// at the end only after a load, whole or not at all, short and bad files, Cancel, the
// address box, Test, and where the data root is.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/core/comm_setup.h"
#include "app/core/data_root.h"
#include "app/core/link_guard.h"
#include "tests/app/core/child_process.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/files_fixture.h"
#include "tests/fixtures/file_nodes.h"

namespace {

using wavorin::CommSetup;
using wavorin::kGpib;
using wavorin::kSerialPort;
using wavorin::ModalWindow;
using wavorin::SetupState;
using wavorin_test::FakeUi;
using wavorin_test::RecordingLink;
using wavorin_test::TempDir;

using Bytes = std::vector<unsigned char>;

struct SetupFixture {
  TempDir root;
  FakeUi ui;
  wavorin::AppState state;
  wavorin::LinkGuard guard{state};
  RecordingLink serial, gpib;
  CommSetup setup{ui, guard, root.path()};
  SetupFixture() { setup.UseLinks(&serial, &gpib); }

  void WriteFile(const Bytes& b) {
    std::ofstream(setup.SetupFile(), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  Bytes ReadFile() {
    std::ifstream in(setup.SetupFile(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
};

void ExpectChoices(const SetupState& s, int commType, int baud, int port, int address) {
  EXPECT_EQ(s.commType.selected, commType);
  EXPECT_EQ(s.baud.selected, baud);
  EXPECT_EQ(s.commList, port);
  EXPECT_EQ(s.gpibPort, address);
  // Only the chosen link's controls are enabled.
  const bool serial = commType == kSerialPort;
  if (commType >= 0) {
    EXPECT_EQ(s.baud.enabled[0], serial);
    EXPECT_EQ(s.baud.enabled[1], serial);
    EXPECT_EQ(s.commListEnabled, serial);
    EXPECT_EQ(s.gpibPortEnabled, !serial);
  }
}

TEST(CommSetup, FirstRunDefaultsAndTheFileWrittenAtTheEnd) {
  SetupFixture f;
  f.setup.Show();
  EXPECT_EQ(f.ui.shown, std::vector<ModalWindow>{ModalWindow::kSetup});
  ExpectChoices(f.setup.state(), kGpib, 0, 1, 5);
  EXPECT_EQ(f.setup.state().gpibText, "5");
  EXPECT_FALSE(std::filesystem::exists(f.setup.SetupFile()));  // loading creates nothing
  f.setup.ClickOk();
  EXPECT_EQ(f.ui.hidden, std::vector<ModalWindow>{ModalWindow::kSetup});
  f.setup.Unload();
  EXPECT_EQ(f.ReadFile(), (Bytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00,
                                 0x05, 0x00}));
}

TEST(CommSetup, NeverLoadedNeitherReadsNorWrites) {
  SetupFixture f;
  f.setup.Unload();
  EXPECT_FALSE(std::filesystem::exists(f.setup.SetupFile()));

  SetupFixture g;
  const Bytes odd{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x07};
  g.WriteFile(odd);
  g.setup.Unload();
  EXPECT_FALSE(g.setup.loaded());
  EXPECT_EQ(g.ReadFile(), odd);
}

TEST(CommSetup, FileChoicesRoundTrip) {
  SetupFixture f;
  f.WriteFile({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x0C, 0x00});
  EXPECT_EQ(f.setup.ChosenLink(), &f.serial);  // a link operation loads the window
  ExpectChoices(f.setup.state(), kSerialPort, 1, 3, 12);  // any non-zero value selects
  EXPECT_EQ(f.setup.state().gpibText, "12");
  EXPECT_STREQ(CommSetup::CommPortText(f.setup.state().commList), "COM3");
  f.setup.Unload();
  EXPECT_EQ(f.ReadFile(), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00,
                                 0x0C, 0x00}));
}

TEST(CommSetup, ShortFilesAndBadIndexesKeepTheInitialChoices) {
  struct Case {
    const char* what;
    Bytes file;
    int commType, baud, port, address;
  };
  const Case cases[] = {
      {"5 bytes: two values and half a third", {0xFF, 0xFF, 0x00, 0x00, 0x00}, kSerialPort, 0, 1,
       5},
      {"empty", {}, kGpib, 0, 1, 5},
      {"address 31, port 5",
       {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x05, 0x00, 0x1F, 0x00}, kGpib, 0, 1, 5},
      {"no list entry (-1)",
       {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, kGpib, 0, 1, 5},
      {"port 0 and address 0 are the lists' None",
       {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, kGpib, 0, 0, 0},
      {"longer than 12 bytes",
       {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x04, 0x00, 0x1E, 0x00, 0x01, 0x02}, kGpib,
       1, 4, 30},
      {"no link type selected",
       {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x05, 0x00}, -1, 0, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupFixture f;
    f.WriteFile(c.file);
    f.setup.Show();
    ExpectChoices(f.setup.state(), c.commType, c.baud, c.port, c.address);
  }
}

TEST(CommSetup, CancelRestoresWhatActivationSaw) {
  SetupFixture f;
  f.setup.Show();
  f.setup.ChooseCommType(kSerialPort);
  f.setup.ChooseCommPort(3);
  f.setup.ChooseBaud(1);
  f.setup.ChooseGpibAddress(7);
  ExpectChoices(f.setup.state(), kSerialPort, 1, 3, 7);
  f.setup.ClickCancel();
  ExpectChoices(f.setup.state(), kGpib, 0, 1, 5);
  EXPECT_EQ(f.ui.hidden, std::vector<ModalWindow>{ModalWindow::kSetup});

  // OK keeps the choices, and the next activation remembers those.
  f.setup.Show();
  f.setup.ChooseCommType(kSerialPort);
  f.setup.ChooseCommPort(4);
  f.setup.ClickOk();
  f.setup.Show();
  f.setup.ChooseCommType(kGpib);
  f.setup.ClickCancel();
  ExpectChoices(f.setup.state(), kSerialPort, 0, 4, 5);
}

TEST(CommSetup, EnterInTheAddressBox) {
  struct Case {
    const char* typed;
    int address;
    const char* shown;
    bool beep;
  };
  const Case cases[] = {
      {"12", 12, "12", false},  {"2.5", 2, "2.5", false}, {"3.5", 4, "3.5", false},
      {" 7 ", 7, " 7 ", false}, {"30", 30, "30", false},  {"1", 1, "1", false},
      {"31", 5, "5", true},     {"abc", 5, "5", true},    {"0", 5, "5", true},
      {"0.5", 5, "5", true},    {"30.5", 5, "5", true},   {"", 5, "5", true},
      {"nan", 5, "5", true},    {"1e999", 5, "5", true},
  };
  for (const Case& c : cases) {
    SetupFixture f;
    f.setup.Show();
    f.setup.ChooseGpibAddress(9);
    f.setup.EnterAddress(c.typed);
    EXPECT_EQ(f.setup.state().gpibPort, c.address) << '"' << c.typed << '"';
    EXPECT_EQ(f.setup.state().gpibText, c.shown) << '"' << c.typed << '"';
    EXPECT_EQ(f.ui.beeps, c.beep ? 1 : 0) << '"' << c.typed << '"';
  }
}

TEST(CommSetup, TestRunsTheChosenLinksTest) {
  SetupFixture f;
  f.setup.ClickTest();
  EXPECT_EQ(f.gpib.calls, std::vector<std::string>{"test"});
  EXPECT_EQ(f.ui.busyPointer, (std::vector<bool>{true, false}));
  f.setup.ChooseCommType(kSerialPort);
  f.setup.ClickTest();
  EXPECT_EQ(f.serial.calls, std::vector<std::string>{"test"});
}

TEST(CommSetup, UnwritableFileLosesTheChoicesQuietly) {
  SetupFixture f;
  std::filesystem::create_directory(f.setup.SetupFile());  // a folder in the file's place
  f.setup.Show();
  f.setup.Unload();
  EXPECT_TRUE(f.ui.messages.empty());
  EXPECT_TRUE(std::filesystem::is_directory(f.setup.SetupFile()));
}

// Serial Port, 19200 bps, COM3, address 7.
const Bytes kSerialCom3 = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x07, 0x00};

// The data root's files but setup.ini: temporary files a write left behind.
std::vector<std::filesystem::path> OtherFiles(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(root))
    if (entry.path().filename() != "setup.ini") found.push_back(entry.path());
  return found;
}

// The program ends with the window loaded and a choice changed while the disk is full (no
// file may grow; the signal for a too-large file is ignored, as the write then fails).
TEST(CommSetup, AFullDiskAtTheEndKeepsTheOldFile) {
  wavorin_test::StartedCore app;
  const std::filesystem::path file = app.core.setup.SetupFile();
  wavorin_test::WriteBytes(file, kSerialCom3);
  const std::string ended = wavorin_test::InChild([&app] {
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) return std::string("[no limit]");
    std::signal(SIGXFSZ, SIG_IGN);
    app.core.setup.Show();
    app.core.setup.ChooseGpibAddress(9);
    app.main.RequestClose();
    return "closes " + std::to_string(app.ui.closes) + ", messages " +
           std::to_string(app.ui.messages.size());
  });
  EXPECT_EQ(ended, "closes 1, messages 0") << "the program ends normally and quietly";
  EXPECT_EQ(wavorin_test::ReadBytes(file), kSerialCom3);
  EXPECT_EQ(OtherFiles(app.root.path()), std::vector<std::filesystem::path>{});
}

// As a user who may write the folder but has made setup.ini read-only: the end leaves it
// as it is, quietly; once writable again, the next end replaces it.
TEST(CommSetup, AReadOnlyFileIsKeptAndAWritableOneReplaced) {
  const wavorin_test::Unprivileged user = wavorin_test::FindUnprivileged();
  if (!user.available) GTEST_SKIP() << "running as root and no user nobody to become";
  SetupFixture f;
  std::filesystem::permissions(f.root.path(), std::filesystem::perms::all);
  const std::string seen = wavorin_test::InChild([&f, &user] {
    if (!wavorin_test::BecomeUnprivileged(user)) return std::string("[still privileged]");
    using std::filesystem::perms;
    std::string seen;
    for (const perms mode : {perms::owner_read | perms::group_read | perms::others_read,
                             perms::owner_read | perms::owner_write}) {
      std::filesystem::remove(f.setup.SetupFile());  // the user's own file, made afresh
      f.WriteFile(kSerialCom3);
      std::filesystem::permissions(f.setup.SetupFile(), mode);
      f.setup.Show();
      f.setup.ChooseGpibAddress(9);
      f.setup.Unload();
      const Bytes now = f.ReadFile();
      if (now == kSerialCom3) seen += "kept; ";
      else if (now.size() == 12 && now[10] == 9) seen += "replaced; ";  // address 9
      else seen += "other; ";
    }
    return seen + std::to_string(f.ui.messages.size()) + " messages";
  });
  EXPECT_EQ(seen, "kept; replaced; 0 messages");
  EXPECT_EQ(OtherFiles(f.root.path()), std::vector<std::filesystem::path>{});
}

// setup.ini kept as a link into a folder of the user's own stays a link: the end writes
// the file it names, or makes it when the link dangles, and leaves nothing beside it.
// Run as root (the program started with sudo), a user's setup.ini stays the user's,
// with its group and mode.
TEST(CommSetup, TheEndWritesThroughALinkAndKeepsTheOwner) {
  const wavorin_test::Unprivileged user = wavorin_test::FindUnprivileged();
  struct Case {
    const char* what;
    bool link;
    bool exists;
    bool usersFile;  // owned by the user nobody (only when the tests run as root)
  } cases[] = {
      {"a link to the file", true, true, false},
      {"a dangling link", true, false, false},
      {"a user's file saved by root", false, true, true},
      {"a link to a user's file saved by root", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.usersFile && !user.uid) continue;  // no other user to give the file to
    SetupFixture f;
    const std::filesystem::path mine = f.root.path() / "mine";
    std::filesystem::create_directory(mine);
    const std::filesystem::path file = c.link ? mine / "setup.ini" : f.setup.SetupFile();
    if (c.link) std::filesystem::create_symlink("mine/setup.ini", f.setup.SetupFile());
    if (c.exists) wavorin_test::WriteBytes(file, kSerialCom3);
    if (c.usersFile) {
      ASSERT_EQ(::chown(file.c_str(), *user.uid, user.gid), 0);
      ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    }
    f.setup.Show();
    f.setup.ChooseGpibAddress(9);
    f.setup.Unload();

    // What the file held (or the first run's choices), with the address chosen.
    Bytes expected = c.exists ? kSerialCom3 : Bytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x05, 0x00};
    expected[10] = 9;
    EXPECT_EQ(wavorin_test::ReadBytes(file), expected);
    EXPECT_EQ(std::filesystem::is_symlink(f.setup.SetupFile()), c.link);
    EXPECT_EQ(OtherFiles(f.root.path()), std::vector<std::filesystem::path>{mine});
    EXPECT_EQ(wavorin_test::Listing(mine), c.link ? std::vector<std::filesystem::path>{file}
                                                   : std::vector<std::filesystem::path>{});
    if (c.usersFile) {
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, *user.uid);
      EXPECT_EQ(st.st_gid, user.gid);
      EXPECT_EQ(st.st_mode & 07777, 0604u);
    }
  }
}

// A FIFO in setup.ini's place is not waited on: the window starts from the initial
// choices at once, as for a missing file.
TEST(CommSetup, AFifoIsNotWaitedOn) {
  SetupFixture f;
  ASSERT_EQ(::mkfifo(f.setup.SetupFile().c_str(), 0666), 0);
  const std::string seen = wavorin_test::InChildWithin(1, [&f] {
    f.setup.Show();
    const SetupState& s = f.setup.state();
    return std::to_string(s.commType.selected) + " " + std::to_string(s.commList) + " " +
           std::to_string(s.gpibPort);
  });
  EXPECT_EQ(seen, std::to_string(kGpib) + " 1 5");
}

// What the end does not write through: another user's link in a shared data root with
// the sticky bit (root's run must not replace a root-only file, nor make one in a
// root-only folder), and a link to a device (`ln -s /dev/null setup.ini`, the usual way
// to keep no settings) or a FIFO. The link, the node and the folders stay as they were.
// A file with an ACL and attributes keeps them.
TEST(CommSetup, TheEndWritesOnlyTheFileItMeansAndKeepsWhatItHad) {
  namespace fn = file_nodes;
  struct Case {
    const char* what;
    uid_t linkOwner;  // 0: the process's own link
    const char* linkTo;  // under the private folder ("@"), or a node beside the data root
    bool written;
  } cases[] = {
      {"another user's link to a root-only file", fn::kOtherUser, "@secret", false},
      {"another user's dangling link into a root-only folder", fn::kOtherUser, "@made", false},
      {"a link to a device", 0, "null", false},
      {"a link to a FIFO", 0, "fifo", false},
      {"a file with an ACL and attributes", 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.linkOwner && !fn::IsRoot()) continue;
    wavorin_test::TempDir outside;
    SetupFixture f;
    const std::filesystem::path secret = outside.path() / "private";
    std::filesystem::create_directory(secret);
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    wavorin_test::WriteBytes(secret / "secret", kSerialCom3);
    ASSERT_EQ(::chmod((secret / "secret").c_str(), 0600), 0);
    if (c.linkOwner) {
      ASSERT_EQ(::chmod(outside.path().c_str(), 0755), 0);
      ASSERT_EQ(::chmod(f.root.path().c_str(), 01777), 0);
    }
    const std::filesystem::path file = f.setup.SetupFile();
    std::string to = c.linkTo;
    std::filesystem::path node = file;
    if (to.starts_with("@")) node = secret / to.substr(1);
    if (to == "null") {
      node = outside.path() / to;
      if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) continue;  // no device nodes here
    }
    if (to == "fifo") {
      node = outside.path() / to;
      ASSERT_EQ(::mkfifo(node.c_str(), 0666), 0);
    }
    if (to.empty()) {
      wavorin_test::WriteBytes(file, kSerialCom3);
      ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
      if (!fn::SetAcl(file, 6, fn::kThirdUser, 6, 4, 6, 0) || ::setxattr(file.c_str(), "user.kept", "1", 1, 0) != 0)
        continue;  // no ACLs or attributes here
    } else if (c.linkOwner) {
      ASSERT_TRUE(fn::MakeLinkAs(c.linkOwner, node.string(), file));
    } else {
      std::filesystem::create_symlink(node, file);
    }
    fn::NodeState expected = fn::StateOf(node);
    const fn::NodeState linkBefore = fn::StateOf(file);
    const auto inSecret = wavorin_test::Listing(secret);
    const std::string seen = wavorin_test::InChildWithin(5, [&f] {
      f.setup.Show();
      f.setup.ChooseGpibAddress(9);
      f.setup.Unload();
      return std::string("ended");
    });
    EXPECT_EQ(seen, "ended");
    if (c.written) {
      Bytes bytes = kSerialCom3;
      bytes[10] = 9;
      expected.content.assign(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(fn::StateOf(node), expected);
    EXPECT_EQ(fn::StateOf(file), c.written ? expected : linkBefore);
    EXPECT_EQ(wavorin_test::Listing(secret), inSecret);
    EXPECT_EQ(wavorin_test::Listing(f.root.path()), std::vector<std::filesystem::path>{file});
  }
}

// setup.ini keeps all it had whoever ends the program: a colleague's end, where a new
// file could not be given the owner's user and group, writes the file itself (owner,
// group, mode, ACL, attributes and a hard link stay; the team gains no access and the
// owner loses none); a colleague the file's permissions do not let write it leaves it
// quietly, though the team's folder would let them replace it; the owner's end keeps
// the set-id bits. No other file is left.
TEST(CommSetup, TheEndKeepsWhatTheFileHadWhoeverEnds) {
  namespace fn = file_nodes;
  if (!fn::IsRoot()) GTEST_SKIP() << "needs root, to act as colleagues";
  const fn::Colleague& owner = fn::kColleagueA;
  struct Case {
    const char* what;
    const fn::Colleague* who;
    mode_t mode;
    gid_t gid;
    int aclGroup;  // the group's permissions in an ACL giving colleague B read and write; -1: none
    bool written;
  } cases[] = {
      {"a colleague, where the owner's group may write", &fn::kColleagueB, 0660, owner.gid, 6, true},
      {"a colleague, on a private file", &fn::kColleagueB, 0600, owner.gid, 0, true},
      {"a colleague who may only read", &fn::kColleagueB, 0644, owner.gid, -1, false},
      {"the owner, with the set-user-ID bit", &owner, 04754, owner.gid, -1, true},
      {"the owner, with the set-group-ID bit", &owner, 02774, fn::kTeamGroup, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupFixture f;
    ASSERT_EQ(::chown(f.root.path().c_str(), owner.uid, fn::kTeamGroup), 0);
    ASSERT_EQ(::chmod(f.root.path().c_str(), 02775), 0);  // the team's: new files get its group
    const std::filesystem::path file = f.setup.SetupFile(), link = f.root.path() / "setup.linked";
    f.WriteFile(kSerialCom3);
    ASSERT_EQ(::chown(file.c_str(), owner.uid, c.gid), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.aclGroup >= 0 && !fn::SetAcl(file, 6, fn::kColleagueB.uid, 6, unsigned(c.aclGroup), 6, 0))
      GTEST_SKIP() << "no ACLs here";
    std::filesystem::create_hard_link(file, link);
    fn::NodeState expected = fn::StateOf(file);
    const auto listing = wavorin_test::Listing(f.root.path());
    EXPECT_TRUE(fn::RunAs(*c.who, [&f] {
      f.setup.Show();
      f.setup.ChooseGpibAddress(9);
      f.setup.Unload();
      return f.ui.messages.empty();
    }));
    if (c.written) {
      Bytes bytes = kSerialCom3;
      bytes[10] = 9;
      expected.content.assign(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(fn::StateOf(file), expected);
    if (c.who != &owner) {
      EXPECT_EQ(fn::StateOf(link), expected) << "still the same file";
    }
    EXPECT_EQ(wavorin_test::Listing(f.root.path()), listing);
  }
}

// In an append-only data root nothing made could be renamed or removed again: the end
// leaves setup.ini as it was (or missing) and makes nothing. Where a rename is made, the
// folder is synced after it, so that a power loss does not bring the old file back.
TEST(CommSetup, TheEndMakesNothingInAnAppendOnlyFolderAndSyncsTheFolderAfterARename) {
  namespace fn = file_nodes;
  SetupFixture f;
  {
    fn::AppendOnlyFolder folder(f.root.path());
    if (!folder.ready()) GTEST_SKIP() << folder.why();
    for (const bool exists : {true, false}) {
      SCOPED_TRACE(exists ? "an existing setup.ini" : "none yet");
      CommSetup setup{f.ui, f.guard, folder.path()};
      setup.UseLinks(&f.serial, &f.gpib);
      const std::filesystem::path file = setup.SetupFile();
      folder.Open();
      std::filesystem::remove(file);
      if (exists) wavorin_test::WriteBytes(file, kSerialCom3);
      folder.Seal();
      const fn::NodeState before = fn::StateOf(file);
      setup.Show();
      setup.ChooseGpibAddress(9);
      setup.Unload();
      EXPECT_EQ(fn::StateOf(file), before);
      EXPECT_EQ(wavorin_test::Listing(folder.path()),
                exists ? std::vector<std::filesystem::path>{file} : std::vector<std::filesystem::path>{});
    }
  }
  bool traced = false;
  const std::vector<std::string> seen = fn::SyncsAndRenames(
      [&f] {
        f.setup.Show();
        f.setup.ChooseGpibAddress(9);
        f.setup.Unload();
        return true;
      },
      traced);
  if (!traced) GTEST_SKIP() << "cannot trace a child here";
  const auto rename = std::find(seen.begin(), seen.end(), "rename");
  ASSERT_NE(rename, seen.end());
  EXPECT_NE(std::find(rename, seen.end(), "fsync " + f.root.path().string()), seen.end())
      << "the folder is synced after the rename";
}

// Restores an environment variable at the end of the scope.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataRoot, HomeVariableElseTheExecutablesFolder) {
  ScopedEnv env("WAVORIN_HOME");
  setenv("WAVORIN_HOME", "/srv/wavorin", 1);
  EXPECT_EQ(wavorin::DataRoot(), std::filesystem::path("/srv/wavorin"));
  const std::filesystem::path cwd = std::filesystem::current_path();
  for (const char* unset : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    if (unset) setenv("WAVORIN_HOME", unset, 1);
    else unsetenv("WAVORIN_HOME");
    EXPECT_EQ(wavorin::DataRoot(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
  }
  EXPECT_EQ(std::filesystem::current_path(), cwd);
}

}  // namespace
