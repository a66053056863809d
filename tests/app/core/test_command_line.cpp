// The command-line configuration: which texts count as a name, the 12-character cut,
// the refusal of names that leave the data root, and that only the first activation
// opens it. Also the two version labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/command_line.h"
#include "app/core/defaults.h"
#include "app/core/names.h"
#include "app/core/version_text.h"
#include "tests/app/core/files_fixture.h"

namespace {

using wavorin::CommandLineConfiguration;
using wavorin::Group;
using wavorin_test::FilesCore;

// The data root holds A.CFG and LONGNAME1234 (the cut of a longer name), each with
// external FM chosen, so an opened file shows in the FM/PM group.
struct CommandLineCore : FilesCore {
  CommandLineCore() {
    main.ChooseOption(Group::kFMPM, 1);
    for (const char* name : {"A.CFG", "LONGNAME1234"}) {
      state.configurationName = wavorin::PadName(name);
      core.files.SaveConfiguration(false);
      std::filesystem::copy_file(cfg / name, root.path() / name);
    }
    wavorin::NewConfiguration(state, main);
    ui.messages.clear();
  }
  void Activate(CommandLineConfiguration& line) { line.MainActivated(state, ui, core.files); }
  bool Opened() const { return state.selected(Group::kFMPM, 1); }
};

TEST(CommandLine, ArgumentsAreJoinedByBlanks) {
  const char* argv[] = {"wavorin", "MY", "SETUP.CFG"};
  EXPECT_EQ(wavorin::JoinArguments(3, argv), "MY SETUP.CFG");
  EXPECT_EQ(wavorin::JoinArguments(1, argv), "");
}

TEST(CommandLine, WhichTextsAreOpened) {
  struct Case {
    std::string text;
    bool opened;
    std::string name;  // ConfigurationName afterwards
  };
  const std::vector<Case> cases = {
      {"A.CFG", true, "A.CFG       "},
      {"LONGNAME12345678", true, "LONGNAME1234"},  // cut to 12 characters
      {"a.cfg", false, "            "},             // small letter: no name
      {" A.CFG", false, "            "},
      {"\"A.CFG\"", false, "            "},
      {"", false, "            "},
  };
  for (const Case& c : cases) {
    CommandLineCore app;
    CommandLineConfiguration line(c.text);
    app.Activate(line);
    EXPECT_EQ(app.Opened(), c.opened) << c.text;
    EXPECT_EQ(app.state.configurationName, c.name) << c.text;
    EXPECT_TRUE(app.ui.messages.empty()) << c.text;
  }
}

TEST(CommandLine, OnlyTheFirstActivationOpens) {
  CommandLineCore app;
  CommandLineConfiguration line("A.CFG");
  app.Activate(line);
  ASSERT_TRUE(app.Opened());
  app.main.ChooseOption(Group::kFMPM, 4);  // the operator's unsaved change
  app.Activate(line);
  EXPECT_TRUE(app.state.selected(Group::kFMPM, 4));
}

TEST(CommandLine, NamesReachingOutOfTheDataRootAreRefused) {
  for (const std::string& text : {std::string("../A.CFG"), std::string("A/../../X"),
                                  std::string("A\0B", 3)}) {
    CommandLineCore app;
    std::filesystem::create_directory(app.root.path() / "A");
    CommandLineConfiguration line(text);
    app.Activate(line);
    EXPECT_FALSE(app.Opened());
    EXPECT_EQ(app.state.configurationName, "            ");
  }
  CommandLineCore app;
  CommandLineConfiguration line(std::string("A/B\0C", 5));
  app.Activate(line);
  ASSERT_EQ(app.ui.messages.size(), 1u);
  EXPECT_EQ(app.ui.messages[0],
            "The configuration name \"A/B\\0C\" on the command line is not a bare file name; it "
            "was not opened.");
  EXPECT_EQ(app.ui.messageTitles[0], "WAVORIN");
}

TEST(VersionText, SplashAndAbout) {
  EXPECT_EQ(wavorin::SplashVersionText({1, 0, 0}), "Version 1.00");
  EXPECT_EQ(wavorin::AboutVersionText({1, 0, 0}), "Version 1.0.0");
  EXPECT_EQ(wavorin::SplashVersionText({2, 7, 3}), "Version 2.07");
  EXPECT_EQ(wavorin::AboutVersionText({2, 7, 3}), "Version 2.7.3");
}

}  // namespace
