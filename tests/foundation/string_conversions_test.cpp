/*
 * Pins down the text conversions: file extensions, byte widening, UTF-8, and the conversions that
 * follow the C locale. Each test feeds fixed text through a conversion and compares the result
 * exactly, including where embedded NULs or unconvertible characters end it. The locale tests
 * change process-wide state, so they share a fixture that puts the old locale back.
 */
#include "foundation/StringConversions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using namespace Orvex;

TEST(FileExtension, IsTheTextFromTheLastDot) {
  struct Case {
    const char* path;
    const char* extension;
  };
  const Case cases[] = {
      {"image.final.png", ".png"},
      {"image", ""},
      {"C:\\dir.d\\file", ".d\\file"},  // the last dot may lie in a folder name
      {"archive.", "."},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The narrow and wide overloads must agree on every path, so the same table drives both.
    EXPECT_EQ(GetFileExtension(std::string(c.path)), c.extension) << c.path;
    EXPECT_EQ(GetFileExtension(ToWideString(c.path)), ToWideString(c.extension)) << c.path;
  }
}

TEST(ByteWidening, MapsTheUpperHalfOntoFF80ToFFFF) {
  // A byte from 0x80 up gets 0xFF as its high byte, so 0xE9 becomes 0xFFE9 and not U+00E9.
  EXPECT_EQ(ToWideString("\xE9"), std::wstring(1, wchar_t(0xFFE9)));
  EXPECT_EQ(ToWideString(std::string("a\x80\xFF\0z", 5)),
            (std::wstring{L'a', wchar_t(0xFF80), wchar_t(0xFFFF), L'\0', L'z'}));
}

TEST(Utf8, RoundTripsAndStopsAtTheFirstNul) {
  const std::wstring text = L"Caf\u00e9 \u4e2d \U0001F600";
  EXPECT_EQ(ToUtf8(text), "Caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80");
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  EXPECT_EQ(ToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(FromUtf8(std::string("ab\0cd", 5)), L"ab");
}

// Runs a check under a locale, restoring the previous one afterwards.
class LocaleTest : public ::testing::Test {
protected:
  void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
  bool Use(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }
  // A copy is needed, because a later setlocale call may overwrite the string it returned.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
};

TEST_F(LocaleTest, NarrowingEndsAtTheFirstCharacterTheLocaleCannotHold) {
  ASSERT_TRUE(Use("C"));
  EXPECT_EQ(ToNarrowString(L"plain ascii"), "plain ascii");
  EXPECT_EQ(ToNarrowString(L"abc\u00e9def"), "abc");
  EXPECT_EQ(ToNarrowString(L""), "");
}

TEST_F(LocaleTest, MultibyteConversionsFollowAUtf8Locale) {
  if (!Use("C.UTF-8")) GTEST_SKIP() << "no UTF-8 locale";
  EXPECT_EQ(ToNarrowString(L"caf\u00e9"), "caf\xC3\xA9");
  EXPECT_EQ(ToWideStringMbs("caf\xC3\xA9"), L"caf\u00e9");
  // An invalid or cut-off sequence ends the text; what came before is kept.
  EXPECT_EQ(ToWideStringMbs("ok\xFFmore"), L"ok");
  EXPECT_EQ(ToWideStringMbs("ok\xC3"), L"ok");
}

}  // namespace
