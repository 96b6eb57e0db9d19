/*
 * Checks the paths that the folder functions return and the directories they create on the way,
 * with XDG_DATA_HOME pointed into a scratch folder. The fixture builds the expected product path
 * from the same scratch folder, and the tests compare whole strings, so trailing and doubled
 * slashes count. Tree() lists what is on disk, which lets a test show that a refused call left
 * nothing behind. The later tests point TMPDIR, XDG_DATA_DIRS and XDG_CONFIG_DIRS at values of
 * their own before they ask for the matching folder.
 */
#include "corvane/AppFolders.h"

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"
#include "platform/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironmentVariable;
using testing_support::ScratchFolder;

class AppFolders : public ::testing::Test {
 protected:
  // Must stay the first member: the initialisers of data and product read it, and members are
  // initialised in the order of their declaration.
  ScratchFolder scratch;
  ScopedEnvironmentVariable data{"XDG_DATA_HOME", (scratch / "data").string()};
  // Ends in a slash, so the tests get each expected path by plain concatenation.
  std::wstring product = platform::Utf8ToWide((scratch / "data").string()) + L"/Kivoran/CorVane/";

  // Every folder and file below the scratch folder, as relative paths.
  std::set<std::string> Tree() const {
    // A set, because directory iteration has no fixed order and two snapshots must compare equal
    // when the content is the same.
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path()))
      paths.insert(fs::relative(entry.path(), scratch.path()).string());
    return paths;
  }
};

TEST_F(AppFolders, BuildTheTreeOfEachInstance) {
  struct Case {
    std::wstring instance;
    std::wstring textureCache, autosaves, log, autosave;
  };
  // The empty name adds nothing but an empty path component, hence the two slashes after
  // TextureCache. A named instance gets a subfolder there, but a "name-" prefix on its autosave
  // folder and log.
  const Case cases[] = {
      {L"", L"TextureCache//", L"Autosaves/", L"log.txt", L"Autosaves/autosave_Last render.tif"},
      {L"preview1", L"TextureCache/preview1/", L"preview1-Autosaves/", L"preview1-log.txt",
       L"preview1-Autosaves/autosave_Last render.tif"},
      {L"a.b_c-d", L"TextureCache/a.b_c-d/", L"a.b_c-d-Autosaves/", L"a.b_c-d-log.txt",
       L"a.b_c-d-Autosaves/autosave_Last render.tif"},
  };
  for (const Case& c : cases) {
    const std::string name = platform::WideToUtf8(c.instance);
    EXPECT_EQ(Orvex::TextureCacheFolder(c.instance), product + c.textureCache) << name;
    EXPECT_EQ(Orvex::AutosavesFolder(c.instance), product + c.autosaves) << name;
    EXPECT_EQ(Orvex::LogFilePath(c.instance), product + c.log) << name;
    EXPECT_EQ(Orvex::AutosavePath(c.instance, L"Last render"), product + c.autosave) << name;
    // The calls above made these folders as a side effect; asking for the log path makes no file.
    EXPECT_TRUE(fs::is_directory(Orvex::NativePath(product + c.textureCache))) << name;
    EXPECT_TRUE(fs::is_directory(Orvex::NativePath(product + c.autosaves))) << name;
    EXPECT_FALSE(fs::exists(Orvex::NativePath(product + c.log))) << "only folders are created";
  }
  EXPECT_EQ(Orvex::SplashImagesFolder(), product + L"SplashImages/");
  EXPECT_EQ(Orvex::VintroCacheFolder(), product + L"VintroCache/");
  EXPECT_EQ(Orvex::AutosavePath(L"", L""), product + L"Autosaves/autosave_.tif");
  EXPECT_TRUE(fs::is_directory(scratch / "data/Kivoran/CorVane/VintroCache"));
}

