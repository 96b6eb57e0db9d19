/*
 * Checks flags and strings stored in a key file below a scratch configuration folder, so each test
 * begins without any settings. Reading is not free of side effects: the first read of a new key
 * creates the file and stores the value as number 0. The tests therefore compare the file's text
 * as well as the returned values.
 */
#include "corvane/RegistrySettings.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"
#include "platform/SettingsFile.h"
#include "platform/TextFile.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironmentVariable;
using testing_support::ScratchFolder;

class RegistrySettings : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  // Needs scratch to be constructed first, and is destroyed before it, so the variable never
  // outlives the folder it names.
  ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", scratch.path().string()};
  fs::path keyFile = scratch / "Software/Kivoran/Corvane Server/Corvane";

  // The placeholder keeps an absent file distinct from an empty one in a failed comparison.
  std::string KeyText() const { return platform::ReadTextFile(keyFile).value_or("<missing>"); }
};

TEST_F(RegistrySettings, AFirstRunStoresTheFlagAsZeroAndLaterWritesAreRead) {
  EXPECT_FALSE(Orvex::ReadRegistryFlag(L"CVAlwaysOnTop"));
  EXPECT_EQ(KeyText(), "dword CVAlwaysOnTop=0\n");
  // The same read again, this time against the file that the first one created.
  EXPECT_FALSE(Orvex::ReadRegistryFlag(L"CVAlwaysOnTop"));

  EXPECT_TRUE(Orvex::WriteRegistryFlag(L"CVAlwaysOnTop", 1));
  EXPECT_TRUE(Orvex::ReadRegistryFlag(L"CVAlwaysOnTop"));
  EXPECT_TRUE(Orvex::WriteRegistryFlag(L"CVAlwaysOnTop", 0));
  EXPECT_FALSE(Orvex::ReadRegistryFlag(L"CVAlwaysOnTop"));
  EXPECT_TRUE(Orvex::WriteRegistryFlag(L"CVAlwaysOnTop", 2));
  EXPECT_FALSE(Orvex::ReadRegistryFlag(L"CVAlwaysOnTop")) << "only 1 means set";
}

TEST_F(RegistrySettings, StringsRoundTripAndNumbersReadAsEmptyText) {
  EXPECT_EQ(Orvex::ReadRegistryString(L"overlayTime"), L"");
  EXPECT_EQ(KeyText(), "dword overlayTime=0\n") << "a new key stores the value as number 0";

  const std::wstring stamp = L"Tue, 15 Nov 1994 08:12:31 GMT";
  EXPECT_TRUE(Orvex::WriteRegistryString(L"overlayTime", stamp));
  EXPECT_EQ(Orvex::ReadRegistryString(L"overlayTime"), stamp);
  EXPECT_FALSE(Orvex::ReadRegistryFlag(L"overlayTime")) << "a text is not a flag";

  EXPECT_TRUE(Orvex::WriteRegistryFlag(L"CVAlwaysOnTop", 1));
  // The value is there but is a number, and a string read gives empty text for it just as for the
  // missing name below.
  EXPECT_EQ(Orvex::ReadRegistryString(L"CVAlwaysOnTop"), L"");
  EXPECT_EQ(Orvex::ReadRegistryString(L"missing"), L"");
  EXPECT_EQ(Orvex::ReadRegistryString(L"overlayTime"), stamp) << "other values are kept";
}

TEST_F(RegistrySettings, AKeyThatCannotBeOpenedIsNeitherReadNorWritten) {
  fs::create_directories(scratch / "Software/Kivoran");
  // A regular file in place of a parent folder makes the key file impossible to create or open,
  // whatever rights the user running the test has.
  std::ofstream(scratch / "Software/Kivoran/Corvane Server") << "a file where a folder belongs";
  EXPECT_FALSE(Orvex::ReadRegistryFlag(L"CVAlwaysOnTop"));
  EXPECT_EQ(Orvex::ReadRegistryString(L"overlayTime"), L"");
  EXPECT_FALSE(Orvex::WriteRegistryFlag(L"CVAlwaysOnTop", 1));
  EXPECT_FALSE(Orvex::WriteRegistryString(L"overlayTime", L"x"));
}

}  // namespace
