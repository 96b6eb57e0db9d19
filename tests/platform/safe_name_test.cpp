/*
 * Checks the rule for names made of ASCII letters, digits, '.', '_' and '-', in narrow and wide
 * strings. One function answers yes or no; the other throws with a message that quotes the name.
 */
#include "platform/SafeName.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

TEST(SafeName, AcceptsOnlyPlainNames) {
  struct Case {
    std::string name;
    bool safe;
  };
  // A leading dot is allowed, but "." and any ".." are not. The name with a zero inside is given
  // its length of 3, as the constructor would otherwise stop at the zero.
  const Case cases[] = {
      {"preview1", true},   {"Preview_2-x.y", true}, {"a.b", true},       {".hidden", true},
      {"", false},          {".", false},            {"..", false},       {"a..b", false},
      {"../x", false},      {"a/b", false},          {"a\\b", false},     {"a b", false},
      {"a\nb", false},      {std::string("a\0b", 3), false},              {"caf\xC3\xA9", false},
      {"*", false},         {"~user", false},        {"$HOME", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsSafeName(c.name), c.safe) << c.name;
    // Each byte becomes one wide character, so this is no UTF-8 decoding; a real wide é is tried
    // after the loop.
    const std::wstring wide(c.name.begin(), c.name.end());
    EXPECT_EQ(platform::IsSafeName(wide), c.safe) << c.name;
  }
  EXPECT_FALSE(platform::IsSafeName(L"caf\u00e9"));
  EXPECT_FALSE(platform::IsSafeName(L"\uFF0E\uFF0E"));  // full-width dots
}

TEST(SafeName, TheErrorNamesTheRuleAndShowsControlCharactersEscaped) {
  try {
    platform::RequireSafeName(std::string_view("bad\x1b[2J"), "instance name");
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    const std::string text = error.what();
    // The escape character must appear as the four visible characters \x1B, so that printing the
    // message cannot control a terminal.
    EXPECT_NE(text.find("instance name \"bad\\x1B[2J\""), std::string::npos) << text;
    EXPECT_NE(text.find("letters, digits, '.', '_' and '-'"), std::string::npos) << text;
  }
  EXPECT_THROW(platform::RequireSafeName(std::wstring_view(L"a/b"), "instance name"), std::invalid_argument);
  EXPECT_NO_THROW(platform::RequireSafeName(std::wstring_view(L"ok"), "instance name"));
}

}  // namespace
