/*
 * Checks the settings kept in the user's key file: numbers, byte values, the window placement
 * record and the hardware acceleration switch. The fixture points the configuration folder at a
 * scratch folder, so a test starts without stored values and can write the file by hand. Profile
 * and registry functions work on the same file and must preserve each other's entries. The
 * placement tests follow a record from its encoding, through storage, to the decision whether it
 * can be restored on the present screen.
 */
#include "corvane/ProfileValues.h"

#include <gtest/gtest.h>

#include "corvane/HardwareAcceleration.h"
#include "corvane/RegistrySettings.h"
#include "corvane/WindowPlacement.h"
#include "foundation/Logstream.h"
#include "platform/ScratchFolder.h"
#include "platform/TextFile.h"
#include "platform/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironmentVariable;
using testing_support::ScratchFolder;

// The order of the members matters: the scratch folder must exist before the variable and the path
// that are made from it, and it is removed after the variable has been restored.
class ProfileValues : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (scratch / "config").string()};
  fs::path keyFile = scratch / "config/Software/Kivoran/Corvane Server/Corvane";

  void WriteKeyFile(const std::string& text) const {
    fs::create_directories(keyFile.parent_path());
    // The call returns an error, so false means success. A failed ASSERT leaves just this helper
    // and not the calling test.
    ASSERT_FALSE(platform::WriteFileAtomically(keyFile, text));
  }
};

TEST_F(ProfileValues, NumbersFallBackToTheDefaultUnlessANumberIsStored) {
  EXPECT_EQ(Orvex::GetProfileInt(L"last image format", 4), 4u);
  EXPECT_FALSE(fs::exists(keyFile)) << "reading creates nothing";

  // An entry is its type, its name and its value. The string "5" and the byte 05 must not pass for
  // numbers, and a stored zero must not be mistaken for a missing entry.
  WriteKeyFile("sz text=5\nbinary bytes=05\ndword zero=0\n");
  EXPECT_EQ(Orvex::GetProfileInt(L"text", 4), 4u);
  EXPECT_EQ(Orvex::GetProfileInt(L"bytes", 4), 4u);
  EXPECT_EQ(Orvex::GetProfileInt(L"zero", 4), 0u);
  EXPECT_EQ(Orvex::GetProfileInt(L"missing", 1), 1u);

  EXPECT_TRUE(Orvex::WriteProfileInt(L"last image format", 7));
  EXPECT_EQ(Orvex::GetProfileInt(L"last image format", 4), 7u);
}

TEST_F(ProfileValues, BytesRoundTripAndOtherTypesReadAsNothing) {
  EXPECT_EQ(Orvex::GetProfileBinary(L"window placement"), std::nullopt);
  // The line end and the equals sign are the file's own separators, so they would damage the entry
  // if the bytes were written raw.
  const std::vector<std::uint8_t> bytes = {0, 1, 0x7f, 0x80, 0xff, '\n', '='};
  EXPECT_TRUE(Orvex::WriteProfileBinary(L"window placement", bytes));
  EXPECT_EQ(Orvex::GetProfileBinary(L"window placement"), bytes);
  EXPECT_TRUE(Orvex::WriteProfileBinary(L"empty", {}));
  // A stored empty value is an empty list, which differs from the nullopt of a missing entry.
  EXPECT_EQ(Orvex::GetProfileBinary(L"empty"), std::vector<std::uint8_t>());

  EXPECT_TRUE(Orvex::WriteProfileInt(L"number", 3));
  EXPECT_EQ(Orvex::GetProfileBinary(L"number"), std::nullopt);
}

TEST_F(ProfileValues, ShareTheRegistryKeyAndKeepAnOldFilesValues) {
  // The names and the string contain spaces and a comma, which reading and rewriting the file must
  // keep.
  WriteKeyFile("dword CVAlwaysOnTop=1\nsz overlayTime=Tue, 15 Nov 1994\ndword hardware acceleration=0\n");
  EXPECT_EQ(Orvex::GetProfileInt(L"hardware acceleration", 1), 0u);

  EXPECT_TRUE(Orvex::WriteProfileBinary(L"window placement", std::vector<std::uint8_t>(44, 1)));
  EXPECT_TRUE(Orvex::WriteProfileInt(L"last image format", 2));
  EXPECT_TRUE(Orvex::ReadRegistryFlag(L"CVAlwaysOnTop"));
  EXPECT_EQ(Orvex::ReadRegistryString(L"overlayTime"), L"Tue, 15 Nov 1994");
  // Now the write comes from the registry side, and the profile values written before must survive
  // it.
  EXPECT_TRUE(Orvex::WriteRegistryString(L"overlayTime", L"Wed"));
  EXPECT_EQ(Orvex::GetProfileBinary(L"window placement"), std::vector<std::uint8_t>(44, 1));
  EXPECT_EQ(Orvex::GetProfileInt(L"last image format", 4), 2u);
}