TEST_F(AppFolders, RefuseInstanceNamesThatCouldLeaveTheTree) {
  // "a..b" is refused although it could not climb by itself, while the single dot in "a.b_c-d"
  // passes in the test above.
  const std::wstring names[] = {L"..", L".", L"../escape", L"a/b", L"a..b", L"/abs", L"a b", L"x\n"};
  const auto before = Tree();
  for (const std::wstring& name : names) {
    const std::string shown = platform::WideToUtf8(name);
    EXPECT_THROW(Orvex::TextureCacheFolder(name), std::invalid_argument) << shown;
    EXPECT_THROW(Orvex::AutosavesFolder(name), std::invalid_argument) << shown;
    EXPECT_THROW(Orvex::LogFilePath(name), std::invalid_argument) << shown;
    EXPECT_THROW(Orvex::AutosavePath(name, L"Last render"), std::invalid_argument) << shown;
  }
  EXPECT_EQ(Tree(), before) << "a refused name creates nothing";
}

TEST_F(AppFolders, ReportAFolderThatCannotBeMadeAndStillReturnIt) {
  // With a regular file in the place of the product folder, neither that folder nor one below it
  // can be made.
  fs::create_directories(scratch / "data/Kivoran");
  std::ofstream(scratch / "data/Kivoran/CorVane") << "a file where the folder should be";
  EXPECT_EQ(Orvex::LocalProductFolder(), product);
  EXPECT_FALSE(Orvex::EnsureFolder(product + L"deeper/"));
  EXPECT_FALSE(Orvex::IsDirectory(product));
}

TEST_F(AppFolders, SystemFolders) {
  // No slash, one or two at the end all give exactly one.
  for (const char* temp : {"/var/tmp", "/var/tmp/", "/var/tmp//"}) {
    const ScopedEnvironmentVariable variable("TMPDIR", temp);
    EXPECT_EQ(Orvex::GetUserTempPath(), L"/var/tmp/") << temp;
  }
  // The root is the edge case: its only slash must neither vanish nor double.
  const ScopedEnvironmentVariable root("TMPDIR", "/");
  EXPECT_EQ(Orvex::GetUserTempPath(), L"/");
  EXPECT_EQ(Orvex::GetModulePath(), platform::Utf8ToWide(fs::read_symlink("/proc/self/exe").string()));
  // No slash at the end here, unlike the product folders.
  EXPECT_EQ(Orvex::ProgramFolder(), platform::Utf8ToWide(fs::read_symlink("/proc/self/exe").parent_path().string()));
  const ScopedEnvironmentVariable shared("XDG_DATA_DIRS", (scratch / "shared").string());
  EXPECT_EQ(Orvex::CommonProductFolder(), platform::Utf8ToWide((scratch / "shared").string()) + L"/Kivoran/CorVane/");
}

TEST_F(AppFolders, InstallationFolderComesFromTheSystemSettings) {
  const ScopedEnvironmentVariable system("XDG_CONFIG_DIRS", (scratch / "etc").string());
  // Without a settings file the answer is an empty string, not an error.
  EXPECT_EQ(Orvex::GetProductInstallationDir(), L"");
  fs::create_directories(scratch / "etc/SOFTWARE/Kivoran");
  std::ofstream(scratch / "etc/SOFTWARE/Kivoran/CorvaneSU") << "sz InstallationDir=/opt/corvane\n";
  EXPECT_EQ(Orvex::GetProductInstallationDir(), L"/opt/corvane");
  // 301 characters, to show that a long value comes back whole. The file written next also lacks a
  // final newline.
  const std::wstring longPath = L"/" + std::wstring(300, L'x');
  std::ofstream(scratch / "etc/SOFTWARE/Kivoran/Other") << "sz InstallationDir=" << platform::WideToUtf8(longPath);
  EXPECT_EQ(Orvex::GetInstallationDir(L"Other"), longPath);
  // The value has the right name but is a number, so it does not count as a path.
  std::ofstream(scratch / "etc/SOFTWARE/Kivoran/Number") << "dword InstallationDir=1\n";
  EXPECT_EQ(Orvex::GetInstallationDir(L"Number"), L"");
  EXPECT_EQ(Orvex::GetInstallationDir(L"..\\..\\escape"), L"");
}

}  // namespace
