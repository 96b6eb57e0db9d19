#include "platform/Utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsEveryPlaneThroughUtf8AndUtf16) {
  const std::wstring text = L"a\u00e9\u4e2d\U0001F600z";
  EXPECT_EQ(platform::Utf8ToWide(platform::WideToUtf8(text)), text);
  const std::u16string units = platform::WideToUtf16(text);
  ASSERT_EQ(units.size(), 6u);  // the emoji takes a surrogate pair
  EXPECT_EQ(units[3], 0xD83D);
  EXPECT_EQ(units[4], 0xDE00);
  EXPECT_EQ(platform::Utf16ToWide(units), text);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct Case { std::string utf8; std::wstring wide; };
  const Case cases[] = {
      {"\xC0\xAF", L"\uFFFD"},         // overlong "/"
      {"\xE2\x82", L"\uFFFD"},         // truncated sequence
      {"\xED\xA0\x80", L"\uFFFD"},     // encoded surrogate
      {"ok\xFF", L"ok\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Utf8ToWide(c.utf8), c.wide) << c.utf8;
  EXPECT_EQ(platform::Utf16ToWide(std::u16string(1, char16_t(0xDC00))), L"\uFFFD");
}

}  // namespace
