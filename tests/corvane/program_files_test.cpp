/*
 * Runs the help-file, web-page and error-text calls against a fake desktop opener that records the
 * arguments it was started with. TakeArguments hands over what the last successful call passed, so
 * each test checks the exact path or address instead of opening anything. The help test works in
 * stages, with no file, then one, then both, and the order of those stages matters.
 */
#include "corvane/ProgramFiles.h"

#include <fstream>

#include <gtest/gtest.h>

#include "corvane/AppFolders.h"
#include "platform/FakeDesktopOpener.h"
#include "platform/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeDesktopOpener;

// The help files sit beside this test program and one folder above it; one test places and
// removes them all, so that no other test meets them.
class HelpFiles {
 public:
  HelpFiles() = default;
  HelpFiles(const HelpFiles&) = delete;
  HelpFiles& operator=(const HelpFiles&) = delete;
  // The error_code overloads do not throw when a file was never placed, and the destructor also
  // runs when an ASSERT leaves the test early.
  ~HelpFiles() {
    std::error_code ignored;
    fs::remove(beside, ignored);
    fs::remove(above, ignored);
  }
  void Place(const fs::path& file) const { std::ofstream(file) << "help"; }

  // Must stay declared before the two paths, which are built from it in declaration order.
  const std::string folder = platform::WideToUtf8(Orvex::ProgramFolder());
  const fs::path beside = folder + "/corvanehelp.chm";
  const fs::path above = folder + "/../corvanehelp.chm";
};

TEST(ProgramFiles, TheHelpFileAboveTheProgramIsOpenedBeforeTheOneBesideIt) {
  const HelpFiles help;
  ASSERT_FALSE(help.folder.empty());
  ASSERT_FALSE(fs::exists(help.beside) || fs::exists(help.above)) << "left over from another run";
  const FakeDesktopOpener opener;

  EXPECT_FALSE(Orvex::OpenHelpFile());
  EXPECT_FALSE(Orvex::OpenFileInProgramFolder(Orvex::HelpFilePath));
  ASSERT_TRUE(FakeDesktopOpener::NoChildLeft());
  EXPECT_FALSE(opener.Started()) << "a missing help file starts nothing";

  help.Place(help.beside);
  EXPECT_TRUE(Orvex::OpenHelpFile());
  EXPECT_EQ(opener.TakeArguments(), std::vector<std::string>{help.folder + "/corvanehelp.chm"});

  help.Place(help.above);
  // Both files exist now, so this result shows the precedence. The expected path keeps its "/../"
  // because it is compared as text.
  EXPECT_TRUE(Orvex::OpenHelpFile());
  EXPECT_EQ(opener.TakeArguments(), std::vector<std::string>{help.folder + "/../corvanehelp.chm"});
  EXPECT_TRUE(FakeDesktopOpener::NoChildLeft());

  // A present file whose opener cannot be started is no success either.
  const testing_support::ScratchFolder empty;
  // With PATH naming an empty folder no opener program can be found, while both help files are
  // still in place.
  const testing_support::ScopedEnvironmentVariable path("PATH", empty.path().string());
  EXPECT_FALSE(Orvex::OpenFileInProgramFolder(Orvex::HelpFilePath));
}

TEST(ProgramFiles, TheWebPageIsOpenedByItsAddress) {
  const FakeDesktopOpener opener;
  EXPECT_TRUE(Orvex::OpenProductWebPage());
  EXPECT_EQ(opener.TakeArguments(), std::vector<std::string>{"https://www.corvane.invalid/"});
}

TEST(ProgramFiles, TheHelpErrorNamesTheSupportAddress) {
  EXPECT_EQ(Orvex::HelpFileErrorText(),
            L"Could not open the help file. Please try re-installing the application or contact support at "
            L"support@corvane.invalid.");
}

}  // namespace
