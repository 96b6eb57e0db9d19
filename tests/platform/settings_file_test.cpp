/*
 * Checks a settings store that keeps each key in one text file, with one line per value giving
 * type, name and content. KeyFile turns a backslash-separated key path into a file path, and
 * Format and Parse convert between the value map and the text. Open and OpenOrCreate load a key,
 * and each Set writes the file before the change counts. Several tests therefore look at both the
 * object and the disk.
 */
#include "platform/SettingsFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/ScratchFolder.h"
#include "platform/TextFile.h"

namespace {

using platform::SettingsKey;
using testing_support::ScratchFolder;

TEST(SettingsKey, KeyPathComponentsBecomeFoldersAndRefuseEscapes) {
  const std::filesystem::path root = "/cfg";
  struct Case {
    std::wstring keyPath;
    std::filesystem::path file;  // empty: refused
  };
  // An empty path means refusal. Empty components, "." and "..", and a slash inside a component
  // are refused, since they could lead to another file than the one named.
  const Case cases[] = {
      {L"Software\\Kivoran\\Corvane Server\\Corvane", "/cfg/Software/Kivoran/Corvane Server/Corvane"},
      {L"Single", "/cfg/Single"},
      {L"a\\..\\b", ""},
      {L"..", ""},
      {L"a\\.\\b", ""},
      {L"a\\\\b", ""},
      {L"a/b\\c", ""},
      {L"", ""},
      {L"a\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsKey::KeyFile(root, c.keyPath), c.file) << c.file;
  // Without a root there is no place for the file, even for a good key path.
  EXPECT_TRUE(SettingsKey::KeyFile({}, L"Software").empty());
}

TEST(SettingsKey, FormatAndParseKeepAwkwardNamesAndTexts) {
  // These names and texts contain the format's own separators: '=', backslash, line breaks and an
  // empty name. The number is the largest that 32 bits hold.
  const std::map<std::wstring, SettingsKey::Value, std::less<>> values = {
      {L"CVAlwaysOnTop", std::uint32_t{1}},
      {L"overlayTime", std::wstring(L"Tue, 15 Nov 1994 08:12:31 GMT")},
      {L"a=b", std::wstring(L"x=y\\z\nsecond line\r")},
      {L"", std::wstring(L"default")},
      {L"wide \u00e9\u4e2d", std::wstring(L"\U0001F600")},
      {L"max", std::uint32_t{4294967295u}},
  };
  const std::string text = SettingsKey::Format(values);
  // Six values give six newlines although one text contains a newline itself, so that one must be
  // written escaped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << "one line per value";
  EXPECT_EQ(SettingsKey::Parse(text), values);
}

TEST(SettingsKey, ParseSkipsLinesItCannotRead) {
  // 4294967296 is 2^32, one more than fits, and must be skipped rather than wrapped to 0. The last
  // line has no newline and still counts.
  const auto values = SettingsKey::Parse(
      "dword good=7\n"
      "dword bad=-1\n"
      "dword big=4294967296\n"
      "dword empty=\n"
      "qword other=1\n"
      "no separator line\n"
      "sz text=kept");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(std::get<std::uint32_t>(values.at(L"good")), 7u);
  EXPECT_EQ(std::get<std::wstring>(values.at(L"text")), L"kept");
}

TEST(SettingsKey, BytesKeepEveryValueAndBadHexIsSkipped) {
  // The bytes include 0x0a, 0x3d and 0x5c, which are newline, '=' and backslash. As hex digits
  // they cannot disturb the line format.
  const std::map<std::wstring, SettingsKey::Value, std::less<>> values = {
      {L"window placement", SettingsKey::Bytes{0x2c, 0x00, 0xff, 0x10, 0x0a, 0x3d, 0x5c}},
      {L"empty", SettingsKey::Bytes{}},
      {L"number", std::uint32_t{3}},
      {L"text", std::wstring(L"ab")},
  };
  const std::string text = SettingsKey::Format(values);
  EXPECT_NE(text.find("binary window placement=2c00ff100a3d5c\n"), std::string::npos) << text;
  EXPECT_EQ(SettingsKey::Parse(text), values);

  // An odd number of digits, letters outside hex and a space each drop the whole line. Upper case
  // is read, though Format writes lower case.
  const auto parsed = SettingsKey::Parse(
      "binary odd=abc\n"
      "binary letters=zz\n"
      "binary spaced=ab cd\n"
      "binary upper=ABcd\n");
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(std::get<SettingsKey::Bytes>(parsed.at(L"upper")), (SettingsKey::Bytes{0xab, 0xcd}));
}

TEST(SettingsKey, AFileWithoutBytesReadsAsBeforeAndKeepsItsValuesWhenBytesAreAdded) {
  const ScratchFolder root;
  const std::filesystem::path file = root / "Maker/App";
  std::filesystem::create_directories(file.parent_path());
  // The file is written by hand, without any binary line, to stand for one saved before byte
  // values were used.
  ASSERT_FALSE(platform::WriteFileAtomically(file, "dword CVAlwaysOnTop=1\nsz overlayTime=Mon\n"));

  std::error_code error;
  auto key = SettingsKey::Open(root.path(), L"Maker\\App", error);
  ASSERT_TRUE(key) << error.message();
  EXPECT_EQ(std::get<std::uint32_t>(*key->Find(L"CVAlwaysOnTop")), 1u);
  EXPECT_EQ(std::get<std::wstring>(*key->Find(L"overlayTime")), L"Mon");

  ASSERT_FALSE(key->Set(L"raw", SettingsKey::Bytes{1, 2}));
  // The two older lines must come back unchanged, byte for byte, beside the new one.
  EXPECT_EQ(platform::ReadTextFile(file), "dword CVAlwaysOnTop=1\nsz overlayTime=Mon\nbinary raw=0102\n");
}

TEST(SettingsKey, CreatesTheKeyOnceAndPersistsEachChange) {
  const ScratchFolder root;
  std::error_code error;
  // Open does not create a missing key; that is left to OpenOrCreate.
  EXPECT_FALSE(SettingsKey::Open(root.path(), L"Software\\Maker\\App", error));

  auto created = SettingsKey::OpenOrCreate(root.path(), L"Software\\Maker\\App", error);
  ASSERT_TRUE(created) << error.message();
  EXPECT_TRUE(created->WasCreated());
  const std::filesystem::path file = root / "Software/Maker/App";
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  struct stat status{};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // Only the owner may read or write the settings.
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  EXPECT_FALSE(created->Set(L"flag", std::uint32_t{1}));
  EXPECT_FALSE(created->Set(L"name", std::wstring(L"value")));

  // A second object has to load its values from the disk, which proves that each Set above reached
  // the file.
  auto reopened = SettingsKey::OpenOrCreate(root.path(), L"Software\\Maker\\App", error);
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(reopened->WasCreated());
  ASSERT_NE(reopened->Find(L"flag"), nullptr);
  EXPECT_EQ(std::get<std::uint32_t>(*reopened->Find(L"flag")), 1u);
  EXPECT_EQ(std::get<std::wstring>(*reopened->Find(L"name")), L"value");
  EXPECT_EQ(reopened->Find(L"missing"), nullptr);

  // Only the key's file is in its folder: the temporary files were renamed into place.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(SettingsKey, AFailedWriteChangesNothing) {
  const ScratchFolder root;
  std::error_code error;
  auto key = SettingsKey::OpenOrCreate(root.path(), L"Maker\\App", error);
  ASSERT_TRUE(key);
  ASSERT_FALSE(key->Set(L"kept", std::uint32_t{1}));

  std::filesystem::remove_all(root / "Maker");  // no folder left to write the file in
  // Set returns an error code, so true means the write failed.
  EXPECT_TRUE(key->Set(L"lost", std::uint32_t{2}));
  // The value must not stay in memory either, or the object would show a setting that the disk
  // does not have.
  EXPECT_EQ(key->Find(L"lost"), nullptr);
  EXPECT_NE(key->Find(L"kept"), nullptr);
}

TEST(SettingsKey, AKeyThatCannotBeReadIsNeverReplaced) {
  const ScratchFolder root;
  std::error_code error;
  // A folder in the place of the key's file makes it unreadable even for root, whom permission
  // bits would not stop.
  std::filesystem::create_directories(root / "Maker" / "App" / "inside");
  EXPECT_FALSE(SettingsKey::Open(root.path(), L"Maker\\App", error));
  // The key exists but cannot be read, which must not be treated as missing: creating it afresh
  // would destroy what is there.
  EXPECT_FALSE(SettingsKey::OpenOrCreate(root.path(), L"Maker\\App", error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(std::filesystem::is_directory(root / "Maker" / "App" / "inside"));
}

}  // namespace
