/*
 * Pins down the conversions between UTF-8, UTF-16 and wide strings, where one wchar_t holds a
 * whole code point. They differ in how they treat bad input: Utf8ToWide puts in a replacement
 * character, the UTF-16 pair carries lone surrogates through unchanged, and ExactUtf8 returns
 * nothing.
 */
#include "platform/Utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsEveryPlaneThroughUtf8AndUtf16) {
  const std::wstring text = L"a\u00e9\u4e2d\U0001F600z";
  EXPECT_EQ(platform::Utf8ToWide(platform::WideToUtf8(text)), text);
  const std::u16string units = platform::WideToUtf16(text);
  ASSERT_EQ(units.size(), 6u);  // the emoji takes a surrogate pair
  // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, are added to 0xD800 and its lower
  // ten, 0x200, to 0xDC00.
  EXPECT_EQ(units[3], 0xD83D);
  EXPECT_EQ(units[4], 0xDE00);
  EXPECT_EQ(platform::Utf16ToWide(units), text);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct Case { std::string utf8; std::wstring wide; };
  // A bad sequence gives one replacement character, not one per byte: the three bytes ED A0 80
  // become a single U+FFFD.
  const Case cases[] = {
      {"\xC0\xAF", L"\uFFFD"},         // overlong "/"
      {"\xE2\x82", L"\uFFFD"},         // truncated sequence
      {"\xED\xA0\x80", L"\uFFFD"},     // encoded surrogate
      {"ok\xFF", L"ok\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Utf8ToWide(c.utf8), c.wide) << c.utf8;
}

TEST(Utf, EveryUtf16UnitSurvivesTheRoundTrip) {
  const std::u16string cases[] = {
      {char16_t(0xD83D)},                          // lone high surrogate
      {char16_t(0xDE00), u'x'},                    // lone low surrogate first
      {u'a', char16_t(0xDE00), char16_t(0xD83D)},  // a pair in the wrong order
      {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},  // high, then a real pair
  };
  for (const std::u16string& units : cases) {
    const std::wstring wide = platform::Utf16ToWide(units);
    EXPECT_EQ(platform::WideToUtf16(wide), units);
  }
  EXPECT_EQ(platform::Utf16ToWide(std::u16string(1, char16_t(0xDC00))), std::wstring(1, wchar_t(0xDC00)));
  // No UTF-16 form at all.
  EXPECT_EQ(platform::WideToUtf16(std::wstring(1, wchar_t(0x110000))), u"\uFFFD");
}

TEST(Utf, ExactUtf8RefusesWhatIsNoScalar) {
  EXPECT_EQ(platform::ExactUtf8(L"/tmp/\u00e9\U0001F600.png"), std::optional<std::string>("/tmp/\xC3\xA9\xF0\x9F\x98\x80.png"));
  EXPECT_EQ(platform::ExactUtf8(L""), std::optional<std::string>(""));
  // Both ends of the surrogate range, the first value past U+10FFFF and a negative one.
  for (const wchar_t bad : {wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000), wchar_t(-1)})
    EXPECT_FALSE(platform::ExactUtf8(std::wstring(L"a/") + bad + L".png")) << static_cast<long>(bad);
}

}  // namespace
