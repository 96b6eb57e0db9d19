/*
 * Checks which autosaved pages are offered at start: at most two from the instance's own folder,
 * taken from the end of the sorted list and given last first. Tests put files in place with Touch,
 * call ChooseAutosavePages and compare the answer with the paths that Pages builds. A listener on
 * the log stream collects each line, so that a test can also demand silence or one exact message.
 */
#include "corvane/AutosaveListing.h"

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "foundation/Logstream.h"
#include "platform/ScratchFolder.h"
#include "platform/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironmentVariable;
using testing_support::ScratchFolder;

class AutosaveListing : public ::testing::Test {
 protected:
  // The members below derive their paths from this one, so it has to be declared before them.
  ScratchFolder scratch;
  ScopedEnvironmentVariable data{"XDG_DATA_HOME", (scratch / "data").string()};
  fs::path product = scratch / "data/Kivoran/CorVane";
  fs::path folder = product / "Autosaves";
  std::vector<std::string> logLines;
  // Declared after logLines, so it is destroyed first and disconnects before the vector that its
  // callback fills is gone.
  boost::signals2::scoped_connection listener;

  void SetUp() override {
    Orvex::GetLogstream().OpenFile(platform::Utf8ToWide((scratch / "log.txt").string()));
    // Connected after the log file is opened, so logLines holds only what is logged from here on.
    listener = Orvex::GetLogstream().Connect([this](const std::string& text) { logLines.push_back(text); });
  }

  void Touch(const fs::path& file) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  // Keeps the order of the names, since the order of the offer is part of what is tested.
  std::vector<std::wstring> Pages(const std::vector<std::string>& names, const fs::path& in) const {
    std::vector<std::wstring> pages;
    for (const std::string& name : names) pages.push_back(platform::Utf8ToWide((in / name).string()));
    return pages;
  }
};

TEST_F(AutosaveListing, AFirstStartOffersNothingAndLogsNothing) {
  EXPECT_TRUE(Orvex::ChooseAutosavePages(L"").empty());
  EXPECT_TRUE(fs::is_directory(folder)) << "the folder is made for later autosaves";
  EXPECT_TRUE(logLines.empty());
}

TEST_F(AutosaveListing, TheLastTwoByNameAreOfferedLastFirst) {
  // Created out of order on purpose. Sorted, the names are a, b, c: the last two are offered as c,
  // b, while a drops out and other.tif lacks the prefix.
  for (const char* name : {"autosave_b.tif", "autosave_c.tif", "autosave_a.tif", "other.tif"}) Touch(folder / name);
  EXPECT_EQ(Orvex::ChooseAutosavePages(L""), Pages({"autosave_c.tif", "autosave_b.tif"}, folder));

  fs::remove(folder / "autosave_c.tif");
  fs::remove(folder / "autosave_b.tif");
  EXPECT_EQ(Orvex::ChooseAutosavePages(L""), Pages({"autosave_a.tif"}, folder));
  EXPECT_TRUE(logLines.empty());
}

TEST_F(AutosaveListing, TheLastRenderPageComesBeforeTheLowMemoryOne) {
  // After the common prefix "L" is compared with "."; the dot has the lower character code, so
  // "Last render" sorts last and is offered first.
  Touch(folder / "autosave_Last render.tif");
  Touch(folder / "autosave_.tif");
  EXPECT_EQ(Orvex::ChooseAutosavePages(L""), Pages({"autosave_Last render.tif", "autosave_.tif"}, folder));
}

TEST_F(AutosaveListing, OnlyNamesBeginningExactlyWithThePrefixCount) {
  struct Case {
    const char* name;
    bool offered;
  };
  // Case and underscore must match exactly, but nothing needs to follow the prefix.
  const Case cases[] = {
      {"autosave_x.tif", true}, {"autosave_", true},       {"autosave_.png", true},    {"Autosave_x.tif", false},
      {"autosave.tif", false},  {"autosave", false},       {"xautosave_y.tif", false}, {"AUTOSAVE_Z.TIF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Orvex::IsAutosaveFileName(folder / c.name), c.offered) << c.name;
  EXPECT_TRUE(Orvex::IsAutosaveFileName("autosave_x"));

  // Neither the extension nor the kind of item matters.
  fs::create_directories(folder / "autosave_folder");
  // Two near misses beside the folder, which is offered although it is no file.
  Touch(folder / "Autosave_z.tif");
  Touch(folder / "autosave.tif");
  EXPECT_EQ(Orvex::ChooseAutosavePages(L""), Pages({"autosave_folder"}, folder));
}

TEST_F(AutosaveListing, EntriesWhoseTimeCannotBeReadSortFirst) {
  // The two readable entries share one time, so only their names can decide between them; nullopt
  // stands for a time that could not be read.
  const Orvex::AutosaveEntry readable{"/a/autosave_b.tif", fs::file_time_type{}};
  const Orvex::AutosaveEntry later{"/a/autosave_c.tif", fs::file_time_type{}};
  const Orvex::AutosaveEntry goneZ{"/a/autosave_z.tif", std::nullopt};
  const Orvex::AutosaveEntry goneY{"/a/autosave_y.tif", std::nullopt};
  struct Case {
    const Orvex::AutosaveEntry& a;
    const Orvex::AutosaveEntry& b;
    bool before;
  };
  // goneZ comes before readable although z follows b, so a missing time outweighs the name. An
  // entry never comes before itself, as sorting with this comparison requires.
  const Case cases[] = {
      {goneZ, readable, true}, {readable, goneZ, false}, {readable, later, true}, {later, readable, false},
      {goneY, goneZ, true},    {goneZ, goneY, false},    {goneZ, goneZ, false},   {readable, readable, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Orvex::AutosaveOrder(c.a, c.b), c.before) << c.a.path << " before " << c.b.path;

  // A link to a vanished file has no time of its own to read.
  Touch(folder / "autosave_a.tif");
  Touch(folder / "autosave_b.tif");
  // By name alone this link would be last and so offered first. Its unreadable time moves it to
  // the front, the order becomes z, a, b, and the offer is b, a.
  fs::create_symlink(scratch / "vanished.tif", folder / "autosave_z.tif");
  EXPECT_EQ(Orvex::ChooseAutosavePages(L""), Pages({"autosave_b.tif", "autosave_a.tif"}, folder));
}

TEST_F(AutosaveListing, AnInstanceListsOnlyItsOwnFolder) {
  Touch(folder / "autosave_main.tif");
  Touch(product / "preview1-Autosaves" / "autosave_Last render.tif");
  EXPECT_EQ(Orvex::ChooseAutosavePages(L"preview1"),
            Pages({"autosave_Last render.tif"}, product / "preview1-Autosaves"));
}

TEST_F(AutosaveListing, AnUnreadableFolderLogsOneLineAndOffersNothing) {
  // Touch makes the parent folders and then a regular file called Autosaves.
  Touch(folder);  // a file where the folder belongs
  EXPECT_TRUE(Orvex::ChooseAutosavePages(L"").empty());
  ASSERT_EQ(logLines.size(), 1u);
  // The error is written as category and number, on Linux "generic:20" for ENOTDIR, which is what
  // listing a regular file gives.
  const std::string expected =
      "While loading autosaves, received error: " + std::string(std::generic_category().name()) + ":" +
      std::to_string(ENOTDIR) + "\n";
  EXPECT_EQ(logLines[0], expected);
}

}  // namespace
