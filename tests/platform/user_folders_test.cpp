/*
 * Checks which folders are chosen for given environment variables, and which defaults apply when a
 * variable is unset, empty or relative. Variables are set through scoped objects that must be
 * alive during the call under test. The RuntimeFolder fixture clears XDG_RUNTIME_DIR and points
 * TMPDIR at a scratch folder, so its tests can prepare the fallback folder in a good or bad state
 * before asking for it.
 */
#include "platform/UserFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironmentVariable;
using testing_support::ScratchFolder;

TEST(UserFolders, FollowTheFreedesktopVariablesAndIgnoreRelativeOnes) {
  const ScopedEnvironmentVariable home("HOME", "/home/someone");
  // One row holds the variable, its value (nullopt for unset), the function to ask and the folder
  // expected. For the list "relative:/usr/share:/opt" the answer is /usr/share, the first absolute
  // entry.
  struct Case {
    const char* variable;
    std::optional<std::string> value;
    fs::path (*folder)();
    fs::path expected;
  };
  const Case cases[] = {
      {"XDG_DATA_HOME", "/data", platform::UserDataFolder, "/data"},
      {"XDG_DATA_HOME", std::nullopt, platform::UserDataFolder, "/home/someone/.local/share"},
      {"XDG_DATA_HOME", "", platform::UserDataFolder, "/home/someone/.local/share"},
      {"XDG_DATA_HOME", "relative/data", platform::UserDataFolder, "/home/someone/.local/share"},
      {"XDG_CONFIG_HOME", "/config", platform::UserConfigFolder, "/config"},
      {"XDG_CONFIG_HOME", std::nullopt, platform::UserConfigFolder, "/home/someone/.config"},
      {"TMPDIR", "/scratch", platform::TempFolder, "/scratch"},
      {"TMPDIR", std::nullopt, platform::TempFolder, "/tmp"},
      {"TMPDIR", "tmp", platform::TempFolder, "/tmp"},
      {"XDG_DATA_DIRS", "relative:/usr/share:/opt", platform::SharedDataFolder, "/usr/share"},
      {"XDG_DATA_DIRS", std::nullopt, platform::SharedDataFolder, "/usr/local/share"},
      {"XDG_CONFIG_DIRS", "/etc/corvane-xdg", platform::SharedConfigFolder, "/etc/corvane-xdg"},
      {"XDG_CONFIG_DIRS", "", platform::SharedConfigFolder, "/etc/xdg"},
  };
  for (const Case& c : cases) {
    const ScopedEnvironmentVariable variable(c.variable, c.value);
    EXPECT_EQ(c.folder(), c.expected) << c.variable << "=" << c.value.value_or("(unset)");
  }
}

TEST(UserFolders, WithoutHomeTheAccountsFolderIsUsed) {
  const ScopedEnvironmentVariable home("HOME", std::nullopt);
  const ScopedEnvironmentVariable data("XDG_DATA_HOME", std::nullopt);
  const fs::path folder = platform::UserDataFolder();
  // The account's home differs between machines, so only the shape is checked: an absolute path
  // that ends like .local/share.
  EXPECT_TRUE(folder.is_absolute()) << folder;
  EXPECT_EQ(folder.filename(), "share");
}

TEST(UserFolders, ProgramFileIsThisExecutable) {
  // Tied to the name of the test binary, so renaming the build target means changing this string
  // too.
  EXPECT_EQ(platform::ProgramFile().filename(), "platform_user_folders_test");
}

// Members are built in the order written: temp has to come first, because tmpdir and fallback both
// take its path, and being destroyed last it outlives them.
class RuntimeFolder : public ::testing::Test {
 protected:
  ScratchFolder temp;
  ScopedEnvironmentVariable runtime{"XDG_RUNTIME_DIR", std::nullopt};
  ScopedEnvironmentVariable tmpdir{"TMPDIR", temp.path().string()};
  // Has to match the name UserRuntimeFolder builds. For user id 1000 it is corvane-1000.
  fs::path fallback = temp / ("corvane-" + std::to_string(::getuid()));
};

TEST_F(RuntimeFolder, PrefersTheSessionFolder) {
  const ScopedEnvironmentVariable session("XDG_RUNTIME_DIR", "/run/user/1000");
  std::error_code error;
  EXPECT_EQ(platform::UserRuntimeFolder(error), fs::path("/run/user/1000"));
}

TEST_F(RuntimeFolder, MakesAPrivateFallbackAndClosesALaxOne) {
  std::error_code error;
  ASSERT_EQ(platform::UserRuntimeFolder(error), fallback) << error.message();
  struct stat status{};
  ASSERT_EQ(::stat(fallback.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  ::chmod(fallback.c_str(), 0777);
  // The folder now exists with mode 0777, and the second call must tighten it to 0700 instead of
  // accepting it or failing.
  ASSERT_EQ(platform::UserRuntimeFolder(error), fallback);
  ASSERT_EQ(::stat(fallback.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(RuntimeFolder, RefusesALinkOrAFile) {
  const ScratchFolder elsewhere;
  fs::create_directory_symlink(elsewhere.path(), fallback);
  std::error_code error;
  EXPECT_FALSE(platform::UserRuntimeFolder(error));
  EXPECT_TRUE(error);
  // Removes the link itself and not the folder it points to, which frees the name for a plain
  // file.
  fs::remove(fallback);
  std::ofstream(fallback) << "x";
  EXPECT_FALSE(platform::UserRuntimeFolder(error));
}

TEST_F(RuntimeFolder, RefusesAFolderOfAnotherUser) {
  fs::create_directory(fallback);
  if (::chown(fallback.c_str(), ::getuid() + 1, ::getgid()) != 0)
    GTEST_SKIP() << "handing a folder to another user needs root";
  std::error_code error;
  EXPECT_FALSE(platform::UserRuntimeFolder(error));
  EXPECT_EQ(error, std::errc::permission_denied);
}

}  // namespace