// Flags and the two positions are fixed at values unlike zero, so comparing whole placements also
// shows that these fields are carried along.
Orvex::WindowPlacement Placement(std::uint32_t showCmd, Orvex::PlacementRect normal) {
  Orvex::WindowPlacement placement;
  placement.showCmd = showCmd;
  placement.flags = 2;
  placement.minPosition = {-1, -1};
  placement.maxPosition = {-8, -31};
  placement.normalPosition = normal;
  return placement;
}

TEST(WindowPlacement, TheRecordIsFortyFourLittleEndianBytes) {
  // The values reveal byte order and sign: -100 becomes 9c ff ff ff, 300 is 0x012c and becomes 2c
  // 01 00 00, and 0x01020304 comes out as 4, 3, 2, 1.
  const Orvex::WindowPlacement placement = Placement(3, {-100, 50, 300, 0x01020304});
  const std::vector<std::uint8_t> expected = {
      44, 0, 0, 0,  2, 0, 0, 0,  3, 0, 0, 0,                            // length, flags, showCmd
      0xff, 0xff, 0xff, 0xff,  0xff, 0xff, 0xff, 0xff,                  // ptMinPosition
      0xf8, 0xff, 0xff, 0xff,  0xe1, 0xff, 0xff, 0xff,                  // ptMaxPosition
      0x9c, 0xff, 0xff, 0xff,  50, 0, 0, 0,  0x2c, 1, 0, 0,  4, 3, 2, 1,  // rcNormalPosition
  };
  const auto bytes = Orvex::EncodeWindowPlacement(placement);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(Orvex::DecodeWindowPlacement(bytes), placement);

  std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
  longer.push_back(0);
  // The size must be exactly 44: one byte less, one byte more and no bytes at all are refused.
  EXPECT_EQ(Orvex::DecodeWindowPlacement(std::span(bytes).first(43)), std::nullopt);
  EXPECT_EQ(Orvex::DecodeWindowPlacement(longer), std::nullopt);
  EXPECT_EQ(Orvex::DecodeWindowPlacement({}), std::nullopt);
  auto wrongLength = bytes;
  // The record's first field repeats its length, and a wrong one is refused although 44 bytes are
  // there.
  wrongLength[0] = 40;
  EXPECT_EQ(Orvex::DecodeWindowPlacement(wrongLength), std::nullopt);
}

TEST(WindowPlacement, RestoringNormalisesAndClipsToTheVirtualScreen) {
  const Orvex::PlacementRect screen{0, 0, 1920, 1080};
  const Orvex::WindowPlacement current = Placement(1, {10, 10, 110, 110});
  auto stored = [](const Orvex::WindowPlacement& placement) {
    const auto bytes = Orvex::EncodeWindowPlacement(placement);
    return std::optional(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  };
  auto truncated = stored(Placement(3, {20, 20, 40, 40}));
  truncated->pop_back();
  struct Case {
    const char* name;
    std::optional<std::vector<std::uint8_t>> stored;
    Orvex::PlacementRect screen;
    std::optional<Orvex::WindowPlacement> applied;
  };
  // There are three outcomes. A usable record is clipped: -100 to 300 across and 50 to 1200 down
  // become 0 to 300 and 50 to 1080. A missing or malformed one leaves the current placement. A
  // rectangle with no area on the screen gives nullopt, and so does one starting at 1920, because
  // the right edge is exclusive.
  const Case cases[] = {
      {"nothing stored keeps the current placement", std::nullopt, screen, current},
      {"inside", stored(Placement(1, {100, 100, 900, 700})), screen, Placement(1, {100, 100, 900, 700})},
      {"partly outside is clipped, the show state kept", stored(Placement(3, {-100, 50, 300, 1200})), screen,
       Placement(3, {0, 50, 300, 1080})},
      {"reversed is normalised first", stored(Placement(1, {300, 1200, -100, 50})), screen,
       Placement(1, {0, 50, 300, 1080})},
      {"wholly outside is ignored", stored(Placement(1, {2000, 0, 2500, 500})), screen, std::nullopt},
      {"touching the edge has no area", stored(Placement(1, {1920, 0, 2000, 100})), screen, std::nullopt},
      {"a 43-byte value is ignored", truncated, screen, current},
      {"a screen left of the primary one", stored(Placement(1, {-1000, 100, -500, 600})),
       Orvex::PlacementRect{-1280, 0, 1920, 1080}, Placement(1, {-1000, 100, -500, 600})},
  };
  for (const Case& c : cases) EXPECT_EQ(Orvex::PlacementToRestore(current, c.stored, c.screen), c.applied) << c.name;

  // The current placement goes through the same test when nothing is stored, so it too can end in
  // nullopt.
  const Orvex::WindowPlacement offScreen = Placement(1, {-500, -500, -100, -100});
  EXPECT_EQ(Orvex::PlacementToRestore(offScreen, std::nullopt, screen), std::nullopt);
}

TEST_F(ProfileValues, ThePlacementIsStoredAsItsRecord) {
  EXPECT_EQ(Orvex::ReadStoredPlacement(), std::nullopt);
  const Orvex::WindowPlacement placement = Placement(3, {5, 6, 700, 800});
  EXPECT_TRUE(Orvex::SaveWindowPlacement(placement));
  const auto stored = Orvex::ReadStoredPlacement();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 44u);
  EXPECT_EQ(Orvex::DecodeWindowPlacement(*stored), placement);

  // Reading does not judge the value; its length is checked when the placement is to be restored.
  Orvex::WriteProfileBinary(Orvex::WindowPlacementEntry, std::vector<std::uint8_t>(43, 0));
  EXPECT_EQ(Orvex::ReadStoredPlacement()->size(), 43u) << "read as stored; restoring ignores it";
}

class HardwareAcceleration : public ProfileValues {
 protected:
  std::vector<std::string> logLines;
  // Declared after the list it fills, so it disconnects before the list is destroyed and a late
  // log line cannot reach a dead vector.
  boost::signals2::scoped_connection listener;

  void SetUp() override {
    Orvex::GetLogstream().OpenFile(platform::Utf8ToWide((scratch / "log.txt").string()));
    listener = Orvex::GetLogstream().Connect([this](const std::string& text) { logLines.push_back(text); });
  }

  // The state is logged as two separate pieces, an empty line and then the text, and the listener
  // receives them one by one.
  static std::vector<std::string> Lines(const char* state) {
    return {"\n", std::string("Hardware Acceleration: ") + state + "\n"};
  }
};

TEST_F(HardwareAcceleration, StartUpAppliesTheProfileValueAndLogsIt) {
  struct Case {
    std::optional<std::uint32_t> stored;
    bool enabled;
  };
  // The case without a stored value has to come first, because the cases share one key file and
  // later ones write to it. Without a value the answer is enabled, and any number but zero counts
  // as enabled, as 7 shows.
  for (const Case& c : {Case{std::nullopt, true}, Case{0, false}, Case{1, true}, Case{7, true}}) {
    if (c.stored) Orvex::WriteProfileInt(Orvex::HardwareAccelerationEntry, *c.stored);
    // Starting from the opposite state proves that the call below takes the state from the profile
    // and does not merely leave it as it was.
    Orvex::HardwareAccelerationEnabled = !c.enabled;
    logLines.clear();
    Orvex::LogHardwareAcceleration();
    EXPECT_EQ(Orvex::IsHardwareAccelerationEnabled(), c.enabled) << c.stored.value_or(99);
    EXPECT_EQ(logLines, Lines(c.enabled ? "Enabled" : "Disabled"));
  }
}

TEST_F(HardwareAcceleration, TogglingTwiceRestoresTheStateAndStoresEachOne) {
  Orvex::EnableHardwareAcceleration();
  logLines.clear();

  // Both calls pass the state that holds at that moment and get the new one back.
  EXPECT_FALSE(Orvex::ToggleHardwareAcceleration(true));
  EXPECT_FALSE(Orvex::IsHardwareAccelerationEnabled());
  // The default 99 is neither state, so reading 0 or 1 proves that the toggle stored it.
  EXPECT_EQ(Orvex::GetProfileInt(Orvex::HardwareAccelerationEntry, 99), 0u);
  EXPECT_EQ(logLines, Lines("Disabled"));

  logLines.clear();
  EXPECT_TRUE(Orvex::ToggleHardwareAcceleration(false));
  EXPECT_TRUE(Orvex::IsHardwareAccelerationEnabled());
  EXPECT_EQ(Orvex::GetProfileInt(Orvex::HardwareAccelerationEntry, 99), 1u);
  EXPECT_EQ(logLines, Lines("Enabled"));
}

}  // namespace
